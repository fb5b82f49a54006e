#include <gtest/gtest.h>
#include "Information/AboutUsViewController.h"
#include "HomeTabsFixture.h"
#include "UIKit/UIBarButtonItem.h"

namespace {

class MeTabTest : public HomeTabsTest {
protected:
    std::shared_ptr<HomeScreenCore> core() const { return meTab()->core(); }
    // The plain summary requests (the card step carries a Start element).
    size_t summaries() const {
        size_t n = 0;
        for (const auto& r : service_->requests("myProfit")) n += r.body.find("<Start>") == std::string::npos;
        return n;
    }
    bool chainSettled() {
        return waitFor([&] {
            auto s = core() ? core()->meChain() : HomeScreenCore::MeChain::NotStarted;
            return s != HomeScreenCore::MeChain::Running && s != HomeScreenCore::MeChain::NotStarted;
        });
    }
};

// The chain runs once per tab: leaving, coming back and returning from a pushed screen ask nothing.
TEST_F(MeTabTest, ChainRunsOncePerTab) {
    select(2);
    ASSERT_TRUE(chainSettled());
    EXPECT_EQ(core()->meChain(), HomeScreenCore::MeChain::Done);
    EXPECT_EQ(count("GetSalesOrder"), 1u);
    select(0);
    select(2);
    stack(2)->pushViewController(std::make_shared<AboutUsViewController>(), true);
    settle();
    stack(2)->popViewControllerAnimated(true);
    settle();
    // The tab has one panel, whatever is asked.
    core()->goRecommand();
    core()->goShop();
    EXPECT_EQ(core()->m_indexSegment, 2);
    pass(0.5);
    EXPECT_EQ(summaries(), 1u);
}

// The me tab on the short screen.
class ShortScreenMeTabTest : public MeTabTest {
protected:
    void SetUp() override {
        AppShellFixture::SetUp();
        Settings::shared().set("device.screen_height", 480);
        UIScreen::mainScreen().resetToSettings();
        loggedInBefore();
    }
};

// On the short screen the tab's entries lie under the tab bar: as the tab appears, the page's scroll
// indicator, above the bar, says that it scrolls (the bar may still be hidden as the tab appears).
TEST_F(ShortScreenMeTabTest, ItsPageSaysItScrollsAsTheTabAppears) {
    select(0);
    select(2);
    auto page = core()->mySalePage;
    ASSERT_TRUE(page);
    auto windowRect = [](const std::shared_ptr<UIView>& v) { return v->convertRect(v->bounds(), nullptr); };
    const CGFloat barTop = CGRectGetMinY(windowRect(tabs()->tabBar()));
    auto order = page->viewWithTag(908);
    ASSERT_TRUE(order);
    ASSERT_GT(CGRectGetMaxY(windowRect(order)), barTop) << "the entries fit: nothing to say";
    std::shared_ptr<UIView> indicator;
    const CGRect edge = windowRect(page);
    for (const auto& v : page->subviews())
        if (const CGRect r = windowRect(v); r.size.width < 4 && CGRectGetMaxX(r) > CGRectGetMaxX(edge) - 6) indicator = v;
    ASSERT_TRUE(indicator) << "nothing says that the page scrolls";
    EXPECT_LE(CGRectGetMaxY(windowRect(indicator)), barTop);
}

// A chain cut by a failed exchange or a renewed token starts again when the tab is shown again; a
// refused one does not.
TEST_F(MeTabTest, InterruptedChainResumesOnTheNextAppearance) {
    struct Case { const char* name; ScriptedAnswer answer; size_t again; };
    const Case cases[] = {{"failed exchange", ScriptedAnswer::closed(), 1},
                          {"token renewed", ScriptedAnswer::withCode(40104, "access_token过期"), 1},
                          {"refused", ScriptedAnswer::withCode(202, "暂无返利"), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UIAlertView::dismissAll();
        auto tab = MySalesViewController_iPhone::init();
        auto nav = UINavigationController::initWithRootViewController(tab);
        service_->scriptNext("myProfit", c.answer);
        const size_t before = summaries();
        tab->view();
        tab->beginAppearanceTransition(true, false);
        tab->endAppearanceTransition();
        ASSERT_TRUE(waitFor([&] { return summaries() == before + 1 && tab->core()->meChain() != HomeScreenCore::MeChain::Running; }));
        tab->beginAppearanceTransition(false, false);
        tab->endAppearanceTransition();
        tab->beginAppearanceTransition(true, false);
        tab->endAppearanceTransition();
        pass(0.5);
        ASSERT_TRUE(waitFor([&] { return tab->core()->meChain() != HomeScreenCore::MeChain::Running; }));
        EXPECT_EQ(summaries(), before + 1 + c.again);
    }
}

// The settings button sits on the bar; its menu hangs right under it.
TEST_F(MeTabTest, SettingsMenuUnderTheBar) {
    select(2);
    auto item = meTab()->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(item && item->customView());
    ASSERT_TRUE(driver_->tap(item->customView())) << driver_->lastError();
    settle();
    auto box = meTab()->view()->viewWithTag(1101);
    ASSERT_TRUE(box);
    EXPECT_TRUE(CGRectEqualToRect(box->frame(), CGRectMake(191, 2, 127, 240)));
}

// Logout confirmed: the service hears of it and its success is not announced.
TEST_F(MeTabTest, ConfirmedLogoutIsSilent) {
    select(2);
    ASSERT_TRUE(chainSettled());
    auto item = meTab()->navigationItem()->rightBarButtonItem();
    ASSERT_TRUE(item && item->customView());
    ASSERT_TRUE(driver_->tap(item->customView())) << driver_->lastError();
    settle();
    ASSERT_TRUE(driver_->tapText("退出")) << driver_->lastError();
    settle();
    ASSERT_TRUE(UIActionSheet::topSheet());
    ASSERT_TRUE(driver_->tapText("退出登录")) << driver_->lastError();
    ASSERT_TRUE(waitFor([&] { return onLoginPage(); }));
    ASSERT_TRUE(waitFor([&] { return count("logout") == 1 && HomeScreenCore::logoutsInFlight() == 0; }));
    pass(0.5);
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
}

}  // namespace

namespace {

// A logout answered with 200 while the screen is still there: the tab keeps quiet, the full home
// screen shows the service's message.
TEST_F(MeTabTest, LogoutSuccessIsAnnouncedOnlyByTheFullScreen) {
    select(2);
    ASSERT_TRUE(chainSettled());
    select(0);
    auto home = pushFullHome();
    struct Case { std::shared_ptr<HomeScreenCore> core; size_t alerts; };
    for (const Case& c : {Case{core(), 0}, Case{home->core(), 1}}) {
        UIAlertView::dismissAll();
        const size_t before = count("logout");
        // Answered without ending the session, so the second screen is heard too.
        service_->scriptNext("logout", ScriptedAnswer::withCode(200, "退出成功"));
        c.core->sendLogoutRequest();
        ASSERT_TRUE(waitFor([&] { return count("logout") == before + 1 && HomeScreenCore::logoutsInFlight() == 0; }));
        pass(0.3);
        EXPECT_EQ(UIAlertView::visibleAlerts().size(), c.alerts);
    }
}

}  // namespace
