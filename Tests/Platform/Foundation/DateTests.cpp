#include <Foundation/NSDate.h>
#include <Foundation/NSRunLoop.h>

#include <gtest/gtest.h>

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
    for (const auto& c : cases) EXPECT_EQ(NSDateFormat(c.seconds, c.pattern, c.zone), c.text) << c.pattern << " " << c.zone;
    EXPECT_EQ(NSDateParse("2026-02-17", "yyyy-MM-dd", "Asia/Shanghai"), 1771257600.0);
    EXPECT_FALSE(NSDateParse("17/02/2026", "yyyy-MM-dd", "UTC"));
}

TEST(Dates, DeviceTimeZoneIsTheDefault) {
    ASSERT_FALSE(NSDeviceTimeZone().empty());
    EXPECT_EQ(NSDateFormat(1771257600, "yyyy-MM-dd HH:mm", ""), NSDateFormat(1771257600, "yyyy-MM-dd HH:mm", NSDeviceTimeZone()));
}

TEST(Dates, NowIsTheRunLoopClock) {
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
        auto lunar = chineseLunarDate(*midnight + 3600, "Asia/Shanghai");
        ASSERT_TRUE(lunar);
        EXPECT_EQ(lunar->month, c.month);
        EXPECT_EQ(lunar->day, c.dayOfMonth);
        EXPECT_EQ(lunar->leapMonth, c.leap);
        EXPECT_EQ(lunar->weekday, c.weekday);
    }
}

}  // namespace
