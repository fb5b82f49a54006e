/*
 * Turns PNG and JPEG bytes into ARGB32 cairo bitmaps wrapped in CGImage, encodes them back to PNG
 * or JPEG, and crops or reads single pixels. An image made from kept JPEG or PNG bytes may hold no
 * pixels: takePixels decodes them on demand without holding pixelsMutex_, then installs the result
 * under the lock, and releasePixels drops them again unless they are pinned or held by a
 * HeldPixels. A deferred JPEG can also be read as a band of rows (referenceRows) or row by row
 * through JpegRows, which decodes exactly as decodeJPEG does. Any change to the pixels must fall
 * between beginDrawing and endDrawing, so that ImageScaleCache entries keyed by the image's serial
 * are forgotten.
 */
#include "CoreGraphics/CGImage.h"
#include "Render/PNGRowWriter.h"

#include <cairo.h>

#include <cstddef>
#include <cstdio>  // jpeglib.h uses size_t and FILE without including their headers

#include <jpeglib.h>
#include <turbojpeg.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>
#include <vector>

#include "Render/ImageScaleCache.h"

namespace {

struct ReadCursor {
    const std::string* bytes;
    size_t pos;
};

// Called by cairo's PNG reader as it needs more input. pos never passes size, so the subtraction
// gives the bytes left, and a request past the end fails instead of copying beyond the string.
cairo_status_t readBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* c = static_cast<ReadCursor*>(closure);
    if (c->bytes->size() - c->pos < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, c->bytes->data() + c->pos, length);
    c->pos += length;
    return CAIRO_STATUS_SUCCESS;
}

// Collects cairo's PNG output in the string passed as the closure; appending is not checked for
// failure, so it always reports success.
cairo_status_t writeBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// Format checks by leading signature bytes only; the bytes after them are checked by the decoders.
bool isPNG(const std::string& b) { return b.size() >= 8 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0; }
bool isJPEG(const std::string& b) { return b.size() >= 3 && std::memcmp(b.data(), "\xff\xd8\xff", 3) == 0; }

// Every bitmap is ARGB32, so pixel access has one layout. An opaque PNG comes as RGB24, which
// differs only in the alpha byte being undefined: set to opaque in place, its pixels are taken as
// they are, without a second bitmap of the picture's size to fill (fresh memory is slow to touch).
cairo_surface_t* opaqueAsARGB32(cairo_surface_t* rgb) {
    // Its address alone is the key under which the new surface keeps the old one.
    static cairo_user_data_key_t owner;
    const int w = cairo_image_surface_get_width(rgb), h = cairo_image_surface_get_height(rgb);
    const int stride = cairo_image_surface_get_stride(rgb);
    cairo_surface_flush(rgb);
    unsigned char* data = cairo_image_surface_get_data(rgb);
    // The new surface reuses the old memory as ARGB32, so the two row layouts must agree; when
    // they don't, the old surface is destroyed and nullptr tells decodePNG, through adopt, to
    // fail.
    if (stride != cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w)) {
        cairo_surface_destroy(rgb);
        return nullptr;
    }
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x) row[x] |= 0xff000000u;
    }
    // The data pointer stays valid because rgb is kept alive as the user data below, and it is
    // freed only when argb is destroyed.
    cairo_surface_t* argb = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, w, h, stride);
    // The new surface owns the old one, whose memory it uses.
    if (cairo_surface_status(argb) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(argb, &owner, rgb, [](void* old) { cairo_surface_destroy(static_cast<cairo_surface_t*>(old)); }) !=
            CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(argb);
        cairo_surface_destroy(rgb);
        return nullptr;
    }
    return argb;
}

// A picture whose header promises more pixels than the app decodes (or no size at all) is refused
// before its pixels are allocated: a small file can claim gigabytes.
bool withinDecodeLimit(const std::string& bytes) {
    int w = 0, h = 0;
    return CGImage::decodableSize(bytes, w, h);
}

// Per-thread count of bitmap creations still to fail, set by failNextCreates; for example, after
// failNextCreates(2) the next two calls to create or decodePNG on that thread return nullptr and
// the third goes ahead.
thread_local int createsToFail = 0;
bool madeBitmapFails() {
    if (createsToFail <= 0) return false;
    --createsToFail;
    return true;
}

// Lets decode skip the mutex when no hook is set. The hook is copied under the lock and called
// outside it, so a hook may call setDecodeHook without locking the mutex twice.
std::atomic<bool> decodeHooked{false};
std::mutex decodeHookMutex;
std::function<void(const std::string&)> decodeHook;  // under decodeHookMutex

// Each image gets a distinct number, starting at 1, that keys its ImageScaleCache entries.
uint64_t nextSerial() {
    static std::atomic<uint64_t> serial{0};
    return ++serial;
}

// libjpeg reports a fatal error by calling back, and must not return: it jumps back to the call.
struct JpegFailure {
    // The manager must stay the first member: jpegFailed reaches the jump buffer by casting
    // libjpeg's err pointer, which points at the manager, to the whole struct.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};
[[noreturn]] void jpegFailed(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegFailure*>(info->err)->jump, 1); }
// Keeps libjpeg from printing warnings and errors.
void jpegSilent(j_common_ptr) {}

// A region of a JPEG row by row, holding one decoded row: the same decoding as decodeJPEG's
// (accurate DCT, smooth upsampling, BGRX), so its rows are those pixels exactly.
class JpegRows : public CGImageRowReader {
public:
    JpegRows(std::shared_ptr<const std::string> bytes, int x, int y, int width, int height)
        : bytes_(std::move(bytes)), x_(x), y_(y), width_(width), height_(height) {
        ok_ = start();
    }
    ~JpegRows() override {
        if (created_) jpeg_destroy_decompress(&info_);
    }
    JpegRows(const JpegRows&) = delete;
    JpegRows& operator=(const JpegRows&) = delete;
    bool ok() const { return ok_; }

    // Rows above the region are read and dropped until the next wanted one comes. For example,
    // with x 10 and y 5, the first call drops rows 0 to 4, decodes row 5 and copies its bytes from
    // offset 40. Once a read fails, ok_ stays false and every later call returns false.
    bool next(unsigned char* row) override {
        if (!ok_ || served_ >= height_) return false;
        while (ok_ && static_cast<int>(info_.output_scanline) < y_ + served_) ok_ = readLine();
        if (!ok_ || !(ok_ = readLine())) return false;
        auto* out = reinterpret_cast<uint32_t*>(row);
        std::memcpy(out, line_.data() + static_cast<size_t>(x_) * 4, static_cast<size_t>(width_) * 4);
        // The X byte of BGRX is left unset, so alpha is forced to opaque.
        for (int i = 0; i < width_; ++i) out[i] |= 0xff000000u;
        ++served_;
        return true;
    }

private:
    // Only trivially destructible locals between setjmp and libjpeg's calls: its failure jumps over them.
    bool start() {
        info_.err = jpeg_std_error(&failure_.manager);
        failure_.manager.error_exit = jpegFailed;
        failure_.manager.output_message = jpegSilent;
        // A failure inside any libjpeg call below lands here and returns false; created_ tells the
        // destructor whether there is anything to destroy.
        if (setjmp(failure_.jump)) return false;
        jpeg_create_decompress(&info_);
        created_ = true;
        jpeg_mem_src(&info_, reinterpret_cast<const unsigned char*>(bytes_->data()), static_cast<unsigned long>(bytes_->size()));
        if (jpeg_read_header(&info_, TRUE) != JPEG_HEADER_OK) return false;
        info_.out_color_space = JCS_EXT_BGRX;
        info_.dct_method = JDCT_ISLOW;
        if (!jpeg_start_decompress(&info_)) return false;
        // The region can only be checked once jpeg_start_decompress has fixed the output size; the
        // sums are widened so that large offsets cannot overflow int.
        if (x_ < 0 || y_ < 0 || width_ <= 0 || height_ <= 0 || info_.output_components != 4 ||
            static_cast<long long>(x_) + width_ > info_.output_width || static_cast<long long>(y_) + height_ > info_.output_height)
            return false;
        line_.resize(static_cast<size_t>(info_.output_width) * 4);
        return true;
    }
    bool readLine() {
        // The jump point is set again in this call's own frame, because the one set in start is
        // gone once start returns.
        if (setjmp(failure_.jump)) return false;
        JSAMPROW at = line_.data();
        return jpeg_read_scanlines(&info_, &at, 1) == 1;
    }

    std::shared_ptr<const std::string> bytes_;
    jpeg_decompress_struct info_{};
    JpegFailure failure_{};
    std::vector<unsigned char> line_;
    int x_, y_, width_, height_;
    int served_ = 0;
    bool created_ = false, ok_ = false;
};

}  // namespace

// Takes over the caller's reference to the surface, which the destructor destroys.
CGImage::CGImage(cairo_surface_t* surface, bool opaque)
    : surface_(surface),
      width_(cairo_image_surface_get_width(surface)),
      height_(cairo_image_surface_get_height(surface)),
      opaque_(opaque),
      serial_(nextSerial()) {}

// A deferred image: its size comes from its header, and until its bytes are decoded it has no
// surface.
CGImage::CGImage(int width, int height, bool opaque)
    : surface_(nullptr), width_(width), height_(height), opaque_(opaque), serial_(nextSerial()) {}

CGImage::~CGImage() {
    dropScaledCopies();
    // cairo_surface_destroy does nothing with nullptr, so deferred images and images without rows
    // need no check.
    cairo_surface_destroy(surface_);
    cairo_surface_destroy(rows_);
}

void CGImage::dropScaledCopies() {
    // The exchange makes only the first caller ask the cache to forget, once copies were recorded
    // for this serial.
    if (scaleCached_.exchange(false)) ImageScaleCache::shared().forget(serial_);
}

// Scaled copies made before the drawing, or while it went on, no longer match the pixels, hence
// dropping them at both ends.
void CGImage::beginDrawing() {
    ++writers_;
    dropScaledCopies();
}

void CGImage::endDrawing() {
    --writers_;
    dropScaledCopies();
}

std::shared_ptr<CGImage> CGImage::decodedAgain(bool& standIn) const {
    // Decoded again exactly as the first time; a failure (there was none the first time) leaves a
    // transparent bitmap of the same size, and no memory for that leaves none: never a bitmap
    // smaller than the picture's size, which readers go by.
    auto again = decodeBytes();
    standIn = !again || again->width_ != width_ || again->height_ != height_;
    if (standIn) again = create(width_, height_, opaque_);
    return again;
}

void CGImage::installLocked(const std::shared_ptr<CGImage>& again, bool standIn) const {
    // Another thread may have installed pixels while this decoding ran unlocked; its result is
    // then left in again, for the caller to free after the lock.
    if (surface_ || !again) return;
    surface_ = again->surface_;
    // Taking the surface out of again keeps again's destructor from freeing the pixels now
    // installed.
    again->surface_ = nullptr;
    standIn_ = standIn;
    // The whole picture is drawn from now on.
    cairo_surface_destroy(rows_);
    rows_ = nullptr;
}

cairo_surface_t* CGImage::takePixels(PixelUse use, bool* standIn) const {
    if (!bytes_) {  // never let go: no lock needed
        if (standIn) *standIn = false;
        return use == PixelUse::Pin ? surface_ : cairo_surface_reference(surface_);
    }
    std::shared_ptr<CGImage> again;  // a decoding not installed goes after the lock
    std::unique_lock lock(pixelsMutex_);
    if (!surface_) {
        // Decoded without the lock (on a worker, mostly): a view letting the picture go meanwhile,
        // on the main thread, is not kept waiting for the decoding.
        lock.unlock();
        bool failed = false;
        again = decodedAgain(failed);
        lock.lock();
        installLocked(again, failed);
    }
    if (standIn) *standIn = standIn_;
    switch (use) {
    case PixelUse::Pin:
        pinned_ = surface_ != nullptr;
        return surface_;
    case PixelUse::Hold:
        ++holds_;
        break;
    case PixelUse::Reference:
        break;
    }
    return cairo_surface_reference(surface_);
}

cairo_surface_t* CGImage::referencePixels() const { return takePixels(PixelUse::Reference); }

cairo_surface_t* CGImage::referenceOwnPixels() const {
    bool standIn = false;
    cairo_surface_t* pixels = takePixels(PixelUse::Reference, &standIn);
    if (!standIn) return pixels;
    cairo_surface_destroy(pixels);
    return nullptr;
}

// Only images without kept bytes hand out their surface this way, since the others may drop theirs
// at any time.
cairo_surface_t* CGImage::surface() const { return bytes_ ? nullptr : surface_; }

CGImage::HeldPixels::HeldPixels(const CGImage& image) : surface(image.takePixels(PixelUse::Hold)), image_(image) {}

CGImage::HeldPixels::~HeldPixels() {
    // Only images with kept bytes counted a hold in takePixels, so only they give one back.
    if (image_.bytes_) {
        std::lock_guard lock(image_.pixelsMutex_);
        --image_.holds_;
    }
    cairo_surface_destroy(surface);
}

void CGImage::releasePixels() const {
    std::lock_guard lock(pixelsMutex_);
    cairo_surface_destroy(rows_);
    rows_ = nullptr;
    // Images without bytes could not be decoded again, and pinned or held pixels are still in use;
    // a reference handed out earlier keeps its surface alive after this drop.
    if (!bytes_ || pinned_ || holds_ > 0 || !surface_) return;
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    standIn_ = false;
}

// Gives a band of decoded rows covering top to bottom, for JPEG-backed images that have no whole
// pixels, and sets firstRow to the band's first row, so row top sits at offset top minus firstRow.
// For example, top 1000 and bottom 1200 in a picture 5000 high decodes rows 744 to 1455 and sets
// firstRow to 744. It returns nullptr when whole pixels exist, so callers use those instead.
cairo_surface_t* CGImage::referenceRows(int top, int bottom, int& firstRow) const {
    // Rows decoded beyond those asked for, either way: a page scrolled that far is not decoded again.
    constexpr int kSpareRows = 256;
    if (!bytes_ || !isJPEG(*bytes_) || top < 0 || bottom > height_ || top >= bottom) return nullptr;
    auto kept = [&] { return rows_ && top >= rowsTop_ && bottom <= rowsTop_ + cairo_image_surface_get_height(rows_); };
    std::shared_ptr<CGImage> pixels;  // rows not installed go after the lock
    std::unique_lock lock(pixelsMutex_);
    if (surface_) return nullptr;
    if (!kept()) {
        // Decoded without the lock, like the whole pixels.
        lock.unlock();
        const int from = std::max(0, top - kSpareRows), to = std::min(height_, bottom + kSpareRows);
        auto part = deferredCrop(0, from, width_, to - from);
        pixels = part ? part->decodeBytes() : nullptr;
        lock.lock();
        if (surface_) return nullptr;  // decoded whole meanwhile: the cheaper source
        // Another thread may have stored a band covering these rows meanwhile; this decoding is
        // then dropped after the lock.
        if (!kept()) {
            if (!pixels) return nullptr;
            cairo_surface_destroy(rows_);
            rows_ = pixels->surface_;
            pixels->surface_ = nullptr;
            rowsTop_ = from;
        }
    }
    firstRow = rowsTop_;
    return cairo_surface_reference(rows_);
}

bool CGImage::hasPixels() const {
    std::lock_guard lock(pixelsMutex_);
    return surface_ != nullptr;
}

std::shared_ptr<CGImage> CGImage::create(int width, int height, bool opaque) {
    // The product is taken in long long so that two large sides cannot overflow before the limit
    // is checked.
    if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMaxBitmapPixels) return nullptr;
    if (madeBitmapFails()) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return std::shared_ptr<CGImage>(new CGImage(s, opaque));
}

void CGImage::failNextCreates(int count) { createsToFail = count; }

std::shared_ptr<CGImage> CGImage::adopt(cairo_surface_t* surface, bool opaque) {
    if (!surface) return nullptr;
    // Takes ownership even when it refuses the surface, which it then destroys; only ARGB32 is
    // accepted, since pixel access assumes that one layout.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS || cairo_image_surface_get_width(surface) <= 0 ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::shared_ptr<CGImage>(new CGImage(surface, opaque));
}

// Reads the size from the header alone, without decoding. For PNG, width and height are big-endian
// at offsets 16 and 20; for example, bytes 00 00 01 00 give 256. Bytes in neither format leave
// both at zero and fail, and width and height are written only on success.
bool CGImage::headerSize(const std::string& bytes, int& width, int& height) {
    long long w = 0, h = 0;
    if (isPNG(bytes)) {
        // The IHDR chunk comes first, right after the signature.
        if (bytes.size() < 24 || std::memcmp(bytes.data() + 8, "\0\0\0\x0dIHDR", 8) != 0) return false;
        auto be32 = [&bytes](size_t at) {
            uint32_t v = 0;
            for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
            return v;
        };
        w = be32(16);
        h = be32(20);
    } else if (isJPEG(bytes) && bytes.size() <= std::numeric_limits<unsigned long>::max()) {
        tjhandle tj = tjInitDecompress();
        if (!tj) return false;
        int jw = 0, jh = 0, subsamp = 0, colorspace = 0;
        const bool read = tjDecompressHeader3(tj, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &jw,
                                              &jh, &subsamp, &colorspace) == 0;
        tjDestroy(tj);
        if (!read) return false;
        w = jw;
        h = jh;
    }
    // A PNG side is an unsigned 32-bit value and can exceed int, so this range check comes before
    // narrowing.
    if (w <= 0 || h <= 0 || w > std::numeric_limits<int>::max() || h > std::numeric_limits<int>::max()) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

// Adds the app's per-side and total pixel limits to headerSize; the outputs are again written only
// on success.
bool CGImage::decodableSize(const std::string& bytes, int& width, int& height) {
    int w = 0, h = 0;
    if (!headerSize(bytes, w, h) || w > kMaxBitmapSide || h > kMaxBitmapSide ||
        static_cast<long long>(w) * h > kMaxDecodedPixels)
        return false;
    width = w;
    height = h;
    return true;
}

void CGImage::setDecodeHook(std::function<void(const std::string& bytes)> hook) {
    std::lock_guard lock(decodeHookMutex);
    decodeHooked = static_cast<bool>(hook);
    decodeHook = std::move(hook);
}

std::shared_ptr<CGImage> CGImage::decode(const std::string& bytes) {
    if (decodeHooked.load(std::memory_order_relaxed)) {
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard lock(decodeHookMutex);
            hook = decodeHook;
        }
        if (hook) hook(bytes);
    }
    if (isPNG(bytes)) return decodePNG(bytes);
    if (isJPEG(bytes)) return decodeJPEG(bytes);
    return nullptr;
}

std::shared_ptr<CGImage> CGImage::decodePNG(const std::string& bytes) {
    // The limit check runs before cairo allocates anything, so an oversized header never gets a
    // bitmap.
    if (!isPNG(bytes) || !withinDecodeLimit(bytes) || madeBitmapFails()) return nullptr;
    ReadCursor cursor{&bytes, 0};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readBytes, &cursor);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    const cairo_format_t format = cairo_image_surface_get_format(s);
    // Only RGB24 counts as opaque; any other format that is not ARGB32 is painted onto a new
    // ARGB32 bitmap.
    const bool opaque = format == CAIRO_FORMAT_RGB24;
    if (opaque) {
        s = opaqueAsARGB32(s);
    } else if (format != CAIRO_FORMAT_ARGB32) {
        int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
        cairo_surface_t* argb = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(argb);
        cairo_set_source_surface(cr, s, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(s);
        s = argb;
    }
    return adopt(s, opaque);
}

std::shared_ptr<CGImage> CGImage::decodeJPEG(const std::string& bytes) {
    if (!isJPEG(bytes) || bytes.size() > std::numeric_limits<unsigned long>::max() || !withinDecodeLimit(bytes))
        return nullptr;
    tjhandle tj = tjInitDecompress();
    if (!tj) return nullptr;
    int w = 0, h = 0, subsamp = 0, colorspace = 0;
    auto* src = reinterpret_cast<const unsigned char*>(bytes.data());
    std::shared_ptr<CGImage> out;
    if (tjDecompressHeader3(tj, src, bytes.size(), &w, &h, &subsamp, &colorspace) == 0) {
        // Opaque because JPEG has no alpha; the decoder writes straight into the bitmap's memory,
        // using its stride.
        out = create(w, h, true);
        if (out) {
            cairo_surface_flush(out->surface_);
            unsigned char* dst = cairo_image_surface_get_data(out->surface_);
            int stride = cairo_image_surface_get_stride(out->surface_);
            // Cairo's ARGB32 is native-endian 0xAARRGGBB: BGRA in memory on little-endian machines.
            if (tjDecompress2(tj, src, bytes.size(), dst, w, stride, h, TJPF_BGRX, TJFLAG_ACCURATEDCT) != 0 &&
                tjGetErrorCode(tj) == TJERR_FATAL) {
                out.reset();
            } else {
                for (int y = 0; y < h; ++y) {
                    auto* row = reinterpret_cast<uint32_t*>(dst + y * stride);
                    for (int x = 0; x < w; ++x) row[x] |= 0xff000000u;
                }
                // The pixels were changed outside cairo, so cairo must be told before it uses
                // them.
                cairo_surface_mark_dirty(out->surface_);
            }
        }
    }
    tjDestroy(tj);
    return out;
}

std::shared_ptr<CGImage> CGImage::decodeKeepingBytes(std::shared_ptr<const std::string> bytes) {
    if (!bytes) return nullptr;
    auto image = decode(*bytes);
    // The kept bytes let releasePixels drop the pixels, and takePixels decode them again later.
    if (image) image->bytes_ = std::move(bytes);
    return image;
}

std::shared_ptr<CGImage> CGImage::deferJPEG(const std::string& bytes) {
    // Copies the bytes into shared storage, which the image then keeps.
    return isJPEG(bytes) ? deferJPEG(std::make_shared<const std::string>(bytes)) : nullptr;
}

std::shared_ptr<CGImage> CGImage::deferJPEG(std::shared_ptr<const std::string> kept) {
    int w = 0, h = 0;
    if (!kept || !isJPEG(*kept) || !decodableSize(*kept, w, h)) return nullptr;
    // Every row is decoded once into a single row buffer and thrown away, so that only a picture
    // known to decode fully is deferred and later decodings are not expected to fail.
    JpegRows rows(kept, 0, 0, w, h);
    std::vector<unsigned char> row(static_cast<size_t>(w) * 4);
    for (int y = 0; y < h; ++y)
        if (!rows.next(row.data())) return nullptr;
    std::shared_ptr<CGImage> image(new CGImage(w, h, true));
    image->bytes_ = std::move(kept);
    return image;
}

std::shared_ptr<CGImage> CGImage::deferredCrop(int x, int y, int w, int h) const {
    // The bounds are written as x > width_ - w so that large values cannot overflow. The region is
    // not decoded here; it shares the bytes.
    if (!bytes_ || !isJPEG(*bytes_) || x < 0 || y < 0 || w <= 0 || h <= 0 || x > width_ - w || y > height_ - h) return nullptr;
    std::shared_ptr<CGImage> part(new CGImage(w, h, opaque_));
    part->bytes_ = bytes_;
    // Offsets add up, so a crop of a crop points into the original bytes: a crop at 10, 20 of a
    // region at 5, 5 reads from 15, 25.
    part->bytesX_ = bytesX_ + x;
    part->bytesY_ = bytesY_ + y;
    part->region_ = true;
    return part;
}

std::unique_ptr<CGImageRowReader> CGImage::rowReader() const {
    // Once whole pixels exist, callers read those, so no reader is made.
    if (!bytes_ || !isJPEG(*bytes_) || hasPixels()) return nullptr;
    auto rows = std::make_unique<JpegRows>(bytes_, bytesX_, bytesY_, width_, height_);
    if (!rows->ok()) return nullptr;
    return rows;
}

// The pixels its bytes give: for a region, only the region is made, a row at a time.
std::shared_ptr<CGImage> CGImage::decodeBytes() const {
    // Decoding the whole picture applies decode's hook, format choice and size limits, whereas a
    // region goes through JpegRows only.
    if (!region_) return decode(*bytes_);
    auto out = create(width_, height_, opaque_);
    if (!out) return nullptr;
    JpegRows rows(bytes_, bytesX_, bytesY_, width_, height_);
    cairo_surface_flush(out->surface_);
    unsigned char* dst = cairo_image_surface_get_data(out->surface_);
    const int stride = cairo_image_surface_get_stride(out->surface_);
    for (int y = 0; y < height_; ++y)
        if (!rows.next(dst + static_cast<ptrdiff_t>(y) * stride)) return nullptr;
    cairo_surface_mark_dirty(out->surface_);
    return out;
}

namespace {

// A file's bytes; nullptr when it cannot be opened.
std::shared_ptr<const std::string> fileBytes(const std::string& path) {
    // The whole file is read into memory at once.
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream ss;
    ss << in.rdbuf();
    return std::make_shared<const std::string>(ss.str());
}

}  // namespace

std::shared_ptr<CGImage> CGImage::load(const std::string& path) {
    auto bytes = fileBytes(path);
    return bytes ? decode(*bytes) : nullptr;
}

// Unlike load, the bytes stay with the image, so its pixels can be let go and decoded again.
std::shared_ptr<CGImage> CGImage::loadKeepingBytes(const std::string& path) { return decodeKeepingBytes(fileBytes(path)); }

std::string CGImage::encodePNG() const {
    std::string out;
    // Holding the pixels keeps releasePixels from dropping them while they are encoded.
    HeldPixels pixels(*this);
    if (!pixels.surface) return {};
    cairo_surface_flush(pixels.surface);
    if (cairo_surface_write_to_png_stream(pixels.surface, writeBytes, &out) != CAIRO_STATUS_SUCCESS) return {};
    return out;
}

std::string CGImage::encodeJPEG(double quality) const {
    tjhandle tj = tjInitCompress();
    if (!tj) return {};
    HeldPixels pixels(*this);
    if (!pixels.surface) {
        tjDestroy(tj);
        return {};
    }
    cairo_surface_flush(pixels.surface);
    const unsigned char* src = cairo_image_surface_get_data(pixels.surface);
    int stride = cairo_image_surface_get_stride(pixels.surface);
    // JPEG has no alpha: transparent parts come out black, as on the platform.
    int q = static_cast<int>(std::clamp(quality, 0.0, 1.0) * 100 + 0.5);
    q = std::clamp(q, 1, 100);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    std::string out;
    // The bitmap's own size: it is the picture's, and nothing outside it is read whatever it is.
    const int w = cairo_image_surface_get_width(pixels.surface), h = cairo_image_surface_get_height(pixels.surface);
    // BGRX ignores the alpha byte, and TJSAMP_420 halves colour resolution both ways.
    if (tjCompress2(tj, src, w, stride, h, TJPF_BGRX, &buf, &size, TJSAMP_420, q, TJFLAG_ACCURATEDCT) == 0)
        out.assign(reinterpret_cast<const char*>(buf), size);
    tjFree(buf);
    tjDestroy(tj);
    return out;
}

bool CGImage::writePNG(const std::string& path) const { return writePNGFile(path, encodePNG()); }

CGColor CGImage::pixelAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    HeldPixels pixels(*this);
    // The bitmap's own size is checked as well before any pixel is indexed.
    if (!pixels.surface || x >= cairo_image_surface_get_width(pixels.surface) || y >= cairo_image_surface_get_height(pixels.surface))
        return {};
    cairo_surface_flush(pixels.surface);
    const unsigned char* data = cairo_image_surface_get_data(pixels.surface);
    uint32_t p = reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(pixels.surface))[x];
    // Cairo's ARGB32 stores colour premultiplied by alpha, so each channel is divided by alpha.
    // For example, 0x80400000 gives alpha 128/255, about 0.502, and red 64/255 divided by that,
    // about 0.5; a fully transparent pixel returns all zeros.
    double a = ((p >> 24) & 0xff) / 255.0;
    if (a == 0) return {0, 0, 0, 0};
    return {((p >> 16) & 0xff) / 255.0 / a, ((p >> 8) & 0xff) / 255.0 / a, (p & 0xff) / 255.0 / a, a};
}

std::shared_ptr<CGImage> CGImage::crop(int x, int y, int w, int h) const {
    // The rectangle is clamped to the image: x -5 with w 20 on an image 10 wide gives x0 0 and x1
    // 10, a crop 10 wide; an empty result gives nullptr.
    int x0 = std::max(0, x), y0 = std::max(0, y);
    int x1 = std::min(width_, x + w), y1 = std::min(height_, y + h);
    if (x1 <= x0 || y1 <= y0) return nullptr;
    auto out = create(x1 - x0, y1 - y0, opaque_);
    if (!out) return nullptr;
    HeldPixels pixels(*this);
    if (!pixels.surface) return nullptr;
    cairo_t* cr = cairo_create(out->surface_);
    // SOURCE replaces the new bitmap's pixels, alpha included, instead of blending them, and
    // offsetting by -x0, -y0 puts the crop's corner at the origin.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, pixels.surface, -x0, -y0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return out;
}

std::shared_ptr<CGImage> CGImage::copy() const { return crop(0, 0, width_, height_); }
