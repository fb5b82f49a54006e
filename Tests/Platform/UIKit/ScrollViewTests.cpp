/*
 * Drives UIScrollView through touches on the fixture window and checks offsets and delegate events
 * as the manual clock moves. Two helpers make a paging scroller of four 320-point pages and a
 * vertical list of chosen height, both reporting to one RecordingScrollDelegate. Most tests drag,
 * then advance the clock so any snap, glide or spring-back can finish, and compare the final
 * offset and the order of events with worked values.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ScrollTestSupport.h"
#include "UIKit/UIButton.h"

namespace {

class ScrollViewTest : public ScrollFixture {
protected:
    // Four pages side by side, like a first-run guide.
    std::shared_ptr<UIScrollView> makePager() {
        // Content is four views wide but exactly as tall as the view, so only sideways drags can
        // scroll it; offsets run from 0 to 960.
        auto pager = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 460));
        pager->setPagingEnabled(true);
        pager->setContentSize({1280, 460});
        pager->setDelegate(delegate);
        window->addSubview(pager);
        return pager;
    }
    std::shared_ptr<UIScrollView> makeList(CGFloat contentHeight = 2000) {
        // With the default 2000-point content the largest offset is 2000 - 460 = 1540.
        auto list = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 460));
        list->setContentSize({320, contentHeight});
        list->setDelegate(delegate);
        window->addSubview(list);
        return list;
    }
    std::shared_ptr<RecordingScrollDelegate> delegate = std::make_shared<RecordingScrollDelegate>();
};

struct PagingCase {
    const char* name;
    // Pages are in units of the 320-point page width; the test multiplies by 320 to get offsets.
    CGFloat startPage;
    CGFloat dx;       // finger movement
    double hold;      // rest before lifting (0 = a flick)
    CGFloat endPage;
};

class PagingTest : public ScrollViewTest, public ::testing::WithParamInterface<PagingCase> {};

TEST_P(PagingTest, EndsOnAPageWithDidEndDecelerating) {
    const auto& c = GetParam();
    auto pager = makePager();
    pager->setContentOffset({c.startPage * 320, 0});
    // Clears anything the initial offset produced, so the first recorded event belongs to the
    // drag.
    delegate->events.clear();

    // The finger moves sideways by dx over 0.2 s in ten steps, then rests for hold seconds.
    drag({200, 200}, {200 + c.dx, 200}, 0.2, 10, c.hold);
    EXPECT_FALSE(pager->isDragging());
    // Two seconds lets any snap or glide in these cases finish.
    advance(2);

    EXPECT_EQ(pager->contentOffset().x, c.endPage * 320);
    EXPECT_EQ(pager->contentOffset().y, 0);
    EXPECT_FALSE(pager->isDecelerating());
    ASSERT_FALSE(delegate->events.empty());
    EXPECT_EQ(delegate->events.front(), "willBeginDragging");
    // Every case releases between pages, so a settle always follows.
    auto ends = std::count(delegate->events.begin(), delegate->events.end(), "didEndDecelerating");
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(delegate->endOffsets.back().x, c.endPage * 320);
}

// The slow drags are 100 and 200 of 320 points, either side of half a page; a 60-point flick still
// turns a page, a 700-point flick turns only one, and drags outward from the first or last page
// stay put.
INSTANTIATE_TEST_SUITE_P(Cases, PagingTest,
                         ::testing::Values(PagingCase{"slowShortDragSnapsBack", 0, -100, 0.3, 0},
                                           PagingCase{"slowLongDragGoesOn", 0, -200, 0.3, 1},
                                           PagingCase{"flickGoesOn", 0, -60, 0, 1},
                                           PagingCase{"flickBack", 2, 80, 0, 1},
                                           PagingCase{"oneFlickTurnsOnePage", 0, -700, 0, 1},
                                           PagingCase{"noPageBeforeTheFirst", 0, 150, 0, 0},
                                           PagingCase{"noPageAfterTheLast", 3, -150, 0, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScrollViewTest, DragPastTheLastPageIsSeenAndSettlesBack) {
    auto pager = makePager();
    // 960 is the last page and the largest offset, 1280 - 320.
    pager->setContentOffset({960, 0});
    delegate->offsets.clear();

    // The finger moves 50 points left; followed at full rate the offset would reach 1010, so the
    // bounds 970 and 1010 show that it passes 960 and that it lags the finger.
    drag({250, 200}, {200, 200}, 0.2, 10, 0.3);
    CGFloat furthest = 0;
    for (auto& o : delegate->offsets) furthest = std::max(furthest, o.x);
    // The content follows the finger beyond the end, at a lesser rate.
    EXPECT_GT(furthest, 970);
    EXPECT_LT(furthest, 960 + 50);
    advance(1);
    EXPECT_EQ(pager->contentOffset().x, 960);
}

TEST_F(ScrollViewTest, PagingToTheLastPageStopsExactlyOnIt) {
    auto pager = makePager();
    pager->setContentOffset({640, 0});
    delegate->offsets.clear();
    // A 100-point flick in 0.1 s from the third page must land on the last page without passing
    // 960 on the way.
    drag({200, 200}, {100, 200}, 0.1, 5);
    advance(2);
    EXPECT_EQ(pager->contentOffset().x, 960);
    for (auto& o : delegate->offsets) EXPECT_LE(o.x, 960);
}

TEST_F(ScrollViewTest, ReleasedFlickDeceleratesOnTheClock) {
    auto list = makeList();
    // 100 points in 0.1 s with no rest, so the release starts a glide.
    drag({160, 400}, {160, 300}, 0.1, 5);
    const CGFloat atRelease = list->contentOffset().y;
    // At release the offset matches the finger's travel of 100 points.
    EXPECT_NEAR(atRelease, 100, 0.001);
    EXPECT_TRUE(list->isDecelerating());
    ASSERT_GE(delegate->events.size(), 3u);
    // Events 0 to 2 are willBeginDragging, the end of the drag with decelerate set, then the start
    // of the glide.
    EXPECT_EQ(delegate->events[1], "didEndDragging(decelerate)");
    EXPECT_EQ(delegate->events[2], "willBeginDecelerating");

    // Nothing moves until the clock does.
    EXPECT_EQ(list->contentOffset().y, atRelease);
    advance(0.1);
    const CGFloat early = list->contentOffset().y;
    EXPECT_GT(early, atRelease);
    // Clears offsets so the ordering check covers only the rest of the glide.
    delegate->offsets.clear();
    advance(10);
    EXPECT_FALSE(list->isDecelerating());
    EXPECT_GT(list->contentOffset().y, early + 100);
    // is_sorted with < accepts equal neighbours, so the glide may stay still between steps but
    // never moves back.
    EXPECT_TRUE(std::is_sorted(delegate->offsets.begin(), delegate->offsets.end(),
                               [](CGPoint a, CGPoint b) { return a.y < b.y; }));
    EXPECT_EQ(std::count(delegate->events.begin(), delegate->events.end(), "didEndDecelerating"), 1);
}

TEST_F(ScrollViewTest, RestedFingerDoesNotDecelerate) {
    auto list = makeList();
    // The same 100-point drag with a 0.3 s rest ends with no glide, and the offset stays where the
    // finger left it.
    drag({160, 400}, {160, 300}, 0.1, 5, 0.3);
    EXPECT_FALSE(list->isDecelerating());
    EXPECT_EQ(delegate->events.back(), "didEndDragging");
    advance(2);
    EXPECT_EQ(list->contentOffset().y, 100);
}

TEST_F(ScrollViewTest, GlideStopsAtTheEnd) {
    auto list = makeList(1000);
    list->setContentOffset({0, 400});
    // From 400, a 150-point flick in 0.05 s heads past the largest offset 1000 - 460 = 540; the
    // glide must stop there exactly.
    drag({160, 400}, {160, 250}, 0.05, 5);
    advance(10);
    EXPECT_EQ(list->contentOffset().y, 1000 - 460);
    EXPECT_FALSE(list->isDecelerating());
}

TEST_F(ScrollViewTest, PullBeyondTheTopSpringsBack) {
    auto list = makeList();
    // Pulling down 100 points at offset 0 takes the offset negative; after lifting, the view is
    // still decelerating as it springs back.
    drag({160, 100}, {160, 200}, 0.2, 10, 0.3);
    EXPECT_LT(list->contentOffset().y, 0);
    EXPECT_TRUE(list->isDecelerating());
    advance(1);
    EXPECT_EQ(list->contentOffset().y, 0);

    // With bouncing off, the same pull never leaves 0.
    list->setBounces(false);
    drag({160, 100}, {160, 200}, 0.2, 10, 0.3);
    EXPECT_EQ(list->contentOffset().y, 0);
}

TEST_F(ScrollViewTest, ContentThatFitsDoesNotScrollThatWay) {
    auto pager = makePager();
    // The pager's content is as tall as the view, so a vertical drag starts no drag at all: not
    // even willBeginDragging is sent.
    drag({160, 400}, {160, 100});
    advance(1);
    EXPECT_EQ(pager->contentOffset(), CGPointZero);
    EXPECT_TRUE(delegate->events.empty());
}

TEST_F(ScrollViewTest, DisabledScrollingIgnoresDrags) {
    auto list = makeList();
    list->setScrollEnabled(false);
    drag({160, 400}, {160, 100});
    advance(1);
    EXPECT_EQ(list->contentOffset().y, 0);
}

TEST_F(ScrollViewTest, AnimatedOffsetIsSetAtOnceAndEndsOnTheClock) {
    auto list = makeList();
    // An animated move sets the offset immediately and reports one didScroll; only the ending
    // waits for the clock.
    list->setContentOffset({0, 300}, true);
    EXPECT_EQ(list->contentOffset().y, 300);
    ASSERT_EQ(delegate->offsets.size(), 1u);
    EXPECT_TRUE(delegate->events.empty());
    // Half the duration in, the animation has not ended; a further full duration passes its end
    // and yields exactly one event.
    advance(UIScrollView::kScrollAnimationDuration / 2);
    EXPECT_TRUE(delegate->events.empty());
    advance(UIScrollView::kScrollAnimationDuration);
    ASSERT_EQ(delegate->events.size(), 1u);
    EXPECT_EQ(delegate->events[0], "didEndScrollingAnimation");
}

TEST_F(ScrollViewTest, UnchangedOffsetTellsNobody) {
    auto list = makeList();
    list->setContentOffset({0, 0});
    // Setting the offset it already has sends no didScroll.
    EXPECT_TRUE(delegate->offsets.empty());
}

TEST_F(ScrollViewTest, SubviewsMoveWithTheOffsetAndAreClipped) {
    auto list = makeList();
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(0, 600, 320, 44));
    list->addSubview(button);
    int taps = 0;
    struct Target : NSObject {
        int* n;
        void tap() { ++*n; }
    };
    auto target = std::make_shared<Target>();
    target->n = &taps;
    button->addTarget(target, &Target::tap, UIControlEventTouchUpInside);

    // Out of view: the window point is outside the scroll view's bounds.
    window->tapAt({160, 470});
    EXPECT_EQ(taps, 0);
    // With offset 500 the button's top, at content y 600, shows at window y 100, so window y 120
    // falls on it.
    list->setContentOffset({0, 500});
    EXPECT_EQ(button->convertPoint(CGPointZero, nullptr).y, 100);
    window->tapAt({160, 120});
    EXPECT_EQ(taps, 1);
}

TEST_F(ScrollViewTest, DragStartingOnAButtonScrollsAndDoesNotPressIt) {
    auto list = makeList();
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(0, 300, 320, 100));
    list->addSubview(button);
    struct Target : NSObject {
        int n = 0;
        void tap() { ++n; }
    };
    auto target = std::make_shared<Target>();
    button->addTarget(target, &Target::tap, UIControlEventTouchUpInside);

    // The touch starts at content y 390 on the button (300 to 400); 50 points of movement make it
    // a scroll, and the button is left neither pressed nor highlighted.
    drag({160, 390}, {160, 340}, 0.2, 10, 0.3);
    EXPECT_EQ(list->contentOffset().y, 50);
    EXPECT_EQ(target->n, 0);
    EXPECT_FALSE(button->isHighlighted());
}

TEST_F(ScrollViewTest, TouchStopsAGlideWhereItIs) {
    auto list = makeList(5000);
    // A 200-point flick in 0.05 s over 5000 points of content is still gliding 0.2 s later.
    drag({160, 400}, {160, 200}, 0.05, 5);
    advance(0.2);
    ASSERT_TRUE(list->isDecelerating());
    // Touching down during the glide stops it at once; the offset read here is the one it must
    // keep.
    window->sendTouch(UITouchPhaseBegan, {160, 200});
    const CGFloat held = list->contentOffset().y;
    advance(1);
    EXPECT_EQ(list->contentOffset().y, held);
    // Lifting without having moved starts no new glide.
    window->sendTouch(UITouchPhaseEnded, {160, 200});
    advance(1);
    EXPECT_EQ(list->contentOffset().y, held);
    EXPECT_FALSE(list->isDecelerating());
}

TEST_F(ScrollViewTest, AnAnimatedMoveEndsAGlideUnderWay) {
    auto list = makeList(5000);
    drag({160, 400}, {160, 200}, 0.05, 5);
    advance(0.2);
    ASSERT_TRUE(list->isDecelerating());
    // An animated move to the top cancels the glide immediately, and the glide does not resume
    // after the animation.
    list->setContentOffset({0, 0}, true);
    EXPECT_FALSE(list->isDecelerating());
    advance(1);
    EXPECT_EQ(list->contentOffset().y, 0);
    EXPECT_FALSE(list->isDecelerating());
}

TEST_F(ScrollViewTest, InnerPagerKeepsSidewaysDragsAndOuterListTheOthers) {
    auto list = makeList();
    // The inner pager fills the list's top 187 points with three pages of content, as tall as
    // itself, so it cannot scroll vertically.
    auto pager = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 187));
    pager->setPagingEnabled(true);
    pager->setContentSize({960, 187});
    list->addSubview(pager);

    drag({200, 100}, {120, 100}, 0.2, 10, 0.3);
    advance(1);
    EXPECT_EQ(pager->contentOffset().x, 0);  // 80 of 320: back to the first page
    // 200 of 320 points with a rest reaches the next page; the list does not move.
    drag({250, 100}, {50, 100}, 0.2, 10, 0.3);
    advance(1);
    EXPECT_EQ(pager->contentOffset().x, 320);
    EXPECT_EQ(list->contentOffset().y, 0);

    // A vertical drag that starts inside the pager's frame (y 150 of 187) goes to the list
    // instead.
    drag({160, 150}, {160, 50}, 0.2, 10, 0.3);
    advance(1);
    EXPECT_EQ(list->contentOffset().y, 100);
    EXPECT_EQ(pager->contentOffset().x, 320);
}

// Three pages with the current one in the middle; reaching either side re-centres, as an
// endless carousel does.
class Recentring : public UIScrollViewDelegate {
public:
    // With w = 320, reaching 640 or more counts a page forward and reaching 0 or less a page back,
    // and either way the offset jumps to 320. If that jump reports another scroll, the nested call
    // sees x == w, strictly between 0 and 2w, so neither branch runs again.
    void scrollViewDidScroll(UIScrollView* s) override {
        CGFloat w = s->bounds().size.width, x = s->contentOffset().x;
        if (x >= 2 * w) {
            ++page;
            s->setContentOffset({w, 0});
        } else if (x <= 0) {
            --page;
            s->setContentOffset({w, 0});
        }
    }
    // Counts finished glides, each a settle onto a page.
    void scrollViewDidEndDecelerating(UIScrollView*) override { ++settles; }
    int page = 0, settles = 0;
};

TEST_F(ScrollViewTest, ContentMovedByTheDelegateDuringADragOrGlideIsNotUndone) {
    auto carousel = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 187));
    carousel->setPagingEnabled(true);
    carousel->setContentSize({960, 187});
    carousel->setContentOffset({320, 0});
    auto recentring = std::make_shared<Recentring>();
    carousel->setDelegate(recentring);
    window->addSubview(carousel);

    // 400 points to the right: one page back, then 80 points more into the page before.
    drag({10, 100}, {410, 100}, 0.4, 40, 0.3);
    // The offset falls from 320 to 0 after 320 points, which re-centres to 320 and counts page -1;
    // the last 80 points leave 240.
    EXPECT_EQ(recentring->page, -1);
    EXPECT_EQ(carousel->contentOffset().x, 320 - 80);
    advance(1);
    // After release the 80-point move is under half a page, so the view settles back on 320.
    EXPECT_EQ(carousel->contentOffset().x, 320);
    EXPECT_EQ(recentring->page, -1);

    // A flick to the left glides onto the next page exactly once.
    drag({300, 100}, {200, 100}, 0.1, 5);
    advance(2);
    // The glide reaches 640, counting page 0 and re-centring; the two settles are the one after
    // the drag and the one after this flick.
    EXPECT_EQ(recentring->page, 0);
    EXPECT_EQ(carousel->contentOffset().x, 320);
    EXPECT_EQ(recentring->settles, 2);
}

TEST_F(ScrollViewTest, ScrollToTopAsksTheDelegate) {
    auto list = makeList();
    // A 64-point top inset makes the top offset -64 rather than 0.
    list->setContentInset(UIEdgeInsetsMake(64, 0, 0, 0));
    list->setContentOffset({0, 700});
    EXPECT_TRUE(list->scrollToTop());
    EXPECT_EQ(list->contentOffset().y, -64);
    list->setScrollsToTop(false);
    list->setContentOffset({0, 700});
    // With scrollsToTop off the call returns false and leaves the offset at 700.
    EXPECT_FALSE(list->scrollToTop());
    EXPECT_EQ(list->contentOffset().y, 700);
}

// Flashed, the vertical indicator shows at the right edge within the indicator insets, as long
// against its track as the view against the content, and where the offset is; it goes when the
// content moves. Content that does not scroll that way shows none.
TEST_F(ScrollViewTest, FlashedIndicatorShowsHowMuchAndWhereAndGoesWhenTheContentMoves) {
    auto list = makeList(920);
    list->setScrollIndicatorInsets(UIEdgeInsetsMake(0, 0, 60, 0));
    // Flashes and returns the indicator only if exactly one subview was added, taking it as the
    // last subview; otherwise null.
    auto flashed = [&]() -> std::shared_ptr<UIView> {
        const size_t before = list->subviews().size();
        list->flashScrollIndicators();
        return list->subviews().size() == before + 1 ? list->subviews().back() : nullptr;
    };
    auto bar = flashed();
    ASSERT_TRUE(bar);
    // A track of 400 points, half of it for a view of half the content.
    EXPECT_EQ(bar->frame(), CGRectMake(315, 0, 2.5, 200));
    EXPECT_FALSE(bar->isUserInteractionEnabled());
    // Any content move removes the indicator from the view.
    list->setContentOffset({0, 460});
    EXPECT_FALSE(bar->superview());
    bar = flashed();
    ASSERT_TRUE(bar);
    // The frame is in content coordinates: offset 460 is the whole scrollable range 920 - 460, so
    // the bar sits at the far end of its track, 400 - 200 = 200 down, plus the offset.
    EXPECT_EQ(bar->frame(), CGRectMake(315, 460 + 200, 2.5, 200));

    // Content as tall as the view cannot scroll vertically, so flashing adds nothing.
    list->setContentSize({320, 460});
    list->setContentOffset({0, 0});
    EXPECT_FALSE(flashed());
}

}  // namespace
