// Demo pictures drawn with Cairo and kept under the service's home.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace plumet::service {

// The pixel size a PNG's header gives (the signature, then the IHDR chunk, which comes first);
// false for bytes that start no PNG. Read before decoding, so a picture too large is refused
// without its pixels ever being allocated.
bool pngHeaderSize(const std::string& bytes, int& width, int& height);

// A coloured tile with a label, as PNG bytes.
std::string renderTilePng(int width, int height, int seed, const std::string& label);

// The picture at a web-host path ("product/7", "banner/2", "store/15", "ic_launcher"), drawn on first use and
// stored under `dir`. nullopt for a path that names no picture.
std::optional<std::string> demoPicture(const std::filesystem::path& dir, const std::string& kind, const std::string& id);

}  // namespace plumet::service
