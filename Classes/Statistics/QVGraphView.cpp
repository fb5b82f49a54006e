/*
 * Draws one series as a line on the view's shape layer, with a disc marker, a value label and an x
 * label for each point. display runs drawRect, which skips an empty series and otherwise sets the
 * layer's colours and the path that graphPathFromPoints builds. That call first removes the
 * markers and labels of the previous drawing, then lays out new ones at the places pointAtIndex
 * gives.
 */
#include "Statistics/QVGraphView.h"

#include "UIKit/UIFont.h"
#include "Common/Additions/UIKit/UIView+Frame.h"

// The shape layer class is passed to the base so that shapeLayer() can cast layer().
QVGraphView::QVGraphView(CGRect frame) : QVPlot(frame, layerClass()) { setBackgroundColor(UIColor::clearColor()); }

void QVGraphView::drawRect(CGRect rect) {
    QVPlot::drawRect(rect);
    if (values().empty()) return;
    // A clear fill leaves only the stroked line in the graph colour.
    shapeLayer()->setFillColor(UIColor::clearColor()->CGColor());
    shapeLayer()->setStrokeColor(graphColor()->CGColor());
    shapeLayer()->setPath(graphPathFromPoints());
}

// Points are spaced width/(n+1) apart, starting at x 35, and a normalised value is mapped into the
// height less 24, leaving 12 at the top and bottom. With a width of 320, 4 points and a height of
// 200, index 1 lands at x 99; value 1 gives y 12 and value 0 gives y 188. An index outside the
// points counts as value 0.
CGPoint QVGraphView::pointAtIndex(long index) const {
    const auto& p = points();
    const double n = static_cast<double>(p.size());
    const double w = frame().size.width;
    const double h = height(*this);
    const float value = index >= 0 && static_cast<size_t>(index) < p.size() ? static_cast<float>(p[static_cast<size_t>(index)]) : 0.0f;
    return CGPointMake(static_cast<double>(index) * (w / (n + 1)) + 35, h - ((h - 24) * value + 12));
}

std::string QVGraphView::valueLabelText(size_t index) {
    if (index >= values().size()) return "";
    const Json& v = values()[index];
    if (v.is_string()) return v.get<std::string>();
    // Integers and other numbers both go through the decimal formatter; anything else yields an
    // empty text.
    if (v.is_number_integer()) return detailLabelFormatter().stringFromNumber(v.get<int64_t>());
    if (v.is_number()) return detailLabelFormatter().stringFromNumber(v.get<double>());
    return "";
}

std::string QVGraphView::xLabelText(size_t index) const {
    if (index >= Xpoints().size()) return "";
    std::string text = textOrEmpty(&Xpoints()[index]);
    for (char& c : text)
        if (c == '-') c = '/';
    return text;
}

CGPathRef QVGraphView::graphPathFromPoints() {
    // Earlier markers and labels are removed first, so a redraw does not stack them.
    for (auto& b : buttons_) b->removeFromSuperview();
    for (auto& l : lables_) l->removeFromSuperview();
    for (auto& l : Ylables_) l->removeFromSuperview();
    buttons_.clear();
    lables_.clear();
    Ylables_.clear();

    auto path = CGPathCreateMutable();
    const auto color = graphColor();
    const CGFloat bottom = bounds().size.height;
    const size_t n = points().size();
    for (size_t i = 0; i < n; ++i) {
        CGPoint p = pointAtIndex(static_cast<long>(i));
        if (i == 0) {
            // Only the first point is moved 5 to the right, and the path starts there.
            p.x += 5;
            path->moveToPoint(p);
        }
        path->addLineToPoint(p);

        // Each marker is a 6-point disc whose touch area the class offset grows by 25 on every
        // side; its tag is the point's index.
        auto marker = QVButton::buttonWithType(UIButtonTypeCustom, UIOffsetMake(25, 25));
        marker->setFrame(CGRectMake(0, 0, 6, 6));
        marker->setCenter(p);
        marker->layer()->setCornerRadius(3);
        marker->setBackgroundColor(color);
        marker->setTag(static_cast<long>(i));
        addSubview(marker);
        buttons_.push_back(marker);

        auto value = std::make_shared<UILabel>(CGRectMake(0, 0, 80, 11));
        // The value label is centred 10 above the point, and the x label below is centred on the
        // bottom edge.
        value->setCenter(CGPointMake(p.x, p.y - 10));
        value->setTextAlignment(NSTextAlignmentCenter);
        value->setFont(UIFont::systemFontOfSize(10));
        value->setTextColor(color);
        value->setBackgroundColor(UIColor::clearColor());
        value->setAdjustsFontSizeToFitWidth(true);
        value->setClipsToBounds(true);
        value->setText(valueLabelText(i));
        addSubview(value);
        Ylables_.push_back(value);

        auto x = std::make_shared<UILabel>(CGRectMake(0, 0, 70, 9));
        x->setCenter(CGPointMake(p.x, bottom));
        x->setTextAlignment(NSTextAlignmentCenter);
        x->setTextColor(UIColor::grayColor());
        x->setBackgroundColor(UIColor::clearColor());
        x->setAdjustsFontSizeToFitWidth(true);
        x->setFont(UIFont::systemFontOfSize(8));
        x->setClipsToBounds(true);
        x->setText(xLabelText(i));
        addSubview(x);
        lables_.push_back(x);
    }
    return path;
}
