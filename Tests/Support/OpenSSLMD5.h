#pragma once
// MD5 in lower-case hexadecimal straight from OpenSSL, so tests check the product's digests against
// something that does not go through the code under test.
#include <openssl/evp.h>

#include <cstdio>
#include <string>

inline std::string opensslMD5(const std::string& s) {
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(s.data(), s.size(), d, &n, EVP_md5(), nullptr);
    std::string out;
    char hex[3];
    for (unsigned i = 0; i < n; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", d[i]);
        out += hex;
    }
    return out;
}
