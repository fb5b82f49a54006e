#include "Render/ImageScaleCache.h"

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>

#include "CoreGraphics/CGImage.h"

ImageScaleCache& ImageScaleCache::shared() {
    // Never destroyed: pictures may still go during exit.
    static auto* cache = new ImageScaleCache;
    return *cache;
}

size_t ImageScaleCache::KeyHash::operator()(const Key& k) const {
    size_t h = std::hash<uint64_t>()(k.serial);
    for (size_t part : {std::hash<double>()(k.sx), std::hash<double>()(k.sy), static_cast<size_t>(k.pw),
                        static_cast<size_t>(k.ph)})
        h ^= part + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h;
}

namespace {

// An opaque bitmap (every alpha 0xff) as the same bytes in a format without alpha: drawn over
// anything it gives the very same pixels, but the compositor copies it instead of blending it.
cairo_surface_t* withoutAlphaIfOpaque(cairo_surface_t* argb) {
    const int w = cairo_image_surface_get_width(argb), h = cairo_image_surface_get_height(argb);
    const int stride = cairo_image_surface_get_stride(argb);
    const unsigned char* data = cairo_image_surface_get_data(argb);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x)
            if ((row[x] >> 24) != 0xff) return argb;
    }
    cairo_surface_t* rgb = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(rgb) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_stride(rgb) != stride) {
        cairo_surface_destroy(rgb);
        return argb;
    }
    cairo_surface_flush(rgb);
    std::memcpy(cairo_image_surface_get_data(rgb), data, static_cast<size_t>(stride) * static_cast<size_t>(h));
    cairo_surface_mark_dirty(rgb);
    cairo_surface_destroy(argb);
    return rgb;
}

}  // namespace

cairo_surface_t* ImageScaleCache::scaled(const CGImage& image, double sx, double sy, int pw, int ph) {
    if (pw <= 0 || ph <= 0 || image.isBeingDrawnInto()) return nullptr;
    const size_t bytes = static_cast<size_t>(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, pw)) * ph;
    const Key key{image.serial(), sx, sy, pw, ph};
    {
        std::lock_guard lock(mutex_);
        if (auto found = index_.find(key); found != index_.end()) {
            lru_.splice(lru_.begin(), lru_, found->second);
            ++hits_;
            return cairo_surface_reference(found->second->surface);
        }
        ++misses_;
        // One picture may not push out most of the others.
        if (bytes > limit_ / 4) return nullptr;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // The same matrix, filter and edge rule as a direct draw, so the pixels match it.
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, sx, sy);
    cairo_surface_t* pixels = image.referencePixels();
    cairo_set_source_surface(cr, pixels, 0, 0);
    cairo_surface_destroy(pixels);  // the source pattern holds it while it paints
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    surface = withoutAlphaIfOpaque(surface);

    {
        std::lock_guard lock(mutex_);
        // Another thread filled it meanwhile, the limit shrank, or drawing into the picture began.
        if (index_.count(key) || bytes > limit_ / 4 || image.isBeingDrawnInto()) return surface;
        image.noteScaleCached();
        evictTo(limit_ - bytes);
        lru_.push_front({key, cairo_surface_reference(surface), bytes});
        index_.emplace(key, lru_.begin());
        bytes_ += bytes;
    }
    // The kept copy is what gets drawn: a picture that can decode its bytes again lets its pixels go.
    image.releasePixels();
    return surface;
}

void ImageScaleCache::drop(std::list<Entry>::iterator it) {
    bytes_ -= it->bytes;
    cairo_surface_destroy(it->surface);
    index_.erase(it->key);
    lru_.erase(it);
}

void ImageScaleCache::evictTo(size_t bytes) {
    while (bytes_ > bytes && !lru_.empty()) drop(std::prev(lru_.end()));
}

void ImageScaleCache::forget(uint64_t imageSerial) {
    std::lock_guard lock(mutex_);
    for (auto it = lru_.begin(); it != lru_.end();) {
        auto next = std::next(it);
        if (it->key.serial == imageSerial) drop(it);
        it = next;
    }
}

void ImageScaleCache::clear() {
    std::lock_guard lock(mutex_);
    evictTo(0);
    hits_ = misses_ = 0;
}

void ImageScaleCache::setByteLimit(size_t bytes) {
    std::lock_guard lock(mutex_);
    limit_ = bytes;
    evictTo(limit_);
}

size_t ImageScaleCache::byteLimit() const {
    std::lock_guard lock(mutex_);
    return limit_;
}

ImageScaleCache::Stats ImageScaleCache::stats() const {
    std::lock_guard lock(mutex_);
    return {lru_.size(), bytes_, hits_, misses_};
}
