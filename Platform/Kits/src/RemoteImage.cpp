#include "Kits/RemoteImage.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <thread>
#include "CoreGraphics/CGContext.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/SerialWorker.h"
#include "Net/ImageLoader.h"
#include "Render/ImagePreparation.h"
#include "UIKit/UIScreen.h"

namespace {

// One thread that resamples arrived pictures to the size their views draw them at, before they are
// shown: a row's first frame then only copies its picture instead of filtering it on the main thread.
SerialWorker& preparer() {
    static SerialWorker p;
    return p;
}

std::atomic<int> handOversToFail{0};

// What the view will draw of `image`, made ready on the preparer's thread, then `show` on the main
// thread: with the picture, or with nothing when making it ready failed (the view keeps its placeholder).
using Show = std::function<void(const std::shared_ptr<UIImage>&)>;
void prepareThenShow(const UIImageView& view, const std::shared_ptr<UIImage>& image, const Show& show) {
    if (!image->CGImage() || image->isResizable()) return show(image);
    const CGImageRef cg = image->CGImage();
    const CGFloat imageScale = image->scale(), deviceScale = UIScreen::mainScreen().scale();
    const CGRect bounds = view.bounds();
    const auto fit = static_cast<CGImageFit>(view.contentMode());
    try {
        if (handOversToFail.load() > 0 && handOversToFail.fetch_sub(1) > 0) throw std::bad_alloc();
        preparer().post(
            [cg, imageScale, bounds, fit, deviceScale, image, show] {
                CGImagePrepareFit(cg, imageScale, bounds, fit, deviceScale);
                NSRunLoop::mainRunLoop().post([image, show] { show(image); });
                NSRunLoop::mainRunLoop().endOutsideWork();
            },
            [show](const JobFailure&) {
                // The work ends even when the report cannot be posted.
                struct End {
                    ~End() { NSRunLoop::mainRunLoop().endOutsideWork(); }
                } end;
                NSRunLoop::mainRunLoop().post([show] { show(nullptr); });
            });
    } catch (...) {
        jobFailed("the hand-over of a picture to the preparer");
        return show(nullptr);
    }
    // Only once the job is queued, so that a hand-over that fails leaves no work counted. The job
    // may end first: its end is settled on this (the main) thread, after this returns.
    NSRunLoop::mainRunLoop().beginOutsideWork();
}


// The latest request of each view; an answer shows only if it is still the latest.
struct Pending {
    std::weak_ptr<UIImageView> view;
    uint64_t generation = 0;
};
std::map<const UIImageView*, Pending>& pending() {
    static std::map<const UIImageView*, Pending> table;
    return table;
}
uint64_t nextGeneration() {
    static uint64_t g = 0;
    return ++g;
}

void forgetGoneViews() {
    auto& table = pending();
    for (auto it = table.begin(); it != table.end();) {
        if (it->second.view.expired())
            it = table.erase(it);
        else
            ++it;
    }
}

// The loader decodes once per address on its worker and keeps the picture with the bytes, so a
// row that appears again gets the same picture object (and the drawing layer's scaled copy of it).
void installDecoder() {
    static bool installed = [] {
        ImageLoader::shared().setDecoder([](const ImageBytes& bytes) {
            // Remote pictures are the size they are in points on a scale-1 page. Their views draw
            // them at another size, from a resampled copy made on the preparer's thread. Here they
            // are only checked and kept as their bytes, so that pictures waiting for their turn
            // there are not whole in memory meanwhile: a JPEG's copy is made from its rows as they
            // are read; other pictures are decoded again for theirs.
            // The picture keeps the loader's copy of the bytes, not one of its own.
            auto cg = CGImage::deferJPEG(bytes);
            if (!cg && (cg = CGImage::decodeKeepingBytes(bytes))) cg->releasePixels();
            return ImageLoaderDecoded{UIImage::imageWithCGImage(cg, 1)};
        });
        return true;
    }();
    (void)installed;
}

std::shared_ptr<UIImage> picture(const std::shared_ptr<void>& decoded) { return std::static_pointer_cast<UIImage>(decoded); }

}  // namespace

void RemoteImageFailNextHandOvers(int count) { handOversToFail.store(count); }

void prepareImageForView(const std::shared_ptr<UIImage>& image, const CGRect& bounds, UIViewContentMode mode) {
    if (!image || image->isResizable() || bounds.size.width <= 0 || bounds.size.height <= 0) return;
    const CGFloat deviceScale = UIScreen::mainScreen().scale();
    const auto fit = static_cast<CGImageFit>(mode);
    // A list's rows share their placeholder: once its copy is made, a row needs no thread woken.
    if (auto read = image->CGImageIfRead(); read && CGImageIsPreparedForFit(read, image->scale(), bounds, fit, deviceScale))
        return;
    // The picture is read there too, if it is not yet.
    preparer().post([image, bounds, fit, deviceScale] { CGImagePrepareFit(image->CGImage(), image->scale(), bounds, fit, deviceScale); });
}

bool remoteImageLoadingIn(const std::shared_ptr<UIView>& root) {
    if (!root) return false;
    for (const auto& [key, entry] : pending()) {
        auto view = entry.view.lock();
        if (view && view->isVisibleOnScreen() && (view == root || view->isDescendantOfView(root.get()))) return true;
    }
    return false;
}

void cancelRemoteImage(const std::shared_ptr<UIImageView>& imageView) {
    if (imageView) pending().erase(imageView.get());
}

void setRemoteImage(const std::shared_ptr<UIImageView>& imageView, const std::string& url,
                     const std::shared_ptr<UIImage>& placeholder) {
    setRemoteImage(imageView, url, placeholder, nullptr);
}

void setRemoteImage(const std::shared_ptr<UIImageView>& imageView, const std::string& url,
                     const std::shared_ptr<UIImage>& placeholder, RemoteImageDone completed) {
    if (!imageView) return;
    installDecoder();
    forgetGoneViews();
    cancelRemoteImage(imageView);
    if (!url.empty()) {
        if (auto image = picture(ImageLoader::shared().memoryCachedDecoded(url))) {
            prepareImageForView(image, imageView->bounds(), imageView->contentMode());
            imageView->setImage(image);
            if (completed) completed(image, false);
            return;
        }
    }
    prepareImageForView(placeholder, imageView->bounds(), imageView->contentMode());
    imageView->setImage(placeholder);
    if (url.empty()) {
        if (completed) completed(nullptr, true);
        return;
    }

    uint64_t generation = nextGeneration();
    pending()[imageView.get()] = {imageView, generation};
    std::weak_ptr<UIImageView> weakView = imageView;
    const UIImageView* key = imageView.get();
    // Still the view's latest request: then it is over (the entry goes) and the view is returned.
    auto current = [weakView, key, generation]() -> std::shared_ptr<UIImageView> {
        auto view = weakView.lock();
        if (!view) return nullptr;
        auto it = pending().find(key);
        if (it == pending().end() || it->second.generation != generation) return nullptr;
        return view;
    };
    ImageLoader::shared().load(url, [current, key, completed](const ImageLoadResult& result) {
        auto view = current();
        if (!view) return;
        std::shared_ptr<UIImage> image = picture(result.decoded);
        Show show = [current, key, completed](const std::shared_ptr<UIImage>& image) {
            auto view = current();
            if (!view) return;
            pending().erase(key);
            if (image) view->setImage(image);
            if (completed) completed(image, image == nullptr);
        };
        if (image) prepareThenShow(*view, image, show);
        else show(nullptr);
    });
}
