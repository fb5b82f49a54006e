/*
 * Small URL helpers: parseURL splits a URL into scheme, host, path and query, queryValue reads one
 * query parameter, and equalsIgnoringCase compares ASCII text without regard to case.
 */
#pragma once
#include <string>

namespace kits {

struct URLParts {
    std::string scheme;
    std::string host;
    std::string path;
    std::string query;
};

// Splits "scheme://host/path?query"; a URL without "://" has only a scheme when it has a ":".
inline URLParts parseURL(const std::string& url) {
    URLParts p;
    auto colon = url.find(':');
    if (colon == std::string::npos) return p;
    p.scheme = url.substr(0, colon);
    std::string rest = url.substr(colon + 1);
    if (rest.rfind("//", 0) == 0) {
        rest = rest.substr(2);
        auto end = rest.find_first_of("/?");
        p.host = rest.substr(0, end);
        rest = end == std::string::npos ? "" : rest.substr(end);
    }
    auto q = rest.find('?');
    p.path = rest.substr(0, q);
    if (q != std::string::npos) p.query = rest.substr(q + 1);
    return p;
}

inline std::string queryValue(const std::string& query, const std::string& name) {
    size_t pos = 0;
    // Using <= lets an empty query still test one empty pair, so an empty name matches it.
    while (pos <= query.size()) {
        auto amp = query.find('&', pos);
        std::string pair = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        auto eq = pair.find('=');
        // The first pair with this name wins; a name with no "=" and an absent name both give "".
        if (pair.substr(0, eq) == name) return eq == std::string::npos ? "" : pair.substr(eq + 1);
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
    return "";
}

inline bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace kits
