/*
 * Colour values: four components clamped to 0..1, optionally with a pattern image. They can be
 * made from components, grey levels, 24-bit numbers or hex strings, and are written back out as
 * "#rrggbb".
 */
#include "UIKit/UIColor.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "UIKit/UIImage.h"

// Out-of-range components are clamped, so colorWithRed(2, -1, 0.5, 1) stores (1, 0, 0.5, 1).
UIColor::UIColor(CGFloat r, CGFloat g, CGFloat b, CGFloat a)
    : color_{std::clamp<CGFloat>(r, 0, 1), std::clamp<CGFloat>(g, 0, 1), std::clamp<CGFloat>(b, 0, 1),
             std::clamp<CGFloat>(a, 0, 1)} {}

std::shared_ptr<UIColor> UIColor::colorWithRed(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    return std::make_shared<UIColor>(r, g, b, a);
}

std::shared_ptr<UIColor> UIColor::colorWithWhite(CGFloat white, CGFloat alpha) {
    return std::make_shared<UIColor>(white, white, white, alpha);
}

// Reads 0xRRGGBB from the low 24 bits; 0x336699 gives (0.2, 0.4, 0.6).
std::shared_ptr<UIColor> UIColor::colorWithHex(uint32_t rgb, CGFloat alpha) {
    return colorWithRed(((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0, (rgb & 0xff) / 255.0, alpha);
}

// Accepts one optional "#" or "0x" prefix followed by exactly 6 or 8 hex digits; anything else
// gives null. With 8 digits the last two are alpha, so "#33669980" gives 0x336699 with alpha
// 128/255.
std::shared_ptr<UIColor> UIColor::colorWithHexString(const std::string& text) {
    std::string hex = text;
    if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
    else if (hex.size() > 2 && hex[0] == '0' && (hex[1] == 'x' || hex[1] == 'X')) hex.erase(0, 2);
    if (hex.size() != 6 && hex.size() != 8) return nullptr;
    if (!std::all_of(hex.begin(), hex.end(), [](unsigned char c) { return std::isxdigit(c) != 0; })) return nullptr;
    uint32_t v = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
    if (hex.size() == 6) return colorWithHex(v, 1);
    return colorWithHex(v >> 8, (v & 0xff) / 255.0);
}

std::shared_ptr<UIColor> UIColor::colorWithPatternImage(const std::shared_ptr<UIImage>& image) {
    // The components are black; alpha is 1 with an image and 0 without.
    auto c = std::make_shared<UIColor>(0, 0, 0, image ? 1 : 0);
    c->pattern_ = image;
    return c;
}

std::shared_ptr<UIColor> UIColor::blackColor() { return colorWithWhite(0, 1); }
std::shared_ptr<UIColor> UIColor::darkGrayColor() { return colorWithWhite(1.0 / 3, 1); }
std::shared_ptr<UIColor> UIColor::lightGrayColor() { return colorWithWhite(2.0 / 3, 1); }
std::shared_ptr<UIColor> UIColor::whiteColor() { return colorWithWhite(1, 1); }
std::shared_ptr<UIColor> UIColor::grayColor() { return colorWithWhite(0.5, 1); }
std::shared_ptr<UIColor> UIColor::redColor() { return colorWithRed(1, 0, 0, 1); }
std::shared_ptr<UIColor> UIColor::greenColor() { return colorWithRed(0, 1, 0, 1); }
std::shared_ptr<UIColor> UIColor::blueColor() { return colorWithRed(0, 0, 1, 1); }
std::shared_ptr<UIColor> UIColor::cyanColor() { return colorWithRed(0, 1, 1, 1); }
std::shared_ptr<UIColor> UIColor::yellowColor() { return colorWithRed(1, 1, 0, 1); }
std::shared_ptr<UIColor> UIColor::magentaColor() { return colorWithRed(1, 0, 1, 1); }
std::shared_ptr<UIColor> UIColor::orangeColor() { return colorWithRed(1, 0.5, 0, 1); }
std::shared_ptr<UIColor> UIColor::purpleColor() { return colorWithRed(0.5, 0, 0.5, 1); }
std::shared_ptr<UIColor> UIColor::brownColor() { return colorWithRed(0.6, 0.4, 0.2, 1); }
std::shared_ptr<UIColor> UIColor::clearColor() { return colorWithWhite(0, 0); }

std::shared_ptr<UIColor> UIColor::colorWithAlphaComponent(CGFloat alpha) const {
    // Keeps the pattern image; only the alpha changes.
    auto c = std::make_shared<UIColor>(color_.r, color_.g, color_.b, alpha);
    c->pattern_ = pattern_;
    return c;
}

// Leaves out alpha and pattern, and rounds each component to the nearest byte, so 0.5 becomes 128,
// written "80". The buffer holds "#", six digits and the terminator.
std::string UIColor::hexString() const {
    char buf[8];
    auto byte = [](CGFloat v) { return static_cast<int>(v * 255 + 0.5); };
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", byte(color_.r), byte(color_.g), byte(color_.b));
    return buf;
}
