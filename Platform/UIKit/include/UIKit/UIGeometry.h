#pragma once
#include <string>
#include "UIKit/CGGeometry.h"

struct UIEdgeInsets {
    CGFloat top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const UIEdgeInsets&) const = default;
};
inline constexpr UIEdgeInsets UIEdgeInsetsZero{};
inline UIEdgeInsets UIEdgeInsetsMake(CGFloat top, CGFloat left, CGFloat bottom, CGFloat right) {
    return {top, left, bottom, right};
}
inline CGRect UIEdgeInsetsInsetRect(CGRect r, UIEdgeInsets i) {
    r.origin.x += i.left;
    r.origin.y += i.top;
    r.size.width -= i.left + i.right;
    r.size.height -= i.top + i.bottom;
    return r;
}
inline bool UIEdgeInsetsEqualToEdgeInsets(UIEdgeInsets a, UIEdgeInsets b) { return a == b; }

struct UIOffset {
    CGFloat horizontal = 0, vertical = 0;
    bool operator==(const UIOffset&) const = default;
};
inline constexpr UIOffset UIOffsetZero{};
inline UIOffset UIOffsetMake(CGFloat h, CGFloat v) { return {h, v}; }

// "{x, y}", "{{x, y}, {w, h}}" as the platform prints them.
std::string NSStringFromCGPoint(CGPoint p);
std::string NSStringFromCGSize(CGSize s);
std::string NSStringFromCGRect(CGRect r);

// Rectangles in notification payloads (NSValue with a CGRect): {"x":…, "y":…, "w":…, "h":…}.
#include <nlohmann/json.hpp>
nlohmann::json NSValueWithCGRect(CGRect r);
// Reads what NSValueWithCGRect wrote; a missing or malformed value reads as CGRectZero.
CGRect CGRectValue(const nlohmann::json& value);
CGRect CGRectValue(const nlohmann::json* value);
