#include "Foundation/NSDate.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSRunLoop.h"

#include <memory>
#include <mutex>
#include <unicode/calendar.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace {
std::unique_ptr<icu::TimeZone> zoneFor(const std::string& id) {
    std::string name = id.empty() ? NSDeviceTimeZone() : id;
    if (name.empty()) return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)));
}

std::unique_ptr<icu::SimpleDateFormat> formatterFor(const std::string& pattern, const std::string& timeZone,
                                                    const std::string& locale) {
    UErrorCode status = U_ZERO_ERROR;
    auto f = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString::fromUTF8(pattern),
                                                     icu::Locale(locale.c_str()), status);
    if (U_FAILURE(status)) return nullptr;
    f->adoptTimeZone(zoneFor(timeZone).release());
    return f;
}
}  // namespace

double NSDateNow() { return NSRunLoop::mainRunLoop().now(); }

namespace {
std::mutex realClockMutex;
std::shared_ptr<Clock>& realClock() {
    static auto* clock = new std::shared_ptr<Clock>(std::make_shared<SystemClock>());
    return *clock;
}
}  // namespace

double NSDateRealNow() {
    std::shared_ptr<Clock> clock;
    {
        std::lock_guard<std::mutex> lock(realClockMutex);
        clock = realClock();
    }
    return clock->now();
}

void NSDateSetRealClock(std::shared_ptr<Clock> clock) {
    std::lock_guard<std::mutex> lock(realClockMutex);
    realClock() = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

std::string NSDeviceTimeZone() { return Settings::shared().string("device.time_zone"); }

std::string NSDateFormat(double seconds, const std::string& pattern, const std::string& timeZone,
                         const std::string& locale) {
    auto f = formatterFor(pattern, timeZone, locale);
    if (!f) return "";
    icu::UnicodeString out;
    f->format(static_cast<UDate>(seconds * 1000.0), out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

std::optional<double> NSDateParse(const std::string& text, const std::string& pattern, const std::string& timeZone,
                                  const std::string& locale) {
    auto f = formatterFor(pattern, timeZone, locale);
    if (!f) return std::nullopt;
    f->setLenient(false);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    UDate d = f->parse(input, status);
    if (U_FAILURE(status)) return std::nullopt;
    return d / 1000.0;
}

std::optional<ChineseLunarDate> chineseLunarDate(double seconds, const std::string& timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> cal(
        icu::Calendar::createInstance(zoneFor(timeZone).release(), icu::Locale("zh_CN@calendar=chinese"), status));
    if (U_FAILURE(status) || !cal) return std::nullopt;
    cal->setTime(static_cast<UDate>(seconds * 1000.0), status);
    ChineseLunarDate out;
    out.month = cal->get(UCAL_MONTH, status) + 1;
    out.day = cal->get(UCAL_DATE, status);
    out.leapMonth = cal->get(UCAL_IS_LEAP_MONTH, status) != 0;
    out.weekday = cal->get(UCAL_DAY_OF_WEEK, status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}
