// The line chart: normalised heights, layout, label texts, the display pass and the picture.
#include <gtest/gtest.h>
#include <cmath>
#include "HomeViewsFixture.h"
#include "Statistics/QVGraphView.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIRender.h"

namespace {

// Counts the drawings a chart makes.
class CountingGraphView : public QVGraphView {
public:
    using QVGraphView::QVGraphView;
    // The count is raised before the base drawing runs, so every display pass is counted,
    // including one that draws nothing.
    void drawRect(CGRect rect) override {
        ++drawings;
        QVGraphView::drawRect(rect);
    }
    int drawings = 0;
};

bool near(CGPoint a, CGPoint b) { return std::abs(a.x - b.x) < 0.001 && std::abs(a.y - b.y) < 0.001; }

// Takes the largest single-channel difference rather than a sum, so one channel far off is enough
// to fail a threshold.
double distance(const CGColor& a, const CGColor& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

}  // namespace

class QVGraphViewTest : public HomeViewsTest {
protected:
    // Values are set before keys, then the colour, on a view that is in no window yet, so nothing
    // is laid out or drawn until a test adds it and lets the driver settle.
    std::shared_ptr<CountingGraphView> chart(CGRect frame, const Json& values, const Json& keys) {
        auto c = std::make_shared<CountingGraphView>(frame);
        c->setValues(values);
        c->setXvalues(keys);
        c->setGraphColor(colorFromHexString("#de5765"));
        return c;
    }
};

// Each number becomes (v − min) / (max − min) of the series. For {2, 4, 6}, 4 gives (4 − 2) / 4 =
// 0.5. Numeric strings count as numbers, while "abc" and null read as 0. A zero range, whether
// from one value or equal values, puts every point at 1.
TEST_F(QVGraphViewTest, PointsForArrayNormalisesAgainstTheFirstRange) {
    struct Case {
        Json values;
        std::vector<double> points;
    };
    const Case cases[] = {
        {{2, 4, 6}, {0, 0.5, 1}},
        {{"6", 2, "4"}, {1, 0, 0.5}},
        {{7, 7, 7, 7}, {1, 1, 1, 1}},
        {{5}, {1}},
        {{"abc", 4}, {0, 1}},
        {{nullptr, 2}, {0, 1}},
        // Equal as single-precision floats.
        {{1.0, 1.00000001, 0.99999999}, {1, 1, 1}},
        {Json::array(), {}},
    };
    for (const auto& c : cases) {
        // A fresh plot per case is needed because the range is fixed by the first series a plot
        // receives, as the end of this test shows.
        QVPlot plot(CGRectMake(0, 0, 100, 100));
        plot.setValues(c.values);
        ASSERT_EQ(plot.points().size(), c.points.size()) << c.values.dump();
        for (size_t i = 0; i < c.points.size(); ++i) EXPECT_DOUBLE_EQ(plot.points()[i], c.points[i]) << c.values.dump();
    }

    // A later series is measured against the first one's range.
    QVPlot plot(CGRectMake(0, 0, 100, 100));
    // The second series is measured against the first one's range of 2..4: 0 gives (0 − 2) / 2 =
    // −1 and 6 gives (6 − 2) / 2 = 2, so points can fall outside 0..1.
    plot.setValues(Json{2, 4});
    plot.setValues(Json{0, 6});
    EXPECT_DOUBLE_EQ(plot.valueRanges().min, 2);
    EXPECT_DOUBLE_EQ(plot.valueRanges().max, 4);
    EXPECT_DOUBLE_EQ(plot.points()[0], -1);
    EXPECT_DOUBLE_EQ(plot.points()[1], 2);
}

TEST_F(QVGraphViewTest, TheExampleChartPlacesPointsValuesAndDates) {
    auto c = chart(CGRectMake(0, 0, 270, 130), Json{2, 4, 6}, Json{"2015-03-01", "2015-03-02", "2015-03-03"});
    window->addSubview(c);
    driver->settle();
    // Heights run from y 118 at 0 to y 12 at 1 in a 130-high chart, so 0.5 lands at 65. The second
    // and third points sit at i × 270 / 4 + 35, giving 102.5 and 170, while the first sits at 40.
    const CGPoint expected[] = {{40, 118}, {102.5, 65}, {170, 12}};
    ASSERT_EQ(c->buttons().size(), 3u);
    ASSERT_EQ(c->Ylables().size(), 3u);
    ASSERT_EQ(c->lables().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(near(c->buttons()[i]->center(), expected[i])) << i;
        EXPECT_EQ(c->buttons()[i]->frame().size, CGSizeMake(6, 6));
        EXPECT_EQ(c->buttons()[i]->tag(), static_cast<long>(i));
        // Each value label is centred 10 points above its marker.
        EXPECT_TRUE(near(c->Ylables()[i]->center(), CGPointMake(expected[i].x, expected[i].y - 10))) << i;
        // Each date label is centred on the chart's bottom edge, so half of it lies outside the
        // frame.
        EXPECT_TRUE(near(c->lables()[i]->center(), CGPointMake(expected[i].x, 130))) << i;
    }
    EXPECT_EQ(c->lables()[2]->text(), "2015/03/03");
    // Marker, value label and x label of each point in turn.
    const auto& subs = c->subviews();
    // Three views per point, added point by point, so point i's views are at 3i, 3i+1 and 3i+2.
    ASSERT_EQ(subs.size(), 9u);
    EXPECT_EQ(subs[3], c->buttons()[1]);
    EXPECT_EQ(subs[4], c->Ylables()[1]);
    EXPECT_EQ(subs[5], c->lables()[1]);
    // The path starts with a line of no length at the first point.
    auto path = c->shapeLayer()->path();
    ASSERT_TRUE(path);
    // The four elements are a move to the first point, a line of no length to that same point,
    // then one line to each later point.
    ASSERT_EQ(path->elements().size(), 4u);
    EXPECT_EQ(path->elements()[0].kind, CGPath::Kind::MoveTo);
    EXPECT_TRUE(near(path->elements()[1].point, expected[0]));
    EXPECT_TRUE(near(path->elements()[3].point, expected[2]));
    // A transparent fill leaves only the stroke, which takes the graph colour.
    EXPECT_EQ(c->shapeLayer()->fillColor().a, 0);
    EXPECT_EQ(c->shapeLayer()->strokeColor(), colorFromHexString("#de5765")->CGColor());
}

TEST_F(QVGraphViewTest, EqualValuesShowOnePointEachAtTheTop) {
    auto c = chart(CGRectMake(0, 0, 630, 80), Json{0, 0, 0, 0, 0, 0, 0}, Json{"a", "b", "c", "d", "e", "f", "g"});
    window->addSubview(c);
    driver->settle();
    ASSERT_EQ(c->buttons().size(), 7u);
    // All seven values are equal, so every point is at the top, y 12. The columns are 630 / 8 =
    // 78.75 apart.
    EXPECT_TRUE(near(c->buttons()[0]->center(), CGPointMake(40, 12)));
    EXPECT_TRUE(near(c->buttons()[6]->center(), CGPointMake(6 * 78.75 + 35, 12)));
}

TEST_F(QVGraphViewTest, LabelTexts) {
    auto c = chart(CGRectMake(0, 0, 450, 130), Json{"12.50", 12.5, 1234.5, 7, nullptr},
                   Json{"2015-03-03", "2015-03-02", "x"});
    window->addSubview(c);
    driver->settle();
    ASSERT_EQ(c->Ylables().size(), 5u);
    // Strings are shown as given ("12.50"), numbers get grouping ("1,234.5"), and null shows
    // empty.
    const char* values[] = {"12.50", "12.5", "1,234.5", "7", ""};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(c->Ylables()[i]->text(), values[i]) << i;
    EXPECT_EQ(c->lables()[0]->text(), "2015/03/03");
    // A key that is not a date is shown unchanged.
    EXPECT_EQ(c->lables()[2]->text(), "x");
    // Fewer keys than values: the labels past the keys stay empty.
    EXPECT_EQ(c->lables()[4]->text(), "");
    EXPECT_TRUE(c->Ylables()[0]->adjustsFontSizeToFitWidth());
    EXPECT_TRUE(c->lables()[0]->clipsToBounds());
}

TEST_F(QVGraphViewTest, AnEmptySeriesDrawsNothing) {
    // A zero-width frame with no values leaves no subviews and no path.
    auto c = chart(CGRectMake(0, 0, 0, 80), Json::array(), Json::array());
    window->addSubview(c);
    driver->settle();
    EXPECT_TRUE(c->subviews().empty());
    EXPECT_FALSE(c->shapeLayer()->path());
}

TEST_F(QVGraphViewTest, MarksOfOneTurnMakeOneDrawingThatReplacesTheLast) {
    auto c = std::make_shared<CountingGraphView>(CGRectMake(0, 0, 100, 100));
    window->addSubview(c);
    driver->settle();
    // The first drawing, made with no values, is the baseline for the counts below.
    const int first = c->drawings;
    c->setValues(Json{1, 2, 3});
    c->setXvalues(Json{"a", "b", "c"});
    c->setFrame(CGRectMake(0, 0, 270, 130));
    driver->settle();
    // Two setters and a frame change made before settling produce a single drawRect, not three.
    EXPECT_EQ(c->drawings, first + 1);
    EXPECT_EQ(c->subviews().size(), 9u);

    // Nil setters and the colour change nothing and draw nothing.
    c->setValues(Json());
    c->setXvalues(Json());
    c->setGraphColor(UIColor::redColor());
    driver->settle();
    EXPECT_EQ(c->drawings, first + 1);
    // Empty Json passed to the setters is ignored, so the three values remain.
    EXPECT_EQ(c->values().size(), 3u);

    // Painting a picture is not a drawing.
    ASSERT_TRUE(UIWindowRenderImage(window));
    EXPECT_EQ(c->drawings, first + 1);

    // A new drawing takes the old markers and labels away.
    c->setValues(Json{3, 2});
    driver->settle();
    EXPECT_EQ(c->drawings, first + 2);
    // Two points give six views, so the nine views of the previous drawing were removed.
    EXPECT_EQ(c->subviews().size(), 6u);
    EXPECT_EQ(c->buttons().size(), 2u);
}

TEST_F(QVGraphViewTest, MarkersTakeTouchesUpTo25PointsOutAndTheOffsetIsClassWide) {
    auto marker = QVButton::buttonWithType(UIButtonTypeCustom, UIOffsetMake(25, 25));
    marker->setFrame(CGRectMake(100, 100, 6, 6));
    // The 6×6 marker answers touches up to 25 points outside its frame in local coordinates: x −25
    // and y 30.9 (6 + 25 = 31) are inside, while −26 and 32 are not.
    EXPECT_TRUE(marker->pointInside(CGPointMake(-25, 3), nullptr));
    EXPECT_FALSE(marker->pointInside(CGPointMake(-26, 3), nullptr));
    EXPECT_TRUE(marker->pointInside(CGPointMake(3, 30.9), nullptr));
    EXPECT_FALSE(marker->pointInside(CGPointMake(3, 32), nullptr));
    // A later marker's offset is every marker's.
    QVButton::buttonWithType(UIButtonTypeCustom, UIOffsetMake(2, 2));
    // Making a marker with an offset of 2 shrinks the existing marker's area too. The next line
    // puts 25 back so that later checks and tests see 25.
    EXPECT_FALSE(marker->pointInside(CGPointMake(-25, 3), nullptr));
    QVButton::buttonWithType(UIButtonTypeCustom, UIOffsetMake(25, 25));
    // Through the window's hit testing too.
    auto holder = std::make_shared<UIView>(CGRectMake(0, 0, 320, 300));
    holder->addSubview(marker);
    window->addSubview(holder);
    // The holder sits at the origin, so window x 78 is marker x −22, which is inside, and 74 is
    // −26, which is outside.
    EXPECT_EQ(window->hitTest(CGPointMake(78, 103), nullptr), marker);
    EXPECT_NE(window->hitTest(CGPointMake(74, 103), nullptr), marker);
}

TEST_F(QVGraphViewTest, ThePictureShowsTheLineDiscsAndDates) {
    auto card = std::make_shared<UIView>(CGRectMake(0, 0, 300, 160));
    card->setBackgroundColor(UIColor::whiteColor());
    auto c = chart(CGRectMake(0, 0, 270, 130), Json{2, 4, 6}, Json{"2015-03-01", "2015-03-02", "2015-03-03"});
    card->addSubview(c);
    window->addSubview(card);
    // No settle: the picture itself runs the display pass first.
    auto image = UIViewRenderImage(card, 2);
    ASSERT_TRUE(image);
    // The PNG is written only for inspection by eye. Its directory is created first so the write
    // has a place to go.
    std::filesystem::create_directories(std::string(PLUMET_TEST_OUTPUT_DIR) + "/Statistics");
    image->writePNG(std::string(PLUMET_TEST_OUTPUT_DIR) + "/Statistics/chart-270x130.png");
    const CGColor red = colorFromHexString("#de5765")->CGColor();
    const CGColor white{1, 1, 1, 1};
    auto at = [&](double x, double y) { return image->pixelAt(static_cast<int>(x * 2), static_cast<int>(y * 2)); };
    for (CGPoint p : {CGPointMake(40, 118), CGPointMake(102.5, 65), CGPointMake(170, 12)})
        EXPECT_LT(distance(at(p.x, p.y), red), 0.02) << p.x << "," << p.y;
    // The middle of the first segment lies on the line.
    EXPECT_LT(distance(at(71.25, 91.5), red), 0.35);
    // Five points off the line is paper.
    EXPECT_LT(distance(at(71.25, 86.5), white), 0.02);
    // The second segment's midpoint is ((102.5 + 170) / 2, (65 + 12) / 2) = (136.25, 38.5), so
    // 43.5 is five points off it.
    EXPECT_LT(distance(at(136.25, 43.5), white), 0.02);
    // The date labels' grey ink reaches below the chart's bottom edge.
    bool greyBelow = false;
    // The scan covers rows for y 131 to 135 points, below the 130-high chart but inside the
    // 160-high card.
    for (int y = 131 * 2; y < 136 * 2 && !greyBelow; ++y)
        for (int x = 0; x < 270 * 2; ++x) {
            CGColor p = image->pixelAt(x, y);
            // A pixel counts as grey when it is darker than 0.8 in red and its three channels
            // agree within 0.05, which excludes both the red line and the white paper.
            if (p.r < 0.8 && std::abs(p.r - p.g) < 0.05 && std::abs(p.g - p.b) < 0.05) {
                greyBelow = true;
                break;
            }
        }
    EXPECT_TRUE(greyBelow);
}
