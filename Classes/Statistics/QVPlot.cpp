/*
 * Holds a chart's series, turns it into heights from 0 to 1 and supplies the point markers.
 * setValues keeps the series and recomputes the points through pointsForArray, whose range is
 * fixed by the first series. display draws through drawRect, which subclasses fill in.
 */
#include "Statistics/QVPlot.h"

namespace {
UIOffset& classOffset() {
    // One offset serves every QVButton, and each factory call overwrites it for markers already
    // made too.
    static UIOffset offset{};
    return offset;
}
}  // namespace

std::shared_ptr<QVButton> QVButton::buttonWithType(UIButtonType type, UIOffset tappableAreaOffset) {
    classOffset() = tappableAreaOffset;
    return std::make_shared<QVButton>(CGRectZero, type);
}

UIOffset QVButton::tappableAreaOffset() { return classOffset(); }

bool QVButton::pointInside(CGPoint point, UIEvent*) const {
    const UIOffset o = classOffset();
    // Negative insets grow the bounds: a 6-point marker with offset 25 accepts touches in a
    // 56-point square.
    return CGRectContainsPoint(CGRectInset(bounds(), -o.horizontal, -o.vertical), point);
}

QVPlot::QVPlot(CGRect frame) : QVPlot(frame, nullptr) {}

QVPlot::QVPlot(CGRect frame, CALayerClass layerClass) : UIView(frame, layerClass) {
    setTakesDisplayPass(true);
    // Like any view, a chart is displayed once when it first shows.
    setNeedsDisplay();
}

void QVPlot::setValues(const Json& values) {
    if (!values.is_array()) return;
    values_ = values;
    points_ = pointsForArray(values_);
    setNeedsDisplay();
}

void QVPlot::setXvalues(const Json& xvalues) {
    if (!xvalues.is_array()) return;
    Xvalues_ = xvalues;
    Xpoints_ = xvalues;
    setNeedsDisplay();
}

std::shared_ptr<UIColor> QVPlot::graphColor() const { return graphColor_ ? graphColor_ : UIColor::blueColor(); }

void QVPlot::setFrame(CGRect frame) {
    UIView::setFrame(frame);
    setNeedsDisplay();
}

_QVValuesRange QVPlot::rangeForValues(const Json& values) {
    // Starting from the first value keeps min and max at real values; a non-list or empty input
    // yields 0 for both.
    double first = values.is_array() && !values.empty() ? static_cast<double>(floatValue(values.front())) : 0.0;
    _QVValuesRange range{first, first};
    if (!values.is_array()) return range;
    for (const auto& entry : values) {
        const double v = floatValue(entry);
        if (v < range.min) range.min = v;
        if (v > range.max) range.max = v;
    }
    return range;
}

std::vector<double> QVPlot::pointsForArray(const Json& values) {
    // The range is taken only while it still equals the unset marker, so later series are measured
    // against the first one's range. With [2, 4, 6] the range is 2 to 6 and the points are 0, 0.5
    // and 1.
    if (valueRanges_.max == kUnsetRange.max && valueRanges_.min == kUnsetRange.min) valueRanges_ = rangeForValues(values);
    const size_t n = values.is_array() ? values.size() : 0;
    // A flat series shows every value, each at the top.
    if (valueRanges_.max == valueRanges_.min) return std::vector<double>(n, 1.0);
    std::vector<double> out;
    out.reserve(n);
    for (const auto& entry : values)
        out.push_back((static_cast<double>(floatValue(entry)) - valueRanges_.min) / (valueRanges_.max - valueRanges_.min));
    return out;
}

NSNumberFormatter& QVPlot::detailLabelFormatter() {
    // The formatter is made once, on first use.
    if (!detailLabelFormatter_) {
        detailLabelFormatter_ = std::make_unique<NSNumberFormatter>();
        detailLabelFormatter_->setNumberStyle(NSNumberFormatterDecimalStyle);
    }
    return *detailLabelFormatter_;
}

void QVPlot::display() { drawRect(bounds()); }
