#pragma once
#include <functional>
#include <memory>
#include <string>
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"

// The remote-image convenience on picture views. The placeholder shows at once, unless the
// picture is already in the loader's memory cache, which then shows at once instead. Otherwise
// the downloaded picture replaces the placeholder on a later turn of the main run loop; a failed
// download or undecodable bytes keep the placeholder. A view that has gone is left alone, and a
// newer request for the same view wins over an older one still under way.
void setRemoteImage(const std::shared_ptr<UIImageView>& imageView, const std::string& url,
                     const std::shared_ptr<UIImage>& placeholder = nullptr);

// `completed` runs once the request is over, with the picture shown or nullptr when it failed;
// it does not run for a view that has gone or a request that a newer one replaced.
using RemoteImageDone = std::function<void(const std::shared_ptr<UIImage>& image, bool failed)>;
void setRemoteImage(const std::shared_ptr<UIImageView>& imageView, const std::string& url,
                     const std::shared_ptr<UIImage>& placeholder, RemoteImageDone completed);

// Makes ready, on the pictures' thread, the copy of `image` that a picture view of `bounds` and
// `mode` draws, so that the first frame showing it finds the copy made. setRemoteImage does it
// for the placeholder and for a picture already in memory; a list asks for its rows' placeholder
// this way when it is made, before its rows are.
void prepareImageForView(const std::shared_ptr<UIImage>& image, const CGRect& bounds,
                         UIViewContentMode mode = UIViewContentModeScaleToFill);

// Forgets the view's pending request (its answer will not be shown).
void cancelRemoteImage(const std::shared_ptr<UIImageView>& imageView);

// True while a picture view on screen inside `root` still waits for its remote picture.
bool remoteImageLoadingIn(const std::shared_ptr<UIView>& root);

// For tests: the next `count` arrived pictures fail to be handed to the pictures' thread, as a post
// short of memory does (the view keeps its placeholder).
void RemoteImageFailNextHandOvers(int count);
