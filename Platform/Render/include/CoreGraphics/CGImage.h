#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include "CoreGraphics/CGGeometry.h"

typedef struct _cairo_surface cairo_surface_t;

// Straight (not premultiplied) RGBA, each 0..1.
struct CGColor {
    double r = 0, g = 0, b = 0, a = 0;
    bool operator==(const CGColor&) const = default;
};

// The rows of a picture, top to bottom, each written as `width` pixels of the picture's ARGB32.
class CGImageRowReader {
public:
    virtual ~CGImageRowReader() = default;
    // False once the picture cannot be read further; the row is then left as it was.
    virtual bool next(unsigned char* row) = 0;
};

// A bitmap in a Cairo ARGB32 image surface (premultiplied in memory). Once shared, its pixels
// change only through a CGContext on it: resampled copies of it are kept while it is unchanged.
class CGImage {
public:
    ~CGImage();
    CGImage(const CGImage&) = delete;
    CGImage& operator=(const CGImage&) = delete;

    // The most pixels a bitmap made in memory may have (256 MB of it): create() refuses more.
    static constexpr long long kMaxBitmapPixels = 64LL * 1024 * 1024;
    // The most pixels a decoded picture may have (32 MB of bitmap; an 8-megapixel camera photo
    // fits). Every decode reads the size from the file's header first and refuses a picture over it
    // before any pixel is allocated.
    static constexpr long long kMaxDecodedPixels = 8LL * 1024 * 1024;
    // The longest side a bitmap may have (Cairo's own bound).
    static constexpr int kMaxBitmapSide = 32767;

    // A transparent bitmap; nullptr for a size of zero or one too large to allocate.
    static std::shared_ptr<CGImage> create(int width, int height, bool opaque = false);
    // The next `count` bitmaps the calling thread makes (by create() or a decode) fail as when
    // memory runs out (tests).
    static void failNextCreates(int count);
    // For tests: runs at the start of every decode() (a picture kept as its bytes decoding them
    // again included), on the decoding thread, with the bytes; it may hold the decode there, or
    // throw as a decode short of memory does. nullptr for none.
    static void setDecodeHook(std::function<void(const std::string& bytes)> hook);
    // Takes ownership of an image surface.
    static std::shared_ptr<CGImage> adopt(cairo_surface_t* surface, bool opaque);
    // The pixel size a PNG or JPEG header gives; false for anything else or an unreadable header.
    // A PNG needs only its first 24 bytes.
    static bool headerSize(const std::string& bytes, int& width, int& height);
    // headerSize(), and false too for a picture a decode refuses for its size.
    static bool decodableSize(const std::string& bytes, int& width, int& height);

    // PNG or JPEG, told apart by their signatures; nullptr for anything else, a damaged file or a
    // picture over kMaxDecodedPixels.
    static std::shared_ptr<CGImage> decode(const std::string& bytes);
    static std::shared_ptr<CGImage> decodePNG(const std::string& bytes);
    static std::shared_ptr<CGImage> decodeJPEG(const std::string& bytes);
    static std::shared_ptr<CGImage> load(const std::string& path);
    // A file decoded like decodeKeepingBytes, keeping its bytes.
    static std::shared_ptr<CGImage> loadKeepingBytes(const std::string& path);
    // Decoded like decode(), keeping the bytes (shared, not copied): its pixels go whenever a
    // resampled copy of it is kept (that copy is what gets drawn) and are decoded again only if they
    // are needed again.
    static std::shared_ptr<CGImage> decodeKeepingBytes(std::shared_ptr<const std::string> bytes);
    // A JPEG read through once to check it and then kept as its bytes only: its pixels are decoded
    // when something needs them all, and its resampled copies are made from its rows as they are
    // read, so a large photo shown small is never whole in memory. nullptr where decodeJPEG gives
    // nullptr.
    static std::shared_ptr<CGImage> deferJPEG(const std::string& bytes);
    // The same, keeping these bytes (shared, not copied).
    static std::shared_ptr<CGImage> deferJPEG(std::shared_ptr<const std::string> bytes);
    // A region of a picture made by deferJPEG, kept the same way (as the bytes and the region);
    // nullptr for any other picture or a region not inside this one.
    std::shared_ptr<CGImage> deferredCrop(int x, int y, int w, int h) const;
    // Its rows read from its bytes, one at a time; nullptr when its pixels are decoded now (they
    // are the cheaper source) or it keeps no JPEG bytes.
    std::unique_ptr<CGImageRowReader> rowReader() const;

    std::string encodePNG() const;
    // quality 0..1 as the platform takes it.
    std::string encodeJPEG(double quality) const;
    bool writePNG(const std::string& path) const;

    int width() const { return width_; }
    int height() const { return height_; }
    bool isOpaque() const { return opaque_; }
    // Who may hold a picture's pixels, and how. A picture that keeps its bytes decodes them again,
    // outside its lock, by whichever way they are asked for, and may let them go otherwise:
    //   way                  who                                        the pixels meanwhile
    //   referencePixels()    a draw, a resampling, the preparer          may go from the picture, not from the caller
    //   HeldPixels           a reader for a while (encode, crop, a copy)  stay in the picture while held
    //   referenceRows()      the draw of a long JPEG at its own size     only rows near those asked for
    //   drawing into it      CGContext                                   stay in the picture for good
    //   surface()            the maker of a bitmap that keeps no bytes   never go
    // The pixels of a bitmap that keeps no bytes (made by create, adopt, copy or crop, or decoded for
    // good), for the code that makes it to write into or read directly; nullptr for a picture that
    // keeps its bytes, and when memory ran out.
    cairo_surface_t* surface() const;
    // A new reference to the pixels, for the caller to destroy: they may go from the picture
    // meanwhile without going from under the caller. nullptr only when memory ran out.
    cairo_surface_t* referencePixels() const;
    // The pixels for as long as it lives: the picture keeps them meanwhile, and may let them go once
    // no one holds them. `surface` is nullptr only when memory ran out; otherwise it is the
    // picture's size.
    class HeldPixels {
    public:
        explicit HeldPixels(const CGImage& image);
        ~HeldPixels();
        HeldPixels(const HeldPixels&) = delete;
        HeldPixels& operator=(const HeldPixels&) = delete;
        cairo_surface_t* const surface;

    private:
        const CGImage& image_;
    };
    // For a JPEG kept as its bytes and not decoded now: a new reference (for the caller to destroy)
    // to a bitmap of its whole width that holds at least its rows [top, bottom), whose first row is
    // the picture's row `firstRow`. Decoded with some rows more either way and kept until rows out of
    // it are asked for, the picture's pixels are decoded, or they are let go, so a long page scrolled
    // a little at a time is not decoded again each time. nullptr for any other picture, rows outside
    // it, or no memory.
    cairo_surface_t* referenceRows(int top, int bottom, int& firstRow) const;
    // Lets go of the pixels of a picture that keeps its bytes, unless they are held, and of the rows
    // it keeps; nothing for any other.
    void releasePixels() const;
    bool hasPixels() const;
    CGColor pixelAt(int x, int y) const;
    // A copy of a region (clamped to the bitmap); nullptr when nothing is left.
    std::shared_ptr<CGImage> crop(int x, int y, int w, int h) const;
    std::shared_ptr<CGImage> copy() const;

    // Identifies this bitmap for caches; never reused within a run.
    uint64_t serial() const { return serial_; }
    bool isBeingDrawnInto() const { return writers_.load() > 0; }
    // Marks that a resampled copy was kept, so that changing or freeing the bitmap drops it.
    void noteScaleCached() const { scaleCached_.store(true); }

private:
    friend class CGContext;
    friend class ImageScaleCache;
    CGImage(cairo_surface_t* surface, bool opaque);
    CGImage(int width, int height, bool opaque);
    std::shared_ptr<CGImage> decodeBytes() const;
    enum class PixelUse { Reference, Hold, Pin };
    // The one way to the pixels: decoded again without the lock if they went, installed, and handed
    // out as `use` says (a reference, a hold, or the surface pinned for good). `standIn` tells
    // whether what is handed out only stands in for pixels that did not come back.
    cairo_surface_t* takePixels(PixelUse use, bool* standIn = nullptr) const;
    // A reference to the picture's own pixels: nullptr where only a stand-in is to be had.
    cairo_surface_t* referenceOwnPixels() const;
    // Its bytes decoded again (no lock needed); a failure gives a stand-in, marked as such.
    std::shared_ptr<CGImage> decodedAgain(bool& standIn) const;
    // Made its pixels unless it has some (pixelsMutex_ held).
    void installLocked(const std::shared_ptr<CGImage>& again, bool standIn) const;
    void beginDrawing();
    void endDrawing();
    void dropScaledCopies();
    mutable std::mutex pixelsMutex_;
    mutable cairo_surface_t* surface_;
    std::shared_ptr<const std::string> bytes_;  // for a picture that may let its pixels go
    int bytesX_ = 0, bytesY_ = 0;               // where it lies in the picture its bytes make
    bool region_ = false;                       // a part of that picture, not all of it
    mutable bool pinned_ = false;               // drawn into: never let go
    mutable bool standIn_ = false;              // surface_ stands in for pixels that did not come back
    mutable int holds_ = 0;                     // HeldPixels alive
    mutable cairo_surface_t* rows_ = nullptr;   // referenceRows()'s kept rows, from rowsTop_
    mutable int rowsTop_ = 0;
    int width_, height_;
    bool opaque_;
    uint64_t serial_;
    std::atomic<int> writers_{0};
    mutable std::atomic<bool> scaleCached_{false};
};
using CGImageRef = std::shared_ptr<CGImage>;
