/*
 * Drives the me panel of the home screen against the local service. Scripted myProfit and
 * GetSalesOrder answers set the figures the page shows. The page's tagged entries and the settings
 * menu each push their own screen, and the rebate button depends on a bound card. Logging out
 * clears the session, and its request outlives the screen. Most tests start from showMePanel,
 * which waits for the first loads before choosing the panel, and pop back to the home screen
 * between cases so each case starts from it.
 */
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include "AppShell/AppDelegate_iPhone.h"
#include "Account/BingCardViewController.h"
#include "Account/ChangePasswordViewController.h"
#include "Information/AboutUsViewController.h"
#include "Information/FeedbackViewController.h"
#include "Foundation/Keychain.h"
#include "Orders/GuestViewController.h"
#include "Information/HelpViewController.h"
#include "HomeMeFixture.h"
#include "Account/MyProfileViewController.h"
#include "Orders/Order_1_ViewController.h"
#include "AppShell/RootViewController.h"
#include "Statistics/SalesManagementViewController.h"
#include "Statistics/SummaryProfitViewController.h"

using plumet::service::ScriptedAnswer;

namespace {

// Wraps data in the reply envelope with the given code and a fixed success message, as compact
// JSON text.
std::string resultText(int code, const Json& data) {
    return compactJSONText(Json{{"code", code}, {"message", "成功"}, {"data", data}});
}

// The rebate chain as the service answers it: the totals the page shows come from these answers.
TEST_F(HomeMeTest, FiguresComeFromTheServiceAndTheBeatenShareStaysWithinBounds) {
    // profit, total and mine go into the scripted answers; rebate and beaten are the texts the two
    // labels must then show.
    struct Case { std::string profit; int total, mine; std::string rebate, beaten; };
    const Case cases[] = {
        {"1234.50", 10, 3, "1234.50", "80.0%"},
        {"", 10, 3, "0.00.", "80.0%"},
        {"7.00", 4, 9, "7.00", "0.0%"},      // a rank behind the last store
        {"7.00", 4, -2, "7.00", "100.0%"},   // a rank ahead of the first
        {"7.00", 0, 1, "7.00", "0.0%"},
    };
    // Three cases pin the share at its ends: a rank past the total gives 0.0%, a negative rank
    // gives 100.0%, and a total of 0 gives 0.0%.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profit + " " + std::to_string(c.total) + "/" + std::to_string(c.mine));
        // Scripts and records left by the previous case are dropped, so the answers queued below
        // are the ones this screen reads.
        service_->clearScripts();
        service_->clearRequests();
        // Answers are used in the order they are queued: the first myProfit answer carries the
        // profit, the card flag and the months, the second carries the bank details, and
        // GetSalesOrder carries the totals and the rank.
        service_->scriptNext("myProfit", ScriptedAnswer::withResultText(resultText(
                                             200, Json{{"profit", c.profit}, {"isbank", 1}, {"monthSummary", Json::array()}})));
        service_->scriptNext("myProfit", ScriptedAnswer::withResultText(resultText(
                                             200, Json{{"masterName", "A"}, {"bankname", "B"}, {"bankaccount", "1"}})));
        service_->scriptNext("GetSalesOrder", ScriptedAnswer::withResultText(resultText(
                                                  200, Json{{"totalSales", c.total}, {"myorder", c.mine}, {"Stores", c.total}})));
        auto core = showMePanel();
        ASSERT_TRUE(core->rankNmuberlabel && core->m_lbl_defeat);
        EXPECT_EQ(core->rankNmuberlabel->text(), c.rebate);
        EXPECT_EQ(core->m_lbl_defeat->text(), c.beaten);
        auto page = core->mySalePage;
        auto friends = std::dynamic_pointer_cast<UILabel>(page->viewWithTag(821));
        ASSERT_TRUE(friends);
        EXPECT_EQ(friends->text(), "的小伙伴");
        // The note follows the share's own width.
        CGRect share = core->m_lbl_defeat->frame();
        EXPECT_DOUBLE_EQ(friends->frame().origin.x, share.origin.x + share.size.width);
        // The view tagged 822 is expected only when the service sent a non-empty profit.
        EXPECT_EQ(page->viewWithTag(822) != nullptr, !c.profit.empty());
        // Every case answers with isbank 1, so the card flag is set in each.
        EXPECT_TRUE(core->m_isBank);
        // Dropping the screen lets the next case show a fresh one.
        screen_.reset();
    }
}

TEST_F(HomeMeTest, PageStartsWithItsPlaceholdersAndFourEntries) {
    auto core = show();
    // Before any answer is read, the two labels hold their placeholders.
    EXPECT_EQ(core->rankNmuberlabel->text(), "0.");
    EXPECT_EQ(core->m_lbl_defeat->text(), "1%");
    // The page is the third of the 320-point pages in the panel's scroll, so it starts at x 640
    // and takes the scroll's height.
    EXPECT_TRUE(sameRect(core->mySalePage->frame(), CGRectMake(640, 0, 320, core->my_scroll->bounds().size.height)));
    const char* captions[] = {"订单管理", "销售统计", "客户管理", "我的银行卡"};
    for (long tag = 908; tag <= 911; ++tag) EXPECT_TRUE(core->mySalePage->viewWithTag(tag)) << tag;
    for (auto text : captions) EXPECT_FALSE(driver->findAllByText(text, true).empty()) << text;
}

// Each entry pushes its own screen with the bottom bar hidden.
TEST_F(HomeMeTest, EntriesPushTheirScreens) {
    struct Case { long tag; std::function<bool(const std::shared_ptr<UIViewController>&)> is; };
    // The null pointer only carries a type; the returned predicate is true when a screen casts to
    // that type.
    auto of = [](auto* type) {
        using T = std::remove_pointer_t<decltype(type)>;
        return [](const std::shared_ptr<UIViewController>& vc) { return std::dynamic_pointer_cast<T>(vc) != nullptr; };
    };
    const Case cases[] = {
        {908, of((Order_1_ViewController*)nullptr)},
        {909, of((SalesManagementViewController*)nullptr)},
        {910, of((GuestViewController*)nullptr)},
        {911, of((BingCardViewController*)nullptr)},
        {767, of((SalesManagementViewController*)nullptr)},
    };
    auto core = showMePanel();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        // On a 480-point screen the entries' lower halves lie under the bottom bar.
        auto entry = std::dynamic_pointer_cast<UIButton>(core->mySalePage->viewWithTag(c.tag));
        ASSERT_TRUE(entry);
        // The action is sent straight to the button rather than tapped, since a tap on a covered
        // half could reach the bar.
        entry->sendActionsForControlEvents(UIControlEventTouchUpInside);
        driver->settle();
        auto top = stack()->topViewController();
        EXPECT_TRUE(c.is(top));
        EXPECT_TRUE(top->hidesBottomBarWhenPushed());
        // Popping back to the home screen keeps every case starting from the same stack.
        stack()->popToRootViewControllerAnimated(false);
        driver->settle();
    }
}

// On the short screen the entries start under the bottom bar, and the page's scroll indicator, at its
// right edge above the bar, says that it scrolls; the page scrolls (its frames as they were) until
// they and their captions show above the bar, the indicator gone, and a tap there opens the order list.
TEST_F(HomeMeTest, PageScrollsItsEntriesAboveTheBottomBar) {
    auto core = showMePanel();
    auto page = core->mySalePage;
    ASSERT_TRUE(page && core->bottomBar);
    // A null target converts into window coordinates, so frames of nested views compare directly
    // with the bar's top.
    auto windowRect = [](const std::shared_ptr<UIView>& v) { return v->convertRect(v->bounds(), nullptr); };
    const CGFloat barTop = CGRectGetMinY(windowRect(core->bottomBar));
    auto order = page->viewWithTag(908);
    ASSERT_TRUE(order);
    // Before scrolling, the first entry's bottom lies below the bar's top.
    EXPECT_GT(CGRectGetMaxY(windowRect(order)), barTop);
    // The indicator: a thin bar along the page's right edge.
    auto indicator = [&]() -> std::shared_ptr<UIView> {
        const CGRect edge = windowRect(page);
        for (const auto& v : page->subviews())
            if (const CGRect r = windowRect(v); r.size.width < 4 && CGRectGetMaxX(r) > CGRectGetMaxX(edge) - 6) return v;
        return nullptr;
    };
    auto shown = indicator();
    ASSERT_TRUE(shown) << "nothing says that the page scrolls";
    EXPECT_GE(CGRectGetMinY(windowRect(shown)), CGRectGetMinY(windowRect(page)));
    EXPECT_LE(CGRectGetMaxY(windowRect(shown)), barTop);
    // An upward drag of 500 points moves the page toward the end of its content.
    ASSERT_TRUE(driver->swipe(page, 0, -500, false)) << driver->lastError();
    EXPECT_FALSE(indicator());
    // Scrolling moves the content, not the frames: the entry keeps its frame in page coordinates.
    EXPECT_TRUE(sameRect(order->frame(), CGRectMake(24, 343, 53, 51)));
    for (long tag = 908; tag <= 911; ++tag) EXPECT_LE(CGRectGetMaxY(windowRect(page->viewWithTag(tag))), barTop) << tag;
    for (const char* caption : {"订单管理", "销售统计", "客户管理", "我的银行卡"}) {
        auto label = driver->findByText(caption);
        ASSERT_TRUE(label) << caption;
        EXPECT_LE(CGRectGetMaxY(windowRect(label)), barTop) << caption;
    }
    // The bottom picture too, with a little room under it.
    EXPECT_GT(page->contentSize().height, 455);
    ASSERT_TRUE(driver->tap(order)) << driver->lastError();
    driver->settle();
    EXPECT_TRUE(topAs<Order_1_ViewController>());
}

// With a bound card the rebate screen gets the months newest first; without, the alert leads to the
// bank-card screen, which is handed the card the service returned.
TEST_F(HomeMeTest, RebateButtonNeedsABoundCard) {
    auto core = showMePanel();
    // The months are given oldest first, so the reversal the rebate screen receives can be seen.
    Json months = Json::array({Json{{"month", "2026-01"}, {"monthProfit", "1"}}, Json{{"month", "2026-02"}, {"monthProfit", "2"}},
                               Json{{"month", "2026-03"}, {"monthProfit", "3"}}});
    // The profit list and the card flag are set directly, so the tap depends on no service answer.
    core->m_profitArr = Json::array({Json{{"profit", "6"}, {"isbank", 1}, {"monthSummary", months}}});
    core->m_isBank = true;
    ASSERT_TRUE(driver->tapTag(766)) << driver->lastError();
    driver->settle();
    auto rebate = topAs<SummaryProfitViewController>();
    ASSERT_TRUE(rebate);
    EXPECT_EQ(rebate->m_summaryProfits(), Json::array({months[2], months[1], months[0]}));
    stack()->popToRootViewControllerAnimated(false);
    driver->settle();

    core->m_isBank = false;
    core->_dictBank = BankInfo(Json{{"masterName", "M"}, {"bankname", "B"}, {"bankaccount", "6222"}});
    ASSERT_TRUE(driver->tapTag(766));
    ASSERT_TRUE(UIAlertView::topAlert());
    EXPECT_EQ(UIAlertView::topAlert()->message(), "请先绑定银行卡～");
    // Cancelling leaves the home screen on top of the stack.
    ASSERT_TRUE(driver->pressAlertButton("取消"));
    driver->settle();
    EXPECT_EQ(stack()->topViewController(), screen_);

    ASSERT_TRUE(driver->tapTag(766));
    ASSERT_TRUE(driver->pressAlertButton("确定"));
    driver->settle();
    auto card = topAs<BingCardViewController>();
    ASSERT_TRUE(card);
    // The card screen receives exactly the bank record held by the core, as JSON.
    EXPECT_EQ(card->_dictBankInfo(), core->_dictBank->json());
    // A binding on that screen opens the rebate screen from then on.
    ASSERT_TRUE(card->delegate());
    card->delegate()->getCard("6222");
    EXPECT_TRUE(core->m_isBank);
}

// Returns the settings button held as the custom view of the right bar item, or null when there is
// no item or its view is not a button.
std::shared_ptr<UIButton> settingsButton(const std::shared_ptr<UIViewController>& screen) {
    auto item = screen->navigationItem()->rightBarButtonItem();
    return item ? std::dynamic_pointer_cast<UIButton>(item->customView()) : nullptr;
}

TEST_F(HomeMeTest, SettingsMenuOpensClosesAndPushesItsScreens) {
    auto core = showMePanel();
    auto more = settingsButton(screen_);
    ASSERT_TRUE(more);
    struct Case { long tag; const char* title; std::function<bool(const std::shared_ptr<UIViewController>&)> is; };
    auto of = [](auto* type) {
        using T = std::remove_pointer_t<decltype(type)>;
        return [](const std::shared_ptr<UIViewController>& vc) { return std::dynamic_pointer_cast<T>(vc) != nullptr; };
    };
    // Tags 102 to 106 are the menu's entries; each must carry its title and push its screen.
    const Case cases[] = {
        {102, "修改密码", of((ChangePasswordViewController*)nullptr)},
        {103, "我的资料", of((MyProfileViewController*)nullptr)},
        {104, "关于MorvalePlumet", of((AboutUsViewController*)nullptr)},
        {105, "新手帮助", of((HelpViewController*)nullptr)},
        {106, "我要反馈", of((FeedbackViewController*)nullptr)},
    };
    auto mainView = screen_->view();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        more->sendActionsForControlEvents(UIControlEventTouchUpInside);
        driver->settle();
        auto box = mainView->viewWithTag(1101);
        // An open menu adds two views tagged 1100 and 1101; the box, tagged 1101, spans x 191 to
        // 318.
        ASSERT_TRUE(box && mainView->viewWithTag(1100));
        EXPECT_TRUE(sameRect(box->frame(), CGRectMake(191, 66, 127, 240)));
        auto entry = std::dynamic_pointer_cast<UIButton>(box->viewWithTag(c.tag));
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->titleForState(UIControlStateNormal), c.title);
        ASSERT_TRUE(driver->tap(entry)) << driver->lastError();
        driver->settle();
        // Choosing an entry removes both menu views and pushes its screen.
        EXPECT_FALSE(mainView->viewWithTag(1100) || mainView->viewWithTag(1101));
        EXPECT_TRUE(c.is(stack()->topViewController()));
        stack()->popToRootViewControllerAnimated(false);
        driver->settle();
    }

    // A touch outside the box only closes the menu.
    more->sendActionsForControlEvents(UIControlEventTouchUpInside);
    driver->settle();
    // The point (40, 200) lies left of the box, which starts at x 191.
    ASSERT_TRUE(driver->tapAt(CGPointMake(40, 200)));
    driver->settle();
    EXPECT_FALSE(mainView->viewWithTag(1100) || mainView->viewWithTag(1101));
    EXPECT_EQ(stack()->topViewController(), screen_);
    // The picture is written for inspection; its result is not checked.
    driver->writePNG(pngPath("me_panel.png"));
}

// Adds the path to the logout question shared by the logout tests.
class HomeLogoutTest : public HomeMeTest {
protected:
    // Opens the settings menu, taps the entry tagged 107 and requires an action sheet to be
    // showing.
    void askToLogOut() {
        auto more = settingsButton(screen_);
        ASSERT_TRUE(more);
        more->sendActionsForControlEvents(UIControlEventTouchUpInside);
        driver->settle();
        ASSERT_TRUE(driver->tapTag(107)) << driver->lastError();
        driver->settle();
        ASSERT_TRUE(UIActionSheet::topSheet());
    }
};

// Cancelling the question sends nothing: the service never hears of a logout.
TEST_F(HomeLogoutTest, CancelledQuestionSendsNothing) {
    // The flag is set first so that it can be seen to survive the cancel.
    NSUserDefaults::standardUserDefaults().setBool(true, "ISLOGIN");
    auto core = showMePanel();
    askToLogOut();
    auto sheet = UIActionSheet::topSheet();
    EXPECT_EQ(sheet->title(), "退出后不会删除任何历史数据，下次登录依然可以使用本账号。");
    EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->destructiveButtonIndex()), "退出登录");
    EXPECT_EQ(sheet->buttonTitleAtIndex(sheet->cancelButtonIndex()), "取消");
    sheet->pressButtonAtIndex(sheet->cancelButtonIndex());
    driver->settle();
    // Another exchange of the screen goes out and comes back after the answer.
    size_t before = service_->requests("myProfit").size();
    core->goSale();
    sent("myProfit", before + 1);
    EXPECT_TRUE(service_->requests("logout").empty());
    EXPECT_EQ(HomeScreenCore::logoutsInFlight(), 0u);
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("ISLOGIN"));
    EXPECT_EQ(stack()->topViewController(), screen_);
}

// Confirming logs out locally, shows the login page and sends logout, which the screen's next
// request does not cancel: its answer still arrives.
TEST_F(HomeLogoutTest, ConfirmedLogoutClearsTheSessionAndItsRequestSurvivesTheScreen) {
    // An app delegate holding the test's window lets the logout put the login stack at the
    // window's root.
    auto app = std::make_shared<AppDelegate_iPhone>();
    app->setWindow(window);
    UIApplication::sharedApplication().setDelegate(app);
    auto& defaults = NSUserDefaults::standardUserDefaults();
    defaults.setBool(true, "ISLOGIN");
    defaults.setObject("6222", "bank_card");
    defaults.setObject("x", "change_mail");
    // The stored passwords and defaults are set up front so that their removal can be checked.
    Keychain::shared().setStringForItem("PASSWORD", "secret");
    Keychain::shared().setStringForItem("REGPASSWORD", "secret2");
    auto core = showMePanel();
    // The weak reference shows below that the core is really freed while its logout is held.
    std::weak_ptr<HomeScreenCore> weakCore = core;
    // The logout answer is held, so the request is still out when the screen goes away.
    service_->scriptNext("logout", ScriptedAnswer::held());

    askToLogOut();
    UIActionSheet::topSheet()->pressButtonAtIndex(UIActionSheet::topSheet()->destructiveButtonIndex());
    // The count rises as soon as the logout is confirmed, before any answer arrives.
    EXPECT_EQ(HomeScreenCore::logoutsInFlight(), 1u);
    EXPECT_FALSE(defaults.boolForKey("ISLOGIN"));
    EXPECT_EQ(stored("bank_card"), "");
    EXPECT_FALSE(defaults.objectForKey("received_token"));
    EXPECT_FALSE(defaults.objectForKey("change_mail"));
    EXPECT_FALSE(Keychain::shared().stringForItem("PASSWORD"));
    EXPECT_FALSE(Keychain::shared().stringForItem("REGPASSWORD"));
    auto loginStack = std::dynamic_pointer_cast<UINavigationController>(window->rootViewController());
    ASSERT_TRUE(loginStack);
    EXPECT_TRUE(std::dynamic_pointer_cast<RootViewController>(loginStack->viewControllers().front()));

    // The home screen goes away while its logout is under way.
    core.reset();
    // Both the test's and the fixture's strong references are dropped before the run loop turns.
    screen_.reset();
    driver->settle();
    EXPECT_TRUE(weakCore.expired());
    service_->releaseHeld();
    // Once the answer is released, the count returns to 0 with no screen left to take it.
    EXPECT_TRUE(driver->runUntil([] { return HomeScreenCore::logoutsInFlight() == 0; }, 60));
    ASSERT_EQ(service_->requests("logout").size(), 1u);
    // The delegate is removed so that later tests get an application without it.
    UIApplication::sharedApplication().setDelegate(nullptr);
}

TEST_F(HomeLogoutTest, LogoutAnswerReachesAScreenThatStillExists) {
    auto core = showMePanel();
    service_->scriptNext("logout", ScriptedAnswer::held());
    askToLogOut();
    UIActionSheet::topSheet()->pressButtonAtIndex(UIActionSheet::topSheet()->destructiveButtonIndex());
    // A request of the screen's own slot right after does not cancel the logout.
    core->sendGetMyProfitRequest();
    service_->releaseHeld();
    // The success alert shows that the logout answer reached the screen, which still exists.
    EXPECT_TRUE(driver->runUntil([] { return alertShown("退出成功"); }, 60));
    driver->settle();
    // No logout remains counted once its answer has been handled.
    EXPECT_EQ(HomeScreenCore::logoutsInFlight(), 0u);
}

}  // namespace
