/*
 * Tests how the app shell handles remote notifications and its own tab bar row, run against the
 * in-process local service through the shared fixture. PushTest logs a storekeeper in before each
 * test and then clears the service's request record, so each test sees only the exchanges its
 * notification causes. A notification carries a JSON string under "scarf" whose "m" picks what
 * happens: "hadpay" and "nopay" open an order screen presented over the tab bar, "prodetail" opens
 * a product page, and the other kinds tested are only acknowledged. TabBarTest checks the
 * three-button row that replaces the platform bar, its selection marks and its slide-out under
 * screens that hide the bottom bar; TabBarLists builds the controller with no app around it.
 */
#include <cmath>
#include <filesystem>
#include "AppShellFixture.h"
#include "CoreGraphics/CGImage.h"
#include "Foundation/NSBundle.h"
#include "Information/InfoWebViewController.h"
#include "Orders/Order_Info_ViewController.h"
#include "Statistics/SalesManagementViewController.h"
#include "Tour/Tour.h"

namespace {

class PushTest : public AppShellFixture {
protected:
    void SetUp() override {
        AppShellFixture::SetUp();
        loggedInBefore();
        // Without this, the login's VerifyAccount and GetStore would be counted by the per-test
        // checks such as the single getOrder request expected later.
        service_->clearRequests();
    }
    void deliver(const std::string& scarf) {
        // The badge is set to 3 first, so a later expectation of 0 proves that handling the
        // notification cleared it.
        UIApplication::sharedApplication().setApplicationIconBadgeNumber(3);
        // The payload goes in as a string under "scarf", not as a nested object; the app has to
        // parse it itself, which is why unreadable text can be tested.
        UIApplication::sharedApplication().deliverRemoteNotification(Json{{"scarf", scarf}});
    }
};

TEST_F(PushTest, DeviceTokenIsStoredAsLowerCaseHexAndRegistered) {
    // Four raw bytes become eight lowercase hex characters, two per byte: 0x01 0x23 0xAB 0xCD
    // gives "0123abcd".
    UIApplication::sharedApplication().deliverDeviceToken(std::string("\x01\x23\xAB\xCD", 4));
    // Reloading the defaults before reading proves the token was synchronised, not just held in
    // memory.
    NSUserDefaults::resetStandardUserDefaults();
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("push_token").value_or(""), "0123abcd");
    ASSERT_EQ(PushClient::record().registeredTokens.size(), 1u);
    EXPECT_EQ(PushClient::record().registeredTokens[0], "0123abcd");
    // An empty token registers nothing, so the count stays at one.
    UIApplication::sharedApplication().deliverDeviceToken("");
    EXPECT_EQ(PushClient::record().registeredTokens.size(), 1u);
}

TEST_F(PushTest, OrderNotificationOpensTheOrderAndTheAcknowledgementStillArrives) {
    // The acknowledgement's own reply must reach the app although the fetch follows right after it.
    service_->scriptNext("read_push_message", ScriptedAnswer::withCode(202, "消息已读过"));
    // The order id comes as the text "10/01"; the app strips every "/" before parsing, so the
    // screen holds 1001 and the fetch sends "1001".
    deliver(R"({"r":"1","m":"hadpay","orderid":"10/01"})");
    ASSERT_TRUE(waitFor([this] { return visible<Order_Info_ViewController>() != nullptr; }));
    auto order = visible<Order_Info_ViewController>();
    EXPECT_TRUE(order->isDismiss());
    EXPECT_EQ(order->payStr(), "hadpay");
    EXPECT_EQ(order->orderId(), 1001) << "every / is removed before parsing";
    // The order code comes from the getOrder reply that the screen keeps as JSON, not from the
    // notification.
    EXPECT_EQ(textOrEmpty(valueForKey(order->m_jsonDict(), "orderCode")), "PL20141105001");
    EXPECT_EQ(UIApplication::sharedApplication().applicationIconBadgeNumber(), 0);
    EXPECT_FALSE(delegate_->HUD()->isVisible());

    // The acknowledgement's 202 reply shows up as an alert with the service's message once the
    // order screen is up, which proves that reply was read even though the fetch followed it at
    // once.
    ASSERT_TRUE(waitFor([] { return !UIAlertView::visibleAlerts().empty(); }));
    EXPECT_EQ(UIAlertView::topAlert()->message(), "消息已读过");
    auto ack = service_->requests("read_push_message");
    ASSERT_EQ(ack.size(), 1u);
    // push_id is the notification's "r" value, sent as text.
    EXPECT_EQ(sentData(ack[0]).value("push_id", ""), "1");
    auto fetch = service_->requests("getOrder");
    ASSERT_EQ(fetch.size(), 1u);
    EXPECT_EQ(sentData(fetch[0]).value("orderid", ""), "1001");

    // Presented over the tab bar; its back button dismisses it.
    order->btnBackAction();
    // Waiting until nothing is presented over the root, then checking the tab bar is still the
    // root, shows that the back button dismissed rather than replaced it.
    ASSERT_TRUE(waitFor([this] { return !root()->presentedViewController(); }));
    EXPECT_TRUE(tabs());
}

TEST_F(PushTest, RealAcknowledgementMarksTheMessageRead) {
    // A real push record, so reading it can be checked on the service side rather than through a
    // scripted answer.
    const int64_t id = service_->addPushMessage("nopay", "1002", "");
    // Here "r" and "orderid" are JSON numbers, not strings; the app reads both forms.
    deliver(R"({"r":)" + std::to_string(id) + R"(,"m":"nopay","orderid":1002})");
    ASSERT_TRUE(waitFor([this] { return visible<Order_Info_ViewController>() != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return service_->pushMessageRead(id); }));
    EXPECT_EQ(visible<Order_Info_ViewController>()->payStr(), "nopay");
    EXPECT_EQ(visible<Order_Info_ViewController>()->orderId(), 1002);
}

TEST_F(PushTest, RefundedOrderShowsItsOwnStatus) {
    // A getOrder answer with code 202 that still carries data.
    service_->scriptNext("getOrder", ScriptedAnswer::withResultText(R"({"code":202,"data":{"orderCode":"R9"}})"));
    deliver(R"({"r":"1","m":"nopay","orderid":"1002"})");
    ASSERT_TRUE(waitFor([this] { return visible<Order_Info_ViewController>() != nullptr; }));
    auto order = visible<Order_Info_ViewController>();
    // With that code the pay status is the fixed text expected here rather than the notification's
    // "nopay", the order id stays 0, and the reply's data is still kept.
    EXPECT_EQ(order->payStr(), "已申请退货");
    EXPECT_EQ(order->orderId(), 0);
    EXPECT_EQ(textOrEmpty(valueForKey(order->m_jsonDict(), "orderCode")), "R9");
}

TEST_F(PushTest, ProductNotificationOpensThePageWithTheButtonItsFlagAsks) {
    // Each round scripts its own getProduct answer and dismisses the page at its end, so the page
    // found next is the new one.
    for (int flage : {1, 0}) {
        SCOPED_TRACE(flage);
        const std::string reply = R"({"code":200,"data":{"url":"http://h/p/7.html","productName":"围巾","productPrice":"99.00",)"
                                  R"("productImage":"http://h/7.png","id":7,"flage":)" + std::to_string(flage) + "}}";
        service_->scriptNext("getProduct", ScriptedAnswer::withResultText(reply));
        deliver(R"({"r":"2","m":"prodetail","productid":"7"})");
        ASSERT_TRUE(waitFor([this] { return visible<InfoWebViewController>() != nullptr; }));
        auto page = visible<InfoWebViewController>();
        EXPECT_TRUE(page->isDismiss());
        EXPECT_EQ(page->m_flage(), std::to_string(flage));
        EXPECT_EQ(page->m_productId(), "7");
        EXPECT_EQ(page->discountUrl(), "http://h/p/7.html");
        // The title joins the product name and price with one space.
        EXPECT_EQ(page->discounTitle(), "围巾 99.00");
        EXPECT_EQ(page->discounThumbnails(), "http://h/7.png");
        // Requests are not cleared between rounds, so only the last getProduct belongs to this
        // round.
        EXPECT_EQ(sentData(service_->requests("getProduct").back()).value("id", ""), "7");
        page->btnBackAction();
        ASSERT_TRUE(waitFor([this] { return !root()->presentedViewController(); }));
    }
}

TEST_F(PushTest, OtherKindsAndUnreadablePayloadsAreOnlyAcknowledged) {
    struct Case {
        const char* scarf;
        const char* pushId;  // nullptr: sent without one
    };
    // An ordinary kind with an id, and text that is not JSON at all, which is still acknowledged
    // but with no push_id field.
    const Case cases[] = {{R"({"r":"5","m":"news"})", "5"}, {"not json", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scarf);
        // Clearing per case makes index 0 below this case's acknowledgement.
        service_->clearRequests();
        deliver(c.scarf);
        ASSERT_TRUE(waitFor([] { return !service_->requests("read_push_message").empty(); }));
        // Settling after the acknowledgement gives any follow-up fetch or screen time to appear
        // before the checks that none did.
        settle();
        const Json sent = sentData(service_->requests("read_push_message")[0]);
        if (c.pushId) EXPECT_EQ(sent.value("push_id", ""), c.pushId);
        else EXPECT_FALSE(sent.contains("push_id"));
        EXPECT_TRUE(service_->requests("getOrder").empty());
        EXPECT_TRUE(service_->requests("getProduct").empty());
        EXPECT_FALSE(root()->presentedViewController());
        EXPECT_EQ(UIApplication::sharedApplication().applicationIconBadgeNumber(), 0);
        // Clears any alert the acknowledgement's reply left, so the next case starts with none.
        UIAlertView::dismissAll();
    }
}

TEST_F(PushTest, FailedFetchAlertsAndTheStorekeeperStaysLoggedIn) {
    // The service closes the connection instead of answering, which the app reports as a timeout.
    service_->scriptNext("getOrder", ScriptedAnswer::closed());
    deliver(R"({"r":"1","m":"hadpay","orderid":"1001"})");
    ASSERT_TRUE(waitFor([] {
        for (const auto& a : UIAlertView::visibleAlerts())
            if (a->message() == "您的网络请求超时!") return true;
        return false;
    }));
    for (const auto& a : UIAlertView::visibleAlerts())
        if (a->message() == "您的网络请求超时!") a->pressButtonAtIndex(0);
    settle();
    EXPECT_TRUE(tabs()) << "only a failed start-up login leads to the login page";
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("ISLOGIN"));
    EXPECT_FALSE(delegate_->HUD()->isVisible());
}

// The root tab bar's own button row.

class TabBarTest : public AppShellFixture {
protected:
    void SetUp() override {
        AppShellFixture::SetUp();
        loggedInBefore();
    }
    // Only the row's buttons, in subview order; its other subviews, such as the top line, are
    // skipped. It is re-read on each call.
    std::vector<std::shared_ptr<UIButton>> buttons() const {
        std::vector<std::shared_ptr<UIButton>> out;
        for (const auto& v : tabs()->tabbarContainer()->subviews())
            if (auto b = std::dynamic_pointer_cast<UIButton>(v)) out.push_back(b);
        return out;
    }
};

TEST_F(TabBarTest, RowReplacesThePlatformBarWithThreeButtons) {
    auto bar = tabs();
    ASSERT_TRUE(bar->tabbarContainer());
    EXPECT_TRUE(bar->tabBar()->isHidden());
    const CGRect row = bar->tabbarContainer()->frame();
    EXPECT_TRUE(CGRectEqualToRect(row, bar->tabBar()->frame()));
    // The row sits over the hidden platform bar with its bottom at 568 points.
    EXPECT_EQ(CGRectGetMaxY(row), 568);
    auto all = buttons();
    ASSERT_EQ(all.size(), 3u);
    const char* titles[] = {"商品推荐", "我的店铺", "我"};
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i]->tag(), static_cast<long>(i));
        // Three buttons share 320 points: the second starts at 106.67 and each is 106.67 wide;
        // 320/3 is not exact, so the check allows a tiny error.
        EXPECT_NEAR(all[i]->frame().origin.x, 320.0 / 3 * i, 1e-9);
        EXPECT_NEAR(all[i]->frame().size.width, 320.0 / 3, 1e-9);
        EXPECT_EQ(all[i]->frame().size.height, row.size.height);
        EXPECT_EQ(all[i]->titleForState(UIControlStateNormal), titles[i]);
        EXPECT_EQ(all[i]->titleColorForState(UIControlStateSelected)->hexString(), "#ea385c");
        EXPECT_EQ(all[i]->isSelected(), i == 0) << "the first tab shows as selected";
    }
}

TEST_F(TabBarTest, TapSelectsThatTabAndMarksExactlyItsButton) {
    // The repeated 1 checks that tapping the tab already selected keeps it selected and marks no
    // other button; each tag equals its index.
    for (long tab : {2L, 1L, 1L, 0L}) {
        ASSERT_TRUE(driver_->tap(buttons()[tab])) << driver_->lastError();
        settle();
        EXPECT_EQ(tabs()->selectedIndex(), static_cast<size_t>(tab));
        for (const auto& b : buttons()) EXPECT_EQ(b->isSelected(), b->tag() == tab);
    }
}

TEST_F(TabBarTest, RowSlidesOutForAScreenThatHidesTheBottomBarAndBackOnPop) {
    auto stack = std::dynamic_pointer_cast<UINavigationController>(tabs()->selectedViewController());
    ASSERT_TRUE(stack);
    auto row = tabs()->tabbarContainer();
    auto hiding = std::make_shared<SalesManagementViewController>();
    hiding->setHidesBottomBarWhenPushed(true);
    stack->pushViewController(hiding, true);
    settle();
    // The row is moved down by its own height through its transform, which takes it off the bottom
    // of the screen.
    EXPECT_EQ(row->transform().ty, row->bounds().size.height);
    EXPECT_TRUE(tabs()->tabBar()->isHidden());

    stack->popViewControllerAnimated(true);
    settle();
    EXPECT_TRUE(CGAffineTransformIsIdentity(row->transform()));

    // A second screen without the hides-bottom-bar flag must leave the row in place.
    auto keeping = std::make_shared<SalesManagementViewController>();
    stack->pushViewController(keeping, true);
    settle();
    EXPECT_TRUE(CGAffineTransformIsIdentity(row->transform())) << "the row stays over the lower part of the screen";
}

TEST(TabBarLists, RowIsBuiltOnceWhenTheLastListMakesTheCountsEqual) {
    auto bar = std::make_shared<UITabbarController_iPhone>();
    bar->setTitleList({"a", "b"});
    bar->setIconNameList({"icon_tab_my_default", "icon_tab_my_default"});
    // Titles and icons alone, two each, build nothing; the row waits for all three lists.
    EXPECT_FALSE(bar->tabbarContainer());
    bar->setSelectedIconNameList({"icon_tab_my_selected", "icon_tab_my_selected"});
    ASSERT_TRUE(bar->tabbarContainer());
    auto row = bar->tabbarContainer();
    // One top line plus one button per title: 1 + 2 = 3.
    const size_t built = row->subviews().size();  // the top line and two buttons
    EXPECT_EQ(built, 3u);
    bar->setTitleList({"a", "b"});  // an equal list changes nothing
    EXPECT_EQ(row->subviews().size(), built);
    // Setting an equal list neither rebuilds nor replaces the row: same object, same subview
    // count.
    EXPECT_EQ(bar->tabbarContainer(), row);
}

}  // namespace
