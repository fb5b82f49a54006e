#pragma once
#include <memory>
#include <vector>
#include "Foundation/NSNumberFormatter.h"
#include "Foundation/NSValues.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

// The range a series is normalised against.
struct _QVValuesRange {
    double max;
    double min;
};

// A point marker: a button whose touch area reaches past its bounds by an offset that is kept
// once for the whole class (each call of the factory replaces it for every marker).
class QVButton : public UIButton {
public:
    using UIButton::UIButton;
    static std::shared_ptr<QVButton> buttonWithType(UIButtonType type, UIOffset tappableAreaOffset);
    static UIOffset tappableAreaOffset();
    bool pointInside(CGPoint point, UIEvent* event) const override;
};

// The base of the line chart: one series, its x labels and colour, and the series' heights
// normalised to 0..1 against the range of the first series the chart was given.
class QVPlot : public UIView {
public:
    explicit QVPlot(CGRect frame);

    const Json& values() const { return values_; }
    // A null (or non-list) value is ignored: the previous series stays and nothing is redrawn.
    void setValues(const Json& values);
    const Json& Xvalues() const { return Xvalues_; }
    void setXvalues(const Json& xvalues);
    const Json& Xpoints() const { return Xpoints_; }
    // Unset: the platform's blue. Setting it does not redraw.
    std::shared_ptr<UIColor> graphColor() const;
    void setGraphColor(const std::shared_ptr<UIColor>& color) { graphColor_ = color; }
    const _QVValuesRange& valueRanges() const { return valueRanges_; }
    const std::vector<double>& points() const { return points_; }
    const std::vector<std::shared_ptr<QVButton>>& buttons() const { return buttons_; }
    const std::vector<std::shared_ptr<UILabel>>& lables() const { return lables_; }
    const std::vector<std::shared_ptr<UILabel>>& Ylables() const { return Ylables_; }

    void setFrame(CGRect frame) override;

    static _QVValuesRange rangeForValues(const Json& values);
    // The heights of the values against the chart's range (derived from `values` the first time).
    std::vector<double> pointsForArray(const Json& values);
    NSNumberFormatter& detailLabelFormatter();

    // The display call runs the drawing.
    void display() override;
    using UIView::drawRect;
    virtual void drawRect(CGRect rect) {}

    // The range before any series was given.
    static constexpr _QVValuesRange kUnsetRange{1.7976931348623157e308, 2.2250738585072014e-308};

protected:
    QVPlot(CGRect frame, CALayerClass layerClass);

    std::vector<std::shared_ptr<QVButton>> buttons_;
    std::vector<std::shared_ptr<UILabel>> lables_;
    std::vector<std::shared_ptr<UILabel>> Ylables_;

private:
    Json values_ = Json::array();
    Json Xvalues_ = Json::array();
    Json Xpoints_ = Json::array();
    std::shared_ptr<UIColor> graphColor_;
    _QVValuesRange valueRanges_ = kUnsetRange;
    std::vector<double> points_;
    std::unique_ptr<NSNumberFormatter> detailLabelFormatter_;
};
