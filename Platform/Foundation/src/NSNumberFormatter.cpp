/*
 * Formats numbers through an ICU decimal formatter that is rebuilt whenever the style or locale is
 * set. An empty locale means the `device.locale` setting, or "zh_CN" if that is empty. If ICU
 * cannot create the formatter, both `stringFromNumber` overloads fall back to `std::to_string`.
 */
#include "Foundation/NSNumberFormatter.h"
#include "Foundation/NSBundle.h"

#include <memory>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

struct NSNumberFormatter::Impl {
    std::unique_ptr<icu::NumberFormat> format;
};

std::string NSCurrentLocale() {
    std::string locale = Settings::shared().string("device.locale");
    return locale.empty() ? "zh_CN" : locale;
}

// Built in the constructor so the formatter is ready before any setter is called.
NSNumberFormatter::NSNumberFormatter() : impl_(new Impl) { rebuild(); }

NSNumberFormatter::~NSNumberFormatter() { delete impl_; }

void NSNumberFormatter::setNumberStyle(NSNumberFormatterStyle style) {
    style_ = style;
    rebuild();
}

void NSNumberFormatter::setLocale(const std::string& locale) {
    locale_ = locale;
    rebuild();
}

void NSNumberFormatter::rebuild() {
    UErrorCode status = U_ZERO_ERROR;
    // The setting is read only here, so a later change to `device.locale` takes effect only at the
    // next rebuild.
    icu::Locale where((locale_.empty() ? NSCurrentLocale() : locale_).c_str());
    std::unique_ptr<icu::NumberFormat> f(icu::NumberFormat::createInstance(where, UNUM_DECIMAL, status));
    if (U_FAILURE(status) || !f) {
        impl_->format.reset();
        return;
    }
    if (style_ == NSNumberFormatterNoStyle) {
        // Whole numbers without grouping, as the platform's plain style shows them.
        f->setGroupingUsed(false);
        f->setMaximumFractionDigits(0);
    } else {
        // With a style, for example, 1234.56789 has at most three decimals (1,234.568 with en_US
        // grouping), and the grouping follows the locale.
        f->setMaximumFractionDigits(3);
    }
    // Half-even rounding: without a style, 2.5 gives "2" and 3.5 gives "4".
    f->setRoundingMode(icu::NumberFormat::kRoundHalfEven);
    impl_->format = std::move(f);
}

std::string NSNumberFormatter::stringFromNumber(double value) const {
    // The fallback prints six decimals, so 1.5 gives "1.500000".
    if (!impl_->format) return std::to_string(value);
    icu::UnicodeString out;
    impl_->format->format(value, out);
    std::string text;
    out.toUTF8String(text);
    return text;
}

std::string NSNumberFormatter::stringFromNumber(int64_t value) const {
    if (!impl_->format) return std::to_string(value);
    icu::UnicodeString out;
    impl_->format->format(static_cast<int64_t>(value), out);
    std::string text;
    out.toUTF8String(text);
    return text;
}
