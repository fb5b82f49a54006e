#include "Foundation/NSDate.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSRunLoop.h"

#include <glib.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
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

// A date in a pattern of numbers only (years, months, days, hours, minutes, seconds, and text between
// them) is written here, from the zone's offset in the system's time zone database. ICU's formatter
// loads its locale, calendar and number data the first time it is made: about 4 MB of a process that
// may only ever write a request's date. Anything else (names of months or days, quoted text, a
// locale with digits of its own, a date before the Gregorian calendar's ICU switch-over, a zone the
// system does not have) is left to ICU.

// A zone identifier as the time zone database names them; nothing else reaches a file path.
bool zoneIdentifier(const std::string& id) {
    if (id == "UTC" || id == "GMT") return true;
    if (id.find('/') == std::string::npos) return false;
    bool componentStart = true;
    for (char c : id) {
        if (c == '/') {
            if (componentStart) return false;
            componentStart = true;
            continue;
        }
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool other = (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '+';
        if (!letter && !(other && !componentStart)) return false;
        componentStart = false;
    }
    return !componentStart;
}

// The system's zone of that name, kept for the run; nullptr when it has none.
GTimeZone* systemZone(const std::string& id) {
    static std::mutex mutex;
    static auto* zones = new std::map<std::string, GTimeZone*>();  // never freed: read to the end
    std::lock_guard<std::mutex> lock(mutex);
    auto found = zones->find(id);
    if (found != zones->end()) return found->second;
    GTimeZone* zone = zoneIdentifier(id) ? g_time_zone_new_identifier(id.c_str()) : nullptr;
    zones->emplace(id, zone);
    return zone;
}

// Locales whose dates are written in ASCII digits: the app's own and English.
bool asciiDigitLocale(const std::string& locale) {
    if (locale.find('@') != std::string::npos) return false;
    const std::string language = locale.substr(0, locale.find_first_of("_-"));
    return language == "zh" || language == "en";
}

// Days since 1970-01-01 as a proleptic Gregorian date (H. Hinnant's civil_from_days).
void civilFromDays(int64_t days, int64_t& year, int& month, int& day) {
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

void appendNumber(std::string& out, int64_t value, size_t width) {
    std::string digits = std::to_string(value);
    if (digits.size() < width) out.append(width - digits.size(), '0');
    out += digits;
}

// From 1900-01-01 to 9999-12-31 (UTC), well clear of the Julian calendar and of five-digit years.
constexpr double kFirstNumericSecond = -2208988800.0;
constexpr double kLastNumericSecond = 253402214399.0;

std::optional<std::string> formatNumeric(double seconds, const std::string& pattern, const std::string& timeZone,
                                         const std::string& locale) {
    if (!(seconds >= kFirstNumericSecond && seconds <= kLastNumericSecond) || !asciiDigitLocale(locale))
        return std::nullopt;
    for (char c : pattern) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (c == '\'' || (letter && std::string_view("yMdHms").find(c) == std::string_view::npos)) return std::nullopt;
    }
    const std::string id = timeZone.empty() ? NSDeviceTimeZone() : timeZone;
    GTimeZone* zone = id.empty() ? nullptr : systemZone(id);
    if (!zone) return std::nullopt;
    const auto utc = static_cast<int64_t>(std::floor(seconds));
    const int interval = g_time_zone_find_interval(zone, G_TIME_TYPE_UNIVERSAL, utc);
    if (interval < 0) return std::nullopt;
    const int64_t local = utc + g_time_zone_get_offset(zone, interval);
    const int64_t days = (local >= 0 ? local : local - 86399) / 86400;
    const int64_t daySecond = local - days * 86400;
    int64_t year = 0;
    int month = 0, day = 0;
    civilFromDays(days, year, month, day);

    std::string out;
    for (size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) ++run;
        switch (c) {
            case 'y': appendNumber(out, run == 2 ? year % 100 : year, run); break;
            case 'M':
                if (run > 2) return std::nullopt;  // the month's name
                appendNumber(out, month, run);
                break;
            case 'd': appendNumber(out, day, run); break;
            case 'H': appendNumber(out, daySecond / 3600, run); break;
            case 'm': appendNumber(out, daySecond / 60 % 60, run); break;
            case 's': appendNumber(out, daySecond % 60, run); break;
            default: out.append(run, c);
        }
        i += run;
    }
    return out;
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
    if (auto numeric = formatNumeric(seconds, pattern, timeZone, locale)) return *numeric;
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
