// The monthly rebate with its withdrawal, and the rebate entries of a month.
#include "StatisticsFixture.h"

#include "Statistics/DetailProfitViewController.h"
#include "Orders/Order_Info_ViewController.h"
#include "Statistics/SummaryProfitViewController.h"

namespace {

// monthProfit appears as a string with decimals, a number and a string without a point, so each
// form reaches the amount display.
const Json kMonths = Json::array({{{"month", "2014-11"}, {"monthProfit", "208.40"}},
                                  {{"month", "2014-10"}, {"monthProfit", 120.5}},
                                  {{"month", "2014-09"}, {"monthProfit", "356"}}});

// Every entry shares order_id 1001 and the given status, so any tapped row opens that same order.
Json entries(int n, int status = 1) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back(Json{{"profit", "1.00"}, {"order_no", "PL" + std::to_string(i)}, {"order_id", 1001},
                            {"description", "返利"}, {"addTime", "2014-10-01 10:00:00"}, {"status", status}});
    return list;
}

// Wraps a list as a code-200 reply under data.profitDetailsList, the shape the detail screen pages
// through.
std::string page(const Json& list) {
    return Json{{"code", 200}, {"message", "成功"}, {"data", {{"profitDetailsList", list}}}}.dump();
}

}  // namespace

class RebatesTest : public StatisticsTest {
protected:
    // The months are handed to the screen directly, so opening it sends no request for them.
    std::shared_ptr<SummaryProfitViewController> openMonths(const Json& months = kMonths) {
        auto screen = std::make_shared<SummaryProfitViewController>();
        screen->setM_summaryProfits(months);
        return open(screen);
    }
    std::shared_ptr<DetailProfitViewController> openDetail(const std::string& month) {
        auto screen = std::make_shared<DetailProfitViewController>();
        screen->setM_strMonth(month);
        open(screen);
        // Waits until the first page request has been sent and has finished. The wait's result is
        // not checked, so a reply that never comes shows up later as a failed expectation.
        waitFor([&] { return service_->requests("myProfitDetails").size() == 1 && !screen->runningRequest()->isExecuting(); });
        return screen;
    }
    // A pull at one end; waits for its reply when one is asked for.
    void pull(const std::shared_ptr<DetailProfitViewController>& s, const std::shared_ptr<PullRefreshView>& view) {
        const size_t before = count("myProfitDetails");
        view->beginRefreshing();
        driver->settle();
        if (count("myProfitDetails") > before || s->runningRequest()->isExecuting())
            waitFor([&] { return !s->runningRequest()->isExecuting(); });
        drain();
    }
    std::vector<std::string> pagesAsked() const {
        std::vector<std::string> out;
        // The pageindex of each sent request, in sending order, with an empty string where none
        // was sent.
        for (const auto& r : service_->requests("myProfitDetails")) out.push_back(textOrEmpty(valueForKey(dataOf(r), "pageindex")));
        return out;
    }
    // Walks the whole view tree depth first, so labels nested in cell content views are found too.
    static std::vector<std::string> labelTexts(const std::shared_ptr<UIView>& root) {
        std::vector<std::string> out;
        std::vector<std::shared_ptr<UIView>> stack{root};
        while (!stack.empty()) {
            auto v = stack.back();
            stack.pop_back();
            if (auto l = std::dynamic_pointer_cast<UILabel>(v)) out.push_back(l->text());
            for (auto& s : v->subviews()) stack.push_back(s);
        }
        return out;
    }
};

TEST_F(RebatesTest, AnAmountSplitsIntoYuanAndDecimals) {
    struct Case {
        const char* amount;
        const char* yuan;
        const char* decimals;
    };
    // Decimals are not padded ("120.5" gives "5"). A missing point gives "00" decimals. Two points
    // give "00" for both parts, and an empty amount gives an empty yuan part.
    const Case cases[] = {{"120.56", "120", "56"}, {"120.5", "120", "5"}, {"120", "120", "00"},
                          {"1.2.3", "00", "00"}, {"", "", "00"}};
    for (const auto& c : cases) {
        auto [yuan, decimals] = SummaryProfitViewController::amountParts(c.amount);
        EXPECT_EQ(yuan, c.yuan) << c.amount;
        EXPECT_EQ(decimals, c.decimals) << c.amount;
    }
    auto screen = openMonths();
    // Row 1 holds the number 120.5, which shows as "￥ 120." and "5".
    auto cell = screen->myTable->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0));
    ASSERT_TRUE(cell);
    auto texts = labelTexts(cell);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "￥ 120."), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "5"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "2014-10"), texts.end());
    // The withdrawal button ends at the view's bottom edge under the bar.
    EXPECT_DOUBLE_EQ(CGRectGetMaxY(screen->cashButton->frame()), screen->view()->bounds().size.height);
    ASSERT_TRUE(driver->writePNG(outputPath("monthly-rebate.png")));
}

TEST_F(RebatesTest, EveryWithdrawalReplyShowsItsMessage) {
    struct Case {
        const char* name;
        std::optional<ScriptedAnswer> answer;
        std::vector<std::string> alerts;
        bool backToLogin;
        bool renewsToken;
    };
    // With no scripted answer, the first case gets the service's own success reply.
    const Case cases[] = {
        {"live 200", std::nullopt, {"提现申请已提交，预计3个工作日内到账"}, false, false},
        {"202", ScriptedAnswer::withCode(202, "暂无可提现的返利"), {"暂无可提现的返利"}, false, false},
        {"40104", ScriptedAnswer::withCode(40104, "access_token已过期"), {"access_token已过期", "成功"}, false, true},
        {"40105", ScriptedAnswer::withCode(40105, "登录已失效"), {"登录已失效"}, true, false},
        {"failure", ScriptedAnswer::withStatus(500), {"您的网络请求超时!"}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NSUserDefaults::standardUserDefaults().removeObjectForKey("received_token");
        logIn();
        const std::string token = stored("received_token");
        UIAlertView::dismissAll();
        service_->clearRequests();
        backToLogin = 0;
        if (c.answer) service_->scriptNext("withdrawCash", *c.answer);
        auto screen = openMonths();
        ASSERT_TRUE(driver->tap(screen->cashButton)) << driver->lastError();
        // The wait needs both the expected number of alerts and the request to have finished,
        // because 40104 yields a second alert after the renewal.
        ASSERT_TRUE(waitFor([&] { return alertMessages().size() >= c.alerts.size() && !screen->runningRequest()->isExecuting(); }));
        drain();
        EXPECT_EQ(alertMessages(), c.alerts);
        EXPECT_EQ(backToLogin, c.backToLogin ? 1 : 0);
        // No reply, whether success or failure, changes the monthly list.
        EXPECT_EQ(screen->m_summaryProfits(), kMonths);
        const auto sent = service_->requests("withdrawCash");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_FALSE(sent[0].hasData);
        if (c.renewsToken) {
            // The renewed token is kept; the withdrawal is not sent again.
            EXPECT_NE(stored("received_token"), token);
            const auto live = service_->liveTokens();
            EXPECT_NE(std::find(live.begin(), live.end(), stored("received_token")), live.end());
        }
    }
}

// The renewal after a withdrawal's 40104 is refused as spent, but another renewal has replaced the
// token meanwhile: the session goes on with that token.
TEST_F(RebatesTest, ARenewalRefusedAfterTheTokenWasReplacedKeepsTheSession) {
    logIn();
    NSUserDefaults::standardUserDefaults().setBool(true, "ISLOGIN");
    service_->scriptNext("withdrawCash", ScriptedAnswer::withCode(40104, "access_token已过期"));
    auto spent = ScriptedAnswer::withCode(40105, "登录已失效");
    spent.hold = true;
    service_->scriptNext("assign_new_access_token", spent);
    backToLogin = 0;
    auto screen = openMonths();
    ASSERT_TRUE(driver->tap(screen->cashButton)) << driver->lastError();
    // The withdrawal's 40104 is read on the main loop, which then sends the renewal.
    ASSERT_TRUE(waitFor([&] { return service_->heldAnswers() == 1; }));
    NSUserDefaults::standardUserDefaults().setObject("renewed-elsewhere", "received_token");
    service_->releaseHeld();
    ASSERT_TRUE(waitFor([&] { return alertMessages().size() >= 2 && !screen->runningRequest()->isExecuting(); }));
    drain();
    // Both messages are still shown, but with the stored token no longer the one that was renewed,
    // the 40105 keeps the login flag and the token and does not return to login.
    EXPECT_EQ(alertMessages(), (std::vector<std::string>{"access_token已过期", "登录已失效"}));
    EXPECT_EQ(backToLogin, 0);
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("ISLOGIN"));
    EXPECT_EQ(stored("received_token"), "renewed-elsewhere");
}

TEST_F(RebatesTest, ATapWhileAWithdrawalIsOutSendsNothing) {
    // The withdrawal's reply is held, so the request stays out across the second tap.
    service_->scriptNext("withdrawCash", ScriptedAnswer::held());
    auto screen = openMonths();
    ASSERT_TRUE(driver->tap(screen->cashButton));
    ASSERT_TRUE(driver->tap(screen->cashButton));
    EXPECT_TRUE(screen->isWithdrawing());
    service_->releaseHeld();
    ASSERT_TRUE(waitFor([&] { return !alertMessages().empty(); }));
    // The second tap, made while the first withdrawal was out, sent nothing.
    EXPECT_EQ(count("withdrawCash"), 1u);
    EXPECT_FALSE(screen->isWithdrawing());
    UIAlertView::dismissAll();
    // Once the reply has arrived and its alert is dismissed, a tap sends a new withdrawal.
    ASSERT_TRUE(driver->tap(screen->cashButton));
    ASSERT_TRUE(waitFor([&] { return !alertMessages().empty(); }));
    EXPECT_EQ(count("withdrawCash"), 2u);
}

TEST_F(RebatesTest, AMonthOpensItsOwnEntriesAndAMissingMonthAsksForNothingNamed) {
    Json months = kMonths;
    // A fourth month with no "month" key is added to check the empty case.
    months.push_back(Json{{"monthProfit", "1.00"}});
    auto screen = openMonths(months);
    for (int row : {2, 0, 3}) {
        service_->clearRequests();
        auto cell = screen->myTable->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0));
        // A row outside the visible area has no cell until the table is scrolled to it.
        if (!cell) {
            screen->myTable->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0), UITableViewScrollPositionMiddle, false);
            driver->settle();
            cell = screen->myTable->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0));
        }
        ASSERT_TRUE(cell) << row;
        ASSERT_TRUE(driver->tap(cell)) << driver->lastError();
        driver->advance(1);
        auto detail = top<DetailProfitViewController>();
        ASSERT_TRUE(detail) << row;
        // Row 3 has no month, so the detail screen keeps an empty month and requests page "1" with
        // month "".
        const std::string expected = row == 3 ? "" : months[static_cast<size_t>(row)]["month"].get<std::string>();
        EXPECT_EQ(detail->m_strMonth(), expected);
        auto sent = this->sent("myProfitDetails");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(dataOf(sent[0]), (Json{{"month", expected}, {"pageindex", "1"}}));
        // The screen is popped after each row so the next tap starts from the monthly list.
        nav->popViewControllerAnimated(false);
        driver->settle();
    }
}

TEST_F(RebatesTest, PullsAppendTheNextPageUntilAShortOne) {
    // 27 entries: a full page, then 7; then pulls end at once.
    auto s = openDetail("2014-09");
    EXPECT_EQ(s->profitArr().size(), 20u);
    // After a full page of 20, pageIndex names the next page, here 2.
    EXPECT_EQ(s->pageIndex(), 2);
    const Json firstPage = s->profitArr();
    pull(s, s->_header);
    EXPECT_EQ(s->profitArr().size(), 27u);
    // The short second page sets pageIndex to 0, which stops further pulls. That is why the pulls
    // below send nothing and only pages "1" and "2" were asked for.
    EXPECT_EQ(s->pageIndex(), 0);
    // The header's pull appended; the first page stays first.
    EXPECT_EQ(s->profitArr()[0], firstPage[0]);
    EXPECT_FALSE(s->_header->isRefreshing());
    pull(s, s->_footer);
    pull(s, s->_header);
    EXPECT_FALSE(s->_footer->isRefreshing());
    EXPECT_FALSE(s->_header->isRefreshing());
    EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2"}));
    // The last entry and the footer are in reach of the finger.
    s->myTable->scrollToRowAtIndexPath(NSIndexPath::indexPathForRow(26, 0), UITableViewScrollPositionBottom, false);
    driver->settle();
    CGRect last = s->myTable->convertRectToView(s->myTable->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(26, 0)), nullptr);
    EXPECT_LE(CGRectGetMaxY(last), window->bounds().size.height + 0.5);
    // The table ends exactly at the window's bottom edge, so its last rows can scroll fully into
    // view.
    EXPECT_DOUBLE_EQ(CGRectGetMaxY(s->myTable->convertRectToView(s->myTable->bounds(), nullptr)), window->bounds().size.height);
}

TEST_F(RebatesTest, PagingTable) {
    struct Case {
        const char* name;
        std::vector<std::optional<std::string>> replies;   // nullopt: a failed exchange
        std::vector<size_t> sizes;                          // entries after each reply
        std::vector<int> pages;                             // page index after each reply
    };
    // A page of 20 or more, even 21, counts as full and moves to the next page. A shorter page
    // sets 0. A failure or code 202 adds nothing and leaves the page at 1, so the next pull asks
    // for page 1 again.
    const Case cases[] = {
        {"[20, 0]", {page(entries(20)), page(Json::array()), page(Json::array())}, {20, 20, 20}, {2, 2, 2}},
        {"[21]", {page(entries(21)), page(entries(3))}, {21, 24}, {2, 0}},
        {"[7]", {page(entries(7))}, {7}, {0}},
        {"failure", {std::nullopt, page(entries(4))}, {0, 4}, {1, 0}},
        {"202", {R"({"code":202,"message":"暂无返利"})", page(entries(2))}, {0, 2}, {1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service_->clearRequests();
        UIAlertView::dismissAll();
        for (const auto& r : c.replies)
            service_->scriptNext("myProfitDetails", r ? ScriptedAnswer::withResultText(*r) : ScriptedAnswer::withStatus(500));
        auto s = openDetail("2014-10");
        for (size_t i = 0; i < c.replies.size(); ++i) {
            // Reply 0 comes from opening the screen. Odd replies come from footer pulls and the
            // later even ones from header pulls, so both ends are tried.
            if (i % 2) pull(s, s->_footer);
            else if (i > 0) pull(s, s->_header);
            EXPECT_EQ(s->profitArr().size(), c.sizes[i]) << "reply " << i;
            EXPECT_EQ(s->pageIndex(), c.pages[i]) << "reply " << i;
            EXPECT_FALSE(s->_footer->isRefreshing() || s->_header->isRefreshing()) << "reply " << i;
        }
        const std::string name = c.name;
        if (name == "failure") {
            EXPECT_TRUE(alertShown("您的网络请求超时!"));
        }
        if (name == "202") {
            EXPECT_TRUE(alertShown("暂无返利"));
        }
        // A page that came back empty is asked for again.
        if (name == "[20, 0]") {
            // An empty page leaves pageIndex at 2, so both later pulls ask for page 2 again.
            EXPECT_EQ(pagesAsked(), (std::vector<std::string>{"1", "2", "2"}));
        }
        // Drops any scripted replies left unused so they cannot answer the next case.
        service_->clearScripts();
    }
}

TEST_F(RebatesTest, StatusReadsAsBadgeAndAsTheOrdersStatusText) {
    struct Case {
        int status;
        const char* payStr;
        const char* badge;
    };
    // Statuses 0, 3 and 5 share the "applied" badge; 1 and 2 have their own.
    const Case cases[] = {{0, "待付款", "kq_profit_applied.png"}, {1, "待发货", "kq_profit_finish.png"},
                          {2, "待收货", "kq_profit_not.png"},     {3, "已交易", "kq_profit_applied.png"},
                          {5, "退款", "kq_profit_applied.png"}};
    for (const auto& c : cases) {
        EXPECT_EQ(DetailProfitViewController::payStrForStatus(c.status), c.payStr) << c.status;
        EXPECT_EQ(DetailProfitViewController::badgeForStatus(c.status), c.badge) << c.status;
    }
    // Both entries have status 5, so the tapped row must open its order as 退款.
    service_->scriptNext("myProfitDetails", ScriptedAnswer::withResultText(page(entries(2, 5))));
    auto s = openDetail("2014-10");
    auto cell = s->myTable->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
    ASSERT_TRUE(cell);
    ASSERT_TRUE(driver->tap(cell)) << driver->lastError();
    driver->advance(1);
    auto order = top<Order_Info_ViewController>();
    ASSERT_TRUE(order);
    EXPECT_EQ(order->payStr(), "退款");
    // The order screen receives the entry's order_id, which is 1001 for every entry.
    EXPECT_EQ(order->orderId(), 1001);
}
