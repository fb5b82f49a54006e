/*
 * Implements the string helpers as free functions. Three percent-encoders share one escaper and
 * differ only in which reserved characters they escape or leave. Decoding checks the result for
 * UTF-8. ICU carries out trimming and pinyin transliteration, and regexes check email and mobile
 * numbers.
 */
#include "Common/Additions/NSString+KQLibraries.h"

#include <Foundation/NSCrypto.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <regex>
#include <unicode/translit.h>
#include <unicode/unistr.h>

std::string MD5String(const std::string& text) { return MD5Hex(text); }

namespace {
const std::string kReserved = "!*'();:@&=+$,/?#[]";

// What CFURLCreateStringByAddingPercentEscapes does: letters, digits, "-._~" and the reserved
// characters stay, unless asked to be escaped; everything else (space, %, non-ASCII...) is escaped.
std::string percentEscape(const std::string& text, const std::string& alsoEscape, const std::string& leave) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        // A byte is kept when it is unreserved, listed in leave, or reserved and not in
        // alsoEscape. Leave is checked first, so it wins over alsoEscape.
        bool keep = std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
        if (c < 0x80 && !keep) {
            if (leave.find(static_cast<char>(c)) != std::string::npos) keep = true;
            else if (kReserved.find(static_cast<char>(c)) != std::string::npos &&
                     alsoEscape.find(static_cast<char>(c)) == std::string::npos)
                keep = true;
        }
        // Bytes from 0x80 up are always escaped one at a time: "é" (C3 A9 in UTF-8) becomes
        // "%C3%A9".
        if (keep && c < 0x80) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

bool validUTF8(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        // The lead byte's high bits give the sequence length. Any other lead byte, a truncated
        // tail, or a following byte not of the form 10xxxxxx fails.
        int len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (int k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains the pattern, such
    // as "&" to "&amp;", is not replaced again.
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
    return s;
}
}  // namespace

// "a b/c" becomes "a%20b%2Fc" here, utf8StringEncoding and URLEncodedString keep the slash
// ("a%20b/c"), and only URLEncodedString keeps "%".
std::string stringURIEncoding(const std::string& text) { return percentEscape(text, "!*'();:@&=+$,/?%#[]", ""); }
std::string utf8StringEncoding(const std::string& text) { return percentEscape(text, "!*'();@=+$,%#[]", ""); }
std::string URLEncodedString(const std::string& text) { return percentEscape(text, "", "!$&'()*+,-./:;=?@_~%#[]"); }

std::optional<std::string> stringURIDecoding(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A '%' needs two characters after it, so "%4" or a trailing "%" gives nullopt, as does
        // "%G1".
        if (i + 2 >= text.size()) return std::nullopt;
        int hi = hexDigit(text[i + 1]), lo = hexDigit(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    // The decoded bytes must form UTF-8, so "%FF" alone gives nullopt.
    if (!validUTF8(out)) return std::nullopt;
    return out;
}

bool isValidEmail(const std::string& text) {
    static const std::regex re("[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,4}");
    return std::regex_match(text, re);
}

bool isValidMobileNumber(const std::string& text) {
    // The character class really holds "|" as well, as the pattern was written.
    static const std::regex re("^1[3|5|8][0-9]{9}$");
    return std::regex_match(text, re);
}

bool allCharacterIsNumber(const std::string& text) {
    for (unsigned char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string stringWithMoneyFormat(const std::string& text) {
    if (text.empty()) return "0";
    long long value = std::llabs(longLongValue(Json(text)));
    std::string digits = std::to_string(value);
    std::string grouped;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that has a multiple of three digits to its right:
        // "1234567" gets commas before indexes 1 and 4, giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    size_t dot = text.find('.');
    // The fraction is copied as written from the first dot. The sign comes back from any '-' in
    // the text, because the grouped digits are absolute.
    if (dot != std::string::npos) grouped += text.substr(dot);
    if (text.find('-') != std::string::npos) grouped = "-" + grouped;
    return grouped;
}

std::string trim(const std::string& text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    auto isBlank = [](UChar32 c) {
        return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
               (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
    };
    int32_t start = 0, end = u.length();
    while (start < end && isBlank(u.char32At(start))) start = u.moveIndex32(start, 1);
    while (end > start) {
        int32_t prev = u.moveIndex32(end, -1);
        if (!isBlank(u.char32At(prev))) break;
        end = prev;
    }
    std::string out;
    u.tempSubStringBetween(start, end).toUTF8String(out);
    return out;
}

std::optional<Json> jsonObject(const std::string& text) {
    auto v = parseJSON(text);
    if (!v || !(v->is_object() || v->is_array())) return std::nullopt;
    return v;
}

std::string escapeHTML(const std::string& text) {
    // '&' is escaped first so the ampersands of later entities are not escaped again. unEscapeHTML
    // decodes "&amp;" last for the same reason, so "&amp;lt;" becomes "&lt;".
    std::string s = replaceAll(text, "&", "&amp;");
    s = replaceAll(s, "\"", "&quot;");
    s = replaceAll(s, "<", "&lt;");
    return replaceAll(s, ">", "&gt;");
}

std::string unEscapeHTML(const std::string& text) {
    std::string s = replaceAll(text, "&quot;", "\"");
    s = replaceAll(s, "&lt;", "<");
    s = replaceAll(s, "&gt;", ">");
    return replaceAll(s, "&amp;", "&");
}

std::string pinYinString(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> t(icu::Transliterator::createInstance(
        "Han-Latin; NFD; [:Nonspacing Mark:] Remove; NFC", UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !t) return text;
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    t->transliterate(u);
    std::string out;
    u.toUTF8String(out);
    return out;
}
