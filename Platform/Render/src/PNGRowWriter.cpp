/*
 * Encodes 32-bit Cairo-layout pixel rows into PNG bytes held in memory, taking as many rows per
 * call as the caller has. The constructor sets up libpng and writes the header. write copies each
 * row into one scratch buffer, which libpng converts in place through a row transform:
 * premultiplied ARGB becomes straight RGBA, and xRGB becomes RGB. finish ends the stream and hands
 * back the bytes, or an empty string if anything failed or the row count differs from the height.
 * A failure is sticky, so later calls do nothing.
 */
#include "Render/PNGRowWriter.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

// libpng reports a fatal error by calling back, and must not return: it jumps back to the call.
[[noreturn]] void pngFailed(png_structp png, png_const_charp) { std::longjmp(png_jmpbuf(png), 1); }
// Warnings are dropped; only errors end a write.
void pngSilent(png_structp, png_const_charp) {}

// The I/O pointer is the Png's out string, set in start, so each chunk libpng emits is appended
// and the whole file builds up in memory.
void appendBytes(png_structp png, png_bytep data, size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
// All output already sits in the string, so a flush has nothing to do.
void noFlush(png_structp) {}

// Native-endian premultiplied ARGB to straight RGBA bytes, rounded as Cairo's writer rounds.
void toStraightRGBA(png_structp, png_row_infop info, png_bytep data) {
    for (size_t i = 0; i < info->rowbytes; i += 4) {
        uint32_t p;
        std::memcpy(&p, data + i, 4);
        const uint32_t a = p >> 24;
        // Fully transparent pixels become all-zero bytes, which also keeps a zero alpha out of the
        // divisions below.
        if (a == 0) {
            std::memset(data + i, 0, 4);
            continue;
        }
        // Un-premultiplies with rounding; for example, p = 0x80402010 has a = 128 and red 64,
        // which gives (64*255 + 64) / 128 = 128.
        data[i] = static_cast<png_byte>((((p >> 16) & 0xff) * 255 + a / 2) / a);
        data[i + 1] = static_cast<png_byte>((((p >> 8) & 0xff) * 255 + a / 2) / a);
        data[i + 2] = static_cast<png_byte>(((p & 0xff) * 255 + a / 2) / a);
        data[i + 3] = static_cast<png_byte>(a);
    }
}

// Native-endian xRGB to RGBx bytes; libpng drops the filler.
void toRGBX(png_structp, png_row_infop info, png_bytep data) {
    for (size_t i = 0; i < info->rowbytes; i += 4) {
        uint32_t p;
        std::memcpy(&p, data + i, 4);
        // Channels are taken by shifting the native-endian value, so the byte order comes out the
        // same on any host.
        data[i] = static_cast<png_byte>(p >> 16);
        data[i + 1] = static_cast<png_byte>(p >> 8);
        data[i + 2] = static_cast<png_byte>(p);
        // With the filler set to come after, libpng strips this fourth byte before compressing.
        data[i + 3] = 0;
    }
}

}  // namespace

struct PNGRowWriter::Png {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::string out;
    std::vector<png_byte> row;  // libpng transforms the row it is given in place
    // written counts rows handed to libpng and is checked against height both in write and in
    // finish.
    int width = 0, height = 0, written = 0;
    bool failed = false;

    // Only trivially destructible locals between setjmp and libpng's calls: a failure jumps over them.
    bool start(bool withAlpha) {
        // Non-zero only when pngFailed jumps back here, which turns a libpng error into a false
        // return.
        if (setjmp(png_jmpbuf(png))) return false;
        png_set_write_fn(png, &out, appendBytes, noFlush);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // A white bKGD chunk is stored as the suggested background colour.
        png_color_16 white{};
        white.red = white.green = white.blue = white.gray = 255;
        png_set_bKGD(png, info, &white);
        png_write_info(png, info);
        // The transformations are set after the header, which they depend on.
        if (withAlpha) {
            png_set_write_user_transform_fn(png, toStraightRGBA);
        } else {
            png_set_write_user_transform_fn(png, toRGBX);
            // The filler tells libpng the rows it is given hold 4 bytes per pixel for an RGB
            // image.
            png_set_filler(png, 0, PNG_FILLER_AFTER);
        }
        return true;
    }
    bool writeRow() {
        if (setjmp(png_jmpbuf(png))) return false;
        png_write_row(png, row.data());
        return true;
    }
    bool end() {
        if (setjmp(png_jmpbuf(png))) return false;
        png_write_end(png, info);
        return true;
    }
};

PNGRowWriter::PNGRowWriter(int width, int height, bool withAlpha) : png_(std::make_unique<Png>()) {
    Png& p = *png_;
    p.width = width;
    p.height = height;
    // Zero or negative sizes fail at once, and no libpng state is made.
    p.failed = width <= 0 || height <= 0;
    if (p.failed) return;
    p.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFailed, pngSilent);
    p.info = p.png ? png_create_info_struct(p.png) : nullptr;
    // Four bytes per pixel in both formats, sized in size_t so the product cannot overflow int.
    p.row.resize(static_cast<size_t>(width) * 4);
    p.failed = !p.info || !p.start(withAlpha);
}

PNGRowWriter::~PNGRowWriter() {
    // The info struct is freed along with the write struct only when it was created.
    if (png_->png) png_destroy_write_struct(&png_->png, png_->info ? &png_->info : nullptr);
}

bool PNGRowWriter::write(const unsigned char* rows, int stride, int count) {
    Png& p = *png_;
    for (int y = 0; y < count && !p.failed; ++y) {
        // Rows beyond the declared height mark the writer failed instead of being dropped.
        if (p.written >= p.height) {
            p.failed = true;
            break;
        }
        std::memcpy(p.row.data(), rows + static_cast<ptrdiff_t>(y) * stride, p.row.size());
        p.failed = !p.writeRow();
        ++p.written;
    }
    return !p.failed;
}

std::string PNGRowWriter::finish() {
    Png& p = *png_;
    // An empty result means failure; writePNGFile refuses empty bytes.
    if (p.failed || p.written != p.height || !p.end()) return {};
    return std::move(p.out);
}

// Reads each pixel's native-endian top byte as alpha and is true only if every one is 0xff; zero
// rows count as opaque.
bool PNGRowWriter::opaqueRows(const unsigned char* rows, int stride, int width, int count) {
    for (int y = 0; y < count; ++y) {
        const unsigned char* row = rows + static_cast<ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            uint32_t p;
            std::memcpy(&p, row + static_cast<size_t>(x) * 4, 4);
            if ((p >> 24) != 0xff) return false;
        }
    }
    return true;
}

bool writePNGFile(const std::string& path, const std::string& bytes) {
    // Empty bytes leave any existing file untouched.
    if (bytes.empty()) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}
