/*
 * These tests check three overlay kits on the fixture's key window. A full-screen view holds a
 * button framed at (110, 220, 100, 40), which centres it on (160, 240), so a tap there counts on
 * the target only when nothing above the button takes the touch. ProgressOverlay tests cover how
 * it sits over its view, how it blocks touches, and how its fade runs on the manual run-loop
 * clock. StatusOverlay tests cover its single shared overlay on the window and how its mask
 * changes touch handling. The PageDots tests need no window; they check deferred display, sizing
 * around a fixed centre, and clamping of the page.
 */
#include <gtest/gtest.h>

#include "Kits/PageDots.h"
#include "Kits/ProgressOverlay.h"
#include "Kits/StatusOverlay.h"
#include "KitsTestSupport.h"
#include "UIKit/UIButton.h"

namespace {

struct Tapped : NSObject {
    int taps = 0;
    void onTap() { ++taps; }
};

// The base SetUp must run first, because `window` is only made there and the screen view is added
// to it.
class OverlayTest : public KitsWindowTest {
protected:
    void SetUp() override {
        KitsWindowTest::SetUp();
        screen = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
        window->addSubview(screen);
        button = std::make_shared<UIButton>(CGRectMake(110, 220, 100, 40), UIButtonTypeCustom);
        button->setTitle("确定", UIControlStateNormal);
        // The target is built by its member initialiser before SetUp runs, so it exists when
        // registered; each test reads its tap count to tell whether the touch reached the button.
        button->addTarget(target, &Tapped::onTap, UIControlEventTouchUpInside);
        screen->addSubview(button);
    }
    void TearDown() override {
        // StatusOverlay is driven through static calls, so its overlay outlives a test; it is
        // hidden before the base TearDown releases the window it was added to.
        StatusOverlay::hide();
        KitsWindowTest::TearDown();
    }
    std::shared_ptr<UIView> screen;
    std::shared_ptr<UIButton> button;
    std::shared_ptr<Tapped> target = std::make_shared<Tapped>();
};

TEST_F(OverlayTest, ProgressOverlayShowsCentredOverItsViewAndBlocksTouches) {
    auto hud = ProgressOverlay::makeFor(screen);
    screen->addSubview(hud);
    EXPECT_FALSE(hud->isVisible());
    window->tapAt(CGPointMake(160, 240));
    // Zero-size or hidden, the overlay is still a subview above the button, so this tap proves
    // that a hidden overlay does not swallow touches.
    EXPECT_EQ(target->taps, 1) << "a hidden overlay lets touches through";

    hud->show(true);
    EXPECT_TRUE(hud->isVisible());
    EXPECT_TRUE(hud->isVisibleOnScreen());
    // The shown overlay fills the screen view, and its box is centred on (320/2, 480/2) = (160,
    // 240), right over the button.
    EXPECT_TRUE(CGRectEqualToRect(hud->frame(), screen->bounds()));
    CGRect box = hud->boxRect();
    EXPECT_EQ(box.origin.x + box.size.width / 2, 160);
    EXPECT_EQ(box.origin.y + box.size.height / 2, 240);
    window->tapAt(CGPointMake(160, 240));
    EXPECT_EQ(target->taps, 1) << "the shown overlay takes the touch";
}

TEST_F(OverlayTest, AnimatedHideEndsAfterTheFadeOnTheRunLoopClock) {
    auto hud = ProgressOverlay::makeFor(screen);
    screen->addSubview(hud);
    hud->show(true);
    hud->hide(true);
    EXPECT_FALSE(hud->isVisible());
    // An animated hide clears isVisible at once, but the view is only marked hidden when the fade
    // ends on the manual clock; advancing just past kAnimationDuration completes it.
    EXPECT_FALSE(hud->isHidden()) << "still fading";
    NSRunLoop::mainRunLoop().advance(ProgressOverlay::kAnimationDuration + 0.01);
    EXPECT_TRUE(hud->isHidden());
    EXPECT_EQ(hud->superview(), screen) << "kept for the next show";
    window->tapAt(CGPointMake(160, 240));
    EXPECT_EQ(target->taps, 1);
}

TEST_F(OverlayTest, ShowDuringTheFadeOutKeepsTheOverlayUp) {
    auto hud = ProgressOverlay::makeFor(screen);
    screen->addSubview(hud);
    hud->show(true);
    hud->hide(true);
    // The show comes before the fade from the hide has ended, so the hide's pending end must not
    // hide the overlay once the clock moves on.
    hud->show(true);
    NSRunLoop::mainRunLoop().advance(1);
    EXPECT_TRUE(hud->isVisible());
    EXPECT_FALSE(hud->isHidden());
}

TEST_F(OverlayTest, HideHUDForViewRemovesTheOverlayItAdded) {
    auto hud = ProgressOverlay::showOver(screen, false);
    EXPECT_TRUE(hud->isVisible());
    // hideOver reports whether it found an overlay on the view; the first call removes the one
    // showOver added, so a second call finds none and returns false.
    EXPECT_TRUE(ProgressOverlay::hideOver(screen, false));
    EXPECT_EQ(hud->superview(), nullptr);
    EXPECT_FALSE(ProgressOverlay::hideOver(screen, false));
}

TEST_F(OverlayTest, StatusOverlayCoversTheWindowAndLetsTouchesThrough) {
    StatusOverlay::show("加载中...");
    ASSERT_TRUE(StatusOverlay::isShown());
    auto hud = StatusOverlay::current();
    EXPECT_EQ(hud->superview(), window);
    // The last subview is drawn topmost, so the status overlay lies over the screen view and its
    // button.
    EXPECT_EQ(window->subviews().back(), hud) << "over everything in the window";
    EXPECT_EQ(hud->visibleText(), "加载中...");
    window->tapAt(CGPointMake(160, 240));
    EXPECT_EQ(target->taps, 1);

    StatusOverlay::show("加载中");
    // A second show while one is up reuses the same overlay and only swaps its text.
    EXPECT_EQ(StatusOverlay::current(), hud) << "one overlay, new text";
    EXPECT_EQ(hud->visibleText(), "加载中");
    StatusOverlay::hide();
    EXPECT_FALSE(StatusOverlay::isShown());
    EXPECT_EQ(hud->superview(), nullptr);
}

TEST_F(OverlayTest, StatusOverlayWithAMaskStopsTouches) {
    // With BlockTouches the same full-window overlay takes the tap, so the count stays 0.
    StatusOverlay::show("加载中", StatusOverlayMask::BlockTouches);
    window->tapAt(CGPointMake(160, 240));
    EXPECT_EQ(target->taps, 0);
}

// With deferral on, setCurrentPage changes the model page, but the dots keep showing page 0 until
// updateCurrentPageDisplay; once deferral is off, each set shows at once.
TEST(PageDots, DeferredDisplayWaitsForTheUpdate) {
    auto dots = std::make_shared<PageDots>();
    dots->setCenter(CGPointMake(160, 177));
    dots->setDefersCurrentPageDisplay(true);
    dots->setNumberOfPages(5);
    dots->setCurrentPage(4);
    EXPECT_EQ(dots->currentPage(), 4);
    EXPECT_EQ(dots->displayedPage(), 0);
    dots->updateCurrentPageDisplay();
    EXPECT_EQ(dots->displayedPage(), 4);

    dots->setDefersCurrentPageDisplay(false);
    dots->setCurrentPage(2);
    EXPECT_EQ(dots->displayedPage(), 2);
}

TEST(PageDots, SizeFollowsTheDotsAroundAFixedCentre) {
    auto dots = std::make_shared<PageDots>();
    dots->setCenter(CGPointMake(160, 177));
    dots->setDotDiameter(4);
    dots->setDotSpacing(4);
    dots->setNumberOfPages(5);
    // With 5 dots of 4 and 4 gaps of 4, the width is 20 + 16 = 36 and dot 4 starts at 4 × (4 + 4)
    // = 32. The centre stays at x = 160, so the frame moves rather than the centre; one dot
    // shrinks the width to 4.
    EXPECT_EQ(dots->bounds().size.width, 5 * 4 + 4 * 4);
    EXPECT_EQ(dots->center().x, 160);
    EXPECT_EQ(dots->center().y, 177);
    EXPECT_EQ(dots->dotRect(0).origin.x, 0);
    EXPECT_EQ(dots->dotRect(4).origin.x, 32);
    dots->setNumberOfPages(1);
    EXPECT_EQ(dots->bounds().size.width, 4);
    EXPECT_EQ(dots->center().x, 160);
}

TEST(PageDots, CurrentPageStaysWithinThePages) {
    auto dots = std::make_shared<PageDots>();
    dots->setNumberOfPages(3);
    // The page is clamped into 0..numberOfPages-1: 7 becomes 2 and -1 becomes 0. Dropping to 2
    // pages pulls page 2 down to 1, and the displayed page follows.
    dots->setCurrentPage(7);
    EXPECT_EQ(dots->currentPage(), 2);
    dots->setCurrentPage(-1);
    EXPECT_EQ(dots->currentPage(), 0);
    dots->setCurrentPage(2);
    dots->setNumberOfPages(2);
    EXPECT_EQ(dots->currentPage(), 1);
    EXPECT_EQ(dots->displayedPage(), 1);
}

}  // namespace
