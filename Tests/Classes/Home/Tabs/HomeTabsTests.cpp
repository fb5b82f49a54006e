/*
 * Checks what the login builds in each tab, how the full home screen differs from the three tab
 * roots, and how all four screens route the same service answers. Each test starts logged in
 * through the fixture's SetUp; tabs are chosen by tapping their buttons, and the full home screen
 * is pushed onto the first tab's stack. The difference test runs a table of probes against the
 * four screens' cores and views. The routing test sends one request per screen and compares its
 * load counters before and after.
 */
#include <gtest/gtest.h>
#include <array>
#include <functional>
#include "HomeTabsFixture.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIWindow.h"

namespace {

// After the login each tab root is built when the storekeeper first sees it, except the store tab,
// which builds its page at once to receive its store record.
TEST_F(HomeTabsTest, LoginBuildsTheShownTabAndTheStoreTab) {
    // Each root is cast from the first controller of its tab's stack; a wrong type gives null, so
    // this guards the later dereferences.
    ASSERT_TRUE(recommendTab() && storeTab() && meTab());
    EXPECT_EQ(tabs()->selectedIndex(), 0u);
    EXPECT_TRUE(recommendTab()->isViewLoaded());
    EXPECT_TRUE(storeTab()->isViewLoaded());
    EXPECT_FALSE(meTab()->isViewLoaded());
    // The me tab's view is not loaded yet, so no profit summary can have been asked for.
    EXPECT_EQ(count("myProfit"), 0u);
    select(2);
    EXPECT_TRUE(meTab()->isViewLoaded());
    for (auto* screen : {static_cast<UIViewController*>(recommendTab().get()), static_cast<UIViewController*>(storeTab().get()),
                         static_cast<UIViewController*>(meTab().get())})
        EXPECT_FALSE(screen->hidesBottomBarWhenPushed());
}

// One row per difference between the full home screen and the three tabs.
TEST_F(HomeTabsTest, DifferencesFromTheFullHomeScreen) {
    // Showing the me tab and returning to tab 0 loads all three tab views before their cores are
    // probed, and leaves the first stack in sight for the push.
    select(2);
    select(0);
    auto home = pushFullHome();
    ASSERT_TRUE(home->core()->storeInfo);
    // Index 0 is the full home screen and 1 to 3 are the tabs in tab order; every expected array
    // follows this order.
    const std::shared_ptr<UIViewController> screens[] = {home, recommendTab(), storeTab(), meTab()};
    auto coreOf = [&](size_t i) {
        if (i == 0) return home->core();
        // The tab roots give their core through HomeTabRoot; the full home screen is handled above
        // because it has its own core().
        return std::static_pointer_cast<HomeTabRoot>(screens[i])->core();
    };
    using Probe = std::function<std::string(HomeScreenCore&, UIViewController&)>;
    // Every probe returns a string, so a bool becomes "yes" or "no" to compare with the table.
    auto yes = [](bool b) { return std::string(b ? "yes" : "no"); };
    struct Row { const char* difference; Probe probe; std::array<const char*, 4> expected; };
    const Row rows[] = {
        {"base screen class", [&](HomeScreenCore&, UIViewController& s) { return yes(dynamic_cast<BaseViewController_iPhone*>(&s)); },
         {"no", "yes", "yes", "yes"}},
        {"own bottom bar", [&](HomeScreenCore& c, UIViewController&) { return yes(c.bottomBar && c.m_recommend && c.m_shop && c.m_sale); },
         {"yes", "no", "no", "no"}},
        {"panels built",
         [](HomeScreenCore& c, UIViewController&) {
             // One letter per built panel: the full screen builds all three ("RSM"), while each
             // tab builds only its own.
             return std::string(c.tableRecommend_ ? "R" : "") + (c.myTable ? "S" : "") + (c.mySalePage ? "M" : "");
         },
         {"RSM", "R", "S", "M"}},
        {"panel scroller",
         [](HomeScreenCore& c, UIViewController&) {
             return std::string(c.my_scroll->isPagingEnabled() ? "pages " : "still ") + std::to_string(int(c.my_scroll->contentSize().width));
         },
         {"pages 960", "still 0", "still 0", "still 0"}},
        {"title", [](HomeScreenCore&, UIViewController& s) { return s.title(); }, {"商品推荐", "商品推荐", "我的店铺", "我"}},
        {"search placeholder",
         [](HomeScreenCore& c, UIViewController&) { return c.searchTextField_ ? c.searchTextField_->placeholder() : "-"; },
         {"请输入商品关键字", "添加商品", "-", "-"}},
        {"store list lies in",
         [](HomeScreenCore& c, UIViewController& s) {
             if (!c.myTable) return std::string("-");
             // The store list's parent is named "scroller" or "view"; any other parent gives "?",
             // which no expected cell holds.
             return std::string(c.myTable->superview() == c.my_scroll ? "scroller" : c.myTable->superview() == s.view() ? "view" : "?");
         },
         {"view", "-", "scroller", "-"}},
        {"me page x", [](HomeScreenCore& c, UIViewController&) { return c.mySalePage ? std::to_string(int(c.mySalePage->frame().origin.x)) : "-"; },
         {"640", "-", "-", "0"}},
        {"asks for the store record", [&](HomeScreenCore& c, UIViewController&) { return yes(c.storeRequest() != nullptr); },
         {"yes", "no", "yes", "no"}},
    };
    // Each row's probe runs on all four screens, and a failure names the row and the screen index.
    for (const Row& row : rows)
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(row.probe(*coreOf(i), *screens[i]), row.expected[i]) << row.difference << ", screen " << i;
}

}  // namespace

namespace {

// What the four screens share, run against each: a "非法请求" answer asks for the session again and
// changes no load counter; any other answer sets all three to 0.
TEST_F(HomeTabsTest, SharedAnswerRoutingOnEveryScreen) {
    select(2);
    select(0);
    auto home = pushFullHome();
    // The send entries are captureless lambdas, which convert to the plain function pointer.
    struct Screen { const char* name; std::shared_ptr<HomeScreenCore> core; const char* op; void (*send)(HomeScreenCore&); };
    const Screen screens[] = {
        {"full home", home->core(), "todayRecommed", [](HomeScreenCore& c) { c.sendRecommendProductListRequest("1"); }},
        {"recommend", recommendTab()->core(), "todayRecommed", [](HomeScreenCore& c) { c.sendRecommendProductListRequest("1"); }},
        {"store", storeTab()->core(), "GetStore", [](HomeScreenCore& c) { c.sendGetStoreRequest(); }},
        {"me", meTab()->core(), "myProfit", [](HomeScreenCore& c) { c.sendGetMyProfitRequest(); }},
    };
    for (const Screen& s : screens) {
        SCOPED_TRACE(s.name);
        size_t sessions = 0;
        // The observer is keyed by &sessions and counts session requests; it is removed at the end
        // of each screen so observers do not pile up.
        NSNotificationCenter::defaultCenter().addObserverBlock(&sessions, "GETSESSION", [&](const NSNotification&) { ++sessions; });
        // The screen's own chains (store list, options) have had their answers first.
        auto idle = [](const std::shared_ptr<NetWebServiceRequest>& r) { return !r || r->isFinished() || r->isCancelled(); };
        // Waiting for the screen's own requests to finish keeps their answers from changing the
        // counters or the request count below.
        ASSERT_TRUE(waitFor([&] {
            return idle(s.core->runningRequest()) && idle(s.core->storeRequest()) && idle(s.core->recommendRequest()) &&
                   idle(s.core->integralRequest_);
        }));
        pass(0.3);
        for (bool illegal : {true, false}) {
            // 3 is a marker: an illegal answer leaves it as it is, and any other answer sets it to
            // 0.
            s.core->delayForRecommend = s.core->delayForMyStore = s.core->delayForMySale = 3;
            // Only the next answer is scripted, so the second pass gets the service's real reply.
            if (illegal) service_->scriptNext(s.op, ScriptedAnswer::withResultText("非法请求"));
            const size_t before = count(s.op);
            const size_t sessionsBefore = sessions;
            s.send(*s.core);
            ASSERT_TRUE(waitFor([&] { return count(s.op) > before; }));
            // This answer's own effect: a new session request, or the counters reset.
            ASSERT_TRUE(waitFor([&] { return s.core->delayForMySale != 3 || sessions > sessionsBefore; }));
            pass(0.3);
            const int32_t expected = illegal ? 3 : 0;
            EXPECT_EQ(s.core->delayForRecommend, expected);
            EXPECT_EQ(s.core->delayForMyStore, expected);
            EXPECT_EQ(s.core->delayForMySale, expected);
        }
        // The illegal pass must have raised at least one session request.
        EXPECT_GE(sessions, 1u);
        NSNotificationCenter::defaultCenter().removeObserver(&sessions);
    }
}

}  // namespace
