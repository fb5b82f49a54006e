#pragma once
#include "CoreGraphics/CGPath.h"
#include "Statistics/QVPlot.h"
#include "UIKit/CAShapeLayer.h"

// One daily series as a broken line: a disc per point, the value above it and its x label on the
// bottom edge. The line is the path of the view's shape layer; markers and labels are subviews,
// rebuilt by each drawing.
class QVGraphView : public QVPlot {
public:
    explicit QVGraphView(CGRect frame);
    static CALayerClass layerClass() { return &CAShapeLayer::layerClass; }
    CAShapeLayer* shapeLayer() { return static_cast<CAShapeLayer*>(layer()); }
    const CAShapeLayer* shapeLayer() const { return static_cast<const CAShapeLayer*>(layer()); }

    void drawRect(CGRect rect) override;
    CGPathRef graphPathFromPoints();
    CGPoint pointAtIndex(long index) const;
    // The text of value i's label: a text as it is, a number in the decimal style.
    std::string valueLabelText(size_t index);
    // The text of x label i: the key with "/" for "-"; empty past the end of the keys.
    std::string xLabelText(size_t index) const;
};
