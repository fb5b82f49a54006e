/*
 * Checks the date helpers: NSDateFormat and NSDateParse in named zones and locales, the device
 * zone as the default, the main run loop's clock as "now", and the Chinese lunar calendar.
 * Formatting takes seconds since 1970, a pattern, a zone and optionally a locale. Parsing gives an
 * empty result for text that does not fit the pattern. The clock test swaps the shared main loop's
 * clock, so it resets the loop before and after.
 */
#include <Foundation/NSDate.h>
#include <Foundation/NSRunLoop.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

TEST(Dates, FormatAndParseInAGivenTimeZone) {
    struct Case { double seconds; std::string pattern; std::string zone; std::string text; };
    const Case cases[] = {
        {0, "yyyy-MM-dd HH:mm:ss", "UTC", "1970-01-01 00:00:00"},
        {0, "yyyy-MM-dd HH:mm:ss", "Asia/Shanghai", "1970-01-01 08:00:00"},
        {1771257600, "yyyy-MM-dd", "Asia/Shanghai", "2026-02-17"},
        {1771257600, "yyyy.MM", "UTC", "2026.02"},
        {1771257600, "d", "UTC", "16"},
    };
    // Instant 0 reads 08:00 in Shanghai because that zone is eight hours ahead of UTC; for the
    // same reason 1771257600 is already 17 February there, while UTC still shows the 16th.
    for (const auto& c : cases) EXPECT_EQ(NSDateFormat(c.seconds, c.pattern, c.zone), c.text) << c.pattern << " " << c.zone;
    EXPECT_EQ(NSDateParse("2026-02-17", "yyyy-MM-dd", "Asia/Shanghai"), 1771257600.0);
    // Text laid out differently from the pattern yields no value rather than a guess.
    EXPECT_FALSE(NSDateParse("17/02/2026", "yyyy-MM-dd", "UTC"));
}

// Dates of numbers only are written without ICU's formatter; a quoted text in the pattern sends the
// same date through ICU, which must agree, across daylight saving, half-hour zones, leap days and
// dates before 1970.
TEST(Dates, NumericPatternsAgreeWithTheFullFormatter) {
    const std::string zones[] = {"Asia/Shanghai", "UTC", "America/New_York", "Europe/London",
                                 "Asia/Kolkata", "Australia/Lord_Howe", "Pacific/Chatham"};
    const std::string patterns[] = {"yyyy-MM-dd  HH:mm:ss", "y/M/d H:m:s", "yy.MM.dd", "yyyy年MM月dd日", "HH:mm"};
    std::vector<double> instants = {
        -2208988800, -1, 0, 951782399, 951782400, 951868800,  // 1900, 1969, leap day 2000
        1615705199, 1615705200, 1636264799, 1636264800,        // New York's clocks in 2021
        1648342799, 1648342800, 1770000000.75, 4102444799,
    };
    // Adds instants a little over 97 days and an hour apart, starting from the 1900 instant and
    // floored to whole seconds, so the samples drift across dates and times of day.
    for (double t = -2208988800; t < 4102444800; t += 86400 * 97.37 + 3671) instants.push_back(std::floor(t));
    for (const auto& zone : zones)
        for (const auto& pattern : patterns)
            for (double t : instants)
                ASSERT_EQ(NSDateFormat(t, pattern, zone) + "!", NSDateFormat(t, pattern + "'!'", zone))
                    << zone << " " << pattern << " " << std::fixed << t;
}

TEST(Dates, WhatNumbersCannotSayIsStillWritten) {
    struct Case { double seconds; std::string pattern; std::string zone; std::string locale; std::string text; };
    // The New York pair straddles the spring jump: one second before reads 01:59:59 and the
    // instant itself reads 03:00. The unknown zone and the path-like name both format as UTC
    // would, and ar_EG writes the date in that locale's own digits.
    const Case cases[] = {
        {1615705200, "yyyy-MM-dd HH:mm", "America/New_York", "zh_CN", "2021-03-14 03:00"},
        {1615705199, "yyyy-MM-dd HH:mm:ss", "America/New_York", "zh_CN", "2021-03-14 01:59:59"},
        {1771257600, "yyyy-MM-dd EEEE", "Asia/Shanghai", "zh_CN", "2026-02-17 星期二"},
        {1771257600, "MMM d", "UTC", "en_US", "Feb 16"},
        {-12219379200, "yyyy-MM-dd", "UTC", "zh_CN", "1582-10-04"},  // the day before the Gregorian calendar
        {0, "yyyy-MM-dd HH:mm", "Nowhere/At_All", "zh_CN", "1970-01-01 00:00"},
        {0, "yyyy-MM-dd HH:mm", "../../etc/passwd", "zh_CN", "1970-01-01 00:00"},
        {1771257600, "yyyy-MM-dd", "UTC", "ar_EG", "٢٠٢٦-٠٢-١٦"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSDateFormat(c.seconds, c.pattern, c.zone, c.locale), c.text) << c.pattern << " " << c.zone;
}

TEST(Dates, DeviceTimeZoneIsTheDefault) {
    ASSERT_FALSE(NSDeviceTimeZone().empty());
    // An empty zone name must format exactly as the device zone does.
    EXPECT_EQ(NSDateFormat(1771257600, "yyyy-MM-dd HH:mm", ""), NSDateFormat(1771257600, "yyyy-MM-dd HH:mm", NSDeviceTimeZone()));
}

TEST(Dates, NowIsTheRunLoopClock) {
    // Reset before and after, so this test neither inherits state in the shared main loop nor
    // leaves its manual clock there.
    NSRunLoop::mainRunLoop().reset();
    NSRunLoop::mainRunLoop().setClock(std::make_shared<ManualClock>(1771257600.0));
    EXPECT_EQ(NSDateNow(), 1771257600.0);
    NSRunLoop::mainRunLoop().reset();
}

TEST(Dates, ChineseLunarMonthAndDay) {
    struct Case { std::string day; int month; int dayOfMonth; bool leap; int weekday; };
    const Case cases[] = {
        {"2026-02-17", 1, 1, false, 3},   // lunar new year, a Tuesday
        {"2026-02-16", 12, 29, false, 2}, // its eve
        {"2025-07-25", 6, 1, true, 6},    // first day of a leap sixth month
        {"2025-06-25", 6, 1, false, 4},
        {"2024-10-01", 8, 29, false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.day);
        auto midnight = NSDateParse(c.day, "yyyy-MM-dd", "Asia/Shanghai");
        ASSERT_TRUE(midnight);
        // One hour past local midnight keeps the instant inside the Shanghai day instead of on its
        // edge.
        auto lunar = chineseLunarDate(*midnight + 3600, "Asia/Shanghai");
        ASSERT_TRUE(lunar);
        EXPECT_EQ(lunar->month, c.month);
        EXPECT_EQ(lunar->day, c.dayOfMonth);
        EXPECT_EQ(lunar->leapMonth, c.leap);
        // The weekday counts Sunday as 1: the Tuesday 2026-02-17 expects 3, and the Friday
        // 2025-07-25 expects 6.
        EXPECT_EQ(lunar->weekday, c.weekday);
    }
}

}  // namespace
