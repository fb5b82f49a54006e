#pragma once
#include <memory>
#include <vector>
#include "CoreGraphics/CGGeometry.h"

class CGContext;

// A path of moves and straight lines, in the user space of whoever draws it.
class CGPath {
public:
    enum class Kind { MoveTo, LineTo };
    struct Element {
        Kind kind;
        CGPoint point;
    };

    void moveToPoint(CGPoint p) { elements_.push_back({Kind::MoveTo, p}); }
    // Without a current point the line starts where it ends, as on the platform.
    void addLineToPoint(CGPoint p);
    bool isEmpty() const { return elements_.empty(); }
    const std::vector<Element>& elements() const { return elements_; }
    bool hasCurrentPoint() const { return !elements_.empty(); }
    CGPoint currentPoint() const { return elements_.empty() ? CGPointZero : elements_.back().point; }

    // Makes the path the context's current path.
    void addToContext(CGContext& context) const;

private:
    std::vector<Element> elements_;
};
using CGPathRef = std::shared_ptr<const CGPath>;
using CGMutablePathRef = std::shared_ptr<CGPath>;

inline CGMutablePathRef CGPathCreateMutable() { return std::make_shared<CGPath>(); }
