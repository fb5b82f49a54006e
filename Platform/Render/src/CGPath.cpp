/*
 * Stores a path as move and line points and replays them into a context as a new path.
 */
#include "CoreGraphics/CGPath.h"
#include "CoreGraphics/CGContext.h"

void CGPath::addLineToPoint(CGPoint p) {
    // With no start point yet, the path first moves to p, so the line begins there.
    if (elements_.empty()) elements_.push_back({Kind::MoveTo, p});
    elements_.push_back({Kind::LineTo, p});
}

void CGPath::addToContext(CGContext& context) const {
    context.beginPath();
    for (const auto& e : elements_) {
        if (e.kind == Kind::MoveTo) context.moveToPoint(e.point.x, e.point.y);
        else context.addLineToPoint(e.point.x, e.point.y);
    }
}
