/*
 * Checks the string and timer helpers by their results. Most tests loop over a table of cases and
 * compare each output with an exact expected string, printing the input when a row fails. The
 * timer tests share a fixture that resets the main run loop and installs a manual clock starting
 * at 500. Time then moves only when a test calls advance or runOnce, so fire times are plain
 * numbers. The loop is reset again on teardown, so no timer carries into the next test.
 */
#include "Common/Additions/NSDictionary+KQLibraries.h"
#include "Common/Additions/NSString+KQLibraries.h"
#include "Common/Additions/NSTimer+Addition.h"

#include <Foundation/NSRunLoop.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The empty input row shows that MD5String hashes zero bytes rather than refusing the text. Digits
// come out as lowercase hex.
TEST(StringAdditions, MD5StringIsTheRFC1321DigestInLowerCase) {
    struct Case { std::string text; std::string digest; };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    // Streaming c.text after the expectation names the failing row in the output.
    for (const auto& c : cases) EXPECT_EQ(MD5String(c.text), c.digest) << c.text;
    // UTF-8 bytes of the text: the same digest as the raw bytes give.
    EXPECT_EQ(MD5String("店"), MD5String(std::string("\xE5\xBA\x97")));
    // A trailing space changes the digest, so the text is hashed as given, without trimming.
    EXPECT_NE(MD5String("店"), MD5String("店 "));
}

// jsonString accepts only an object. Any other JSON type gives a falsy result. So does an object
// holding NaN, an infinity at any depth, or bytes that are not valid UTF-8.
TEST(StringAdditions, JsonStringIsCompactAndNilForNonDictionaries) {
    EXPECT_EQ(jsonString(Json::object()), "{}");
    // Keys come out sorted by bytes with no spaces: "USERNAME" (uppercase sorts first), then "n",
    // then "url", then the non-ASCII key, whose UTF-8 bytes lie above every ASCII byte. The double
    // 2.0 prints as 2.
    EXPECT_EQ(jsonString(Json{{"USERNAME", "13800138000"}, {"url", "http://x/y"}, {"名", "店"}, {"n", 2.0}}),
              R"({"USERNAME":"13800138000","n":2,"url":"http://x/y","名":"店"})");
    EXPECT_FALSE(jsonString(Json::array({1})));
    EXPECT_FALSE(jsonString(Json("text")));
    EXPECT_FALSE(jsonString(Json(nullptr)));
    EXPECT_FALSE(jsonString(Json{{"bad", std::numeric_limits<double>::quiet_NaN()}}));
    // The infinity sits one object down, so the check walks nested values, not just the top level.
    EXPECT_FALSE(jsonString(Json{{"inner", {{"inf", INFINITY}}}}));
    EXPECT_FALSE(jsonString(Json{{"bytes", std::string("\xff\xfe")}}));
}

// Empty and non-numeric input both give "0". Commas go every three digits, left of the point only.
// The fraction keeps its digit count, so "100000.00" keeps both zeros. A leading minus stays
// outside the grouping, so "-1234.5" becomes "-1,234.5".
TEST(StringAdditions, MoneyFormatGroupsThousands) {
    struct Case { std::string in, out; };
    const Case cases[] = {
        {"", "0"}, {"0", "0"}, {"12", "12"}, {"999", "999"}, {"1000", "1,000"}, {"1234567", "1,234,567"},
        {"1234567.89", "1,234,567.89"}, {"-1234.5", "-1,234.5"}, {"-0.5", "-0.5"}, {"100000.00", "100,000.00"},
        {"abc", "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(stringWithMoneyFormat(c.in), c.out) << c.in;
}

// A valid mobile number is 11 characters starting with 1, and not every second digit is accepted
// ("147..." fails). The "|" rows show the pattern's class admits "|": the 11-character
// "1|123456789" passes, while the 10-character one fails. For emails, a four-letter top-level part
// passes and a six-letter one fails.
TEST(StringAdditions, MobileNumbersAndEmailsMatchTheirPatterns) {
    struct Case { std::string text; bool valid; };
    const Case mobiles[] = {
        {"13800138000", true}, {"15912345678", true}, {"18612345678", true}, {"14712345678", false},
        {"1380013800", false}, {"138001380001", false}, {"23800138000", false}, {"1380013800a", false},
        {"", false}, {"1|12345678", false}, {"1|123456789", true},  // "|" sits in the pattern's class
    };
    for (const auto& c : mobiles) EXPECT_EQ(isValidMobileNumber(c.text), c.valid) << c.text;
    const Case emails[] = {
        {"a.b+c@shop.example.cn", true}, {"user@host.info", true}, {"user@host.museum", false},
        {"user@host", false}, {"@host.com", false}, {"a b@host.com", false},
    };
    for (const auto& c : emails) EXPECT_EQ(isValidEmail(c.text), c.valid) << c.text;
}

// The empty string counts as all digits. Points, signs and full-width digits each make the check
// false.
TEST(StringAdditions, DigitsOnly) {
    EXPECT_TRUE(allCharacterIsNumber(""));
    EXPECT_TRUE(allCharacterIsNumber("0123456789"));
    EXPECT_FALSE(allCharacterIsNumber("12.5"));
    EXPECT_FALSE(allCharacterIsNumber("-1"));
    EXPECT_FALSE(allCharacterIsNumber("１２"));  // full-width digits are not 0 to 9
}

// Each row lists one input and its result under three escape sets. stringURIEncoding keeps only
// letters, digits and -._~. utf8StringEncoding also keeps & : / ? but still escapes = # and %.
// URLEncodedString keeps every reserved character and "%" itself, but all three escape space,
// non-ASCII bytes and the unsafe punctuation of the last row.
TEST(StringAdditions, PercentEscapingFollowsEachEscapeSet) {
    struct Case { std::string in, uri, utf8, url; };
    const Case cases[] = {
        {"abc-._~XYZ09", "abc-._~XYZ09", "abc-._~XYZ09", "abc-._~XYZ09"},
        {"a b", "a%20b", "a%20b", "a%20b"},
        {"k=v&x=1", "k%3Dv%26x%3D1", "k%3Dv&x%3D1", "k=v&x=1"},
        {"http://h/p?q#f", "http%3A%2F%2Fh%2Fp%3Fq%23f", "http://h/p?q%23f", "http://h/p?q#f"},
        {"50%", "50%25", "50%25", "50%"},
        {"店", "%E5%BA%97", "%E5%BA%97", "%E5%BA%97"},
        {"<\"{}|\\^`>", "%3C%22%7B%7D%7C%5C%5E%60%3E", "%3C%22%7B%7D%7C%5C%5E%60%3E", "%3C%22%7B%7D%7C%5C%5E%60%3E"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(stringURIEncoding(c.in), c.uri);
        EXPECT_EQ(utf8StringEncoding(c.in), c.utf8);
        EXPECT_EQ(URLEncodedString(c.in), c.url);
        // Decoding the uri column gives back the input on every row, so stringURIEncoding
        // round-trips.
        EXPECT_EQ(stringURIDecoding(c.uri), c.in);
    }
    // Decoding is falsy when the escapes form incomplete UTF-8, when "%" lacks two following
    // characters, or when those characters are not hex digits.
    EXPECT_FALSE(stringURIDecoding("%E5%BA"));  // cut UTF-8
    EXPECT_FALSE(stringURIDecoding("100%"));
    EXPECT_FALSE(stringURIDecoding("%zz"));
}

TEST(StringAdditions, TrimJsonObjectHtmlAndPinYin) {
    // trim strips ASCII whitespace at both ends and keeps inner spaces. It also strips the
    // ideographic space and the no-break space, and it empties an all-space string.
    EXPECT_EQ(trim(" \t\n 店 主 \r\n"), "店 主");
    EXPECT_EQ(trim("\u3000全角\u00a0"), "全角");
    EXPECT_EQ(trim("   "), "");
    // jsonObject accepts objects and arrays, but gives a falsy result for a bare number or
    // malformed text.
    EXPECT_EQ(jsonObject(R"({"a":[1,2]})"), (Json{{"a", {1, 2}}}));
    EXPECT_EQ(jsonObject("[]"), Json::array());
    EXPECT_FALSE(jsonObject("12"));
    EXPECT_FALSE(jsonObject("{bad"));
    const std::string html = R"(<a href="x?a=1&b=2">Tom & "Jerry"</a>)";
    // Only < > & and the double quote are replaced. Unescaping the escaped text returns the
    // original exactly.
    EXPECT_EQ(escapeHTML(html), "&lt;a href=&quot;x?a=1&amp;b=2&quot;&gt;Tom &amp; &quot;Jerry&quot;&lt;/a&gt;");
    EXPECT_EQ(unEscapeHTML(escapeHTML(html)), html);
    // Unescaping runs a single pass, so a doubly escaped entity comes back once-escaped, not as
    // "<".
    EXPECT_EQ(unEscapeHTML("&amp;lt;"), "&lt;");
    // Syllables are joined by single spaces, and ASCII runs pass through as they are.
    EXPECT_EQ(pinYinString("中国"), "zhong guo");
    EXPECT_EQ(pinYinString("店主 abc"), "dian zhu abc");
}

class TimerAdditionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Resetting first removes timers left by earlier tests before the new clock is installed.
        NSRunLoop::mainRunLoop().reset();
        // The shared clock starts at 500, which the fire times in the tests below count from.
        clock = std::make_shared<ManualClock>(500.0);
        NSRunLoop::mainRunLoop().setClock(clock);
    }
    void TearDown() override { NSRunLoop::mainRunLoop().reset(); }
    std::shared_ptr<ManualClock> clock;
};

// Trace: the timer is scheduled at 500 to fire every 3 s. Pausing pushes its fire date away, so
// advancing 60 s to 560 fires nothing. Resuming after 2 s sets the fire date to 562, where it
// fires. At 563 resumeTimer moves the next date (otherwise 565) to now, and runOnce fires it. The
// following fire is then 3 s later, at 566.
TEST_F(TimerAdditionTest, PauseAndResumeMoveTheNextFireDate) {
    std::vector<double> fired;
    auto timer = NSTimer::scheduledTimerWithTimeInterval(3.0, true, [&](const std::shared_ptr<NSTimer>&) {
        fired.push_back(NSRunLoop::mainRunLoop().now());
    });
    pauseTimer(timer);
    NSRunLoop::mainRunLoop().advance(60);
    EXPECT_TRUE(fired.empty());
    resumeTimerAfterTimeInterval(timer, 2.0);
    NSRunLoop::mainRunLoop().advance(2.0);
    EXPECT_EQ(fired, (std::vector<double>{562}));
    NSRunLoop::mainRunLoop().advance(1.0);
    // resumeTimer fires at the current time; runOnce is needed because no advance happens
    // afterwards.
    resumeTimer(timer);
    NSRunLoop::mainRunLoop().runOnce();
    EXPECT_EQ(fired, (std::vector<double>{562, 563}));
    NSRunLoop::mainRunLoop().advance(3.0);
    EXPECT_EQ(fired, (std::vector<double>{562, 563, 566}));
    // Invalidating removes the repeating timer from the loop before teardown resets it.
    timer->invalidate();
}

// On an invalidated timer, pause and both resumes leave the fire date unchanged and do not put it
// back on the loop. pauseTimer also accepts a null timer.
TEST_F(TimerAdditionTest, InvalidatedTimersAreLeftAlone) {
    auto timer = NSTimer::scheduledTimerWithTimeInterval(3.0, true, [](const std::shared_ptr<NSTimer>&) {});
    const double date = timer->fireDate();
    timer->invalidate();
    pauseTimer(timer);
    EXPECT_EQ(timer->fireDate(), date);
    resumeTimerAfterTimeInterval(timer, 1.0);
    resumeTimer(timer);
    EXPECT_EQ(timer->fireDate(), date);
    EXPECT_EQ(NSRunLoop::mainRunLoop().timerCount(), 0u);
    pauseTimer(nullptr);
}

}  // namespace
