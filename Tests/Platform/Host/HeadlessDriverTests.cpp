/*
 * Exercises HeadlessDriver, which works a UIWindow with no screen: it finds views, taps only what
 * a finger could reach, types into the first responder, swipes, long-presses, presses alert and
 * sheet buttons, writes PNG pictures and moves the clock. The DriverTest fixture resets the main
 * run loop, gives it a ManualClock, and builds a 320x480 key window with a titled button wired to
 * a Counter. The tests expect time to move only when the driver advances it. Alerts, sheets and
 * the first responder are reached through static calls, so TearDown clears them before the window
 * goes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "CoreGraphics/CGImage.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSRunLoop.h"
#include "Host/HeadlessDriver.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UILongPressGestureRecognizer.h"
#include "UIKit/UITextField.h"

namespace {

// Action target for the button: each touch-up-inside adds one to taps, so a test can tell a
// delivered tap from a refused one.
struct Counter : NSObject {
    int taps = 0;
    void tap() { ++taps; }
};

class DriverTest : public ::testing::Test {
protected:
    // The run loop is reset before the clock is set, so the ManualClock belongs to the fresh loop
    // that the whole test uses.
    void SetUp() override {
        NSRunLoop::mainRunLoop().reset();
        // Timers such as dispatch_after, the long press and pager deceleration are expected to
        // move only as the driver advances this clock.
        NSRunLoop::mainRunLoop().setClock(std::make_shared<ManualClock>());
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        window->setBackgroundColor(UIColor::whiteColor());
        window->makeKeyAndVisible();
        driver = std::make_unique<HeadlessDriver>(window);
        button = UIButton::buttonWithType(UIButtonTypeCustom);
        button->setFrame(CGRectMake(20, 100, 120, 44));
        button->setTitle("登录", UIControlStateNormal);
        button->addTarget(counter, &Counter::tap, UIControlEventTouchUpInside);
        window->addSubview(button);
    }
    // Alerts, sheets and the first responder are cleared through static calls, so they would
    // outlive the fixture and reach the next test. The run loop is reset last, dropping tasks
    // queued during the test.
    void TearDown() override {
        UIAlertView::dismissAll();
        UIActionSheet::dismissAll();
        if (auto r = UIResponder::currentFirstResponder()) r->resignFirstResponder();
        driver.reset();
        window.reset();
        NSRunLoop::mainRunLoop().reset();
    }

public:
    // Public so that the TapCase arrange lambdas, which receive a DriverTest&, can reach the
    // window and button.
    std::shared_ptr<UIWindow> window;
    std::unique_ptr<HeadlessDriver> driver;
    std::shared_ptr<UIButton> button;
    std::shared_ptr<Counter> counter = std::make_shared<Counter>();
};

// name becomes the suffix of the generated test name. arrange changes the fixture before the tap,
// and tapped is the expected result.
struct TapCase {
    const char* name;
    std::function<void(DriverTest&)> arrange;
    bool tapped;
};

class DriverTapTest : public DriverTest, public ::testing::WithParamInterface<TapCase> {};

// A refused tap must return false, leave lastError non-empty and not fire the action. An accepted
// tap fires it exactly once.
TEST_P(DriverTapTest, TapsOnlyWhatAFingerCouldReach) {
    GetParam().arrange(*this);
    bool ok = driver->tap(button);
    EXPECT_EQ(ok, GetParam().tapped) << driver->lastError();
    EXPECT_EQ(counter->taps, GetParam().tapped ? 1 : 0);
    if (!ok) {
        EXPECT_FALSE(driver->lastError().empty());
    }
}

// Each case blocks the tap in a different way: the button hidden, fully transparent, under a
// hidden parent, under an opaque view added later, moved outside the 320-point window, or
// detached. The one allowed case sets a label over it.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriverTapTest,
    ::testing::Values(
        TapCase{"visible", [](DriverTest&) {}, true},
        TapCase{"hidden", [](DriverTest& t) { t.button->setHidden(true); }, false},
        TapCase{"transparent", [](DriverTest& t) { t.button->setAlpha(0); }, false},
        TapCase{"insideAHiddenParent",
                [](DriverTest& t) {
                    // Re-adding the button to a parent removes it from the window's direct
                    // subviews, so only the parent's hidden flag decides reachability.
                    auto parent = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
                    t.window->addSubview(parent);
                    parent->addSubview(t.button);
                    parent->setHidden(true);
                },
                false},
        TapCase{"coveredByAnotherView",
                [](DriverTest& t) {
                    // The cover spans y 80 to 180 and the button 100 to 144. Added last, the cover
                    // sits on top of the button's whole height.
                    auto cover = std::make_shared<UIView>(CGRectMake(0, 80, 320, 100));
                    t.window->addSubview(cover);
                }, false},
        TapCase{"underAViewThatTakesNoTouches",
                [](DriverTest& t) {
                    auto label = std::make_shared<UILabel>(CGRectMake(0, 80, 320, 100));
                    t.window->addSubview(label);  // labels let touches through
                }, true},
        TapCase{"outsideTheWindow", [](DriverTest& t) { t.button->setFrame(CGRectMake(400, 100, 120, 44)); }, false},
        TapCase{"removed", [](DriverTest& t) { t.button->removeFromSuperview(); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Finders skip hidden views unless the second argument is true, as the count of 1 against 2 shows.
// find<UIButton>() matches by class, and tapText reaches the button through its title.
TEST_F(DriverTest, FindsViewsByTextTagClassAndAccessibilityLabel) {
    auto label = std::make_shared<UILabel>(CGRectMake(10, 10, 200, 20));
    label->setText("商品推荐");
    label->setTag(42);
    label->setAccessibilityLabel("title");
    window->addSubview(label);
    auto hidden = std::make_shared<UILabel>(CGRectMake(10, 40, 200, 20));
    hidden->setText("商品推荐");
    hidden->setHidden(true);
    window->addSubview(hidden);

    EXPECT_EQ(driver->findByText("商品推荐"), label);
    EXPECT_EQ(driver->findAllByText("商品推荐").size(), 1u);
    EXPECT_EQ(driver->findAllByText("商品推荐", true).size(), 2u);
    EXPECT_EQ(driver->findByTag(42), label);
    EXPECT_EQ(driver->findByAccessibilityLabel("title"), label);
    EXPECT_EQ(driver->find<UIButton>(), button);
    EXPECT_EQ(driver->findByText("没有"), nullptr);
    EXPECT_FALSE(driver->tapText("没有"));

    // A button is found and tapped by its title.
    EXPECT_TRUE(driver->tapText("登录")) << driver->lastError();
    EXPECT_EQ(counter->taps, 1);
}

// typeText offers each character to shouldChangeCharactersInRange on its own, so the rejected "x"
// is offered but never inserted, and the multi-byte "好" arrives as one unit. deleteBackward
// removes that whole character rather than one byte. Typing fails until a tap makes the field
// first responder.
TEST_F(DriverTest, TypesIntoTheFocusedField) {
    struct Delegate : UITextFieldDelegate {
        std::vector<std::string> offered;
        bool returned = false;
        bool shouldChangeCharactersInRange(const std::shared_ptr<UITextField>&, NSRange, const std::string& s) override {
            offered.push_back(s);
            return s != "x";
        }
        // The assignment records that return was pressed and also gives true as the answer.
        bool textFieldShouldReturn(const std::shared_ptr<UITextField>&) override { return returned = true; }
    };
    auto field = std::make_shared<UITextField>(CGRectMake(20, 200, 280, 40));
    auto delegate = std::make_shared<Delegate>();
    field->setDelegate(delegate);
    window->addSubview(field);

    EXPECT_FALSE(driver->typeText("abc"));  // nothing has the focus yet

    ASSERT_TRUE(driver->tap(field)) << driver->lastError();
    ASSERT_TRUE(field->isFirstResponder());
    ASSERT_TRUE(driver->typeText("13x8好"));
    EXPECT_EQ(field->text(), "138好");
    EXPECT_EQ(delegate->offered, (std::vector<std::string>{"1", "3", "x", "8", "好"}));
    ASSERT_TRUE(driver->deleteBackward());
    EXPECT_EQ(field->text(), "138");
    ASSERT_TRUE(driver->pressReturn());
    EXPECT_TRUE(delegate->returned);
}

// The pager holds three 320-point pages of its 960-point content. A 120-point drag, under half a
// page, still settles one page over at x = 320, and swipe returns only after deceleration has
// ended. A view laid over the pager makes the swipe fail and leaves the offset alone.
TEST_F(DriverTest, SwipesAPagerOnePageAndWaitsForItToSettle) {
    auto pager = std::make_shared<UIScrollView>(CGRectMake(0, 200, 320, 200));
    pager->setPagingEnabled(true);
    pager->setContentSize({960, 200});
    window->addSubview(pager);
    ASSERT_TRUE(driver->swipe(pager, -120, 0)) << driver->lastError();
    EXPECT_EQ(pager->contentOffset().x, 320);
    EXPECT_FALSE(pager->isDecelerating());
    ASSERT_TRUE(driver->swipe(pager, 120, 0));
    EXPECT_EQ(pager->contentOffset().x, 0);

    auto cover = std::make_shared<UIView>(CGRectMake(0, 200, 320, 200));
    window->addSubview(cover);
    EXPECT_FALSE(driver->swipe(pager, -120, 0));
    EXPECT_EQ(pager->contentOffset().x, 0);
}

// A long press of the driver's default length reports Began and then Ended to the target. A
// 0.2-second hold adds no state, so it is too short to be recognized.
TEST_F(DriverTest, LongPressHoldsOnTheClock) {
    struct Target : NSObject {
        std::vector<UIGestureRecognizerState> states;
        void pressed(const std::shared_ptr<UIGestureRecognizer>& r) { states.push_back(r->state()); }
    };
    auto target = std::make_shared<Target>();
    auto tile = std::make_shared<UIView>(CGRectMake(0, 300, 320, 100));
    tile->addGestureRecognizer(std::make_shared<UILongPressGestureRecognizer>(target, &Target::pressed));
    window->addSubview(tile);
    ASSERT_TRUE(driver->longPress(tile));
    EXPECT_EQ(target->states, (std::vector<UIGestureRecognizerState>{UIGestureRecognizerStateBegan, UIGestureRecognizerStateEnded}));
    ASSERT_TRUE(driver->longPress(tile, 0.2));
    EXPECT_EQ(target->states.size(), 2u);
}

// Cancel is index 0 and the first other button is index 1. pressAlertButton fails with no alert
// showing, with an index past the buttons, or with a title the alert lacks. A press reports its
// index to the delegate and dismisses the alert.
TEST_F(DriverTest, PressesAlertButtonsByIndexAndTitle) {
    struct Delegate : UIAlertViewDelegate {
        std::vector<long> clicked;
        void clickedButtonAtIndex(const std::shared_ptr<UIAlertView>&, long index) override { clicked.push_back(index); }
    };
    auto delegate = std::make_shared<Delegate>();
    EXPECT_FALSE(driver->pressAlertButton(0));

    auto alert = std::make_shared<UIAlertView>("", "确定退出登录？", delegate, "取消", std::vector<std::string>{"确定"});
    alert->show();
    EXPECT_FALSE(driver->pressAlertButton(5));
    ASSERT_TRUE(driver->pressAlertButton(1)) << driver->lastError();
    EXPECT_EQ(delegate->clicked, std::vector<long>{1});
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());

    auto second = std::make_shared<UIAlertView>("", "网络连接超时", delegate, "取消", std::vector<std::string>{"确定"});
    second->show();
    EXPECT_FALSE(driver->pressAlertButton(std::string("重试")));
    ASSERT_TRUE(driver->pressAlertButton(std::string("取消")));
    EXPECT_EQ(delegate->clicked, (std::vector<long>{1, 0}));
    // The alert covered the screen while it was up; now the button is reachable again.
    EXPECT_TRUE(driver->tap(button));
}

// The index the delegate receives is mapped back through buttonTitleAtIndex, so the test does not
// depend on where the cancel title sits among the indices.
TEST_F(DriverTest, PressesActionSheetButtons) {
    struct Delegate : UIActionSheetDelegate {
        std::vector<long> clicked;
        void clickedButtonAtIndex(const std::shared_ptr<UIActionSheet>&, long index) override { clicked.push_back(index); }
    };
    auto delegate = std::make_shared<Delegate>();
    auto sheet = std::make_shared<UIActionSheet>("", delegate, "取消", "", std::vector<std::string>{"拍照", "从相册选择"});
    sheet->showInView(window);
    ASSERT_TRUE(driver->pressAlertButton(std::string("从相册选择"))) << driver->lastError();
    ASSERT_EQ(delegate->clicked.size(), 1u);
    EXPECT_EQ(sheet->buttonTitleAtIndex(delegate->clicked[0]), "从相册选择");
    EXPECT_TRUE(UIActionSheet::visibleSheets().empty());
}

// The PNG holds the window's points times the scale: 320x480 gives 640x960 at scale 2. The red
// square covers 200 to 250 by 300 to 350, so its middle (225, 325) is scaled too, while (10, 400)
// shows the white window. The directory is named by process id so that runs at the same time do
// not share it. writePNG fails when the parent directory does not exist.
TEST_F(DriverTest, WritesAPictureOfTheWindow) {
    auto red = std::make_shared<UIView>(CGRectMake(200, 300, 50, 50));
    red->setBackgroundColor(UIColor::redColor());
    window->addSubview(red);
    auto dir = std::filesystem::temp_directory_path() / ("plumet-driver-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    struct Case { CGFloat scale; int width, height; };
    for (auto c : {Case{2, 640, 960}, Case{1, 320, 480}}) {
        auto path = (dir / ("window@" + std::to_string(static_cast<int>(c.scale)) + ".png")).string();
        ASSERT_TRUE(driver->writePNG(path, c.scale)) << driver->lastError();
        ASSERT_TRUE(std::filesystem::exists(path));
        auto image = CGImage::load(path);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), c.width);
        EXPECT_EQ(image->height(), c.height);
        auto p = image->pixelAt(static_cast<int>(225 * c.scale), static_cast<int>(325 * c.scale));
        EXPECT_NEAR(p.r, 1, 0.02);
        EXPECT_NEAR(p.g, 0, 0.02);
        auto white = image->pixelAt(static_cast<int>(10 * c.scale), static_cast<int>(400 * c.scale));
        EXPECT_NEAR(white.g, 1, 0.02);
    }
    EXPECT_FALSE(driver->writePNG((dir / "missing" / "x.png").string()));
    std::filesystem::remove_all(dir);
}

// advanceUntil moves the clock no further than its limit. One second leaves the two-second
// dispatch_after unfired, while five seconds lets it run. runUntil needs no time to pass for a
// task posted straight to the run loop.
TEST_F(DriverTest, AdvancesTheClockUntilAConditionHolds) {
    bool fired = false;
    dispatch_after(2.0, dispatch_get_main_queue(), [&] { fired = true; });
    EXPECT_FALSE(driver->advanceUntil([&] { return fired; }, 1.0));
    EXPECT_FALSE(fired);
    EXPECT_TRUE(driver->advanceUntil([&] { return fired; }, 5.0));

    bool posted = false;
    NSRunLoop::mainRunLoop().post([&] { posted = true; });
    EXPECT_TRUE(driver->runUntil([&] { return posted; }, 60));
}

}  // namespace
