/*
 * Drives buttons and gesture recognizers through the fixture's window with synthetic touches, and
 * through the fixture's clock where timing matters. It checks the titles, pictures, colours and
 * backgrounds each state shows, and the layout that edge insets give. It also checks when
 * touch-up-inside fires and how recognizers, disabled buttons, exclusive touch and tap counts
 * change where touches go. Targets and recognizers report through counters on small NSObject
 * subclasses, so each check reads a count after a sequence of touches.
 */
#include <gtest/gtest.h>

#include "UIKitFixture.h"

namespace {

// One row per combination of states: the flags to set, then the title and picture name the button
// must show afterwards.
struct StateCase {
    const char* name;
    bool highlighted, selected, enabled;
    const char* title;
    const char* image;
};

class ButtonStateTest : public UIKitTest, public ::testing::WithParamInterface<StateCase> {};

// Normal, highlighted and selected have their own values; disabled and selected+highlighted have
// none and so show the normal ones, as on the phone.
TEST_P(ButtonStateTest, ShowsTheTitleAndPictureOfItsState) {
    const auto& c = GetParam();
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    auto normal = UIImage::imageWithColor(UIColor::redColor(), {10, 10});
    auto pressed = UIImage::imageWithColor(UIColor::greenColor(), {10, 10});
    auto chosen = UIImage::imageWithColor(UIColor::blueColor(), {10, 10});
    // The names let the check tell by name which picture is shown, without reading pixels.
    normal->setName("normal");
    pressed->setName("pressed");
    chosen->setName("chosen");
    button->setTitle("N", UIControlStateNormal);
    button->setTitle("H", UIControlStateHighlighted);
    button->setTitle("S", UIControlStateSelected);
    button->setImage(normal, UIControlStateNormal);
    button->setImage(pressed, UIControlStateHighlighted);
    button->setImage(chosen, UIControlStateSelected);
    // A fresh button is made for each case, and all three flags are set, so only this case's flags
    // decide what is shown.
    button->setHighlighted(c.highlighted);
    button->setSelected(c.selected);
    button->setEnabled(c.enabled);
    EXPECT_EQ(button->currentTitle(), c.title);
    EXPECT_EQ(button->titleLabel()->text(), c.title);
    ASSERT_TRUE(button->imageView()->image());
    EXPECT_EQ(button->imageView()->image()->name(), c.image);
}

INSTANTIATE_TEST_SUITE_P(States, ButtonStateTest,
                         ::testing::Values(StateCase{"normal", false, false, true, "N", "normal"},
                                           StateCase{"highlighted", true, false, true, "H", "pressed"},
                                           StateCase{"selected", false, true, true, "S", "chosen"},
                                           StateCase{"selectedHighlighted", true, true, true, "N", "normal"},
                                           StateCase{"disabled", false, false, false, "N", "normal"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UIKitTest, ButtonTitleColourAndBackgroundFollowTheState) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    // Before any title colour is set, the current one is white.
    EXPECT_TRUE(button->currentTitleColor()->isEqual(*UIColor::whiteColor()));
    button->setTitleColor(UIColor::grayColor(), UIControlStateNormal);
    button->setTitleColor(UIColor::redColor(), UIControlStateSelected);
    auto bg = UIImage::imageWithColor(UIColor::blackColor(), {4, 4});
    button->setBackgroundImage(bg, UIControlStateSelected);
    // A background set only for selected leaves the normal state without one, so nothing shows
    // until the button is selected.
    EXPECT_EQ(button->currentBackgroundImage(), nullptr);
    button->setSelected(true);
    EXPECT_TRUE(button->titleLabel()->textColor()->isEqual(*UIColor::redColor()));
    EXPECT_EQ(button->currentBackgroundImage(), bg);
}

// The tab-row layout of the app: left/top aligned content moved by insets.
TEST_F(UIKitTest, ButtonInsetsPlacePictureAndTitle) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(0, 0, 106, 49));
    button->setImage(UIImage::imageWithColor(UIColor::redColor(), {20, 20}, 2), UIControlStateNormal);
    button->setTitle("我的店铺", UIControlStateNormal);
    button->titleLabel()->setFont(UIFont::systemFontOfSize(12));
    button->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    button->setContentVerticalAlignment(UIControlContentVerticalAlignmentTop);
    CGFloat tw = sizeWithFont("我的店铺", UIFont::systemFontOfSize(12)).width;
    // With tw as the title's width, the left inset subtracts the picture's 20-point width, so the
    // title, placed after the picture, starts at (106 − tw) / 2. Its centre then lands at 53, half
    // of 106, which is also the picture's centre, 43 + 10.
    button->setTitleEdgeInsets(UIEdgeInsetsMake(30, std::abs(106 - tw) / 2 - 20, 0, 0));
    button->setImageEdgeInsets(UIEdgeInsetsMake(6, (106 - 20) / 2.0, 0, 0));
    button->layoutIfNeeded();
    // (106 − 20) / 2 = 43 from the left and 6 from the top, with the picture's own 20×20 size
    // kept.
    EXPECT_EQ(button->imageView()->frame(), CGRectMake(43, 6, 20, 20));
    CGRect t = button->titleLabel()->frame();
    EXPECT_NEAR(t.origin.x + t.size.width / 2, 53, 0.6);  // centred under the picture
    EXPECT_EQ(t.origin.y, 30);
}

// Counts calls of onTap and keeps the button passed to onTapFrom, so one target can check both
// action forms.
class Target : public NSObject {
public:
    int taps = 0;
    std::shared_ptr<UIButton> sender;
    void onTap() { ++taps; }
    void onTapFrom(const std::shared_ptr<UIButton>& b) { sender = b; }
};

TEST_F(UIKitTest, TouchUpInsideFiresOnlyWhenTheTouchEndsInside) {
    auto button = std::make_shared<UIButton>(CGRectMake(10, 10, 100, 40));
    window->addSubview(button);
    auto target = std::make_shared<Target>();
    button->addTarget(target, &Target::onTap, UIControlEventTouchUpInside);
    button->addTarget(target, &Target::onTapFrom, UIControlEventTouchUpInside);

    // The button spans x 10–110 and y 10–50, so (20, 20) is inside it and (200, 200) is not.
    // Leaving the button clears the highlight, and ending outside fires nothing.
    window->sendTouch(UITouchPhaseBegan, CGPointMake(20, 20));
    EXPECT_TRUE(button->isHighlighted());
    window->sendTouch(UITouchPhaseMoved, CGPointMake(200, 200));
    EXPECT_FALSE(button->isHighlighted());
    window->sendTouch(UITouchPhaseEnded, CGPointMake(200, 200));
    EXPECT_EQ(target->taps, 0);

    window->sendTouch(UITouchPhaseBegan, CGPointMake(20, 20));
    window->sendTouch(UITouchPhaseMoved, CGPointMake(200, 200));
    // Ending back inside counts even though the finger left and came back. Both actions fire, and
    // the highlight clears at the end.
    window->sendTouch(UITouchPhaseEnded, CGPointMake(105, 45));  // back inside
    EXPECT_EQ(target->taps, 1);
    EXPECT_EQ(target->sender, button);
    EXPECT_FALSE(button->isHighlighted());
}

TEST_F(UIKitTest, ATargetThatIsGoneIsNotCalled) {
    auto button = std::make_shared<UIButton>(CGRectMake(0, 0, 50, 50));
    window->addSubview(button);
    auto target = std::make_shared<Target>();
    button->addTarget(target, &Target::onTap, UIControlEventTouchUpInside);
    // The test drops its last reference to the target before the tap.
    target.reset();
    window->tapAt(CGPointMake(5, 5));  // must not crash
    // The action stays registered after its target is gone; only the call is skipped.
    EXPECT_EQ(button->actionCount(UIControlEventTouchUpInside), 1u);
}

TEST_F(UIKitTest, DisabledButtonLetsTheTouchThroughToTheViewBehind) {
    auto behind = std::make_shared<UIButton>(CGRectMake(0, 0, 100, 100));
    auto front = std::make_shared<UIButton>(CGRectMake(0, 0, 100, 100));
    window->addSubview(behind);
    window->addSubview(front);
    auto tBehind = std::make_shared<Target>(), tFront = std::make_shared<Target>();
    behind->addTarget(tBehind, &Target::onTap, UIControlEventTouchUpInside);
    front->addTarget(tFront, &Target::onTap, UIControlEventTouchUpInside);
    // front is added last, so it lies on top; once disabled, it is passed over and the tap reaches
    // the button behind it.
    front->setEnabled(false);
    window->tapAt(CGPointMake(50, 50));
    EXPECT_EQ(tFront->taps, 0);
    EXPECT_EQ(tBehind->taps, 1);
}

// A minimal recognizer: recognized when the finger lifts.
class LiftRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    // Only the lift sets a state, so the recognizer ends on each tap's Ended phase and does
    // nothing on Began.
    void touchesEnded(const UITouchSet&, UIEvent*) override { setState(UIGestureRecognizerStateEnded); }
};

class TapCounter : public NSObject {
public:
    int fired = 0;
    void onGesture(const std::shared_ptr<UIGestureRecognizer>&) { ++fired; }
};

TEST_F(UIKitTest, AButtonTakesPrecedenceOverItsParentsRecognizer) {
    auto parent = std::make_shared<UIView>(CGRectMake(0, 0, 320, 300));
    auto button = std::make_shared<UIButton>(CGRectMake(10, 10, 100, 40));
    parent->addSubview(button);
    window->addSubview(parent);
    auto counter = std::make_shared<TapCounter>();
    auto recognizer = std::make_shared<LiftRecognizer>(counter, &TapCounter::onGesture);
    parent->addGestureRecognizer(recognizer);
    auto target = std::make_shared<Target>();
    button->addTarget(target, &Target::onTap, UIControlEventTouchUpInside);

    // (20, 20) is inside the button's frame; (200, 200) is inside the 320×300 parent only.
    window->tapAt(CGPointMake(20, 20));  // on the button
    EXPECT_EQ(target->taps, 1);
    EXPECT_EQ(counter->fired, 0);
    window->tapAt(CGPointMake(200, 200));  // elsewhere on the parent
    EXPECT_EQ(counter->fired, 1);
    EXPECT_EQ(recognizer->state(), UIGestureRecognizerStatePossible);  // reset for the next touch
    EXPECT_EQ(recognizer->view(), parent);
}

class TouchLog : public UIView {
public:
    using UIView::UIView;
    std::vector<std::string> log;
    // Records the phases the view itself receives, so a test can see whether a recognizer
    // cancelled the view's touch.
    void touchesBegan(const UITouchSet&, UIEvent*) override { log.push_back("began"); }
    void touchesEnded(const UITouchSet&, UIEvent*) override { log.push_back("ended"); }
    void touchesCancelled(const UITouchSet&, UIEvent*) override { log.push_back("cancelled"); }
};

TEST_F(UIKitTest, ARecognizedGestureCancelsTheViewsTouchUnlessToldNotTo) {
    auto view = std::make_shared<TouchLog>(CGRectMake(0, 0, 100, 100));
    window->addSubview(view);
    auto counter = std::make_shared<TapCounter>();
    auto recognizer = std::make_shared<LiftRecognizer>(counter, &TapCounter::onGesture);
    view->addGestureRecognizer(recognizer);
    window->tapAt(CGPointMake(10, 10));
    // The recognizer ends on the lift, so by default the view gets cancelled where it would have
    // got ended.
    EXPECT_EQ(view->log, (std::vector<std::string>{"began", "cancelled"}));
    view->log.clear();
    recognizer->setCancelsTouchesInView(false);
    window->tapAt(CGPointMake(10, 10));
    EXPECT_EQ(view->log, (std::vector<std::string>{"began", "ended"}));
    EXPECT_EQ(counter->fired, 2);
    // Once disabled, the recognizer no longer fires, and fired stays at 2 from the two earlier
    // taps.
    recognizer->setEnabled(false);
    window->tapAt(CGPointMake(10, 10));
    EXPECT_EQ(counter->fired, 2);
}

TEST_F(UIKitTest, ASecondQuickTapCountsAsADoubleTap) {
    auto view = std::make_shared<UIView>(CGRectMake(0, 0, 100, 100));
    window->addSubview(view);
    window->tapAt(CGPointMake(10, 10));
    // The clock is moved by hand. A touch 0.2 s after the first tap and 2 points away counts as
    // the second tap, while one a full second later counts as a first tap again.
    clock->set(clock->now() + 0.2);
    auto t = window->sendTouch(UITouchPhaseBegan, CGPointMake(12, 12));
    window->sendTouch(UITouchPhaseEnded, CGPointMake(12, 12));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->tapCount(), 2);
    clock->set(clock->now() + 1);
    t = window->sendTouch(UITouchPhaseBegan, CGPointMake(12, 12));
    EXPECT_EQ(t->tapCount(), 1);
}

}  // namespace

namespace {

TEST_F(UIKitTest, AnExclusiveTouchButtonBlocksASecondFinger) {
    auto a = std::make_shared<UIButton>(CGRectMake(0, 0, 100, 50));
    auto b = std::make_shared<UIButton>(CGRectMake(0, 100, 100, 50));
    a->setExclusiveTouch(true);
    window->addSubview(a);
    window->addSubview(b);
    auto ta = std::make_shared<Target>(), tb = std::make_shared<Target>();
    a->addTarget(ta, &Target::onTap, UIControlEventTouchUpInside);
    b->addTarget(tb, &Target::onTap, UIControlEventTouchUpInside);
    // The last argument picks the finger, so 0 and 1 are two touches at once. While finger 0 holds
    // the exclusive button a, finger 1's touch on b is refused and returns nullptr, so only a
    // fires.
    window->sendTouch(UITouchPhaseBegan, CGPointMake(10, 10), 0);
    EXPECT_EQ(window->sendTouch(UITouchPhaseBegan, CGPointMake(10, 110), 1), nullptr);
    window->sendTouch(UITouchPhaseEnded, CGPointMake(10, 110), 1);
    window->sendTouch(UITouchPhaseEnded, CGPointMake(10, 10), 0);
    EXPECT_EQ(ta->taps, 1);
    EXPECT_EQ(tb->taps, 0);
    // Without exclusivity both fingers count.
    a->setExclusiveTouch(false);
    // The same two-finger sequence again, now without exclusivity, adds one tap to each button: a
    // goes to 2 and b to 1.
    window->sendTouch(UITouchPhaseBegan, CGPointMake(10, 10), 0);
    window->sendTouch(UITouchPhaseBegan, CGPointMake(10, 110), 1);
    window->sendTouch(UITouchPhaseEnded, CGPointMake(10, 110), 1);
    window->sendTouch(UITouchPhaseEnded, CGPointMake(10, 10), 0);
    EXPECT_EQ(ta->taps, 2);
    EXPECT_EQ(tb->taps, 1);
}

}  // namespace
