#pragma once
#include <memory>
#include <string>

// A PNG written a band of rows at a time from ARGB32 rows (premultiplied, Cairo's layout), so that a
// picture need never be whole in memory. Its bytes are those Cairo's writer gives for the whole
// bitmap: 8 bits a channel, a white background chunk, and RGB when every pixel is opaque, else RGBA
// (the caller, who sees the pixels first, chooses).
class PNGRowWriter {
public:
    PNGRowWriter(int width, int height, bool withAlpha);
    ~PNGRowWriter();
    PNGRowWriter(const PNGRowWriter&) = delete;
    PNGRowWriter& operator=(const PNGRowWriter&) = delete;

    // The next `count` rows, `stride` bytes apart. False once anything failed (then and after).
    bool write(const unsigned char* rows, int stride, int count);
    // The finished file, once every row was written; "" after a failure.
    std::string finish();

    // Whether `count` rows of `width` pixels are all opaque (what decides RGB).
    static bool opaqueRows(const unsigned char* rows, int stride, int width, int count);

private:
    struct Png;
    std::unique_ptr<Png> png_;
};

// A PNG file's `bytes` written to `path` (false when there are none or the write failed).
bool writePNGFile(const std::string& path, const std::string& bytes);
