/*
 * Exercises tap and long-press recognizers attached to a panel in the fixture's window, with a
 * custom button in the panel's top-left corner. Touches go through the window, so hit-testing
 * decides whether a touch reaches the button or the panel's recognizers, and clock time passes
 * only when a test calls advance. Every recognizer reports to the shared Recorder, which keeps one
 * state and one point per callback, so the vectors' lengths count callbacks. Points are read in
 * the recognizer's own view, which is why window coordinates in the tests are offset by the
 * panel's origin (20, 40).
 */
#include <gtest/gtest.h>

#include <vector>

#include "ScrollTestSupport.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILongPressGestureRecognizer.h"
#include "UIKit/UITapGestureRecognizer.h"

namespace {

// Action target for every recognizer and for the button; states[i] and points[i] always come from
// the same callback.
class Recorder : public NSObject {
public:
    void onGesture(const std::shared_ptr<UIGestureRecognizer>& r) {
        states.push_back(r->state());
        // Converts the touch into the attached view's coordinates, so a tap at window (220, 190)
        // on the panel records (200, 150).
        points.push_back(r->locationInView(r->view()));
    }
    void onButton() { ++buttonTaps; }
    std::vector<UIGestureRecognizerState> states;
    std::vector<CGPoint> points;
    int buttonTaps = 0;
};

class GestureTest : public ScrollFixture {
protected:
    // The button sits at panel (10, 10) to (110, 50), which is window (30, 50) to (130, 90).
    void SetUp() override {
        ScrollFixture::SetUp();
        panel = std::make_shared<UIView>(CGRectMake(20, 40, 280, 300));
        window->addSubview(panel);
        button = UIButton::buttonWithType(UIButtonTypeCustom);
        button->setFrame(CGRectMake(10, 10, 100, 40));
        panel->addSubview(button);
        // Only touch-up-inside counts as a button tap, so buttonTaps is kept apart from the
        // recognizer records.
        button->addTarget(recorder, &Recorder::onButton, UIControlEventTouchUpInside);
    }
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
    std::shared_ptr<UIView> panel;
    std::shared_ptr<UIButton> button;
};

TEST_F(GestureTest, TapRecognizerFiresOutsideTheButtonAndTheButtonKeepsItsOwnTaps) {
    auto tap = std::make_shared<UITapGestureRecognizer>(recorder, &Recorder::onGesture);
    panel->addGestureRecognizer(tap);

    // Window (70, 70) lies in the button, so the button takes the tap and the panel's recognizer
    // gets no callback.
    window->tapAt({20 + 50, 40 + 30});  // on the button
    EXPECT_EQ(recorder->buttonTaps, 1);
    EXPECT_TRUE(recorder->states.empty());

    advance(1);
    window->tapAt({20 + 200, 40 + 150});
    ASSERT_EQ(recorder->states.size(), 1u);
    EXPECT_EQ(recorder->states[0], UIGestureRecognizerStateEnded);
    EXPECT_EQ(recorder->points[0].x, 200);
    EXPECT_EQ(recorder->points[0].y, 150);
    EXPECT_EQ(recorder->buttonTaps, 1);
    // After ending, the recognizer returns to Possible by itself, with no further callback.
    EXPECT_EQ(tap->state(), UIGestureRecognizerStatePossible);  // ready for the next one
}

TEST_F(GestureTest, TapThatWandersOffIsNoTap) {
    auto tap = std::make_shared<UITapGestureRecognizer>(recorder, &Recorder::onGesture);
    panel->addGestureRecognizer(tap);
    // The finger moves 40 points between began and ended; the tap recognizer reports nothing for
    // it.
    window->sendTouch(UITouchPhaseBegan, {150, 200});
    window->sendTouch(UITouchPhaseMoved, {150, 240});
    window->sendTouch(UITouchPhaseEnded, {150, 240});
    EXPECT_TRUE(recorder->states.empty());
}

TEST_F(GestureTest, RepeatedTapsEachFireASingleTapRecognizer) {
    auto tap = std::make_shared<UITapGestureRecognizer>(recorder, &Recorder::onGesture);
    panel->addGestureRecognizer(tap);
    window->tapAt({200, 200});
    window->tapAt({200, 200});
    // Two separate single taps at the same spot give two callbacks, with no clock advance between
    // them.
    EXPECT_EQ(recorder->states.size(), 2u);
}

// pause is the clock time between the two taps; fired is how many callbacks the double-tap
// recognizer must have made after the second tap.
struct DoubleTapCase {
    const char* name;
    double pause;
    size_t fired;
};
class DoubleTapTest : public GestureTest, public ::testing::WithParamInterface<DoubleTapCase> {};

TEST_P(DoubleTapTest, NeedsBothTapsInQuickSuccession) {
    auto tap = std::make_shared<UITapGestureRecognizer>(recorder, &Recorder::onGesture);
    tap->setNumberOfTapsRequired(2);
    panel->addGestureRecognizer(tap);
    window->tapAt({200, 200});
    // The first tap of a pair reports nothing by itself.
    EXPECT_TRUE(recorder->states.empty());
    advance(GetParam().pause);
    window->tapAt({200, 200});
    EXPECT_EQ(recorder->states.size(), GetParam().fired);
}

// Test names come from each case's name: quick has 0.2 s between taps and fires once, tooSlow has
// 1.0 s and fires nothing.
INSTANTIATE_TEST_SUITE_P(Cases, DoubleTapTest,
                         ::testing::Values(DoubleTapCase{"quick", 0.2, 1}, DoubleTapCase{"tooSlow", 1.0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(GestureTest, LongPressBeginsAfterHalfASecondThenChangesAndEnds) {
    auto press = std::make_shared<UILongPressGestureRecognizer>(recorder, &Recorder::onGesture);
    // The default press duration is half a second; the advances below straddle it.
    EXPECT_EQ(press->minimumPressDuration(), 0.5);
    panel->addGestureRecognizer(press);

    window->sendTouch(UITouchPhaseBegan, {150, 200});
    // 0.45 s is still under the minimum, so nothing has begun; the next 0.1 s crosses it.
    advance(0.45);
    EXPECT_TRUE(recorder->states.empty());
    advance(0.1);
    ASSERT_EQ(recorder->states.size(), 1u);
    EXPECT_EQ(recorder->states[0], UIGestureRecognizerStateBegan);
    // Window (150, 200) less the panel origin (20, 40) gives (130, 160).
    EXPECT_EQ(recorder->points[0].x, 130);
    EXPECT_EQ(recorder->points[0].y, 160);

    window->sendTouch(UITouchPhaseMoved, {170, 260});
    window->sendTouch(UITouchPhaseEnded, {170, 260});
    ASSERT_EQ(recorder->states.size(), 3u);
    EXPECT_EQ(recorder->states[1], UIGestureRecognizerStateChanged);
    EXPECT_EQ(recorder->states[2], UIGestureRecognizerStateEnded);
    // The end point (170, 260) is y 220 in panel coordinates.
    EXPECT_EQ(recorder->points[2].y, 220);
}

TEST_F(GestureTest, LongPressFailsWhenLiftedOrMovedEarly) {
    auto press = std::make_shared<UILongPressGestureRecognizer>(recorder, &Recorder::onGesture);
    panel->addGestureRecognizer(press);

    // Lifted after 0.3 s, before the half-second minimum: no callback, even after the clock runs
    // on.
    window->sendTouch(UITouchPhaseBegan, {150, 200});
    advance(0.3);
    window->sendTouch(UITouchPhaseEnded, {150, 200});
    advance(1);
    EXPECT_TRUE(recorder->states.empty());

    // A 30-point move right after touch-down also keeps the press from beginning, though the
    // finger then stays down a full second.
    window->sendTouch(UITouchPhaseBegan, {150, 200});
    window->sendTouch(UITouchPhaseMoved, {150, 230});
    advance(1);
    window->sendTouch(UITouchPhaseEnded, {150, 230});
    EXPECT_TRUE(recorder->states.empty());
}

TEST_F(GestureTest, RecognizedLongPressKeepsTheTapOfTheSameViewFromFiring) {
    // A tile that opens on a tap and edits on a long press does only one of them.
    struct Tile : NSObject {
        int taps = 0, presses = 0;
        void tapped() { ++taps; }
        void pressed(const std::shared_ptr<UIGestureRecognizer>& r) {
            if (r->state() == UIGestureRecognizerStateBegan) ++presses;
        }
    };
    // The tile spans window (20, 140) to (300, 340), so (150, 200) is inside it.
    auto target = std::make_shared<Tile>();
    auto tile = std::make_shared<UIView>(CGRectMake(0, 100, 280, 200));
    panel->addSubview(tile);
    tile->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(target, &Tile::tapped));
    tile->addGestureRecognizer(std::make_shared<UILongPressGestureRecognizer>(target, &Tile::pressed));

    window->sendTouch(UITouchPhaseBegan, {150, 200});
    // 0.6 s exceeds the 0.5 s minimum, so the long press begins before the finger lifts and the
    // tap never fires.
    advance(0.6);
    window->sendTouch(UITouchPhaseEnded, {150, 200});
    EXPECT_EQ(target->presses, 1);
    EXPECT_EQ(target->taps, 0);

    advance(1);
    // A quick tap a second later reaches the tap recognizer; presses stays 1 because pressed
    // counts only the Began state.
    window->tapAt({150, 200});
    EXPECT_EQ(target->presses, 1);
    EXPECT_EQ(target->taps, 1);
}

}  // namespace
