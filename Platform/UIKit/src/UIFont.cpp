/*
 * Builds fonts as a name plus a size-and-bold spec, and reads line metrics from whatever
 * fontMetricsFor returns for that spec.
 */
#include "UIKit/UIFont.h"

UIFont::UIFont(const std::string& fontName, CGFloat size, bool bold) : name_(fontName) {
    // A size of zero or below falls back to 12.
    spec_.size = size > 0 ? size : 12;
    spec_.bold = bold;
}

std::shared_ptr<UIFont> UIFont::systemFontOfSize(CGFloat size) {
    return std::make_shared<UIFont>(".HelveticaNeueInterface-Regular", size, false);
}

std::shared_ptr<UIFont> UIFont::boldSystemFontOfSize(CGFloat size) {
    return std::make_shared<UIFont>(".HelveticaNeueInterface-MediumP4", size, true);
}

std::shared_ptr<UIFont> UIFont::fontWithName(const std::string& fontName, CGFloat size) {
    // Boldness is guessed from the name, so any name containing "Bold", "bold" or "Medium", such
    // as "Foo-Bold", gets the bold spec.
    bool bold = fontName.find("Bold") != std::string::npos || fontName.find("bold") != std::string::npos ||
                fontName.find("Medium") != std::string::npos;
    return std::make_shared<UIFont>(fontName, size, bold);
}

std::shared_ptr<UIFont> UIFont::fontWithSize(CGFloat size) const { return std::make_shared<UIFont>(name_, size, spec_.bold); }

CGFloat UIFont::lineHeight() const { return fontMetricsFor(spec_).lineHeight; }
CGFloat UIFont::ascender() const { return fontMetricsFor(spec_).ascender; }
CGFloat UIFont::descender() const { return fontMetricsFor(spec_).descender; }
