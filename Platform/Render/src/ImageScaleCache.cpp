#include "Render/ImageScaleCache.h"

#include <cairo.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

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

// Paints `source` into `out` (pw x ph) as a direct draw would; with `rows` (first, last), only those
// rows of `out` are right.
void paintScaled(cairo_surface_t* out, cairo_surface_t* source, double sx, double sy, int first = 0, int last = -1) {
    cairo_t* cr = cairo_create(out);
    if (last >= first) {
        // Cairo places the filter's samples from the middle of the extent it paints: a band of rows
        // alone would come out a bit different from the whole. One more row, mirrored about the
        // middle, gives the clip the same middle, and the band the same pixels.
        const int pw = cairo_image_surface_get_width(out), ph = cairo_image_surface_get_height(out);
        cairo_rectangle(cr, 0, first, pw, last - first);
        if (first < ph - last)
            cairo_rectangle(cr, 0, ph - first - 1, pw, 1);
        else if (first > ph - last)
            cairo_rectangle(cr, 0, ph - last, pw, 1);
        cairo_clip(cr);
    }
    cairo_scale(cr, sx, sy);
    cairo_set_source_surface(cr, source, 0, 0);
    cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
}

// The resampled copy made from a picture's rows as they are read, for a picture that is not
// decoded: a band of rows at a time is resident. The rows go into a full-size bitmap over
// reserved memory, which takes pages only where it is touched and gives them back once every
// later band is past them; each band of the copy is painted from it alone.
bool paintFromRows(CGImageRowReader& rows, int w, int h, cairo_surface_t* out, double sx, double sy, int pw, int ph) {
    const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w);
    if (stride <= 0) return false;
    const size_t length = static_cast<size_t>(stride) * static_cast<size_t>(h);
    void* reserved = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (reserved == MAP_FAILED) return false;
    auto* rowsAt = static_cast<unsigned char*>(reserved);
    cairo_surface_t* source = cairo_image_surface_create_for_data(rowsAt, CAIRO_FORMAT_ARGB32, w, h, stride);
    cairo_surface_t* band = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    bool ok = cairo_surface_status(source) == CAIRO_STATUS_SUCCESS && cairo_surface_status(band) == CAIRO_STATUS_SUCCESS;
    // The filter reads at most about one output pixel's span of rows either side of it.
    const int margin = static_cast<int>(std::ceil(2 / sy)) + 4;
    constexpr size_t kBandBytes = 2u << 20;
    const int bandRows = std::max(static_cast<int>(kBandBytes / static_cast<size_t>(stride)), 2 * margin + static_cast<int>(std::ceil(1 / sy)) + 1);
    const int step = std::max(1, static_cast<int>((bandRows - 2 * margin) * sy));
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const int outStride = cairo_image_surface_get_stride(out);
    int read = 0;
    size_t released = 0;
    for (int top = 0; ok && top < ph; top += step) {
        const int bottom = std::min(ph, top + step);
        const int needed = std::min(h, static_cast<int>(std::ceil(bottom / sy)) + margin);
        cairo_surface_flush(source);
        // A row that cannot be read stays transparent, as would the rest of a damaged picture.
        while (read < needed && rows.next(rowsAt + static_cast<size_t>(read) * stride)) ++read;
        read = std::max(read, needed);
        cairo_surface_mark_dirty(source);
        paintScaled(band, source, sx, sy, top, bottom);
        cairo_surface_flush(band);
        cairo_surface_flush(out);
        std::memcpy(cairo_image_surface_get_data(out) + static_cast<size_t>(top) * outStride,
                    cairo_image_surface_get_data(band) + static_cast<size_t>(top) * outStride,
                    static_cast<size_t>(bottom - top) * outStride);
        cairo_surface_mark_dirty(out);
        const int passed = std::clamp(static_cast<int>(std::floor(bottom / sy)) - margin, 0, read);
        const size_t upTo = static_cast<size_t>(passed) * stride / page * page;
        if (upTo > released) {
            madvise(rowsAt + released, upTo - released, MADV_DONTNEED);
            released = upTo;
        }
    }
    cairo_surface_destroy(band);
    cairo_surface_finish(source);
    cairo_surface_destroy(source);
    munmap(reserved, length);
    return ok;
}

}  // namespace

cairo_surface_t* ImageScaleCache::scaled(const CGImage& image, double sx, double sy, int pw, int ph) {
    if (pw <= 0 || ph <= 0 || image.isBeingDrawnInto()) return nullptr;
    const size_t bytes = static_cast<size_t>(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, pw)) * ph;
    const Key key{image.serial(), sx, sy, pw, ph};
    {
        std::unique_lock lock(mutex_);
        made_.wait(lock, [&] { return std::find(making_.begin(), making_.end(), key) == making_.end(); });
        if (auto found = index_.find(key); found != index_.end()) {
            lru_.splice(lru_.begin(), lru_, found->second);
            ++hits_;
            return cairo_surface_reference(found->second->surface);
        }
        ++misses_;
        // One picture may not push out most of the others.
        if (bytes > limit_ / 4) return nullptr;
        making_.push_back(key);
    }
    // However this ends, the copy is no longer being made.
    struct Made {
        ImageScaleCache& cache;
        const Key& key;
        ~Made() {
            {
                std::lock_guard lock(cache.mutex_);
                cache.making_.erase(std::find(cache.making_.begin(), cache.making_.end(), key));
            }
            cache.made_.notify_all();
        }
    } made{*this, key};
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // The same matrix, filter and edge rule as a direct draw, so the pixels match it.
    auto rows = image.rowReader();
    if (!rows || !paintFromRows(*rows, image.width(), image.height(), surface, sx, sy, pw, ph)) {
        // Pixels that did not come back leave no copy: it would show blank until evicted.
        cairo_surface_t* pixels = image.referenceOwnPixels();
        if (!pixels) {
            cairo_surface_destroy(surface);
            return nullptr;
        }
        paintScaled(surface, pixels, sx, sy);
        cairo_surface_destroy(pixels);
    }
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
        byPicture_[key.serial].push_back(lru_.begin());
        bytes_ += bytes;
    }
    // The kept copy is what gets drawn: a picture that can decode its bytes again lets its pixels go.
    image.releasePixels();
    return surface;
}

bool ImageScaleCache::contains(const CGImage& image, double sx, double sy, int pw, int ph) const {
    std::lock_guard lock(mutex_);
    return index_.count(Key{image.serial(), sx, sy, pw, ph}) != 0;
}

void ImageScaleCache::drop(std::list<Entry>::iterator it) {
    auto own = byPicture_.find(it->key.serial);
    if (own != byPicture_.end()) {
        auto& entries = own->second;
        entries.erase(std::find(entries.begin(), entries.end(), it));
        if (entries.empty()) byPicture_.erase(own);
    }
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
    auto own = byPicture_.find(imageSerial);
    if (own == byPicture_.end()) return;
    const auto entries = std::move(own->second);
    byPicture_.erase(own);
    for (auto it : entries) drop(it);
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
