// The order list: paging by the two pulls, the tabs, the rows, the detail and the deletion.
#include <gtest/gtest.h>
#include "OrderListFixture.h"
#include "Orders/Order_Info_ViewController.h"

namespace {

// Pages of 20, 20 and 7 rows build 47 rows with ids 1 to 47. After the short page, both pulls end
// without sending anything.
TEST_F(OrderListTest, PagesOfTwentyTwentyAndSevenMakeFortySevenRowsThenPullsSendNothing) {
    scriptPages({20, 20, 7});
    auto list = showList();
    ASSERT_EQ(list->orderArr().size(), 20u);
    // pageIndex is the next page to ask for: page 1 has been read, so it is 2.
    EXPECT_EQ(list->pageIndex(), 2);
    EXPECT_FALSE(list->currentTable()->isHidden());
    EXPECT_TRUE(list->oneView->isHidden());
    // The footer asks for page 2, and the header, pulled down, for page 3: both append.
    pullAndWait(list, list->_footer[0], 40);
    EXPECT_EQ(list->orderArr()[20]["id"], 21) << "page 2 follows page 1";
    pullAndWait(list, list->_header[0], 47);
    // The 7-row page is shorter than 20, so pageIndex drops to 0.
    EXPECT_EQ(list->pageIndex(), 0);
    const auto pages = sentPages();
    // Each entry reads "page/status", and all three requests ask for status 1.
    EXPECT_EQ(pages, (std::vector<std::string>{"1/1", "2/1", "3/1"}));
    for (int i = 0; i < 47; ++i) EXPECT_EQ(list->orderArr()[static_cast<size_t>(i)]["id"], i + 1);
    EXPECT_FALSE(list->_footer[0]->isRefreshing());
    EXPECT_FALSE(list->_header[0]->isRefreshing());
    EXPECT_EQ(list->currentTable()->numberOfRowsInSection(0), 47);

    // With pageIndex at 0, both pulls stop without sending, and the log stays at three.
    list->_header[0]->beginRefreshing();
    list->_footer[0]->beginRefreshing();
    settleReplies();
    EXPECT_FALSE(list->_header[0]->isRefreshing());
    EXPECT_FALSE(list->_footer[0]->isRefreshing());
    EXPECT_EQ(sentPages().size(), 3u);
}

// An empty first page hides the table, shows oneView and sets pageIndex to 0 at once.
TEST_F(OrderListTest, AnEmptyFirstPageShowsTheEmptyViewAndPullsEndAtOnce) {
    scriptPages({0});
    auto list = showList();
    EXPECT_TRUE(list->orderArr().empty());
    EXPECT_TRUE(list->currentTable()->isHidden());
    EXPECT_FALSE(list->oneView->isHidden());
    EXPECT_EQ(list->pageIndex(), 0);
    list->_header[0]->beginRefreshing();
    settleReplies();
    EXPECT_FALSE(list->_header[0]->isRefreshing());
    EXPECT_EQ(sentPages().size(), 1u);
}

// A page longer than a page is no page of this list: nothing is added, and the pull that asked ends.
TEST_F(OrderListTest, APageOfTwentyOneAddsNothingAndItsPullEnds) {
    // The second page holds 21 rows, one more than a page.
    scriptPages({20, 21});
    auto list = showList();
    pull(list->_footer[0]);
    // The wait covers both the request and the end of the pull, since the page itself is dropped.
    ASSERT_TRUE(waitFor([&] { return sentPages().size() == 2 && !list->_footer[0]->isRefreshing(); }));
    settleReplies();
    EXPECT_EQ(list->orderArr().size(), 20u);
    // pageIndex stays at 2 and refreshBaseView returns to null.
    EXPECT_EQ(list->pageIndex(), 2);
    EXPECT_EQ(list->refreshBaseView(), nullptr);
}

TEST_F(OrderListTest, ATabAsksForItsFirstPageAndItsStatusDecidesTheRows) {
    auto list = showList();
    // Nothing is scripted here, so the service's own data must give a full page.
    ASSERT_EQ(list->orderArr().size(), 20u) << "the demo store has more than a page of unpaid orders";
    struct Case {
        long tab;
        const char* status;
        CGFloat rowHeight;
    };
    const Case cases[] = {{1, "已付款", 96}, {2, "已发货", 96}, {3, "已关闭", 96}, {4, "退款", 96}, {0, "未付款", 127}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tab);
        service_->clearRequests();
        // Holding the reply lets the test see the state right at the tap: the rows emptied and the
        // status and segment set.
        service_->scriptNext("GetOrderList", ScriptedAnswer::held());
        // Tab n is found by the tag kFirstTabTag + n.
        ASSERT_TRUE(driver->tap(driver->findByTag(Order_1_ViewController::kFirstTabTag + c.tab))) << driver->lastError();
        EXPECT_TRUE(list->orderArr().empty()) << "the list empties at the choice";
        EXPECT_EQ(list->payState(), c.status);
        EXPECT_EQ(list->m_indexSegment(), c.tab);
        service_->releaseHeld();
        ASSERT_TRUE(waitFor([&] { return !list->orderArr().empty(); }));
        settleReplies();
        // Tab n asks for page 1 with status n + 1, so tab 3 sends "1/4".
        EXPECT_EQ(sentPages(), std::vector<std::string>{"1/" + std::to_string(c.tab + 1)});
        // The underline sits at 64·tab + 30, putting tab 2 at 158. The pager scrolls 320 points
        // per tab, taking tab 4 to 1280.
        EXPECT_EQ(list->m_line->frame().origin.x, 64 * c.tab + 30);
        EXPECT_EQ(list->my_scroll->contentOffset().x, 320 * c.tab);
        auto table = list->currentTable();
        EXPECT_FALSE(table->isHidden());
        EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)).size.height, c.rowHeight);
        auto cell = std::dynamic_pointer_cast<OrderCell>(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
        ASSERT_TRUE(cell);
        // Only unpaid rows are 127 points tall and show their button bar; the 96-point rows hide
        // it.
        EXPECT_EQ(cell->btnBgView->isHidden(), c.rowHeight == 96);
        EXPECT_FALSE(cell->clientName->text().empty());
        EXPECT_FALSE(cell->dateLabel->text().empty());
    }
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().objectForKey("is_shop"), std::optional<Json>("0"));
}

TEST_F(OrderListTest, ARowOpensTheDetailWithTheTabsStatusAndARowWithoutIdOpensNothing) {
    Json rows = pageRows(2, 1);
    rows[1].erase("id");
    // Row 0 gets the text id "57", and row 1 has no id at all.
    rows[0]["id"] = "57";
    service_->scriptNext("GetOrderList", ScriptedAnswer::withResultText(resultText(200, Json{{"orderList", rows}})));
    auto list = showList();
    // Selecting the row without an id pushes nothing.
    list->didSelectRowAtIndexPath(list->currentTable().get(), NSIndexPath::indexPathForRow(1, 0));
    driver->settle();
    EXPECT_EQ(list->navigationController()->topViewController(), list);
    auto cell = list->currentTable()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
    // Tapping the address in row 0 opens the detail, with the text id read as 57.
    ASSERT_TRUE(driver->tap(std::static_pointer_cast<OrderCell>(cell)->clientAddress)) << driver->lastError();
    settleReplies();
    auto detail = std::dynamic_pointer_cast<Order_Info_ViewController>(list->navigationController()->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->orderId(), 57);
    EXPECT_EQ(detail->payStr(), "未付款");
    // The detail is pushed rather than presented, so isDismiss is false.
    EXPECT_FALSE(detail->isDismiss());
    EXPECT_TRUE(detail->hidesBottomBarWhenPushed());
}

TEST_F(OrderListTest, DeletingSendsTheIdAsItCameAndTheOrderLeavesTheService) {
    auto list = showList();
    ASSERT_FALSE(list->orderArr().empty());
    const Json first = list->orderArr()[0];
    // "取消" sends nothing.
    ASSERT_TRUE(tapRowButton(list, 0, "删除订单"));
    ASSERT_EQ(alertTitles(), std::vector<std::string>{"删除订单"});
    EXPECT_EQ(UIAlertView::topAlert()->message(), "确定删除订单?");
    // Cancelling sends no DeleteOrder.
    ASSERT_TRUE(driver->pressAlertButton("取消"));
    settleReplies();
    EXPECT_TRUE(service_->requests("DeleteOrder").empty());

    ASSERT_TRUE(tapRowButton(list, 0, "删除订单"));
    ASSERT_TRUE(driver->pressAlertButton("确定"));
    // Success reloads the list; the wait ends when row 0 changes or the list empties.
    ASSERT_TRUE(waitFor([&] { return list->orderArr().empty() || list->orderArr()[0] != first; }));
    settleReplies();
    auto deletes = service_->requests("DeleteOrder");
    ASSERT_EQ(deletes.size(), 1u);
    // The id is sent in the type the row had, here a number.
    EXPECT_EQ(dataOf(deletes[0]), (Json{{"orderId", first["id"]}})) << "a number stays a number";
    EXPECT_TRUE(alertTitles().empty()) << "no message on success";

    // The list read back lacks the order.
    service_->clearRequests();
    // Choosing the first tab again reads the list back, and none of the 20 rows has the deleted
    // id.
    ASSERT_TRUE(driver->tap(driver->findByTag(Order_1_ViewController::kFirstTabTag)));
    ASSERT_TRUE(waitFor([&] { return list->orderArr().size() == 20; }));
    for (const Json& row : list->orderArr()) EXPECT_NE(row["id"], first["id"]);
}

TEST_F(OrderListTest, ATextIdIsDeletedAsTextAndTheLastRowLeavesAnEmptyTableUntilTheNextAppearance) {
    Json rows = pageRows(1, 1);
    rows[0]["id"] = "1002";
    service_->scriptNext("GetOrderList", ScriptedAnswer::withResultText(resultText(200, Json{{"orderList", rows}})));
    auto list = showList();
    ASSERT_TRUE(tapRowButton(list, 0, "删除订单"));
    ASSERT_TRUE(driver->pressAlertButton("确定"));
    ASSERT_TRUE(waitFor([&] { return list->orderArr().empty(); }));
    settleReplies();
    // The text id "1002" stays text in the request.
    EXPECT_EQ(dataOf(service_->requests("DeleteOrder").at(0)), (Json{{"orderId", "1002"}}));
    // Once the last row goes, the table stays visible with zero rows and oneView hidden.
    EXPECT_FALSE(list->currentTable()->isHidden());
    EXPECT_TRUE(list->oneView->isHidden());
    EXPECT_EQ(list->currentTable()->numberOfRowsInSection(0), 0);
    // Only the next viewWillAppear swaps the table for the empty view.
    list->viewWillAppear(false);
    EXPECT_TRUE(list->currentTable()->isHidden());
    EXPECT_FALSE(list->oneView->isHidden());
}

}  // namespace
