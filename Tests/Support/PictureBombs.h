#pragma once
// Small files that claim large pictures, and the process's peak memory while something reads them.
// Link ZLIB::ZLIB.
#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace picture_bombs {

inline std::string be32(uint32_t v) {
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

inline std::string pngChunk(const std::string& type, const std::string& data) {
    const std::string typed = type + data;
    const auto crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
    return be32(static_cast<uint32_t>(data.size())) + typed + be32(static_cast<uint32_t>(crc));
}

// A complete, valid PNG of `width` x `height` black pixels (1-bit grey): every row is there, so a
// decoder that starts on it fills the whole bitmap. 16,000 x 16,000 takes 31 KB.
inline std::string blankPng(uint32_t width, uint32_t height) {
    const std::string header = be32(width) + be32(height) + std::string("\x01\x00\x00\x00\x00", 5);
    z_stream z{};
    deflateInit(&z, 9);
    std::vector<unsigned char> zeros(1 << 16, 0), out(1 << 16);
    uint64_t left = uint64_t{height} * (1 + (width + 7) / 8);  // a filter byte and the bits of each row
    std::string data;
    for (bool last = false; !last;) {
        const auto n = static_cast<uInt>(left < zeros.size() ? left : zeros.size());
        left -= n;
        last = left == 0;
        z.next_in = zeros.data();
        z.avail_in = n;
        do {
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            data.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return std::string("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) + pngChunk("IDAT", data) + pngChunk("IEND", "");
}

// A baseline JPEG whose frame header is changed to claim `width` x `height`.
inline std::string jpegClaiming(std::string jpeg, uint16_t width, uint16_t height) {
    const auto sof = jpeg.find("\xff\xc0");
    if (sof == std::string::npos || sof + 9 > jpeg.size()) return {};
    jpeg[sof + 5] = static_cast<char>(height >> 8);
    jpeg[sof + 6] = static_cast<char>(height & 0xff);
    jpeg[sof + 7] = static_cast<char>(width >> 8);
    jpeg[sof + 8] = static_cast<char>(width & 0xff);
    return jpeg;
}

inline long statusKB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0) return std::stol(line.substr(key.size()));
    return -1;
}

// How far the process's resident memory rose above its level at construction (the kernel's
// high-water mark is reset then), in MB.
class PeakGrowth {
public:
    PeakGrowth() {
        std::ofstream("/proc/self/clear_refs") << "5";
        start_ = statusKB("VmRSS");
    }
    long megabytes() const { return (statusKB("VmHWM") - start_) / 1024; }

private:
    long start_ = 0;
};

}  // namespace picture_bombs
