/*
 * Tests the home screen's looping carousel. A fixture helper builds it at 320 by 187 with a
 * five-second interval, feeds it page views through its fetch and count callbacks, and records
 * every tap it reports. Each test then moves it by setting offsets, swiping, dragging, advancing
 * the clock or tapping through the fixture's driver. It checks the current index, the page dots
 * and which pages fill the previous, current and next slots. After a turn the carousel is expected
 * back at offset 320, the middle slot, so each check reads the offset as 320 again; zero, one and
 * two pages, a changed count and the timer's lifetime are covered as edge cases.
 */
#include <gtest/gtest.h>
#include <vector>
#include "Home/Views/CycleScrollView.h"
#include "Foundation/NSTimer.h"
#include "HomeViewsFixture.h"
#include "UIKit/UIImageView.h"

namespace {

// A carousel as the home screen makes it (0, 0, 320, 187, 5 seconds) with `count` pages;
// page i is a picture view tagged 100 + i.
class CycleScrollViewTest : public HomeViewsTest {
protected:
    std::shared_ptr<CycleScrollView> make(int64_t count) {
        auto c = CycleScrollView::initWithFrame(CGRectMake(0, 0, 320, 187), 5);
        window->addSubview(c);
        std::vector<std::shared_ptr<UIView>> views;
        for (int64_t i = 0; i < count; ++i) {
            auto v = std::make_shared<UIImageView>(CGRectMake(320.0 * i, 0, 320, 187));
            v->setTag(100 + i);
            views.push_back(v);
        }
        pages = views;
        // The views vector is captured by value, so the carousel can still fetch pages after make
        // returns. at() throws on an index outside the vector, so a fetch for a page that does not
        // exist fails the test instead of reading past the end.
        c->setFetchContentViewAtIndex([views](int64_t i) { return views.at(static_cast<size_t>(i)); });
        c->setTotalPagesCount([count] { return count; });
        c->setTapActionBlock([this](int64_t i) { taps.push_back(i); });
        // Lets the first layout and any pending work run before a test inspects the carousel.
        driver->settle();
        return c;
    }
    // The pages laid out now, previous / current / next, by number.
    static std::vector<long> laidOut(const CycleScrollView& c) {
        std::vector<long> out;
        // Pages are tagged 100 + i, so subtracting 100 turns each laid-out view back into its page
        // number.
        for (auto& v : c.contentViews) out.push_back(v->tag() - 100);
        return out;
    }
    std::vector<std::shared_ptr<UIView>> pages;
    std::vector<int64_t> taps;
};

TEST_F(CycleScrollViewTest, BuiltAsTheHomeScreenAsksAndThePagesAroundTheFirst) {
    auto c = make(5);
    EXPECT_TRUE(sameRect(c->scrollView->frame(), CGRectMake(0, 0, 320, 187)));
    EXPECT_TRUE(c->scrollView->isPagingEnabled());
    // 960 is three slots of 320; the offset of 320 puts the current page in the middle slot.
    EXPECT_EQ(c->scrollView->contentSize().width, 960);
    EXPECT_EQ(c->scrollView->contentOffset().x, 320);
    EXPECT_EQ(c->page->center().x, 160);
    EXPECT_EQ(c->page->center().y, 177);
    EXPECT_EQ(c->page->numberOfPages(), 5);
    EXPECT_EQ(c->page->currentDotColor()->hexString(), "#e9395b");
    EXPECT_EQ(c->page->otherDotColor()->hexString(), "#dbd1cf");
    EXPECT_EQ(c->page->dotDiameter(), 4);
    EXPECT_EQ(c->page->dotSpacing(), 4);
    EXPECT_EQ(c->page->style(), PageDotsStyle::AllFilled);
    EXPECT_FALSE(c->page->isUserInteractionEnabled());
    // For page 0 of 5 the previous page wraps to the last one, so the slots read 4, 0, 1.
    EXPECT_EQ(laidOut(*c), (std::vector<long>{4, 0, 1}));
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(c->contentViews[i]->frame().origin.x, 320.0 * static_cast<double>(i));
}

TEST_F(CycleScrollViewTest, ValidPageIndex) {
    auto c = make(5);
    struct Case { int64_t in, out; };
    // Only -1 and the count itself are expected to wrap, to 4 and 0; every other value, 7
    // included, comes back unchanged.
    for (const Case& k : {Case{-1, 4}, Case{5, 0}, Case{0, 0}, Case{3, 3}, Case{7, 7}})
        EXPECT_EQ(c->getValidNextPageIndexWithPageIndex(k.in), k.out) << k.in;
}

TEST_F(CycleScrollViewTest, FivePagesWrapBothWays) {
    auto c = make(5);
    // Offset 0 is the previous slot: from page 0 the carousel turns back to 4, lays out 3, 4, 0
    // and returns to 320.
    c->scrollView->setContentOffset(CGPointMake(0, 0));
    EXPECT_EQ(c->currentPageIndex, 4);
    EXPECT_EQ(c->page->displayedPage(), 4);
    EXPECT_EQ(laidOut(*c), (std::vector<long>{3, 4, 0}));
    EXPECT_EQ(c->scrollView->contentOffset().x, 320);

    c->scrollView->setContentOffset(CGPointMake(640, 0));
    EXPECT_EQ(c->currentPageIndex, 0);
    EXPECT_EQ(c->page->displayedPage(), 0);
    EXPECT_EQ(laidOut(*c), (std::vector<long>{4, 0, 1}));
}

TEST_F(CycleScrollViewTest, SwipesTurnThePageEitherWay) {
    auto c = make(5);
    // A leftward swipe turns to page 1; the two rightward swipes after it go to 0 and then wrap to
    // 4.
    ASSERT_TRUE(driver->swipe(c->scrollView, -200, 0, false)) << driver->lastError();
    EXPECT_EQ(c->currentPageIndex, 1);
    EXPECT_EQ(c->page->displayedPage(), 1);
    EXPECT_EQ(c->scrollView->contentOffset().x, 320);
    ASSERT_TRUE(driver->swipe(c->scrollView, 200, 0, false)) << driver->lastError();
    ASSERT_TRUE(driver->swipe(c->scrollView, 200, 0, false)) << driver->lastError();
    EXPECT_EQ(c->currentPageIndex, 4);
    EXPECT_EQ(c->page->displayedPage(), 4);
    EXPECT_EQ(laidOut(*c), (std::vector<long>{3, 4, 0}));
}

TEST_F(CycleScrollViewTest, AdvancesEveryIntervalOnTheClock) {
    auto c = make(3);
    driver->advance(4.9);
    EXPECT_EQ(c->currentPageIndex, 0);
    // 4.9 seconds is short of the interval; the extra 0.2 crosses 5 seconds and turns one page.
    driver->advance(0.2);
    EXPECT_EQ(c->currentPageIndex, 1);
    EXPECT_EQ(c->page->displayedPage(), 1);
    driver->advance(5);
    EXPECT_EQ(c->currentPageIndex, 2);
    driver->advance(5);
    // The third turn with three pages wraps from 2 back to 0.
    EXPECT_EQ(c->currentPageIndex, 0);
    EXPECT_EQ(laidOut(*c), (std::vector<long>{2, 0, 1}));
    EXPECT_EQ(c->scrollView->contentOffset().x, 320);
}

TEST_F(CycleScrollViewTest, ADragPausesTheAdvanceUntilAFullIntervalAfterTheLift) {
    auto c = make(3);
    driver->advance(3);
    // A short drag that settles back on the same page.
    ASSERT_TRUE(driver->drag(CGPointMake(200, 90), CGPointMake(170, 90), 0.25, 10, false)) << driver->lastError();
    // The drag lifts at about 3.25 seconds, so the next turn is due near 8.25; 7.95 seconds in,
    // the page has not turned, and at 8.45 it has, although 5 seconds from the start had long
    // passed.
    driver->advance(4.7);
    EXPECT_EQ(c->currentPageIndex, 0);
    driver->advance(0.5);
    EXPECT_EQ(c->currentPageIndex, 1);
}

TEST_F(CycleScrollViewTest, OnePageStaysStillAndStillReportsTaps) {
    auto c = make(1);
    // With one page there are no neighbours: content is one slot wide and the offset stays at 0.
    EXPECT_EQ(c->scrollView->contentSize().width, 320);
    EXPECT_EQ(c->scrollView->contentOffset().x, 0);
    EXPECT_EQ(laidOut(*c), (std::vector<long>{0}));
    driver->advance(30);
    EXPECT_EQ(c->scrollView->contentOffset().x, 0);
    EXPECT_EQ(c->currentPageIndex, 0);
    ASSERT_TRUE(driver->tap(c)) << driver->lastError();
    EXPECT_EQ(taps, (std::vector<int64_t>{0}));
}

TEST_F(CycleScrollViewTest, NoPagesShowsNothingAndNeverAdvances) {
    auto c = make(0);
    // With no pages nothing is added to the scroll view, and the offset stays at the three-slot
    // middle of 320.
    EXPECT_TRUE(c->scrollView->subviews().empty());
    EXPECT_TRUE(c->contentViews.empty());
    driver->advance(30);
    EXPECT_EQ(c->currentPageIndex, 0);
    EXPECT_EQ(c->scrollView->contentOffset().x, 320);
    // Swiping an empty carousel asks the owner for no page.
    c->scrollView->setContentOffset(CGPointMake(0, 0));
    EXPECT_EQ(c->currentPageIndex, 0);
}

TEST_F(CycleScrollViewTest, TwoPagesShareTheirNeighbourView) {
    auto c = make(2);
    // With two pages the previous and next slots hold the same view, so the scroll view has two
    // subviews and page 1's view ends at 640, the last place it was put.
    EXPECT_EQ(laidOut(*c), (std::vector<long>{1, 0, 1}));
    ASSERT_EQ(c->scrollView->subviews().size(), 2u);
    EXPECT_EQ(pages[1]->frame().origin.x, 640);
    driver->advance(5.1);
    EXPECT_EQ(c->currentPageIndex, 1);
    ASSERT_TRUE(driver->tap(c)) << driver->lastError();
    // One report per tap, although the view was laid out twice.
    EXPECT_EQ(taps, (std::vector<int64_t>{1}));
}

TEST_F(CycleScrollViewTest, TapReportsThePageShown) {
    auto c = make(3);
    driver->advance(5.1);
    ASSERT_TRUE(driver->tap(c)) << driver->lastError();
    driver->advance(5);
    ASSERT_TRUE(driver->tap(c)) << driver->lastError();
    EXPECT_EQ(taps, (std::vector<int64_t>{1, 2}));
}

TEST_F(CycleScrollViewTest, NewPromotionsLayThePagesOutAnew) {
    auto c = make(5);
    driver->advance(5.1);
    ASSERT_EQ(c->currentPageIndex, 1);
    // Replacing the count callback resets the dots and lays out again around the current page 1 of
    // the three.
    c->setTotalPagesCount([] { return int64_t{3}; });
    EXPECT_EQ(c->page->numberOfPages(), 3);
    EXPECT_EQ(laidOut(*c), (std::vector<long>{0, 1, 2}));
}

// The timer must not keep a discarded carousel alive or keep firing after it.
TEST_F(CycleScrollViewTest, TheTimerGoesWithTheCarousel) {
    // The run loop's timer count is taken first so the end of the test can prove the carousel's
    // timer was removed.
    size_t before = NSRunLoop::mainRunLoop().timerCount();
    auto c = make(3);
    std::shared_ptr<NSTimer> timer = c->animationTimer;
    ASSERT_TRUE(timer && timer->isValid());
    std::weak_ptr<CycleScrollView> weak = c;
    // Dropping the last strong pointer must destroy the carousel, so the timer cannot hold it; the
    // timer then has to be invalid and gone from the run loop.
    c->removeFromSuperview();
    c.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(timer->isValid());
    driver->advance(30);
    EXPECT_EQ(NSRunLoop::mainRunLoop().timerCount(), before);
}

}  // namespace
