#pragma once
// XML documents that hide a document type from a look at the raw bytes: the same text in UTF-16
// (either byte order), after a UTF-8 byte order mark, or in a declared UTF-7. Each carries an
// internal subset of nested entities; the text is ASCII.
#include <string>
#include <vector>

namespace hostile_xml {

enum class Encoding { Utf16LE, Utf16BEWithBom, Utf8WithBom, Utf7 };

struct Variant {
    const char* name;
    Encoding encoding;
};

inline const std::vector<Variant>& variants() {
    static const std::vector<Variant> all = {
        {"UTF-16LE", Encoding::Utf16LE},
        {"UTF-16BE with a byte order mark", Encoding::Utf16BEWithBom},
        {"UTF-8 with a byte order mark", Encoding::Utf8WithBom},
        {"declared UTF-7", Encoding::Utf7},
    };
    return all;
}

// Two entities, "l1" standing for ten "l0" of 100 x each (libxml2 itself refuses deeper nesting);
// each "&l1;" in the content stands for 1,000 characters once expanded.
inline std::string nestedEntities() {
    std::string subset = "<!ENTITY l0 \"" + std::string(100, 'x') + "\"><!ENTITY l1 \"";
    for (int k = 0; k < 10; ++k) subset += "&l0;";
    return subset + "\">";
}

inline std::string references(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += "&l1;";
    return out;
}

inline std::string utf16(const std::string& ascii, bool bigEndian) {
    std::string out;
    for (char c : ascii) {
        if (bigEndian) out += '\0';
        out += c;
        if (!bigEndian) out += '\0';
    }
    return out;
}

// A UTF-7 shifted run: "+", the Base64 of the UTF-16BE text without padding, "-".
inline std::string utf7Shifted(const std::string& ascii) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string units = utf16(ascii, true);
    std::string out = "+";
    unsigned bits = 0, count = 0;
    for (unsigned char b : units) {
        bits = (bits << 8) | b;
        count += 8;
        while (count >= 6) {
            out += alphabet[(bits >> (count - 6)) & 63];
            count -= 6;
        }
    }
    if (count > 0) out += alphabet[(bits << (6 - count)) & 63];
    return out + "-";
}

// `root` is the document from its root element on; `doctype` its whole "<!DOCTYPE ...>".
inline std::string document(Encoding encoding, const std::string& doctype, const std::string& root) {
    switch (encoding) {
        case Encoding::Utf16LE:
            return utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + doctype + root, false);
        case Encoding::Utf16BEWithBom:
            return "\xFE\xFF" + utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + doctype + root, true);
        case Encoding::Utf8WithBom:
            return "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- a -->" + doctype + root;
        case Encoding::Utf7:
            // Only the declaration is shifted: the rest is ASCII, which is also UTF-7.
            return "<?xml version=\"1.0\" encoding=\"UTF-7\"?>" + (doctype.empty() ? "" : utf7Shifted(doctype)) + root;
    }
    return {};
}

}  // namespace hostile_xml
