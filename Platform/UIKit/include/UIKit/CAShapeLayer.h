#pragma once
#include <memory>
#include "CoreGraphics/CGPath.h"
#include "UIKit/UIView.h"

// A layer that draws a path: filled, then stroked, antialiased, over the view's background and
// under its subviews. A clear (or unset) fill fills nothing.
class CAShapeLayer : public CALayer {
public:
    explicit CAShapeLayer(UIView* owner) : CALayer(owner) {}
    // The layer class a view answers to be backed by a shape layer.
    static std::unique_ptr<CALayer> layerClass(UIView* owner) { return std::make_unique<CAShapeLayer>(owner); }

    CGPathRef path() const { return path_; }
    void setPath(CGPathRef path);
    ::CGColor fillColor() const { return fillColor_; }
    void setFillColor(::CGColor c);
    ::CGColor strokeColor() const { return strokeColor_; }
    void setStrokeColor(::CGColor c);
    CGFloat lineWidth() const { return lineWidth_; }
    void setLineWidth(CGFloat w);

    void renderInContext(CGContext& context) const override;

private:
    CGPathRef path_;
    ::CGColor fillColor_{0, 0, 0, 1};   // the platform's default fill is opaque black
    ::CGColor strokeColor_{0, 0, 0, 0}; // and no stroke
    CGFloat lineWidth_ = 1;
};
