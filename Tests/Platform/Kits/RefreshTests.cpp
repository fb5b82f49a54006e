/*
 * These tests check pull-to-refresh header and footer views attached to a 320 × 400 scroll view
 * whose content is 1000 tall. Touches are driven through the fixture's drag, which holds still
 * before lifting so no fling moves the list afterwards. A recorder delegate collects begin and end
 * calls and every state change in order, so each test can check which view refreshed and when.
 * Advancing the manual clock by 2 seconds lets offset animations settle before positions are read.
 * The last test moves both views onto a table whose reloads must not remove them.
 */
#include <gtest/gtest.h>

#include "Kits/PullRefreshView.h"
#include "KitsTestSupport.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"

namespace {

struct RefreshRecorder : PullRefreshViewDelegate {
    std::vector<std::shared_ptr<PullRefreshView>> began, ended;
    std::vector<PullRefreshState> states;
    // When set, the recorder ends the refresh from inside the begin callback, which checks that
    // the view tolerates being ended while it is still starting.
    bool endAtOnce = false;
    void refreshViewBeginRefreshing(const std::shared_ptr<PullRefreshView>& v) override {
        began.push_back(v);
        if (endAtOnce) v->endRefreshing();
    }
    void refreshViewEndRefreshing(const std::shared_ptr<PullRefreshView>& v) override { ended.push_back(v); }
    void stateChange(const std::shared_ptr<PullRefreshView>&, PullRefreshState s) override { states.push_back(s); }
};

class PullToRefreshTest : public KitsWindowTest {
protected:
    void SetUp() override {
        KitsWindowTest::SetUp();
        list = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, 400));
        list->setContentSize(CGSizeMake(320, 1000));
        window->addSubview(list);
        header = PullRefreshHeader::make();
        header->setScrollView(list);
        header->setDelegate(recorder);
        footer = PullRefreshFooter::make();
        footer->setScrollView(list);
        footer->setDelegate(recorder);
    }
    // Pulls start at y = 100 to drag down and at y = 350 to drag up, both inside the 400-tall
    // list, so the list receives the touches.
    void pullDown(CGFloat distance) { drag(CGPointMake(160, 100), CGPointMake(160, 100 + distance)); }
    void pullUp(CGFloat distance) { drag(CGPointMake(160, 350), CGPointMake(160, 350 - distance)); }

    std::shared_ptr<UIScrollView> list;
    std::shared_ptr<PullRefreshHeader> header;
    std::shared_ptr<PullRefreshFooter> footer;
    std::shared_ptr<RefreshRecorder> recorder = std::make_shared<RefreshRecorder>();
};

TEST_F(PullToRefreshTest, ShortPullDoesNotRefresh) {
    // A 100-point pull stays short of the threshold that a 250-point pull crosses; after release
    // the content settles back to offset 0.
    pullDown(100);
    EXPECT_FALSE(header->isRefreshing());
    EXPECT_TRUE(recorder->began.empty());
    NSRunLoop::mainRunLoop().advance(2);
    EXPECT_EQ(list->contentOffset().y, 0) << "the content springs back";
}

TEST_F(PullToRefreshTest, PullPastThresholdShowsReleaseTextAndRefreshesOnlyOnRelease) {
    window->sendTouch(UITouchPhaseBegan, CGPointMake(160, 100));
    // Twenty moves of 10 points take the finger from 100 to 300 without lifting it, which is past
    // the threshold, so the header shows the release text while nothing has begun yet.
    for (int y = 110; y <= 300; y += 10) {
        NSRunLoop::mainRunLoop().advance(0.016);
        window->sendTouch(UITouchPhaseMoved, CGPointMake(160, y));
    }
    EXPECT_EQ(header->state(), PullRefreshState::Pulling);
    EXPECT_EQ(header->statusText(), "松开即可刷新");
    EXPECT_TRUE(recorder->began.empty()) << "nothing starts while the finger is down";
    window->sendTouch(UITouchPhaseEnded, CGPointMake(160, 300));

    EXPECT_TRUE(header->isRefreshing());
    EXPECT_EQ(header->statusText(), "正在刷新...");
    ASSERT_EQ(recorder->began.size(), 1u);
    EXPECT_EQ(recorder->began[0], header);
    EXPECT_FALSE(footer->isRefreshing());
    NSRunLoop::mainRunLoop().advance(2);
    // While refreshing, the top inset grows by the header height and the offset rests at minus
    // that height, keeping the header on screen after the spring-back.
    EXPECT_EQ(list->contentInset().top, PullRefreshView::kPullViewHeight);
    EXPECT_EQ(list->contentOffset().y, -PullRefreshView::kPullViewHeight) << "the header stays in sight";
}

TEST_F(PullToRefreshTest, EndRefreshingRestoresTheListAndTellsTheDelegate) {
    pullDown(250);
    ASSERT_TRUE(header->isRefreshing());
    header->endRefreshing();
    EXPECT_FALSE(header->isRefreshing());
    EXPECT_EQ(header->statusText(), "下拉刷新");
    // endRefreshing resets the inset at once, but the offset only returns to 0 through the
    // animation on the clock.
    EXPECT_EQ(list->contentInset().top, 0);
    NSRunLoop::mainRunLoop().advance(2);
    EXPECT_EQ(list->contentOffset().y, 0);
    ASSERT_EQ(recorder->ended.size(), 1u);
    EXPECT_EQ(recorder->ended[0], header);

    pullDown(250);
    EXPECT_EQ(recorder->began.size(), 2u) << "a later pull refreshes again";
}

TEST_F(PullToRefreshTest, PullingAgainWhileRefreshingStartsNothing) {
    pullDown(250);
    pullDown(250);
    EXPECT_EQ(recorder->began.size(), 1u);
}

TEST_F(PullToRefreshTest, FooterRefreshesAfterAPullBeyondTheEnd) {
    // The largest offset is content height minus view height: 1000 − 400 = 600.
    list->setContentOffset(CGPointMake(0, 600));  // the end of the content
    pullUp(100);
    EXPECT_FALSE(footer->isRefreshing());
    pullUp(250);
    ASSERT_TRUE(footer->isRefreshing());
    EXPECT_FALSE(header->isRefreshing());
    ASSERT_EQ(recorder->began.size(), 1u);
    EXPECT_EQ(recorder->began[0], footer);
    EXPECT_EQ(footer->statusText(), "正在加载...");
    // The footer's top is the content height, and refreshing adds its height to the scroll range,
    // so the list rests at 600 + kPullViewHeight.
    EXPECT_EQ(footer->frame().origin.y, 1000) << "the footer sits under the content";
    NSRunLoop::mainRunLoop().advance(2);
    EXPECT_EQ(list->contentOffset().y, 600 + PullRefreshView::kPullViewHeight);

    // A new page arrives, then the refresh ends: the list keeps its place.
    list->setContentSize(CGSizeMake(320, 2000));
    // The content is now 2000 tall, so 600 + kPullViewHeight is within the range even with the
    // bottom inset removed; the list keeps that offset while the footer moves to y = 2000.
    footer->endRefreshing();
    EXPECT_EQ(list->contentInset().bottom, 0);
    EXPECT_EQ(footer->frame().origin.y, 2000);
    NSRunLoop::mainRunLoop().advance(2);
    EXPECT_EQ(list->contentOffset().y, 600 + PullRefreshView::kPullViewHeight);
}

TEST_F(PullToRefreshTest, FooterFollowsTheContentWithoutBeingPulled) {
    // A list that grows or shrinks by a reload moves its footer at once, so it never lies over rows.
    struct Case {
        CGFloat contentHeight;
        CGFloat footerY;
    };
    // The footer sits at the larger of the content height and the 400-point view height, so
    // 100-tall content puts it at 400; the header stays above the content at all three sizes.
    for (const Case& c : {Case{2400, 2400}, Case{1500, 1500}, Case{100, 400}}) {
        list->setContentSize(CGSizeMake(320, c.contentHeight));
        EXPECT_EQ(footer->frame().origin.y, c.footerY) << "content height " << c.contentHeight;
        EXPECT_EQ(header->frame().origin.y, -PullRefreshView::kPullViewHeight);
    }
    // A footer taken off its list no longer follows it.
    footer->detach();
    CGRect before = footer->frame();
    list->setContentSize(CGSizeMake(320, 3000));
    EXPECT_EQ(footer->frame().origin.y, before.origin.y);
}

TEST_F(PullToRefreshTest, FooterOfAShortListIsPulledFromTheTop) {
    // Content of 100 is shorter than the view, so the footer waits at y = 400 and an upward pull
    // from offset 0 reaches it; ending the refresh leaves the offset at 0.
    list->setContentSize(CGSizeMake(320, 100));
    pullUp(250);
    EXPECT_TRUE(footer->isRefreshing());
    EXPECT_FALSE(header->isRefreshing());
    footer->endRefreshing();
    NSRunLoop::mainRunLoop().advance(2);
    EXPECT_EQ(list->contentOffset().y, 0);
}

TEST_F(PullToRefreshTest, DelegateMayEndTheRefreshInsideTheBeginCall) {
    recorder->endAtOnce = true;
    // The recorder ends the refresh inside this begin call, so both callbacks fire once and the
    // inset and offset come back to their resting values.
    header->beginRefreshing();
    EXPECT_EQ(recorder->began.size(), 1u);
    EXPECT_EQ(recorder->ended.size(), 1u);
    EXPECT_FALSE(header->isRefreshing());
    EXPECT_EQ(list->contentInset().top, 0);
    NSRunLoop::mainRunLoop().advance(2);
    EXPECT_EQ(list->contentOffset().y, 0);
}

TEST_F(PullToRefreshTest, StateChangesAreReported) {
    pullDown(250);
    header->endRefreshing();
    // The recorder starts empty and the first report is Pulling, so reaching the threshold,
    // releasing and ending produce exactly these three states.
    EXPECT_EQ(recorder->states,
              (std::vector<PullRefreshState>{PullRefreshState::Pulling, PullRefreshState::Refreshing, PullRefreshState::Normal}));
}

TEST_F(PullToRefreshTest, FreedViewNoLongerWatchesTheList) {
    // After detach, the header has no superview and a pull past the threshold starts no refresh.
    header->detach();
    EXPECT_EQ(header->superview(), nullptr);
    pullDown(250);
    EXPECT_TRUE(recorder->began.empty());
}

TEST_F(PullToRefreshTest, GoneDelegateIsNotCalled) {
    // Resetting the pointer drops the fixture's reference to the recorder, yet the pull still
    // starts a refresh, now with no recorder to tell.
    recorder.reset();
    pullDown(250);
    EXPECT_TRUE(header->isRefreshing());
}

// A data source with an adjustable row count; each cell is a new default cell with the reuse
// identifier "Cell".
struct Rows : UITableViewDataSource {
    int64_t count = 30;
    int64_t numberOfRowsInSection(UITableView*, int64_t) override { return count; }
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView*, const NSIndexPathRef&) override {
        return std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "Cell");
    }
};

TEST_F(PullToRefreshTest, PullViewsWorkOnATableThatReloads) {
    auto rows = std::make_shared<Rows>();
    auto table = std::make_shared<UITableView>(CGRectMake(0, 0, 320, 400));
    table->setDataSource(rows);
    // The first list is taken out of the window so that drags land on the table; the fixture's
    // header and footer stay attached to that list and are not tested here.
    list->removeFromSuperview();
    window->addSubview(table);
    auto tableHeader = PullRefreshHeader::make();
    tableHeader->setScrollView(table);
    tableHeader->setDelegate(recorder);
    auto tableFooter = PullRefreshFooter::make();
    tableFooter->setScrollView(table);
    tableFooter->setDelegate(recorder);
    table->reloadData();
    window->layoutPass();

    pullDown(250);
    ASSERT_EQ(recorder->began.size(), 1u);
    EXPECT_EQ(recorder->began[0], tableHeader);
    // A reload with twice as many rows must keep both pull views as subviews of the table, and the
    // footer then follows the new content height.
    rows->count = 60;
    table->reloadData();
    tableHeader->endRefreshing();
    window->layoutPass();
    EXPECT_EQ(tableHeader->superview(), table) << "the table keeps its pull views across reloads";
    EXPECT_EQ(tableFooter->superview(), table);

    // Scrolling to maximumContentOffset first puts the table at its end, so the upward pull
    // reaches the footer rather than only scrolling the rows.
    table->setContentOffset(CGPointMake(0, table->maximumContentOffset().y));
    pullUp(250);
    ASSERT_EQ(recorder->began.size(), 2u);
    EXPECT_EQ(recorder->began[1], tableFooter);
    EXPECT_EQ(tableFooter->frame().origin.y, table->contentSize().height);
}

}  // namespace
