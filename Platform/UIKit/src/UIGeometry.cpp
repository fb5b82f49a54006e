/*
 * Formats points, sizes and rectangles as brace-delimited text, and converts a rectangle to and
 * from a JSON object with keys x, y, w and h.
 */
#include "UIKit/UIGeometry.h"

#include <sstream>

// Streams throughout: GCC 12 at -O3 warns falsely about string concatenation here.
std::string NSStringFromCGPoint(CGPoint p) {
    std::ostringstream s;
    s << '{' << p.x << ", " << p.y << '}';
    return s.str();
}

std::string NSStringFromCGSize(CGSize z) {
    std::ostringstream s;
    s << '{' << z.width << ", " << z.height << '}';
    return s.str();
}

std::string NSStringFromCGRect(CGRect r) {
    std::ostringstream s;
    // Example: a rect at (1, 2) sized 3 by 4 prints as {{1, 2}, {3, 4}}.
    s << "{{" << r.origin.x << ", " << r.origin.y << "}, {" << r.size.width << ", " << r.size.height << "}}";
    return s.str();
}

nlohmann::json NSValueWithCGRect(CGRect r) {
    return {{"x", r.origin.x}, {"y", r.origin.y}, {"w", r.size.width}, {"h", r.size.height}};
}

CGRect CGRectValue(const nlohmann::json& v) {
    if (!v.is_object()) return CGRectZero;
    auto num = [&](const char* k) {
        auto it = v.find(k);
        // A missing or non-numeric key reads as 0, so a partial object still yields a rectangle.
        return it != v.end() && it->is_number() ? it->get<double>() : 0.0;
    };
    return CGRectMake(num("x"), num("y"), num("w"), num("h"));
}

CGRect CGRectValue(const nlohmann::json* v) { return v ? CGRectValue(*v) : CGRectZero; }
