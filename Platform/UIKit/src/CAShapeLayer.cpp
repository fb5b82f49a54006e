/*
 * Stores a shape layer's path, fill colour, stroke colour and line width, and paints them into a
 * CGContext. The fill is painted first and the stroke over it, both inside a saved graphics state.
 */
#include "UIKit/CAShapeLayer.h"

// Changing the layer redraws it in the next picture; it is not a display mark of its view.

#include <algorithm>
#include "CoreGraphics/CGContext.h"

void CAShapeLayer::setPath(CGPathRef path) {
    path_ = std::move(path);
}

void CAShapeLayer::setFillColor(::CGColor c) {
    fillColor_ = c;
}

void CAShapeLayer::setStrokeColor(::CGColor c) {
    strokeColor_ = c;
}

void CAShapeLayer::setLineWidth(CGFloat w) {
    // Negative widths clamp to 0 (for example, -2 becomes 0), and a width of 0 turns the stroke
    // off in renderInContext.
    lineWidth_ = std::max<CGFloat>(0, w);
}

void CAShapeLayer::renderInContext(CGContext& context) const {
    if (!path_ || path_->isEmpty()) return;
    context.saveGState();
    if (fillColor_.a > 0) {
        context.setFillColor(fillColor_);
        path_->addToContext(context);
        context.fillPath();
    }
    if (strokeColor_.a > 0 && lineWidth_ > 0) {
        context.setStrokeColor(strokeColor_);
        context.setLineWidth(lineWidth_);
        path_->addToContext(context);
        context.strokePath();
    }
    context.restoreGState();
    // Leaves the caller's context with an empty current path.
    context.beginPath();
}
