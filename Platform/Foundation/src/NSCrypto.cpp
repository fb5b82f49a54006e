/*
 * Encodes bytes as lowercase hex, computes MD5 digests through GLib and converts Base64 in both
 * directions with OpenSSL's EVP block functions. All functions take string_view input and return
 * new strings. Decoding strips whitespace, checks length and padding, and returns nullopt for
 * malformed text.
 */
#include "Foundation/NSCrypto.h"

#include <glib.h>
#include <openssl/evp.h>

#include <memory>

std::string HexEncode(std::string_view bytes) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        // The high nibble comes first, so 0xA7 gives "a7".
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
    return out;
}

// GLib's digest rather than OpenSSL's: OpenSSL fetches its digests from its default provider, whose
// start-up makes a few hundred kilobytes more of the library resident.
std::string MD5Hex(std::string_view bytes) {
    std::unique_ptr<GChecksum, void (*)(GChecksum*)> sum(g_checksum_new(G_CHECKSUM_MD5), g_checksum_free);
    g_checksum_update(sum.get(), reinterpret_cast<const guchar*>(bytes.data()), static_cast<gssize>(bytes.size()));
    // The digest text is owned by the checksum, so it is copied into the returned string before
    // sum frees it.
    return g_checksum_get_string(sum.get());
}

std::string Base64Encode(std::string_view bytes) {
    // Four characters for every three bytes rounded up, plus one for the NUL that EVP_EncodeBlock
    // writes: 5 bytes give 9, and the string is then resized to n, here 8.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return out;
}

std::optional<std::string> Base64Decode(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t') clean += c;
    // After whitespace is removed the length must be a multiple of four, so "TWE" is rejected.
    if (clean.size() % 4 != 0) return std::nullopt;
    if (clean.empty()) return std::string();
    size_t pad = 0;
    if (clean.back() == '=') pad = clean[clean.size() - 2] == '=' ? 2 : 1;
    // '=' only at the end.
    if (clean.find('=') < clean.size() - pad) return std::nullopt;
    std::string out(clean.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
    if (n < 0) return std::nullopt;
    // EVP_DecodeBlock counts the padding as zero bytes.
    out.resize(static_cast<size_t>(n) - pad);
    return out;
}
