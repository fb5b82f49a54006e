#pragma once
#include <cstdint>
#include <string>

enum NSNumberFormatterStyle { NSNumberFormatterNoStyle, NSNumberFormatterDecimalStyle };

// The device's current locale: setting "device.locale", else "zh_CN".
std::string NSCurrentLocale();

// Numbers as text in a locale's conventions (ICU): the decimal style groups thousands and keeps
// at most three fraction digits, rounding half to even (12.5 -> "12.5", 1234.5 -> "1,234.5").
class NSNumberFormatter {
public:
    NSNumberFormatter();
    ~NSNumberFormatter();
    NSNumberFormatter(const NSNumberFormatter&) = delete;
    NSNumberFormatter& operator=(const NSNumberFormatter&) = delete;

    NSNumberFormatterStyle numberStyle() const { return style_; }
    void setNumberStyle(NSNumberFormatterStyle style);
    // An empty locale is the current one.
    const std::string& locale() const { return locale_; }
    void setLocale(const std::string& locale);

    std::string stringFromNumber(double value) const;
    std::string stringFromNumber(int64_t value) const;

private:
    void rebuild();
    struct Impl;
    Impl* impl_ = nullptr;
    NSNumberFormatterStyle style_ = NSNumberFormatterNoStyle;
    std::string locale_;
};
