#include "Kits/RemoteImage.h"

#include <cstdint>
#include <map>
#include "Net/ImageLoader.h"

namespace {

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
        ImageLoader::shared().setDecoder([](const std::string& bytes) {
            // Remote pictures are the size they are in points on a scale-1 page.
            auto image = UIImage::imageWithData(bytes, 1);
            ImageLoaderDecoded out;
            if (!image) return out;
            out.cost = size_t(image->CGImage()->width()) * size_t(image->CGImage()->height()) * 4;
            out.object = image;
            return out;
        });
        return true;
    }();
    (void)installed;
}

std::shared_ptr<UIImage> picture(const std::shared_ptr<void>& decoded) { return std::static_pointer_cast<UIImage>(decoded); }

}  // namespace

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
            imageView->setImage(image);
            if (completed) completed(image, false);
            return;
        }
    }
    imageView->setImage(placeholder);
    if (url.empty()) {
        if (completed) completed(nullptr, true);
        return;
    }

    uint64_t generation = nextGeneration();
    pending()[imageView.get()] = {imageView, generation};
    std::weak_ptr<UIImageView> weakView = imageView;
    const UIImageView* key = imageView.get();
    ImageLoader::shared().load(url, [weakView, key, generation, completed](const ImageLoadResult& result) {
        auto view = weakView.lock();
        if (!view) return;
        auto it = pending().find(key);
        if (it == pending().end() || it->second.generation != generation) return;
        pending().erase(it);
        std::shared_ptr<UIImage> image = picture(result.decoded);
        if (image) view->setImage(image);
        if (completed) completed(image, image == nullptr);
    });
}
