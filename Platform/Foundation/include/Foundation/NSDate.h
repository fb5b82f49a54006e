#pragma once
#include <memory>
#include <optional>
#include <string>

class Clock;

// Dates are seconds since 1970 (NSDate's timeIntervalSince1970).

// The current date on the main run loop's clock (a manual clock in tests).
double NSDateNow();

// The time outside the app, whatever clock the run loop follows: for what another machine compares
// with its own clock (a request's signed time). The system clock, unless a test whose service keeps
// the test's clock gives that clock here; NSRunLoop::reset() restores the system clock.
double NSDateRealNow();
void NSDateSetRealClock(std::shared_ptr<Clock> clock);

// The device time zone: setting "device.time_zone", else the system's.
std::string NSDeviceTimeZone();

// NSDateFormatter with a pattern ("yyyy-MM-dd HH:mm:ss"); an empty time zone is the device's.
std::string NSDateFormat(double seconds, const std::string& pattern, const std::string& timeZone = "",
                         const std::string& locale = "zh_CN");
// The date a text names under the pattern; nullopt when it does not match.
std::optional<double> NSDateParse(const std::string& text, const std::string& pattern,
                                  const std::string& timeZone = "", const std::string& locale = "zh_CN");

// A day in the Chinese lunisolar calendar. A leap month carries the number of the month it follows.
struct ChineseLunarDate {
    int month = 0;        // 1 to 12
    int day = 0;          // 1 to 30
    bool leapMonth = false;
    int weekday = 0;      // 1 to 7, 1 = Sunday
};
std::optional<ChineseLunarDate> chineseLunarDate(double seconds, const std::string& timeZone = "");
