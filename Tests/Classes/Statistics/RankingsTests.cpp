// The top-100 and branch rankings.
#include "StatisticsFixture.h"

#include "Statistics/FirmRankViewController.h"
#include "Statistics/RankViewController.h"
#include "UIKit/UIApplication.h"

namespace {

// SalesOrder counts down from n, so the first row carries "n". Sales and money fall by one per
// row, and StoreId is a number starting at 100.
Json rows(int n) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back(Json{{"SalesOrder", std::to_string(n - i)}, {"StoreName", "店" + std::to_string(i)},
                            {"Sales", std::to_string(1000 - i)}, {"MoneyCount", std::to_string(20000 - i) + ".00"},
                            {"StoreId", 100 + i}});
    return list;
}

}  // namespace

class RankingsTest : public StatisticsTest {
protected:
    template <class Cell>
    std::shared_ptr<Cell> cellAt(const std::shared_ptr<UITableView>& table, int64_t row) {
        // Cells exist only for visible rows, so the row is scrolled to and the layout settled
        // first. The cast yields null if the table made a different cell type, which callers
        // assert against.
        table->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0), UITableViewScrollPositionMiddle, false);
        driver->settle();
        return std::dynamic_pointer_cast<Cell>(table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
    }
    // The last row lies within the visible part of the window once scrolled to the end.
    bool lastRowInReach(const std::shared_ptr<UITableView>& table, int64_t rows) {
        table->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(rows - 1, 0), UITableViewScrollPositionBottom, false);
        driver->settle();
        CGRect r = table->convertRectToView(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(rows - 1, 0)), nullptr);
        // The last row passes when its bottom is within the window height, allowing half a point,
        // and its top is not above y 64.
        return CGRectGetMaxY(r) <= window->bounds().size.height + 0.5 && r.origin.y >= 64;
    }
};

TEST_F(RankingsTest, Top100ShowsAtMostAHundredRowsInTheListsOrder) {
    auto screen = std::make_shared<RankViewController>();
    // 150 rows are given, but only the first 100 of the list are shown.
    screen->setRankArr(rows(150));
    open(screen);
    EXPECT_EQ(screen->title(), "Top 100");
    EXPECT_EQ(screen->myTable->numberOfRowsInSection(0), 100);
    auto first = cellAt<RankViewCell>(screen->myTable, 0);
    ASSERT_TRUE(first);
    // Only row 0 shows its gap view, as rows 0 and 99 check.
    EXPECT_FALSE(first->firstCellGap->isHidden());
    // The rank text comes from SalesOrder, not from the row position, so the first row shows
    // "150".
    EXPECT_EQ(first->rankNum->text(), "150");
    EXPECT_EQ(first->storeName->text(), "店0");
    EXPECT_EQ(first->sellNu->text(), "1000");
    EXPECT_EQ(first->money->text(), "20000.00");
    auto last = cellAt<RankViewCell>(screen->myTable, 99);
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->firstCellGap->isHidden());
    EXPECT_EQ(last->storeName->text(), "店99");
    ASSERT_TRUE(driver->writePNG(outputPath("top-100.png")));
}

TEST_F(RankingsTest, ARowOpensItsStoresPageOnceAndARowWithoutStoreNothing) {
    // StoreId given as the number 21 and as the string "21" must lead to the same address. The
    // third row has no StoreId.
    Json list = {{{"SalesOrder", "1"}, {"StoreId", 21}}, {{"SalesOrder", "2"}, {"StoreId", "21"}}, {{"SalesOrder", "3"}}};
    auto screen = std::make_shared<RankViewController>();
    screen->setRankArr(list);
    open(screen);
    const std::string expected = service_->webHost() + "/plumetshop/21.html";
    EXPECT_EQ(screen->storePageAddress(0), expected);
    EXPECT_EQ(screen->storePageAddress(1), expected);
    EXPECT_EQ(screen->storePageAddress(2), "");
    for (int row = 0; row < 3; ++row) {
        auto cell = cellAt<RankViewCell>(screen->myTable, row);
        ASSERT_TRUE(cell);
        ASSERT_TRUE(driver->tap(cell)) << driver->lastError();
    }
    // Three taps open only two addresses, so the row without a store opens nothing, and each of
    // the others opens its page exactly once.
    EXPECT_EQ(UIApplication::sharedApplication().openedURLs(), (std::vector<std::string>{expected, expected}));
}

TEST_F(RankingsTest, BranchesAreNumberedByPositionAndShowTheirCodes) {
    auto screen = open<FirmRankViewController>();
    // The branch list comes from the service's reply to GetOrgdailyOrders, so the test waits for
    // all 18 entries to arrive.
    ASSERT_TRUE(waitFor([&] { return screen->rankArr().size() == 18; }));
    EXPECT_EQ(screen->title(), "企业销售排名");
    auto sent = service_->requests("GetOrgdailyOrders");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].hasData);
    for (int64_t row : {0, 17}) {
        auto cell = cellAt<FirmCell>(screen->myTable, row);
        ASSERT_TRUE(cell);
        const Json& entry = screen->rankArr()[static_cast<size_t>(row)];
        // Branch ranks are numbered row + 1 by position, and the second number column shows the
        // branch's jgid.
        EXPECT_EQ(cell->rankNum->text(), std::to_string(row + 1));
        EXPECT_EQ(cell->storeName->text(), entry["DisplayName"].get<std::string>());
        EXPECT_EQ(cell->sellNu->text(), entry["jgid"].get<std::string>());
        EXPECT_EQ(cell->money->text(), entry["orgMoneyCount"].get<std::string>());
        EXPECT_EQ(cell->firstCellGap->isHidden(), row != 0);
    }
    // Fitted to the view under the bar: the last branch can be scrolled into sight.
    EXPECT_TRUE(lastRowInReach(screen->myTable, 18));
    ASSERT_TRUE(driver->writePNG(outputPath("branch-ranking-end.png")));
}

TEST_F(RankingsTest, BranchRepliesTheKitReads) {
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        const char* alert;
        size_t renewals;
        int backToLogin;
    };
    const Case cases[] = {
        {"202", ScriptedAnswer::withCode(202, "排名暂不可用"), "排名暂不可用", 0, 0},
        {"failure", ScriptedAnswer::withStatus(500), "您的网络请求超时!", 0, 0},
        {"40104", ScriptedAnswer::withCode(40104, "access_token已过期"), "", 1, 0},
        {"40105", ScriptedAnswer::withCode(40105, "登录已失效"), "", 0, 1},
    };
    // Each case starts from a fresh login with no alerts, no recorded requests and a zeroed
    // counter, so the counts and messages checked belong to that case alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NSUserDefaults::standardUserDefaults().removeObjectForKey("received_token");
        logIn();
        UIAlertView::dismissAll();
        service_->clearRequests();
        backToLogin = 0;
        service_->scriptNext("GetOrgdailyOrders", c.answer);
        auto screen = open<FirmRankViewController>();
        // The wait ends on whichever outcome the case produces: an alert, a return to login, or a
        // token renewal.
        ASSERT_TRUE(waitFor([&] {
            return !alertMessages().empty() || backToLogin > 0 || count("assign_new_access_token") > 0;
        }));
        EXPECT_TRUE(screen->rankArr().empty());
        // An empty alert string means the case does not check alerts.
        if (*c.alert) {
            EXPECT_EQ(alertMessages(), (std::vector<std::string>{c.alert}));
        }
        EXPECT_EQ(count("assign_new_access_token"), c.renewals);
        EXPECT_EQ(backToLogin, c.backToLogin);
    }
}
