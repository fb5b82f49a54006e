/*
 * Checks the Json value helpers (description text, numeric and boolean readings, key paths,
 * compact JSON writing and reading, UTF-16 length, nesting depth) and the byte helpers (MD5, hex,
 * Base64). Most tests are table-driven: a local Case array pairs an input with its expected
 * result, and a loop checks each entry, tagging any failure with the input through a streamed
 * message or SCOPED_TRACE. No test depends on state left by another.
 */
#include <Foundation/NSCrypto.h>
#include <Foundation/NSValues.h>

#include <gtest/gtest.h>

#include <cmath>
#include <climits>

namespace {

// Top-level strings print bare, but strings inside containers are quoted, with non-ASCII written
// as \U escapes. Booleans print as 1 and 0, and whole doubles drop their ".0". A container nested
// as a value gets extra indentation before its opening bracket, so "list =     (" carries the
// inner level's spaces.
TEST(Values, DescribeAsPercentAt) {
    struct Case { Json value; std::string text; };
    const Case cases[] = {
        {nullptr, "<null>"},
        {"text as is", "text as is"},
        {42, "42"},
        {-7, "-7"},
        {int64_t(9007199254740993), "9007199254740993"},
        {0.5, "0.5"},
        {3.0, "3"},
        {0.1, "0.1"},
        {-2.25, "-2.25"},
        {true, "1"},
        {false, "0"},
        {Json::array({1, "a b"}), "(\n    1,\n    \"a b\"\n)"},
        {Json::array(), "(\n)"},
        {Json{{"code", "0"}, {"list", Json::array({"x"})}}, "{\n    code = 0;\n    list =     (\n        x\n    );\n}"},
        {Json{{"name", "中"}}, "{\n    name = \"\\U4e2d\";\n}"},
        {Json::array({Json::array({"x"}), Json::object()}), "(\n        (\n        x\n    ),\n        {\n    }\n)"},
    };
    for (const auto& c : cases) EXPECT_EQ(describe(c.value), c.text) << c.value.dump();
    // A null pointer describes as "(null)", unlike JSON null's "<null>". A missing key yields such
    // a pointer, while textOrEmpty turns both it and JSON null into "" and the number 1 into "1".
    EXPECT_EQ(describe(static_cast<const Json*>(nullptr)), "(null)");
    Json dict = {{"a", 1}};
    EXPECT_EQ(describe(valueForKey(dict, "missing")), "(null)");
    EXPECT_EQ(textOrEmpty(valueForKey(dict, "missing")), "");
    EXPECT_EQ(textOrEmpty(Json(nullptr)), "");
    EXPECT_EQ(textOrEmpty(valueForKey(dict, "a")), "1");
}

// Strings are read after leading whitespace and an optional sign, stopping at the first character
// that does not fit. The integer readers truncate toward zero ("3.99" gives 3, "-2.9" gives -2)
// and saturate on overflow. "1e3" gives 1 as an integer but 1000 as a double. boolValue is not
// doubleValue != 0: ".5" reads 0.5 yet is false, "YES" and "true" read 0 yet are true, and "-0" is
// false while "007" is true.
TEST(Values, NumericReadingsFollowNSStringAndNSNumber) {
    struct Case { Json value; int32_t i; int64_t ll; double d; bool b; };
    const Case cases[] = {
        {"12", 12, 12, 12, true},
        {"12abc", 12, 12, 12, true},
        {"  -3.7", -3, -3, -3.7, true},
        {"+5", 5, 5, 5, true},
        {"\t\n 8", 8, 8, 8, true},
        {"3.99", 3, 3, 3.99, true},
        {".5", 0, 0, 0.5, false},
        {"1e3", 1, 1, 1000, true},
        {"abc", 0, 0, 0, false},
        {"", 0, 0, 0, false},
        {"-", 0, 0, 0, false},
        {"YES", 0, 0, 0, true},
        {"no", 0, 0, 0, false},
        {"true", 0, 0, 0, true},
        {"007", 7, 7, 7, true},
        {"-0", 0, 0, 0, false},
        {"99999999999", INT32_MAX, 99999999999LL, 99999999999.0, true},
        {"-99999999999", INT32_MIN, -99999999999LL, -99999999999.0, true},
        {"99999999999999999999", INT32_MAX, LLONG_MAX, 1e20, true},
        {7, 7, 7, 7, true},
        {-2.9, -2, -2, -2.9, true},
        {0.2, 0, 0, 0.2, true},
        {true, 1, 1, 1, true},
        {false, 0, 0, 0, false},
        {nullptr, 0, 0, 0, false},
        {Json::array({1}), 0, 0, 0, false},
        {Json::object(), 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.dump());
        EXPECT_EQ(intValue(c.value), c.i);
        EXPECT_EQ(longLongValue(c.value), c.ll);
        EXPECT_DOUBLE_EQ(doubleValue(c.value), c.d);
        EXPECT_FLOAT_EQ(floatValue(c.value), static_cast<float>(c.d));
        EXPECT_EQ(boolValue(c.value), c.b);
    }
    // The pointer and std::optional overloads read an absent value as zero and false.
    const Json* nil = nullptr;
    EXPECT_EQ(intValue(nil), 0);
    EXPECT_FALSE(boolValue(nil));
    EXPECT_EQ(doubleValue(std::optional<Json>()), 0);
}

// Paths split on '.'. A component looks up a key in a dictionary or, in an array, a decimal index
// checked against its size. Any miss gives nullptr. A plain valueForKey never indexes an array,
// even with a numeric key.
TEST(Values, KeyPathsWalkDictionariesAndCheckArrayBounds) {
    Json root = {{"a", {{"b", Json::array({10, {{"c", "deep"}}})}}}};
    EXPECT_EQ(*valueForKeyPath(root, "a.b.0"), 10);
    EXPECT_EQ(*valueForKeyPath(root, "a.b.1.c"), "deep");
    EXPECT_EQ(valueForKeyPath(root, "a.b.2"), nullptr);
    EXPECT_EQ(valueForKeyPath(root, "a.b.x"), nullptr);
    EXPECT_EQ(valueForKeyPath(root, "a.missing.c"), nullptr);
    EXPECT_EQ(valueForKey(Json::array({1}), "0"), nullptr);
}

// Keys come out in sorted order with no spaces. '/' and UTF-8 text are left unescaped, quotes and
// newlines are escaped, and 3.0 is written as 3. parseJSON gives an empty optional for truncated
// or empty text but accepts a top-level scalar.
TEST(Values, CompactJSONKeepsSlashesAndUTF8AndWritesWholeDoublesBare) {
    Json v = {{"url", "http://a/b"}, {"name", "店主"}, {"q", "say \"hi\"\n"}, {"n", 3.0}, {"f", 0.25},
              {"list", Json::array({1, nullptr, true})}};
    EXPECT_EQ(compactJSONText(v),
              R"({"f":0.25,"list":[1,null,true],"n":3,"name":"店主","q":"say \"hi\"\n","url":"http://a/b"})");
    auto back = parseJSON(compactJSONText(v));
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)["name"], "店主");
    EXPECT_FALSE(parseJSON("{\"a\":"));
    EXPECT_FALSE(parseJSON(""));
    EXPECT_EQ(parseJSON("12"), Json(12));
}

// Each character up to U+FFFF counts as one unit and each one above counts as two, so "a😀b" is 1 +
// 2 + 1 = 4 units.
TEST(Values, UTF16LengthCountsSurrogatePairsTwice) {
    struct Case { std::string text; size_t units; };
    const Case cases[] = {{"", 0}, {"abc", 3}, {"店主", 2}, {"é", 1}, {"😀", 2}, {"a😀b", 4}};
    for (const auto& c : cases) EXPECT_EQ(utf16Length(c.text), c.units) << c.text;
}

// MD5Hex returns the digest as 32 lowercase hex digits. The 62-byte case needs a second block,
// because 62 bytes plus the padding byte and the 8-byte length come to 71, which is over 64. The
// 80-byte case already spans two blocks of input.
TEST(Crypto, MD5MatchesRFC1321) {
    struct Case { std::string input; std::string digest; };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) EXPECT_EQ(MD5Hex(c.input), c.digest) << c.input;
}

// Every byte value keeps its two digits, the zero byte and the high bit included.
TEST(Crypto, HexEncodeWritesTwoLowerCaseDigitsPerByte) {
    struct Case { std::string bytes; std::string hex; };
    const Case cases[] = {{"", ""},
                          {std::string("\0", 1), "00"},
                          {"\x0f\x10\x7f\x80\xff", "0f107f80ff"},
                          {"Plumet", "506c756d6574"},
                          {"店", "e5ba97"}};
    for (const auto& c : cases) EXPECT_EQ(HexEncode(c.bytes), c.hex) << c.hex;
    std::string all;
    // All 256 byte values in order must give 512 digits, and each two-digit pair parsed in base 16
    // must equal its position, so the high-bit bytes 0x80 to 0xff print as themselves.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const std::string hex = HexEncode(all);
    ASSERT_EQ(hex.size(), 512u);
    for (int b = 0; b < 256; ++b) EXPECT_EQ(std::stoi(hex.substr(static_cast<size_t>(b) * 2, 2), nullptr, 16), b);
}

// Every case round-trips. One trailing byte encodes to two characters plus "==" and two bytes to
// three plus "=". Decoding skips a newline but fails on a length that is not a multiple of four, a
// stray character, '=' before the end, all-padding input, or data after '='.
TEST(Crypto, Base64MatchesRFC4648AndRejectsBadText) {
    struct Case { std::string plain; std::string encoded; };
    const Case cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
                          {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
                          {std::string("\0\xff\x10", 3), "AP8Q"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Base64Encode(c.plain), c.encoded);
        EXPECT_EQ(Base64Decode(c.encoded), c.plain);
    }
    EXPECT_EQ(Base64Decode("Zm9v\nYmFy"), "foobar");
    for (const char* bad : {"Zm9", "Zm9v!", "Z=9v", "====", "Zg=a"}) EXPECT_FALSE(Base64Decode(bad)) << bad;
}

TEST(Values, NestingIsBoundedAtTheReader) {
    struct Case {
        std::string text;
        size_t depth;
        bool parsed;
    };
    // nest(n) builds n '[' followed by n ']', so its depth is exactly n.
    auto nest = [](size_t n) { return std::string(n, '[') + std::string(n, ']'); };
    const Case cases[] = {
        {"1", 0, true},
        {R"({"a":[{"b":"[[[["}]})", 3, true},   // brackets inside strings do not count
        {R"(["\"[[["])", 1, true},            // nor after an escaped quote
        {nest(kMaxJSONDepth), kMaxJSONDepth, true},
        {nest(kMaxJSONDepth + 1), kMaxJSONDepth + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 30));
        EXPECT_EQ(jsonNestingDepth(c.text), c.depth);
        EXPECT_EQ(parseJSON(c.text).has_value(), c.parsed);
    }
    // Wrapping 1 in kMaxJSONDepth arrays gives text exactly at the limit, which the reader must
    // still accept.
    Json deep = 1;
    for (size_t i = 0; i < kMaxJSONDepth; ++i) deep = Json::array({deep});
    EXPECT_EQ(parseJSON(compactJSONText(deep)), deep) << "what is written at the limit reads back";
}

}  // namespace
