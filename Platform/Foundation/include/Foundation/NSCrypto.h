#pragma once
#include <optional>
#include <string>
#include <string_view>

// The bytes as lower-case hexadecimal, two characters a byte.
std::string HexEncode(std::string_view bytes);
// MD5 digest of the bytes as 32 lower-case hexadecimal characters.
std::string MD5Hex(std::string_view bytes);
// Standard Base64 with padding, no line breaks.
std::string Base64Encode(std::string_view bytes);
// White space is ignored; nullopt when the text is not Base64.
std::optional<std::string> Base64Decode(std::string_view text);
