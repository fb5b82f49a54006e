/*
 * Reads values out of parsed JSON trees and turns them into the forms that NSString and NSNumber
 * accessors give: key and key-path lookup, property-list-style descriptions, numeric and boolean
 * readings, compact JSON text, and depth-bounded parsing. Every reader accepts a null pointer and
 * answers zero, false or an empty text, so a miss from valueForKey or valueForKeyPath can be
 * passed straight on. Descriptions, compact output and parsing all share kMaxJSONDepth: parseJSON
 * refuses deeper texts, and both writers stop descending at that depth. utf16Length counts the
 * UTF-16 units of a UTF-8 text.
 */
#include "Foundation/NSValues.h"
#include <algorithm>

#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

// Answers null for any non-object, arrays and null included, so callers need only one null check.
const Json* valueForKey(const Json& dict, const std::string& key) {
    if (!dict.is_object()) return nullptr;
    auto it = dict.find(key);
    return it == dict.end() ? nullptr : &*it;
}

// Walks dot-separated parts. On an array, a part must be a whole decimal index below its size; on
// anything else, it is looked up as a key. Example: "items.1.name" on {"items":[{},{"name":"x"}]}
// gives the "x" value, while "items.-1", "items.1x" and "items.5" give null. An empty part, as in
// "a..b" or after a trailing dot, looks up the key "".
const Json* valueForKeyPath(const Json& root, const std::string& path) {
    const Json* cur = &root;
    size_t start = 0;
    // cur turns null as soon as a part misses, which ends the walk with null.
    while (cur) {
        size_t dot = path.find('.', start);
        std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (cur->is_array()) {
            size_t index = 0;
            auto [p, ec] = std::from_chars(part.data(), part.data() + part.size(), index);
            // from_chars for an unsigned type rejects a sign, and the end check rejects trailing
            // characters.
            if (ec != std::errc() || p != part.data() + part.size() || part.empty() || index >= cur->size()) return nullptr;
            cur = &(*cur)[index];
        } else {
            cur = valueForKey(*cur, part);
        }
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return cur;
}

namespace {

// Shortest text that reads back as the same double, without a trailing ".0" (as "%@" of an NSNumber).
std::string formatDouble(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    // Both zeros print as "0".
    if (d == 0) return "0";
    // Whole values below 1e16 print as integer digits, so 3.0 gives "3". Larger or fractional
    // values go to to_chars, which gives the shortest round-trip form, such as "0.1" or "1e+20".
    if (std::fabs(d) < 1e16 && d == std::trunc(d)) {
        char buf[32];
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(d));
        return std::string(buf, p);
    }
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, d);
    return std::string(buf, p);
}

// The old property-list quoting of texts inside a description: bare when made of safe characters only.
std::string quoteInDescription(const std::string& s) {
    // An empty text is never bare, so it prints as two quote marks.
    bool bare = !s.empty();
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '_' || c == '.' || c == '$' || c == '/' || c == ':')) { bare = false; break; }
    if (bare) return s;
    std::string out = "\"";
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        if (c < 0x80) {
            if (c == '"' || c == '\\') { out += '\\'; out += char(c); }
            else if (c == '\n') out += "\\n";
            else if (c == '\t') out += "\\t";
            else out += char(c);
            ++i;
            continue;
        }
        // Non-ASCII characters print as \Uxxxx (UTF-16 units), as the platform's container descriptions do.
        uint32_t cp = 0;
        // Continuation bytes 0x80 to 0xBF count as length 1 here.
        int len = (c >= 0xF0) ? 4 : (c >= 0xE0) ? 3 : (c >= 0xC0) ? 2 : 1;
        // A stray continuation byte, or a sequence cut off by the end of the text, is copied as
        // the raw byte.
        if (len == 1 || i + len > s.size()) { out += char(c); ++i; continue; }
        // Keeps the payload bits of the lead byte; for a 2-byte lead, 0xFF >> 3 leaves five bits.
        // Example: "é" is C3 A9, giving 0x03, then (0x03 << 6) | 0x29 = 0xE9, printed as \U00e9.
        cp = c & (0xFF >> (len + 1));
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        auto unit = [&out](uint32_t u) {
            char buf[16];  // room for any 32-bit value, though units are 16-bit
            std::snprintf(buf, sizeof buf, "\\U%04x", u);
            out += buf;
        };
        // Code points above the BMP split into a surrogate pair, so U+10000 becomes \Ud800\Udc00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
        i += len;
    }
    out += '"';
    return out;
}

// Nested containers start with their own indentation after "key = " or the element's indentation,
// as the platform's descriptions do. Written into one text, so the cost follows the output's size;
// values deeper than the reader accepts are not gone into.
void describeInto(std::string& out, const Json& v, size_t level, bool nested) {
    // Each level indents four spaces.
    auto pad = [&out](size_t n) { out.append(4 * n, ' '); };
    switch (v.type()) {
        case Json::value_t::null: out += "<null>"; return;
        case Json::value_t::string:
            // Only texts inside a container are quoted; a text at the top prints as it is.
            out += nested ? quoteInDescription(v.get_ref<const std::string&>()) : v.get_ref<const std::string&>();
            return;
        // Booleans print as 1 and 0, as NSNumber booleans do.
        case Json::value_t::boolean: out += v.get<bool>() ? "1" : "0"; return;
        case Json::value_t::number_integer: out += std::to_string(v.get<int64_t>()); return;
        case Json::value_t::number_unsigned: out += std::to_string(v.get<uint64_t>()); return;
        case Json::value_t::number_float: out += formatDouble(v.get<double>()); return;
        case Json::value_t::array:
        case Json::value_t::object: {
            const bool array = v.is_array();
            // A nested container pads itself after "key = ", so {"a":[1]} prints as the lines "{",
            // "    a =     (", "        1", "    );" and "}".
            if (nested) pad(level);
            out += array ? "(\n" : "{\n";
            // At the depth limit, the contents are replaced by one "..." line, which bounds the
            // recursion.
            if (level >= kMaxJSONDepth) {
                pad(level + 1);
                out += "...\n";
            } else if (array) {
                for (size_t i = 0; i < v.size(); ++i) {
                    pad(level + 1);
                    describeInto(out, v[i], level + 1, true);
                    out += (i + 1 < v.size()) ? ",\n" : "\n";
                }
            } else {
                for (auto it = v.begin(); it != v.end(); ++it) {
                    pad(level + 1);
                    out += quoteInDescription(it.key());
                    out += " = ";
                    describeInto(out, it.value(), level + 1, true);
                    out += ";\n";
                }
            }
            pad(level);
            out += array ? ")" : "}";
            return;
        }
        // Any other type, such as binary or discarded, appends nothing.
        default: return;
    }
}

// The numeric prefix of a text as NSString reads it: blanks, sign, digits, optional fraction and exponent.
std::string numericPrefix(const std::string& s, bool allowFraction) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    // Examples: " -12.5e3x" gives "-12.5e3" with fractions allowed and "-12" without. "1e" gives
    // "1", since an exponent without digits is left out. "-", "." and "abc" give "".
    size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    bool any = i > digits;
    if (allowFraction && i < s.size() && s[i] == '.') {
        size_t f = ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        any = any || i > f;
        // A lone "." with no digits on either side is not a number.
        if (!any) return "";
    }
    if (!any) return "";
    if (allowFraction && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t e = i + 1;
        if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
        size_t ed = e;
        while (e < s.size() && std::isdigit(static_cast<unsigned char>(s[e]))) ++e;
        if (e > ed) i = e;
    }
    return s.substr(start, i - start);
}

int64_t textLongLong(const std::string& s) {
    std::string p = numericPrefix(s, false);
    // A text without a numeric prefix reads as 0, as in NSString.
    if (p.empty()) return 0;
    errno = 0;
    long long v = std::strtoll(p.c_str(), nullptr, 10);  // saturates on overflow, as the platform does
    return v;
}

double textDouble(const std::string& s) {
    std::string p = numericPrefix(s, true);
    if (p.empty()) return 0;
    return std::strtod(p.c_str(), nullptr);
}

}  // namespace

// A null pointer describes as "(null)", while a JSON null describes as "<null>".
std::string describe(const Json* value) { return value ? describe(*value) : "(null)"; }
std::string describe(const Json& value) {
    std::string out;
    describeInto(out, value, 0, false);
    return out;
}

// Strings read their numeric prefix and booleans give 1 or 0; containers and null give 0.
int64_t longLongValue(const Json* v) {
    if (!v) return 0;
    if (v->is_string()) return textLongLong(v->get_ref<const std::string&>());
    if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
    if (v->is_number_integer()) return v->get<int64_t>();
    if (v->is_number_unsigned()) {
        uint64_t u = v->get<uint64_t>();
        // Unsigned values above INT64_MAX clamp to INT64_MAX.
        return u > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(u);
    }
    if (v->is_number_float()) {
        double d = v->get<double>();
        if (std::isnan(d)) return 0;
        // The bound is 2^63. Doubles at or beyond it clamp instead of being cast, since the cast
        // would be undefined there. Other values truncate toward zero, so -2.7 gives -2.
        if (d >= 9.2233720368547758e18) return INT64_MAX;
        if (d <= -9.2233720368547758e18) return INT64_MIN;
        return static_cast<int64_t>(d);
    }
    return 0;
}

// Texts clamp to the 32-bit range, while numbers wrap: 4294967297 gives 1 and 3e9 gives
// -1294967296.
int32_t intValue(const Json* v) {
    if (!v) return 0;
    if (v->is_string()) {
        int64_t x = textLongLong(v->get_ref<const std::string&>());
        // NSString's intValue saturates at the 32-bit bounds.
        if (x > INT32_MAX) return INT32_MAX;
        if (x < INT32_MIN) return INT32_MIN;
        return static_cast<int32_t>(x);
    }
    // NSNumber's intValue keeps the low 32 bits.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(longLongValue(v))));
}

double doubleValue(const Json* v) {
    if (!v) return 0;
    if (v->is_string()) return textDouble(v->get_ref<const std::string&>());
    if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
    // Integers convert to double here, so those past 2^53 can lose their low digits.
    if (v->is_number()) return v->get<double>();
    return 0;
}

float floatValue(const Json* v) { return static_cast<float>(doubleValue(v)); }

bool boolValue(const Json* v) {
    if (!v) return false;
    if (v->is_boolean()) return v->get<bool>();
    // Any nonzero number is true, NaN included.
    if (v->is_number()) return v->get<double>() != 0;
    if (!v->is_string()) return false;
    const std::string& s = v->get_ref<const std::string&>();
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    // After leading blanks, a first Y, y, T or t means true. Otherwise the text is true only when
    // an optional sign and leading zeros are followed by a digit from 1 to 9. Examples: "yes" and
    // "-007" are true, while "0.5", "no" and "" are false.
    if (i < s.size() && (s[i] == 'Y' || s[i] == 'y' || s[i] == 'T' || s[i] == 't')) return true;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < s.size() && s[i] == '0') ++i;
    return i < s.size() && s[i] >= '1' && s[i] <= '9';
}

std::string textOrEmpty(const Json* value) {
    // A JSON null gives "" here, where describe would give "<null>"; strings come back unquoted.
    if (!value || value->is_null()) return "";
    return describe(*value);
}

namespace {
// Writes JSON without spaces, with floats in formatDouble's form, so 3.0 is written as 3.
void writeCompact(const Json& v, std::string& out, size_t depth = 0) {
    // Containers deeper than kMaxJSONDepth are written as null rather than walked.
    if (depth > kMaxJSONDepth && (v.is_array() || v.is_object())) {
        out += "null";
        return;
    }
    switch (v.type()) {
        case Json::value_t::array: {
            out += '[';
            bool first = true;
            for (const auto& e : v) {
                if (!first) out += ',';
                first = false;
                writeCompact(e, out, depth + 1);
            }
            out += ']';
            return;
        }
        case Json::value_t::object: {
            out += '{';
            bool first = true;
            for (auto it = v.begin(); it != v.end(); ++it) {
                if (!first) out += ',';
                first = false;
                // Keys go through dump with replace, so invalid UTF-8 in a key becomes the
                // replacement character instead of throwing.
                out += Json(it.key()).dump(-1, ' ', false, Json::error_handler_t::replace);
                out += ':';
                writeCompact(it.value(), out, depth + 1);
            }
            out += '}';
            return;
        }
        case Json::value_t::number_float: {
            double d = v.get<double>();
            // JSON has no NaN or infinity, so those are written as null.
            out += std::isfinite(d) ? formatDouble(d) : "null";
            return;
        }
        default:
            // Strings, integers, booleans and null use the library's own writer, also with invalid
            // UTF-8 replaced.
            out += v.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}
}  // namespace

std::string compactJSONText(const Json& value) {
    std::string out;
    writeCompact(value, out);
    return out;
}

// Counts bracket depth outside strings without parsing, in one pass even over malformed text. A
// backslash inside a string skips the next character, so \" does not end the string, and closers
// at depth 0 are ignored. It returns as soon as the depth reaches limit, so a very deep text is
// not scanned to its end.
size_t jsonNestingDepth(const std::string& text, size_t limit) {
    size_t depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            if (deepest >= limit) return deepest;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

std::optional<Json> parseJSON(const std::string& text, std::string* error) {
    // Everything that writes, logs or describes a value walks it level by level: bound the levels here.
    if (jsonNestingDepth(text) > kMaxJSONDepth) {
        if (error) *error = "JSON nested deeper than " + std::to_string(kMaxJSONDepth) + " levels";
        return std::nullopt;
    }
    // With exceptions off, a failed parse returns a discarded value instead of throwing.
    Json v = Json::parse(text, nullptr, false);
    if (v.is_discarded()) {
        if (error) {
            // Parsed again only to say where it goes wrong.
            *error = "not a JSON text";
            try {
                Json again = Json::parse(text);
            } catch (const std::exception& e) {
                std::string what = e.what();
                // Library messages start with "[json.exception.<kind>.<id>] "; that prefix is cut,
                // leaving only the description.
                if (auto close = what.find("] "); what.rfind("[json.exception", 0) == 0 && close != std::string::npos)
                    what = what.substr(close + 2);
                *error += " (" + what + ")";
            }
        }
        return std::nullopt;
    }
    return v;
}

size_t utf16Length(const std::string& utf8) {
    size_t n = 0;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = utf8[i];
        // The lead byte decides the length. A continuation byte or another invalid lead counts as
        // one unit, as does a sequence cut off by the end.
        int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        if (i + len > utf8.size()) len = 1;
        // Four-byte sequences lie outside the BMP and take a surrogate pair. Example: "a", "é" and
        // U+10000 give 1 + 1 + 2 = 4.
        n += (len == 4) ? 2 : 1;
        i += len;
    }
    return n;
}
