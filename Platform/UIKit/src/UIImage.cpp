#include "UIKit/UIImage.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <sstream>
#include <vector>

#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Foundation/SerialWorker.h"
#include "UIKit/UIScreen.h"

struct UIImage::Deferred {
    std::string path;
    int width = 0, height = 0;
    std::once_flag once;
    CGImageRef pixels;
    std::atomic<bool> isRead{false};
    // Read once, keeping the file's bytes: drawn at another size, the picture's copy at that size is
    // what gets drawn, and its whole pixels go until something needs them again. A read that throws
    // (memory running out) leaves the picture unread, for whoever asks next to read it again.
    void read() {
        std::call_once(once, [this] {
            pixels = ::CGImage::loadKeepingBytes(path);
            isRead.store(true, std::memory_order_release);
        });
    }
    void readFailed(const JobFailure& failure) const noexcept {
        try {
            NSLog("the picture " + path + " could not be read (" + failure.what + "): it is read again when asked for");
        } catch (...) {
            std::fprintf(stderr, "the picture %s could not be read (%s)\n", path.c_str(), failure.what);
        }
    }
};

UIImage::UIImage(CGImageRef image, CGFloat scale) : image_(std::move(image)), scale_(scale > 0 ? scale : 1) {}

const CGImageRef& UIImage::CGImage() const {
    if (!deferred_) return image_;
    Deferred& d = *deferred_;
    // Asked for when drawn, on the main thread: a failure there draws nothing this time (not the
    // pixels, which another thread's read may be writing).
    try {
        d.read();
    } catch (...) {
        d.readFailed(jobFailed("the reading of a named picture"));
        static const CGImageRef none;
        return none;
    }
    return d.pixels;
}

CGImageRef UIImage::CGImageIfRead() const {
    if (!deferred_) return image_;
    return deferred_->isRead.load(std::memory_order_acquire) ? deferred_->pixels : nullptr;
}

void UIImage::releasePixels(bool alsoNamed) const {
    if (deferred_ && !alsoNamed) return;
    // One not read yet is not asked for its pixels here: that would read it.
    if (auto read = CGImageIfRead()) read->releasePixels();
}

CGSize UIImage::size() const {
    if (deferred_) return {deferred_->width / scale_, deferred_->height / scale_};
    if (!image_) return CGSizeZero;
    return {image_->width() / scale_, image_->height() / scale_};
}

namespace {

// The pixel size a PNG file's header gives (its first 24 bytes say it); false for anything else,
// and for a picture over the decode limit, which is left to the decoder to refuse.
bool pngHeaderSize(const std::string& path, int& width, int& height) {
    std::ifstream in(path, std::ios::binary);
    std::string header(24, '\0');
    if (!in.read(header.data(), static_cast<std::streamsize>(header.size()))) return false;
    return header.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) == 0 && ::CGImage::decodableSize(header, width, height);
}

}  // namespace

namespace {

// Reads named pictures on a thread of its own as soon as they are asked for, so that the frame that
// first draws one finds it read (or waits for the rest of its reading, instead of doing all of it).
SerialWorker& pictureReader() {
    static auto* reader = new SerialWorker();  // never destroyed: its thread may still run at exit
    return *reader;
}

// Larger pictures (full-screen backgrounds and guides) are read when drawn: one named but never
// shown should not cost its pixels. Smaller ones are those the named cache keeps anyway.
constexpr size_t kReadAheadPictureBytes = 1024 * 1024;

}  // namespace

void UIImageFailNextReadAheads(int count) { pictureReader().failNextPosts(count); }

bool UIImageWaitForReadAheads(double realLimit) {
    auto passed = std::make_shared<std::promise<void>>();
    auto future = passed->get_future();
    pictureReader().post([passed] { passed->set_value(); });   // behind every picture handed over before it
    return future.wait_for(std::chrono::duration<double>(realLimit)) == std::future_status::ready;
}

std::shared_ptr<UIImage> UIImage::imageWithResourceFile(const std::string& path, CGFloat scale) {
    auto deferred = std::make_shared<Deferred>();
    if (!pngHeaderSize(path, deferred->width, deferred->height)) {
        std::ifstream in(path, std::ios::binary);
        if (!in) return nullptr;
        std::ostringstream read;
        read << in.rdbuf();
        const std::string bytes = read.str();
        // A large JPEG (a long guide page) is kept as its bytes: drawn, only the rows on screen are
        // decoded, so the picture is never whole in memory.
        int width = 0, height = 0;
        std::shared_ptr<::CGImage> cg;
        if (::CGImage::decodableSize(bytes, width, height) &&
            static_cast<size_t>(width) * static_cast<size_t>(height) * 4 > kReadAheadPictureBytes)
            cg = ::CGImage::deferJPEG(bytes);
        if (!cg) cg = ::CGImage::decode(bytes);
        return cg ? std::make_shared<UIImage>(cg, scale) : nullptr;
    }
    deferred->path = path;
    if (static_cast<size_t>(deferred->width) * static_cast<size_t>(deferred->height) * 4 <= kReadAheadPictureBytes) {
        std::weak_ptr<Deferred> ahead = deferred;
        // A hand-over that throws (memory running out as the job is queued) only loses the reading
        // ahead: the first draw reads the picture, as it does a large one.
        try {
            pictureReader().post(
                [ahead] {
                    if (auto d = ahead.lock()) d->read();
                },
                [ahead](const JobFailure& failure) {
                    if (auto d = ahead.lock()) d->readFailed(failure);
                });
        } catch (...) {
            jobFailed("the hand-over of a picture to the pictures' reader");
        }
    }
    auto image = std::make_shared<UIImage>(nullptr, scale);
    image->deferred_ = std::move(deferred);
    return image;
}

namespace {

// Small pictures asked for lately are kept even while nobody shows them: a list's placeholder
// is let go by every row whose own picture is in, and asked for again by the next row.
constexpr size_t kKeptPictureBytes = 1024 * 1024;
constexpr size_t kKeptBytes = 1024 * 1024;

struct NamedCache {
    struct Entry {
        // Weak, so a large picture nobody shows any more (a full-screen guide) is freed, while one
        // in use is still shared by every caller.
        std::weak_ptr<UIImage> image;
        std::shared_ptr<UIImage> kept;
        std::list<std::string>::iterator recent;
    };
    std::vector<std::string> dirs;
    CGFloat screenHeight = 0;
    std::map<std::string, Entry> images;
    std::list<std::string> recent;  // names of the kept pictures, the latest asked for first
    size_t keptBytes = 0;
    std::set<std::string> misses;

    // From the size, so that keeping a picture does not decode one that is read when first drawn.
    static size_t bytesOf(const UIImage& image) {
        const CGSize s = image.size();
        return static_cast<size_t>(std::lround(s.width * image.scale())) * static_cast<size_t>(std::lround(s.height * image.scale())) * 4;
    }
    void keep(const std::string& name, Entry& entry, const std::shared_ptr<UIImage>& image) {
        if (entry.kept) {
            recent.splice(recent.begin(), recent, entry.recent);
            return;
        }
        const size_t bytes = bytesOf(*image);
        if (bytes > kKeptPictureBytes) return;
        entry.kept = image;
        entry.recent = recent.insert(recent.begin(), name);
        keptBytes += bytes;
        while (keptBytes > kKeptBytes) {
            Entry& oldest = images.at(recent.back());
            keptBytes -= bytesOf(*oldest.kept);
            oldest.kept.reset();
            recent.pop_back();
        }
    }
    void clear() {
        images.clear();
        recent.clear();
        keptBytes = 0;
        misses.clear();
    }
};

NamedCache& namedCache() {
    static NamedCache cache;
    return cache;
}

bool endsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::shared_ptr<UIImage> findNamed(const std::string& name) {
    std::string base = name, type;
    for (const char* ext : {".png", ".jpg", ".jpeg", ".PNG", ".JPG"}) {
        if (endsWith(name, ext)) {
            base = name.substr(0, name.size() - std::string(ext).size());
            type = std::string(ext).substr(1);
            break;
        }
    }
    if (base.empty()) return nullptr;
    // A name given with "@2x" is taken as it is.
    bool explicitScale = endsWith(base, "@2x");
    std::vector<std::string> stems;
    if (UIScreen::mainScreen().bounds().size.height == 568 && base.find("-568h") == std::string::npos) {
        // The tall-screen mark goes before any device modifier: name-568h~iphone.
        auto tilde = base.rfind('~');
        stems.push_back(tilde == std::string::npos ? base + "-568h" : base.substr(0, tilde) + "-568h" + base.substr(tilde));
    }
    stems.push_back(base);
    std::vector<std::string> types = type.empty() ? std::vector<std::string>{"png", "jpg"} : std::vector<std::string>{type};
    auto load = [](const std::string& file, const std::string& type, CGFloat scale) -> std::shared_ptr<UIImage> {
        std::string path = NSBundle::mainBundle().pathForResource(file, type);
        if (path.empty()) return nullptr;
        return UIImage::imageWithResourceFile(path, scale);
    };
    for (const auto& stem : stems) {
        // A device modifier ("~iphone") may also come after the scale: name@2x~iphone.
        std::string withDevice;
        if (auto tilde = stem.rfind('~'); tilde != std::string::npos)
            withDevice = stem.substr(0, tilde) + "@2x" + stem.substr(tilde);
        for (const auto& t : types) {
            if (!explicitScale) {
                if (auto image = load(stem + "@2x", t, 2)) return image;
                if (!withDevice.empty())
                    if (auto image = load(withDevice, t, 2)) return image;
            }
            if (auto image = load(stem, t, explicitScale ? 2 : 1)) return image;
        }
    }
    return nullptr;
}

}  // namespace

std::shared_ptr<UIImage> UIImage::imageNamed(const std::string& name) {
    if (name.empty()) return nullptr;
    NamedCache& cache = namedCache();
    auto dirs = NSBundle::mainBundle().resourceDirs();
    CGFloat height = UIScreen::mainScreen().bounds().size.height;
    if (dirs != cache.dirs || height != cache.screenHeight) {
        cache.clear();
        cache.dirs = dirs;
        cache.screenHeight = height;
    }
    // Misses are remembered too: a lookup walks the resource folders.
    if (cache.misses.count(name)) return nullptr;
    if (auto it = cache.images.find(name); it != cache.images.end()) {
        if (auto image = it->second.image.lock()) {
            cache.keep(name, it->second, image);
            return image;
        }
    }
    auto image = findNamed(name);
    if (!image) {
        cache.misses.insert(name);
        cache.images.erase(name);
        return nullptr;
    }
    image->setName(name);
    auto& entry = cache.images[name];
    entry.image = image;
    cache.keep(name, entry, image);
    return image;
}

void UIImage::clearNamedCache() { namedCache().clear(); }

std::shared_ptr<UIImage> UIImage::imageWithContentsOfFile(const std::string& path) {
    auto cg = CGImage::load(path);
    if (!cg) return nullptr;
    bool at2x = path.find("@2x.") != std::string::npos;
    return std::make_shared<UIImage>(cg, at2x ? 2 : 1);
}

std::shared_ptr<UIImage> UIImage::imageWithData(const std::string& bytes, CGFloat scale) {
    auto cg = CGImage::decode(bytes);
    if (!cg) return nullptr;
    return std::make_shared<UIImage>(cg, scale);
}

std::shared_ptr<UIImage> UIImage::imageWithCGImage(const CGImageRef& image, CGFloat scale, UIImageOrientation) {
    if (!image) return nullptr;
    return std::make_shared<UIImage>(image, scale);
}

std::shared_ptr<UIImage> UIImage::imageWithColor(const std::shared_ptr<UIColor>& color, CGSize size, CGFloat scale) {
    if (scale <= 0) scale = UIScreen::mainScreen().scale();
    int w = static_cast<int>(std::ceil(size.width * scale)), h = static_cast<int>(std::ceil(size.height * scale));
    auto cg = CGImage::create(w, h, color && color->alpha() >= 1);
    if (!cg) return nullptr;
    if (color) {
        CGContext ctx(cg, scale);
        ctx.setFillColor(color->CGColor());
        ctx.fillRect(CGRectMake(0, 0, size.width, size.height));
    }
    return std::make_shared<UIImage>(cg, scale);
}

std::shared_ptr<UIImage> UIImage::stretchableImageWithLeftCapWidth(long leftCapWidth, long topCapHeight) const {
    auto out = std::make_shared<UIImage>(image_, scale_);
    out->deferred_ = deferred_;
    out->name_ = name_;
    out->leftCapWidth_ = std::max(0L, leftCapWidth);
    out->topCapHeight_ = std::max(0L, topCapHeight);
    // The platform's old caps: the middle is one point wide (and high), the rest mirrors the caps.
    CGSize s = size();
    if (leftCapWidth > 0 || topCapHeight > 0) {
        out->resizable_ = true;
        CGFloat right = leftCapWidth > 0 ? std::max<CGFloat>(0, s.width - leftCapWidth - 1) : 0;
        CGFloat bottom = topCapHeight > 0 ? std::max<CGFloat>(0, s.height - topCapHeight - 1) : 0;
        out->capInsets_ = {static_cast<CGFloat>(out->topCapHeight_), static_cast<CGFloat>(out->leftCapWidth_), bottom, right};
        out->resizingMode_ = UIImageResizingModeStretch;
    }
    return out;
}

std::shared_ptr<UIImage> UIImage::resizableImageWithCapInsets(UIEdgeInsets insets, UIImageResizingMode mode) const {
    auto out = std::make_shared<UIImage>(image_, scale_);
    out->deferred_ = deferred_;
    out->name_ = name_;
    out->resizable_ = true;
    out->capInsets_ = insets;
    out->resizingMode_ = mode;
    return out;
}

void UIImage::drawInContext(CGContext& context, CGRect rect, CGFloat alpha) const {
    const CGImageRef& pixels = CGImage();
    if (!pixels) return;
    if (resizable_) {
        context.drawImageCaps(pixels, scale_, {capInsets_.top, capInsets_.left, capInsets_.bottom, capInsets_.right}, rect,
                              alpha);
    } else {
        context.drawImage(pixels, rect, alpha);
    }
}

// ---- image contexts ----

namespace {

struct ImageContext {
    CGImageRef bitmap;        // nullptr for a pushed context
    std::unique_ptr<CGContext> owned;
    CGContext* context;
    CGFloat scale;
    bool pushed;
};

std::vector<ImageContext>& contextStack() {
    static std::vector<ImageContext> stack;
    return stack;
}

}  // namespace

void UIImage::drawInRect(CGRect rect) const { drawInRect(rect, 1); }

void UIImage::drawInRect(CGRect rect, CGFloat alpha) const {
    if (CGContext* ctx = UIGraphicsGetCurrentContext()) drawInContext(*ctx, rect, alpha);
}

void UIImage::drawAtPoint(CGPoint point) const {
    CGSize s = size();
    drawInRect(CGRectMake(point.x, point.y, s.width, s.height));
}

std::string UIImageJPEGRepresentation(const std::shared_ptr<UIImage>& image, CGFloat quality) {
    if (!image || !image->CGImage()) return {};
    return image->CGImage()->encodeJPEG(quality);
}

std::string UIImagePNGRepresentation(const std::shared_ptr<UIImage>& image) {
    if (!image || !image->CGImage()) return {};
    return image->CGImage()->encodePNG();
}

void UIGraphicsBeginImageContext(CGSize size) { UIGraphicsBeginImageContextWithOptions(size, false, 1); }

void UIGraphicsBeginImageContextWithOptions(CGSize size, bool opaque, CGFloat scale) {
    if (scale <= 0) scale = UIScreen::mainScreen().scale();
    int w = static_cast<int>(std::ceil(size.width * scale)), h = static_cast<int>(std::ceil(size.height * scale));
    auto bitmap = CGImage::create(w, h, opaque);
    ImageContext c{bitmap, nullptr, nullptr, scale, false};
    // An empty size gives no context, as on the platform; the stack still gets an entry so
    // that the matching End pops the right one.
    if (bitmap) {
        c.owned = std::make_unique<CGContext>(bitmap, scale);
        c.context = c.owned.get();
    }
    contextStack().push_back(std::move(c));
}

CGContext* UIGraphicsGetCurrentContext() {
    auto& s = contextStack();
    return s.empty() ? nullptr : s.back().context;
}

std::shared_ptr<UIImage> UIGraphicsGetImageFromCurrentImageContext() {
    auto& s = contextStack();
    if (s.empty() || !s.back().bitmap) return nullptr;
    auto copy = s.back().bitmap->copy();
    return copy ? std::make_shared<UIImage>(copy, s.back().scale) : nullptr;
}

void UIGraphicsEndImageContext() {
    auto& s = contextStack();
    if (!s.empty() && !s.back().pushed) s.pop_back();
}

void UIGraphicsPushContext(CGContext* context) {
    contextStack().push_back({nullptr, nullptr, context, context ? context->scale() : 1, true});
}

void UIGraphicsPopContext() {
    auto& s = contextStack();
    if (!s.empty() && s.back().pushed) s.pop_back();
}
