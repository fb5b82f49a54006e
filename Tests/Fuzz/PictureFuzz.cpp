// The app's decoding of a picture (PNG or JPEG; downloaded, named and picked pictures all go
// through it): the header check, the pixel limit and the decoders behind them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include "CoreGraphics/CGImage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    auto image = CGImage::decode(bytes);
    if (!image) return 0;
    // A decoded picture is the size its header gave, and within the limit.
    int width = 0, height = 0;
    if (!CGImage::headerSize(bytes, width, height) || width != image->width() || height != image->height() ||
        static_cast<long long>(width) * height > CGImage::kMaxDecodedPixels)
        std::abort();
    (void)image->pixelAt(width / 2, height / 2);
    return 0;
}
