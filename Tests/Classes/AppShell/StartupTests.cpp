/*
 * Tests start-up, login and session handling against the local service: the first-start guide, the
 * login page's checks and what a login stores, the silent login that a later start makes from the
 * stored account, the launch picture, recovery from expired or gone sessions, and the kits
 * registered at launch. Most tests prepare the user defaults and the keychain, call launch, or
 * loggedInBefore and then restart, script the service's next answers by method name, and then read
 * back both the screens and the requests the service recorded. A restart drops whatever was not
 * synchronised to the defaults, while the keychain and the service's own state carry over, so
 * reading after resetStandardUserDefaults checks what was persisted. A script must be set only
 * after the earlier requests of the same start are answered, or one of them takes it;
 * storeRecordsAnswered guards that.
 */
#include "AppShellFixture.h"
#include "Home/MyStoreViewController_iPhone.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UINavigationBar.h"
#include "Common/Service/Settings/UserSqlList.h"
#include "Common/Service/SoapEnvelope.h"

namespace {

class StartupTest : public AppShellFixture {};

TEST_F(StartupTest, FirstStartShowsTheGuideAndOnlyDraggingPastTheLastPageOpensLogin) {
    launch();
    auto guide = visible<BootPageViewController>();
    ASSERT_TRUE(guide);
    // Seen once a window shows it, not before: a process that ends here shows the guide again next
    // time, and one that ends after opens the login page.
    NSUserDefaults::resetStandardUserDefaults();
    // Straight after launch, with the guide on screen, the flag is not yet on disk.
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("ISFIRSTUSE"));
    delegate_->firstScreenShown();
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("ISFIRSTUSE"));
    EXPECT_EQ(guide->myScroll()->frame().size.height, 568);
    // Four guide pages of 320 points each: 4 × 320 = 1280.
    EXPECT_EQ(guide->myScroll()->contentSize().width, 1280);

    // Three drags of one page each go from page 0 to page 3, an offset of 3 × 320 = 960, which is
    // the last page.
    for (int page = 1; page < 4; ++page) ASSERT_TRUE(driver_->swipe(guide->myScroll(), -320, 0, false));
    settle();
    EXPECT_EQ(guide->myScroll()->contentOffset().x, 960);
    EXPECT_TRUE(visible<BootPageViewController>()) << "paging onto the last page opens nothing";

    // A further 120-point drag beyond the last page is what opens the login page.
    ASSERT_TRUE(driver_->swipe(guide->myScroll(), -120, 0, false));
    ASSERT_TRUE(waitFor([this] { return onLoginPage(); }));
    auto nav = guide->navigationController();
    ASSERT_TRUE(nav);
    // The guide and one login page: the login page is pushed once even if the drag reports more
    // than one scroll.
    EXPECT_EQ(nav->viewControllers().size(), 2u) << "the login page is pushed once";
    EXPECT_TRUE(nav->isNavigationBarHidden());
}

TEST_F(StartupTest, TapOnTheLastGuidePageOpensLoginAndEarlierPagesDoNothing) {
    launch();
    auto guide = visible<BootPageViewController>();
    ASSERT_TRUE(guide);
    // On the first page a tap opens nothing.
    ASSERT_TRUE(driver_->tapAt(CGPointMake(160, 300)));
    settle();
    EXPECT_TRUE(visible<BootPageViewController>());
    // Setting the offset to 960 puts the guide on its last page without dragging past it, so only
    // the tap can open the login page.
    guide->myScroll()->setContentOffset(CGPointMake(960, 0));  // on the last page, not past it
    settle();
    ASSERT_TRUE(visible<BootPageViewController>());
    ASSERT_TRUE(driver_->tapAt(CGPointMake(160, 300)));
    ASSERT_TRUE(waitFor([this] { return onLoginPage(); }));
}

TEST_F(StartupTest, LoginStoresWhatWasSentAndShowsTheTabBar) {
    auto& defaults = NSUserDefaults::standardUserDefaults();
    // ISFIRSTUSE skips the guide, so the login page comes first; the stored push token should go
    // out with the login as xg_token.
    defaults.setBool(true, "ISFIRSTUSE");
    defaults.setObject("0123abcd", "push_token");
    defaults.synchronize();
    launch();
    ASSERT_TRUE(onLoginPage());
    const auto& demo = service_->settings();
    typeAndLogin(demo.demoUser, demo.demoPassword);
    // The fields change while the reply is on its way: what was sent is what gets stored.
    auto page = visible<RootViewController>();
    page->firstTextField()->setText("13900000000");
    page->secondTextField()->setText("typed-later");

    ASSERT_TRUE(waitFor([this] { return tabs() != nullptr; }));
    NSUserDefaults::resetStandardUserDefaults();
    auto& stored = NSUserDefaults::standardUserDefaults();
    EXPECT_TRUE(stored.boolForKey("ISLOGIN"));
    EXPECT_EQ(stored.stringForKey("USER").value_or(""), demo.demoUser);
    // The password goes to the keychain, not to the defaults.
    EXPECT_EQ(Keychain::shared().stringForItem("PASSWORD").value_or(""), demo.demoPassword);
    EXPECT_FALSE(stored.objectForKey("PASSWORD")) << "the password is not kept in the user defaults";
    EXPECT_EQ(stored.integerForKey("SHOPID"), service_->demoStoreId());
    auto token = stored.stringForKey("received_token");
    ASSERT_TRUE(token);
    // The stored token must be one the service currently holds as live, not just any text.
    auto live = service_->liveTokens();
    EXPECT_NE(std::find(live.begin(), live.end(), *token), live.end());

    auto verify = service_->requests("VerifyAccount");
    ASSERT_EQ(verify.size(), 1u);
    const Json sent = sentData(verify[0]);
    EXPECT_EQ(sent.value("username", ""), demo.demoUser);
    EXPECT_EQ(sent.value("password", ""), demo.demoPassword);
    EXPECT_EQ(sent.value("xg_token", ""), "0123abcd");

    // The store tab fetches the store record itself after the login page's GetStore.
    ASSERT_TRUE(waitFor([] { return service_->requests("GetStore").size() == 2; }));
    // The store tab is the second tab; the first page of its stack is the store screen.
    auto stack = std::dynamic_pointer_cast<UINavigationController>(tabs()->viewControllers().at(1));
    auto store = std::dynamic_pointer_cast<MyStoreViewController_iPhone>(stack->viewControllers().front());
    // The store screen's record arrives with the second GetStore, so the wait lasts until its data
    // is set.
    ASSERT_TRUE(waitFor([&] { return !store->storeInfo().is_null(); }));
    EXPECT_EQ(intValue(valueForKey(store->storeInfo(), "id")), service_->demoStoreId());
}

TEST_F(StartupTest, RefusedLoginShowsTheServiceMessageAndStoresNothing) {
    NSUserDefaults::standardUserDefaults().setBool(true, "ISFIRSTUSE");
    launch();
    typeAndLogin(service_->settings().demoUser, "wrong-password");
    ASSERT_TRUE(waitFor([] { return !UIAlertView::visibleAlerts().empty(); }));
    auto alert = UIAlertView::topAlert();
    // The service's message is shown with an empty title.
    EXPECT_EQ(alert->message(), "用户名或密码错误");
    EXPECT_EQ(alert->title(), "");
    EXPECT_TRUE(onLoginPage());
    auto& defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_FALSE(defaults.boolForKey("ISLOGIN"));
    EXPECT_FALSE(Keychain::shared().stringForItem("PASSWORD"));
    // A refused login never asks for the store.
    EXPECT_TRUE(service_->requests("GetStore").empty());
}

// A login's reply leaves the token it carries whatever its code, before the code is acted on: a
// refusal's is kept as it came, and an expired session is renewed from the reply's token.
TEST_F(StartupTest, ALoginReplyLeavesItsTokenWhateverItsCode) {
    auto& defaults = NSUserDefaults::standardUserDefaults();
    defaults.setBool(true, "ISFIRSTUSE");
    defaults.setObject("old-token", "received_token");
    defaults.synchronize();
    launch();
    ASSERT_TRUE(onLoginPage());
    // Each case gives the scripted reply, the token expected in the defaults afterwards, the alert
    // expected ("" for none) and the number of renewals it should cause.
    const struct {
        const char* result;
        const char* token;
        const char* alert;  // "": none
        size_t renewals;
    } cases[] = {
        {R"({"code":202,"message":"账号已停用","data":{"access_token":"refused-token"}})", "refused-token", "账号已停用", 0},
        {R"({"code":40104,"message":"access_token已过期","data":{"access_token":"expired-token"}})", "expired-token", "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.token);
        UIAlertView::dismissAll();
        service_->clearRequests();
        service_->scriptNext("VerifyAccount", ScriptedAnswer::withResultText(c.result));
        // Any account will do, because the reply is scripted.
        typeAndLogin("13800138000", "secret");
        ASSERT_TRUE(waitFor([] { return service_->requests("VerifyAccount").size() == 1; }));
        EXPECT_TRUE(onLoginPage());
        EXPECT_EQ(UIAlertView::visibleAlerts().empty() ? "" : UIAlertView::topAlert()->message(), c.alert);
        const auto renewals = service_->requests("assign_new_access_token");
        ASSERT_EQ(renewals.size(), c.renewals);
        if (c.renewals) {
            // The renewal carries the reply's token, which proves that token was stored before the
            // 40104 code was acted on.
            EXPECT_EQ(sentData(renewals[0]).value("referer_token", ""), c.token);
        }
        // The service does not know the reply's token, so a renewal from it is refused and changes nothing.
        EXPECT_EQ(defaults.stringForKey("received_token").value_or(""), c.token);
        // Neither reply lets the login through, so no store is asked for.
        EXPECT_TRUE(service_->requests("GetStore").empty());
    }
}

TEST_F(StartupTest, LoginGoneAtTheLoginPageClearsTheSessionAndKeepsThePage) {
    auto& defaults = NSUserDefaults::standardUserDefaults();
    defaults.setBool(true, "ISFIRSTUSE");
    // A session left from before, so the start makes a silent login that the first script catches.
    defaults.setBool(true, "ISLOGIN");
    defaults.setObject("old-token", "received_token");
    defaults.synchronize();
    Keychain::shared().setStringForItem("PASSWORD", "old");
    service_->scriptNext("VerifyAccount", ScriptedAnswer::withCode(40105, "登录已失效"));
    launch();  // the silent login is answered 40105 too: it goes back to a login page
    ASSERT_TRUE(waitFor([this] { return onLoginPage(); }));
    // A second answer for the login typed by hand.
    service_->scriptNext("VerifyAccount", ScriptedAnswer::withCode(40105, "登录已失效"));
    typeAndLogin("13800138000", "secret");
    // Two VerifyAccount requests in all: the silent one and the typed one.
    ASSERT_TRUE(waitFor([] { return service_->requests("VerifyAccount").size() == 2; }));
    settle();
    auto page = visible<RootViewController>();
    ASSERT_TRUE(page);
    // The page keeps the account that was typed.
    EXPECT_EQ(page->firstTextField()->text(), "13800138000");
    EXPECT_FALSE(defaults.boolForKey("ISLOGIN"));
    EXPECT_FALSE(Keychain::shared().stringForItem("PASSWORD"));
    EXPECT_FALSE(defaults.objectForKey("received_token"));
    // The fallback "?" tells a missing key from an empty one: the card number is set to an empty
    // string, not removed.
    EXPECT_EQ(defaults.stringForKey("bank_card").value_or("?"), "");
    EXPECT_TRUE(service_->requests("GetStore").empty());
}

TEST_F(StartupTest, EmptyFieldsAlertWithoutSendingAnything) {
    NSUserDefaults::standardUserDefaults().setBool(true, "ISFIRSTUSE");
    launch();
    auto page = visible<RootViewController>();
    ASSERT_TRUE(page);
    // The password field starts empty, so the first tap fails on the account and the second, once
    // an account is typed, on the password.
    page->firstTextField()->setText("");
    ASSERT_TRUE(driver_->tapText("登录"));
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(UIAlertView::topAlert()->message(), "请输入号码 !");
    UIAlertView::dismissAll();
    page->firstTextField()->setText("13800138000");
    ASSERT_TRUE(driver_->tapText("登录"));
    ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(UIAlertView::topAlert()->message(), "密码不能为空!");
    settle();
    // Neither check sends anything to the service.
    EXPECT_TRUE(service_->requests().empty());
}

// A login whose GetStore holds no store stays on the page, stores nothing and says why, in the
// language of the page's other alerts.
TEST_F(StartupTest, LoginWithoutAStoreSaysWhyAndStoresNothing) {
    struct Case { int32_t language; const char* answer; const char* title; const char* message; };
    // Language 1 with the service's message shows that message; language 1 without one shows the
    // app's own text; language 2 with no store key at all shows the English title and message.
    const Case cases[] = {
        {1, R"({"code":200,"message":"您还没有创建店铺","data":{"store":[]}})", "提示", "您还没有创建店铺"},
        {1, R"({"code":200,"data":{"store":[]}})", "提示", "您还没有店铺，无法登录!"},
        {2, R"({"code":200,"data":{}})", "tips", "There is no store for this account!"},
    };
    NSUserDefaults::standardUserDefaults().setBool(true, "ISFIRSTUSE");
    launch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The language is set on a shared object that the fixture's SetUp does not reset, so it is
        // restored to 1 at the end.
        UserSqlList::shareUserSqlList()->setM_language(c.language);
        // Counting from here makes the wait below see only this round's GetStore.
        const size_t before = service_->requests("GetStore").size();
        service_->scriptNext("GetStore", ScriptedAnswer::withResultText(c.answer));
        // typeAndLogin clears only the account field, so the password left from the round before
        // is cleared here.
        visible<RootViewController>()->secondTextField()->setText("");
        typeAndLogin(service_->settings().demoUser, service_->settings().demoPassword);
        ASSERT_TRUE(waitFor([&] { return service_->requests("GetStore").size() > before && !UIAlertView::visibleAlerts().empty(); }));
        EXPECT_EQ(UIAlertView::topAlert()->title(), c.title);
        EXPECT_EQ(UIAlertView::topAlert()->message(), c.message);
        EXPECT_TRUE(onLoginPage());
        EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("ISLOGIN"));
        EXPECT_FALSE(Keychain::shared().stringForItem("PASSWORD"));
        UIAlertView::dismissAll();
    }
    UserSqlList::shareUserSqlList()->setM_language(1);
}

// The next start after a login: the outcome of the silent login by what the service answers.
struct SilentCase {
    // The case's name, used by PrintTo and turned into the gtest parameter name.
    const char* name;
    // Scripts the service's answers for the restart.
    std::function<void(plumet::service::LocalService&)> script;
    bool endsOnTabBar;
    bool stillLoggedIn;   // ISLOGIN and the password after it
    // How many VerifyAccount requests the restart makes; at least one in every case, so the first
    // can be read.
    int verifyRequests;
    const char* alert = nullptr;  // what the login page says on arrival, if anything
    // Checked only when alert is set; the "refused" case overrides it with an empty title.
    const char* alertTitle = "提示";
};

// Lets gtest print a case by its name instead of dumping the struct's bytes.
void PrintTo(const SilentCase& c, std::ostream* os) { *os << c.name; }

class SilentLoginTest : public AppShellFixture, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(SilentLoginTest, EndsOnTheTabBarOrTheLoginPage) {
    const SilentCase& c = GetParam();
    loggedInBefore();
    // A failed ASSERT inside loggedInBefore returns only from that helper, so the test checks for
    // it and stops here.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    // The store tab's own record was asked after the login: its request must not take the answer
    // scripted for the next start.
    ASSERT_TRUE(waitFor([this] { return storeRecordsAnswered(); }));
    c.script(*service_);
    // restart clears the service's request record, so the counts below cover only this start.
    restart();
    // The launch picture and the overlay cover the window until the login ends.
    EXPECT_FALSE(root());
    ASSERT_TRUE(waitFor([this] { return root() != nullptr; })) << c.name;

    if (c.endsOnTabBar) {
        ASSERT_TRUE(tabs()) << c.name;
        EXPECT_EQ(NSUserDefaults::standardUserDefaults().integerForKey("SHOPID"), service_->demoStoreId());
    } else {
        EXPECT_TRUE(onLoginPage()) << c.name;
        EXPECT_EQ(visible<RootViewController>()->firstTextField()->text(), service_->settings().demoUser);
    }
    for (const auto& v : delegate_->window()->subviews()) {
        // After the login ends, no image view is left in the window.
        EXPECT_FALSE(std::dynamic_pointer_cast<UIImageView>(v)) << c.name << ": the launch picture stays";
    }
    if (c.alert) {
        ASSERT_EQ(UIAlertView::visibleAlerts().size(), 1u) << c.name;
        EXPECT_EQ(UIAlertView::topAlert()->title(), c.alertTitle);
        EXPECT_EQ(UIAlertView::topAlert()->message(), c.alert);
    } else {
        EXPECT_TRUE(UIAlertView::visibleAlerts().empty()) << c.name;
    }
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().boolForKey("ISLOGIN"), c.stillLoggedIn) << c.name;
    EXPECT_EQ(Keychain::shared().stringForItem("PASSWORD").has_value(), c.stillLoggedIn) << c.name;

    auto verify = service_->requests("VerifyAccount");
    ASSERT_EQ(static_cast<int>(verify.size()), c.verifyRequests) << c.name;
    // The first request is the silent login, sent with the stored account under "password".
    const Json sent = sentData(verify[0]);
    EXPECT_EQ(sent.value("username", ""), service_->settings().demoUser);
    EXPECT_EQ(sent.value("password", ""), service_->settings().demoPassword);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SilentLoginTest,
    ::testing::Values(
        SilentCase{"ok", [](auto&) {}, true, true, 1},
        // An expired token is renewed and the login goes on once more.
        SilentCase{"40104 once",
                   [](auto& s) { s.scriptNext("VerifyAccount", plumet::service::ScriptedAnswer::withCode(40104, "过期")); },
                   true, true, 2},
        SilentCase{"40104 twice",
                   [](auto& s) { s.scriptNext("VerifyAccount", plumet::service::ScriptedAnswer::withCode(40104, "过期"), 2); },
                   false, true, 2},
        SilentCase{"store expired once",
                   [](auto& s) { s.scriptNext("GetStore", plumet::service::ScriptedAnswer::withCode(40104, "过期")); },
                   true, true, 1},
        SilentCase{"refused",
                   [](auto& s) { s.scriptNext("VerifyAccount", plumet::service::ScriptedAnswer::withCode(202, "冻结")); },
                   false, true, 1, "冻结", ""},
        SilentCase{"no store",
                   [](auto& s) {
                       s.scriptNext("GetStore",
                                    plumet::service::ScriptedAnswer::withResultText(R"({"code":200,"data":{"store":[]}})"));
                   },
                   false, true, 1, "您还没有店铺，无法登录!"},
        SilentCase{"no store with the service's word",
                   [](auto& s) {
                       s.scriptNext("GetStore", plumet::service::ScriptedAnswer::withResultText(
                                                    R"({"code":200,"message":"您还没有创建店铺","data":{"store":[]}})"));
                   },
                   false, true, 1, "您还没有创建店铺"},
        SilentCase{"login gone",
                   [](auto& s) { s.scriptNext("VerifyAccount", plumet::service::ScriptedAnswer::withCode(40105, "失效")); },
                   false, false, 1}),
    [](const ::testing::TestParamInfo<SilentCase>& info) {
        std::string n = info.param.name;
        // gtest parameter names allow only letters, digits and underscores: "40104 once" becomes
        // "40104_once".
        for (auto& ch : n) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

TEST_F(StartupTest, SilentLoginThatCannotReachTheServiceEndsOnTheLoginPage) {
    loggedInBefore();
    ASSERT_FALSE(HasFatalFailure());
    auto& before = NSUserDefaults::standardUserDefaults();
    // A card number and a registration password, to see which leaving the session keeps.
    before.setObject("6222020000000000", "bank_card");
    before.synchronize();
    Keychain::shared().setStringForItem("REGPASSWORD", "reg-secret");
    // The silent login's connection is closed instead of answered, which the app reports as a
    // timeout.
    service_->scriptNext("VerifyAccount", ScriptedAnswer::closed());
    restart();
    ASSERT_TRUE(waitFor([] { return !UIAlertView::visibleAlerts().empty(); }));
    auto alert = UIAlertView::topAlert();
    EXPECT_EQ(alert->title(), "提示");
    EXPECT_EQ(alert->message(), "您的网络请求超时!");
    // The alert carries the delegate's failure tag; pressing OK is what opens the login page.
    EXPECT_EQ(alert->tag(), AppDelegate_iPhone::kFailureAlertTag);
    ASSERT_TRUE(driver_->pressAlertButton("OK"));
    ASSERT_TRUE(waitFor([this] { return onLoginPage(); }));
    auto& defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_FALSE(defaults.boolForKey("ISLOGIN"));
    EXPECT_FALSE(Keychain::shared().stringForItem("PASSWORD"));
    EXPECT_EQ(defaults.stringForKey("USER").value_or(""), service_->settings().demoUser);
    // Leaving the session forgets the token and the registration password; the card stays.
    EXPECT_FALSE(defaults.objectForKey("received_token"));
    EXPECT_FALSE(Keychain::shared().stringForItem("REGPASSWORD"));
    // Unlike the 40105 cases, where the card is set to an empty string, leaving after a timeout
    // keeps the card number.
    EXPECT_EQ(defaults.stringForKey("bank_card").value_or(""), "6222020000000000");
}

// While the account is held off after too many wrong passwords, the silent login is refused whatever
// it sends: the login page shows the service's word, and neither the kept password nor a pending one
// (a change whose answer was lost) goes for a refusal that judged neither. Once the hold is over, the
// next start logs in with the kept one, which settles the pending one.
TEST_F(StartupTest, APasswordHoldShowsTheServicesWordAndKeepsBothPasswords) {
    loggedInBefore();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(waitFor([this] { return storeRecordsAnswered(); }));
    const auto& demo = service_->settings();
    // A pending password, as left by a change whose answer was never read.
    ASSERT_TRUE(Keychain::shared().setStringForItem(ServiceRequestKit::kPendingPasswordItem, "changed99"));
    // Someone guesses at the password until the service holds the account off.
    for (int i = 0; i < 5; ++i) {
        // Each guess goes straight to the service through ServiceRequestKit, not through the login
        // page, and each is waited for before the next.
        const Json params = {{"username", demo.demoUser}, {"password", "guess" + std::to_string(i)}};
        auto guess = ServiceRequestKit::serviceRequest("VerifyAccount", SoapEnvelope::parameters("VerifyAccount", params.dump()),
                                                       0, params, {});
        guess->startAsynchronous();
        ASSERT_TRUE(waitFor([&] { return guess->isFinished(); }));
    }

    restart();
    ASSERT_TRUE(waitFor([this] { return onLoginPage() && !UIAlertView::visibleAlerts().empty(); }));
    const std::string said = UIAlertView::topAlert()->message();
    // rfind from position 0 is a starts-with check.
    EXPECT_EQ(said.rfind("密码错误次数过多", 0), 0u) << said;
    EXPECT_NE(said.find("分钟后再试"), std::string::npos) << said;
    const auto logins = service_->requests("VerifyAccount");
    ASSERT_FALSE(logins.empty());
    // The refused login sent the kept password, not the pending one.
    EXPECT_EQ(sentData(logins[0]).value("password", ""), demo.demoPassword);
    EXPECT_EQ(Keychain::shared().stringForItem("PASSWORD"), demo.demoPassword);
    EXPECT_EQ(Keychain::shared().stringForItem(ServiceRequestKit::kPendingPasswordItem), "changed99");
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("ISLOGIN"));

    // The service reads the run loop's clock, so moving the manual clock 16 minutes on ends the
    // hold for the service too.
    clock_->set(NSRunLoop::mainRunLoop().now() + 16 * 60);
    restart();
    ASSERT_TRUE(waitFor([this] { return tabs() != nullptr; }));
    EXPECT_EQ(Keychain::shared().stringForItem("PASSWORD"), demo.demoPassword);
    // Once a login succeeds with the kept password, the pending one is cleared.
    EXPECT_FALSE(Keychain::shared().stringForItem(ServiceRequestKit::kPendingPasswordItem));
}

class LaunchPictureTest : public AppShellFixture, public ::testing::WithParamInterface<int> {};

TEST_P(LaunchPictureTest, SilentLoginShowsTheLaunchPictureOfTheScreenHeightUnderTheOverlay) {
    const int height = GetParam();
    // The screen height comes from the settings; resetting the screen applies it before launch.
    Settings::shared().set("device.screen_height", height);
    UIScreen::mainScreen().resetToSettings();
    auto& defaults = NSUserDefaults::standardUserDefaults();
    defaults.setBool(true, "ISFIRSTUSE");
    // ISLOGIN is set with no account stored, so the silent login runs and fails, as the later
    // comment says.
    defaults.setBool(true, "ISLOGIN");
    defaults.synchronize();
    launch();
    std::shared_ptr<UIImageView> picture;
    for (const auto& v : delegate_->window()->subviews())
        if (auto iv = std::dynamic_pointer_cast<UIImageView>(v)) picture = iv;
    ASSERT_TRUE(picture);
    EXPECT_TRUE(CGRectEqualToRect(picture->frame(), CGRectMake(0, 0, 320, height)));
    ASSERT_TRUE(picture->image());
    // The image's height matches the screen's, so 480 and 568 each get their own picture.
    EXPECT_EQ(picture->image()->size().height, height);
    ASSERT_TRUE(delegate_->HUD());
    EXPECT_TRUE(delegate_->HUD()->isVisible());
    // Before any root exists, the overlay lies directly in the window.
    EXPECT_EQ(delegate_->HUD()->superviewRaw(), delegate_->window().get());
    // No account is stored: the silent login is refused and the login page follows.
    ASSERT_TRUE(waitFor([this] { return onLoginPage(); }));
    // Once the login page arrives, the picture is gone from the window.
    EXPECT_FALSE(picture->superview());
}

INSTANTIATE_TEST_SUITE_P(Heights, LaunchPictureTest, ::testing::Values(480, 568));

// Session recovery and leaving the session.

class SessionTest : public AppShellFixture {};

TEST_F(SessionTest, IllegalRequestReplyVerifiesTheStoredAccountOnceWithStrPassword) {
    loggedInBefore();
    ASSERT_FALSE(HasFatalFailure());
    // Kept so the test can check that nothing on screen changes.
    auto screensBefore = root();
    service_->clearRequests();
    // Several overlays were made on the way (start-up, login, tab bar): still one verification.
    auto store = MyStoreViewController_iPhone::init();
    // A raw text reply instead of JSON.
    service_->scriptNext("GetStore", ScriptedAnswer::withResultText("非法请求"));
    store->refreshStoreInfo();
    ASSERT_TRUE(waitFor([] { return !service_->requests("VerifyAccount").empty(); }));
    settle();
    auto verify = service_->requests("VerifyAccount");
    ASSERT_EQ(verify.size(), 1u);
    const Json sent = sentData(verify[0]);
    EXPECT_EQ(sent.value("username", ""), service_->settings().demoUser);
    // The re-verification sends the stored password under "strPassword", and no "password" field.
    EXPECT_EQ(sent.value("strPassword", ""), service_->settings().demoPassword);
    EXPECT_FALSE(sent.contains("password"));
    EXPECT_EQ(root(), screensBefore) << "the re-verification changes nothing on screen";
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
}

TEST_F(SessionTest, LoginGoneOnAScreenClearsTheSessionAndShowsANewLoginPage) {
    loggedInBefore();
    ASSERT_FALSE(HasFatalFailure());
    auto& defaults = NSUserDefaults::standardUserDefaults();
    // Values that leaving the session is expected either to clear or to keep.
    defaults.setObject("6222020000000000", "bank_card");
    defaults.setObject("a@b.c", "change_mail");
    defaults.setObject("0123abcd", "push_token");
    defaults.synchronize();
    Keychain::shared().setStringForItem("REGPASSWORD", "reg-secret");

    auto store = MyStoreViewController_iPhone::init();
    // A screen's request answered 40105 ends the session wherever it comes from.
    service_->scriptNext("GetStore", ScriptedAnswer::withCode(40105, "登录已失效"));
    store->refreshStoreInfo();
    ASSERT_TRUE(waitFor([this] { return onLoginPage(); }));

    NSUserDefaults::resetStandardUserDefaults();
    auto& stored = NSUserDefaults::standardUserDefaults();
    EXPECT_FALSE(stored.boolForKey("ISLOGIN"));
    // The card is set to an empty string, while the mail key is removed.
    EXPECT_EQ(stored.stringForKey("bank_card").value_or("?"), "");
    EXPECT_FALSE(stored.objectForKey("received_token"));
    EXPECT_FALSE(stored.objectForKey("change_mail"));
    EXPECT_FALSE(Keychain::shared().stringForItem("PASSWORD"));
    EXPECT_FALSE(Keychain::shared().stringForItem("REGPASSWORD"));
    // What identifies the storekeeper and the device stays.
    EXPECT_EQ(stored.stringForKey("USER").value_or(""), service_->settings().demoUser);
    EXPECT_EQ(stored.stringForKey("push_token").value_or(""), "0123abcd");
    EXPECT_EQ(stored.integerForKey("SHOPID"), service_->demoStoreId());

    auto page = visible<RootViewController>();
    EXPECT_EQ(page->firstTextField()->text(), service_->settings().demoUser);
    // The account is filled in on the new page; the password is not.
    EXPECT_EQ(page->secondTextField()->text(), "");
    // The app-wide overlay lies over the new page.
    NSNotificationCenter::defaultCenter().postNotificationName("HUD_SHOW_NOTIFICATION");
    ASSERT_TRUE(delegate_->HUD());
    EXPECT_TRUE(delegate_->HUD()->isVisible());
    // The overlay lies on the new root's view, not in the window.
    EXPECT_EQ(delegate_->HUD()->superviewRaw(), root()->view().get());
}

// A renewal whose answer was lost has spent the token the app still holds: its next renewal is
// refused, and that ends the session for the login page wherever it comes, as at the start-up; the
// app does not go on with a token nothing can renew.
struct RefusedRenewalCase {
    const char* name;
    // Starts an exchange the spent token is answered 40104 for; returns what must live meanwhile.
    std::function<std::shared_ptr<void>()> ask;
};

// Lets gtest print a case by its name.
void PrintTo(const RefusedRenewalCase& c, std::ostream* os) { *os << c.name; }

// A logged-in storekeeper whose token a renewal has spent: renewed by the service, the answer never
// read. The service's record of requests starts after it.
class SpentTokenFixture : public AppShellFixture {
protected:
    // Logs in and then spends the stored token through a renewal whose answer is never stored.
    void loggedInWithASpentToken() {
        loggedInBefore();
        ASSERT_FALSE(HasFatalFailure());
        // Without this wait the store tab's own request could still be out and take a later
        // answer.
        ASSERT_TRUE(waitFor([this] { return storeRecordsAnswered(); }));
        auto& defaults = NSUserDefaults::standardUserDefaults();
        token = defaults.stringForKey("received_token").value_or("");
        ASSERT_FALSE(token.empty());
        // Clearing first makes the spent renewal the first one recorded.
        service_->clearRequests();
        const Json params = {{"referer_token", token}};
        // Sent with kNewTokenTag and an empty last argument; the check below shows the app's
        // stored token is unchanged after it finishes, so the service has spent a token the app
        // still holds.
        auto lost = ServiceRequestKit::serviceRequest("assign_new_access_token",
                                                      SoapEnvelope::parameters("assign_new_access_token", params.dump()),
                                                      ServiceRequestKit::kNewTokenTag, params, {});
        lost->startAsynchronous();
        ASSERT_TRUE(waitFor([&] { return lost->isFinished(); }));
        ASSERT_EQ(defaults.stringForKey("received_token").value_or(""), token);
    }
    // The token the app still holds after the renewal spent it.
    std::string token;
};

class RefusedRenewalTest : public SpentTokenFixture, public ::testing::WithParamInterface<RefusedRenewalCase> {};

TEST_P(RefusedRenewalTest, EndsTheSessionForTheLoginPage) {
    loggedInWithASpentToken();
    ASSERT_FALSE(HasFatalFailure());

    // Holding what ask returns keeps a screen alive until its request is answered.
    const auto asking = GetParam().ask();
    ASSERT_TRUE(waitFor([this] { return onLoginPage(); }));
    const auto renewals = service_->requests("assign_new_access_token");
    // The spent renewal plus at least one that was refused, the last one sent with the same token.
    ASSERT_GE(renewals.size(), 2u);
    EXPECT_EQ(sentData(renewals.back()).value("referer_token", ""), token);
    NSUserDefaults::resetStandardUserDefaults();
    auto& stored = NSUserDefaults::standardUserDefaults();
    EXPECT_FALSE(stored.boolForKey("ISLOGIN"));
    EXPECT_FALSE(stored.objectForKey("received_token"));
    EXPECT_FALSE(Keychain::shared().stringForItem("PASSWORD"));
    EXPECT_EQ(visible<RootViewController>()->firstTextField()->text(), service_->settings().demoUser);

    // A new login works as ever.
    typeAndLogin(service_->settings().demoUser, service_->settings().demoPassword);
    ASSERT_TRUE(waitFor([this] { return tabs() != nullptr; }));
}

INSTANTIATE_TEST_SUITE_P(
    Where, RefusedRenewalTest,
    ::testing::Values(
        RefusedRenewalCase{"a screen's request",
                           []() -> std::shared_ptr<void> {
                               // Returned so the screen is not freed while its request is out.
                               auto store = MyStoreViewController_iPhone::init();
                               store->refreshStoreInfo();
                               return store;
                           }},
        RefusedRenewalCase{"a push notification's fetch",
                           []() -> std::shared_ptr<void> {
                               UIApplication::sharedApplication().deliverRemoteNotification(
                                   Json{{"scarf", R"({"r":"1","m":"hadpay","orderid":"1001"})"}});
                               // The app handles the notification itself, so nothing needs to be
                               // kept alive.
                               return nullptr;
                           }}),
    [](const ::testing::TestParamInfo<RefusedRenewalCase>& info) {
        std::string n = info.param.name;
        // Same name rule as for the silent-login cases.
        for (auto& ch : n) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// A push notification's acknowledgement and fetch are both answered "token expired"; the renewal the
// acknowledgement's answer sends is refused, which ends the session for the login page. The fetch's
// answer, read only then, finds no token: it sends no renewal, and the login page stays as it is,
// with what the storekeeper began typing there.
TEST_F(SpentTokenFixture, AnExpiredAnswerReadAfterTheSessionEndedLeavesTheLoginPageAsItIs) {
    loggedInWithASpentToken();
    ASSERT_FALSE(HasFatalFailure());
    // The service holds the getOrder answer until it is released, so it is read only after the
    // session has ended.
    service_->scriptNext("getOrder", ScriptedAnswer::held());
    UIApplication::sharedApplication().deliverRemoteNotification(
        Json{{"scarf", R"({"r":"1","m":"hadpay","orderid":"1001"})"}});
    ASSERT_TRUE(waitFor([this] { return onLoginPage(); }));
    const auto page = visible<RootViewController>();
    // Text typed on the new page that must survive the late answer.
    page->secondTextField()->setText("half-typed");

    service_->releaseHeld("getOrder");
    ASSERT_TRUE(waitFor([] { return service_->requests("getOrder").size() == 1 && repliesRead(); }));
    // The spent one and the acknowledgement's.
    const auto renewals = service_->requests("assign_new_access_token");
    // Two renewals: the spent one and the acknowledgement's; the fetch's late answer sends none.
    EXPECT_EQ(renewals.size(), 2u);
    for (const auto& renewal : renewals) EXPECT_EQ(sentData(renewal).value("referer_token", ""), token);
    // The same page object, so no new login page replaced it.
    EXPECT_EQ(visible<RootViewController>(), page) << "the login page was shown again";
    EXPECT_EQ(page->secondTextField()->text(), "half-typed");
}

TEST_F(SessionTest, ReLoginAfterALogoutOverlaysTheNewTabBarAfterTheNextLogin) {
    loggedInBefore();
    ASSERT_FALSE(HasFatalFailure());
    // Leaving the session by hand, followed by a new login.
    delegate_->reLogin();
    settle();
    ASSERT_TRUE(onLoginPage());
    typeAndLogin(service_->settings().demoUser, service_->settings().demoPassword);
    ASSERT_TRUE(waitFor([this] { return tabs() != nullptr; }));
    NSNotificationCenter::defaultCenter().postNotificationName("HUD_SHOW_NOTIFICATION");
    // After the new login the overlay lies on the new tab bar's view.
    EXPECT_EQ(delegate_->HUD()->superviewRaw(), tabs()->view().get());
    EXPECT_TRUE(delegate_->HUD()->isVisible());
    NSNotificationCenter::defaultCenter().postNotificationName("HUD_HIDDEN_NOTIFICATION");
    settle();
    EXPECT_FALSE(delegate_->HUD()->isVisible());
}

TEST_F(StartupTest, StartUpRegistersTheKitsWithTheConfiguredValues) {
    // With no ISFIRSTUSE flag this launch shows the guide; the checks cover only what launch
    // registered.
    launch();
    auto& app = UIApplication::sharedApplication();
    EXPECT_EQ(app.applicationIconBadgeNumber(), 0);
    EXPECT_EQ(app.statusBarStyle(), UIStatusBarStyleLightContent);
    EXPECT_EQ(SocialSharing::registeredAppKey(), Settings::shared().string("share.app_key"));
    EXPECT_EQ(WeChatClient::registeredAppId(), Settings::shared().string("share.wechat_app_id"));
    EXPECT_EQ(WeChatClient::registeredDescription(), "Ostrand");
    // Each platform connected once; the order the kit was told them in does not matter.
    std::multiset<SharePlatform> connected;
    for (const auto& c : SocialSharing::connectors()) connected.insert(c.type);
    const std::multiset<SharePlatform> expected = {SharePlatform::WeChatFriends, SharePlatform::WeChatMoments,
                                                   SharePlatform::QZone,         SharePlatform::SinaWeibo,
                                                   SharePlatform::TencentWeibo,  SharePlatform::Renren,
                                                   SharePlatform::QQFriends,     SharePlatform::Douban};
    EXPECT_EQ(connected, expected);
    const auto& push = PushClient::record();
    EXPECT_TRUE(push.started);
    EXPECT_EQ(push.accessId, static_cast<uint32_t>(Settings::shared().integer("push.access_id")));
    EXPECT_EQ(push.accessKey, Settings::shared().string("push.access_key"));
    // One launch recorded by the push client.
    EXPECT_EQ(push.launches.size(), 1u);
    EXPECT_GE(app.remoteNotificationRegistrations(), 1) << "the re-registration action ran at launch";
    auto background = UINavigationBar::appearance().backgroundImage;
    ASSERT_TRUE(background);
    EXPECT_EQ(background->size().height, 64);
    EXPECT_TRUE(UINavigationBar::appearance().hasShadowImage);
}

// The push registration asks for badge, sound and alert; from iOS 8 on it also registers the
// invitation category with its one action, for both contexts.
TEST_F(StartupTest, PushRegistrationCarriesTheInviteCategoryFromIOS8) {
    struct Case { const char* version; bool withCategory; };
    // Each version gets a launch of its own, so the fixture is torn down and set up again at the
    // end of each round; gtest's own TearDown pairs with the last SetUp.
    for (const Case& c : {Case{"8.1", true}, Case{"7.1", false}}) {
        SCOPED_TRACE(c.version);
        // Set after SetUp, which reloads the default settings and so clears it for the next round.
        Settings::shared().set("device.system_version", c.version);
        launch();
        auto& app = UIApplication::sharedApplication();
        EXPECT_GE(app.remoteNotificationRegistrations(), 1);
        // All three types in one mask.
        EXPECT_EQ(app.registeredNotificationTypes(),
                  unsigned(UIUserNotificationTypeBadge | UIUserNotificationTypeSound | UIUserNotificationTypeAlert));
        const auto& categories = app.currentUserNotificationSettings().categories;
        if (!c.withCategory) {
            EXPECT_TRUE(categories.empty());
        } else {
            ASSERT_EQ(categories.size(), 1u);
            EXPECT_EQ(categories[0].identifier, "INVITE_CATEGORY");
            for (auto context : {UIUserNotificationActionContextDefault, UIUserNotificationActionContextMinimal}) {
                const auto actions = categories[0].actionsForContext(context);
                ASSERT_EQ(actions.size(), 1u);
                EXPECT_EQ(actions[0].identifier, "ACCEPT_IDENTIFIER");
                EXPECT_EQ(actions[0].title, "Accept");
                EXPECT_EQ(actions[0].activationMode, UIUserNotificationActivationModeForeground);
                EXPECT_FALSE(actions[0].destructive);
                EXPECT_FALSE(actions[0].authenticationRequired);
            }
        }
        TearDown();
        SetUp();
    }
}

TEST_F(SessionTest, UrlConsumedByTheSharingKitNeverReachesTheWeChatLibrary) {
    NSUserDefaults::standardUserDefaults().setBool(true, "ISFIRSTUSE");
    launch();
    auto& app = UIApplication::sharedApplication();
    const std::string sina = "wb" + Settings::shared().string("share.sina_app_key") + "://response?id=1";
    // The sharing kit takes the Sina Weibo reply and returns true; the WeChat library never sees
    // it.
    EXPECT_TRUE(app.deliverOpenURL(sina, "com.sina.weibo"));
    EXPECT_TRUE(WeChatClient::handledURLs().empty());
    // A URL that neither kit takes is passed on to the WeChat library and reported as not handled.
    EXPECT_FALSE(app.deliverOpenURL("other://x", "com.example"));
    ASSERT_EQ(WeChatClient::handledURLs().size(), 1u);
    EXPECT_EQ(WeChatClient::handledURLs()[0], "other://x");
}

TEST_F(SessionTest, WeChatPaymentResultIsPostedAsOneOrZero) {
    NSUserDefaults::standardUserDefaults().setBool(true, "ISFIRSTUSE");
    launch();
    std::vector<Json> posted;
    int key = 0;
    // The address of key is the observer's handle; the block keeps a reference to the local list,
    // so it is removed before the test ends.
    NSNotificationCenter::defaultCenter().addObserverBlock(&key, "weChatPaymentResultNotificationName",
                                                           [&](const NSNotification& n) { posted.push_back(n.object); });
    auto& app = UIApplication::sharedApplication();
    EXPECT_TRUE(app.deliverOpenURL(WeChatClient::paymentResultURL(0), "com.tencent.xin"));
    // A payment result of 0 is posted as "1", and -2 as "0".
    EXPECT_TRUE(app.deliverOpenURL(WeChatClient::paymentResultURL(-2), "com.tencent.xin"));
    settle();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0], "1");
    EXPECT_EQ(posted[1], "0");
    NSNotificationCenter::defaultCenter().removeObserver(&key);
}

}  // namespace
