// WeChat Pay from a web page: the prepay id, the signed payment request and the result.
#include <cstdio>
#include <mutex>
#include "../../../Support/DebugLog.h"
#include "Foundation/NSCrypto.h"
#include "Foundation/NSLog.h"
#include "InfoWebFixture.h"
#include "Orders/Order_Info_ViewController.h"

namespace {

using plumet::service::ScriptedAnswer;

// Guards logLines, so lines handed to the sink from any thread are appended one at a time. The
// test reads the lines only after it has removed the sink.
std::mutex logMutex;
// A function-local static: it is built on first use and is never cleared, so it keeps every line
// passed to keepLine for the rest of the run.
std::vector<std::string>& logLines() {
    static std::vector<std::string> lines;
    return lines;
}
// The log sink given to setLogSink. Each line is kept whole, so the later scan sees exactly what
// was logged.
void keepLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(logMutex);
    logLines().push_back(line);
}

// The character is cast to unsigned char before toupper because a negative char, such as a byte of
// UTF-8 text, is undefined input. Example: "ab3f" gives "AB3F", the case of the expected payment
// sign.
std::string upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A success reply for get_prepay_id: code 200, with data.prepay_id set to id. An empty id still
// comes with code 200, which is what the "empty id" case relies on.
ScriptedAnswer prepayAnswer(const std::string& id) {
    return ScriptedAnswer::withResultText(Json{{"code", 200}, {"message", "成功"}, {"data", {{"prepay_id", id}}}}.dump());
}

class InfoWebPaymentTest : public InfoWebTest {
protected:
    // Counts each HUD_HIDDEN_NOTIFICATION, so a test can wait until the screen has taken its
    // overlay down after the prepay answer.
    void SetUp() override {
        InfoWebTest::SetUp();
        NSNotificationCenter::defaultCenter().addObserverBlock(this, "HUD_HIDDEN_NOTIFICATION",
                                                               [this](const NSNotification&) { ++overlayHidden; });
    }
    // The observer goes before the base TearDown, so nothing posted afterwards reaches the lambda
    // holding this.
    void TearDown() override {
        NSNotificationCenter::defaultCenter().removeObserver(this);
        InfoWebTest::TearDown();
    }
    // The page shown catches the payment address of `info`.
    void payFrom(const std::shared_ptr<InfoWebViewController>& screen, const std::string& info) {
        // A link on the web host whose query carries info. Navigating with
        // UIWebViewNavigationTypeLinkClicked makes the screen treat it as a tapped link.
        auto request = NSURLRequest::requestWithURL(NSURL::URLWithString(web("/api/payment/weixing/index.aspx?info=" + info)));
        // Counts the get_prepay_id requests already recorded, so the wait only passes on a new
        // one, even when an earlier payment in the same test already asked.
        const size_t before = service_->requests("get_prepay_id").size();
        screen->webView()->navigate(request, UIWebViewNavigationTypeLinkClicked);
        ASSERT_TRUE(waitFor([&] { return service_->requests("get_prepay_id").size() > before; }));
    }
    // Every order detail in nav's stack, in stack order, so a test can tell how many were pushed.
    std::vector<std::shared_ptr<Order_Info_ViewController>> orderDetails(const std::shared_ptr<UINavigationController>& nav) {
        std::vector<std::shared_ptr<Order_Info_ViewController>> out;
        for (auto& c : nav->viewControllers())
            if (auto o = std::dynamic_pointer_cast<Order_Info_ViewController>(c)) out.push_back(o);
        return out;
    }
    int overlayHidden = 0;
};

}  // namespace

TEST_F(InfoWebPaymentTest, SignedRequestGoesToWeChatAndAPaidResultOpensTheOrderDetailOnce) {
    // With the clock at 1765500000.25, the nonce is the MD5 hex of "1765500000.250000" (six
    // decimals) and the timestamp is the whole seconds, 1765500000.
    clock->set(1765500000.25);
    DebugLogScope debug;  // whole replies in the log too, and still no key
    // The sink is set before the page opens and cleared once the payment is sent, so every line
    // logged on the way is scanned below.
    setLogSink(&keepLine);
    open([&](InfoWebViewController& p) { p.setDiscountUrl(web("/plumetshop/15.html")); });
    // The page has loaded before its payment link is followed.
    ASSERT_TRUE(waitFor([&] { return page->webView()->request() != nullptr; }));
    // For "PL20141106002,1002", the part before the comma is sent as the order number for the
    // prepay id, and the part after is the order id the screen keeps.
    payFrom(page, "PL20141106002,1002");
    ASSERT_TRUE(waitFor([&] { return !WeChatClient::sentRequests().empty(); }));
    setLogSink(nullptr);
    EXPECT_EQ(page->paymentOrderId(), "1002");

    auto pay = std::dynamic_pointer_cast<WeChatPayRequest>(WeChatClient::sentRequests()[0]);
    ASSERT_TRUE(pay);
    const std::string key = Settings::shared().string("wechat_pay.partner_key");
    const std::string appId = Settings::shared().string("share.wechat_app_id");
    // Confirms that a 32-character partner key is configured before it is used in the expected
    // sign and in the log scan.
    ASSERT_EQ(key.size(), 32u);
    EXPECT_EQ(pay->partnerId, "6093517284");
    // "?" is used when the service holds no prepay id for the order, so that case fails instead of
    // matching.
    EXPECT_EQ(pay->prepayId, service_->prepayIdOf("PL20141106002").value_or("?"));
    EXPECT_EQ(pay->nonceStr, MD5Hex("1765500000.250000"));
    EXPECT_EQ(pay->timeStamp, 1765500000u);
    EXPECT_EQ(pay->package, "Sign=WXPay");
    // The expected sign: the fields in alphabetical order as key=value joined with &, then &key=
    // and the partner key, hashed with MD5 and uppercased.
    EXPECT_EQ(pay->sign, upper(MD5Hex("appid=" + appId + "&noncestr=" + pay->nonceStr +
                                      "&package=Sign=WXPay&partnerid=6093517284&prepayid=" + pay->prepayId +
                                      "&timestamp=1765500000&key=" + key)));
    // Even with debug logging, no line may contain the key or the "&noncestr=" part of the signed
    // string.
    for (const auto& line : logLines()) {
        EXPECT_EQ(line.find(key), std::string::npos) << line;
        EXPECT_EQ(line.find("&noncestr="), std::string::npos) << line;
    }
    // The page stays where the address came from.
    EXPECT_EQ(page->webView()->request()->URL()->path(), "/plumetshop/15.html");
    // The payment address is caught by the screen and never loaded from the web host.
    EXPECT_TRUE(pageRequests("/api/payment/weixing/index.aspx").empty());

    // The paid result "1" is posted twice, yet only one order detail may be pushed.
    NSNotificationCenter::defaultCenter().postNotificationName("weChatPaymentResultNotificationName", "1");
    NSNotificationCenter::defaultCenter().postNotificationName("weChatPaymentResultNotificationName", "1");
    driver->advance(1);
    auto nav = page->navigationController();
    const auto details = orderDetails(nav);
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(nav->topViewController(), details[0]);
    // The detail opens as paid, with the id parsed from "1002", not in dismiss mode, and with no
    // alert shown.
    EXPECT_EQ(details[0]->payStr(), "已支付");
    EXPECT_EQ(details[0]->orderId(), 1002);
    EXPECT_FALSE(details[0]->isDismiss());
    EXPECT_TRUE(details[0]->hidesBottomBarWhenPushed());
    EXPECT_FALSE(UIAlertView::topAlert());
}

TEST_F(InfoWebPaymentTest, FailedPaymentSaysSoAndOpensTheUnpaidOrderOfTheLeadingDigits) {
    open();
    service_->scriptNext("get_prepay_id", prepayAnswer("wx1"));
    // The order number is "A100". The test expects the order id to be taken from the leading
    // digits of "123&x=1", which is 123.
    payFrom(page, "A100,123&x=1");
    EXPECT_EQ(dataOf(service_->requests("get_prepay_id").back()), (Json{{"orderno", "A100"}}));
    ASSERT_TRUE(waitFor([&] { return !WeChatClient::sentRequests().empty(); }));
    // "0" is a failed payment: an alert appears, and the order detail still opens, as unpaid.
    NSNotificationCenter::defaultCenter().postNotificationName("weChatPaymentResultNotificationName", "0");
    driver->advance(1);
    // The first alert; the order detail may add its own about order 123 later.
    const auto alerts = UIAlertView::visibleAlerts();
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts[0]->title(), "");
    EXPECT_EQ(alerts[0]->message(), "支付失败");
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "确定");
    const auto details = orderDetails(page->navigationController());
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0]->payStr(), "未支付");
    EXPECT_EQ(details[0]->orderId(), 123);
}

// Three prepay answers: an empty id, code 202 shown with its own message, and 40104, which is
// followed by one token renewal. None of them sends a payment.
TEST_F(InfoWebPaymentTest, RefusedOrEmptyPrepayIdSendsNoPaymentAndAResultFindsNoScreenWaiting) {
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        const char* alert;
        const char* next;   // the request the screen sends next
    } cases[] = {
        {"empty id", prepayAnswer(""), "", ""},
        {"202", ScriptedAnswer::withCode(202, "该订单无需支付"), "该订单无需支付", ""},
        {"40104", ScriptedAnswer::withCode(40104, "access_token已过期"), "", "assign_new_access_token"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        open();
        // The count is reset for each case, since earlier cases have already hidden overlays.
        overlayHidden = 0;
        service_->clearRequests();
        service_->scriptNext("get_prepay_id", c.answer);
        payFrom(page, "PL20141106002,1002");
        ASSERT_TRUE(waitFor([&] { return overlayHidden > 0; }));
        // Lets any wrongly started request, such as a second prepay or a payment, reach the server
        // before the checks.
        drain();
        EXPECT_TRUE(WeChatClient::sentRequests().empty());
        EXPECT_EQ(topAlertMessage(), c.alert);
        if (*c.next) {
            EXPECT_EQ(service_->requests(c.next).size(), 1u);
        }
        // Earlier alerts are removed so that only an alert caused by the result below could be
        // seen.
        UIAlertView::dismissAll();
        // A screen that sent no payment ignores the result: no detail opens and no alert appears.
        NSNotificationCenter::defaultCenter().postNotificationName("weChatPaymentResultNotificationName", "1");
        driver->advance(1);
        EXPECT_TRUE(orderDetails(page->navigationController()).empty());
        EXPECT_FALSE(UIAlertView::topAlert());
    }
}

TEST_F(InfoWebPaymentTest, OnlyThePayingScreenOfTwoReactsAndAPresentedOneOpensTheDetailInItsOwnStack) {
    auto first = open();
    auto second = std::make_shared<InfoWebViewController>();
    // The second screen is pushed over the first, and only the second pays.
    first->navigationController()->pushViewController(second, false);
    driver->settle();
    service_->scriptNext("get_prepay_id", prepayAnswer("wx2"));
    payFrom(second, "PL20141106002,1002");
    ASSERT_TRUE(waitFor([&] { return !WeChatClient::sentRequests().empty(); }));
    NSNotificationCenter::defaultCenter().postNotificationName("weChatPaymentResultNotificationName", "1");
    driver->advance(1);
    auto nav = first->navigationController();
    ASSERT_EQ(orderDetails(nav).size(), 1u);
    // The stack is first, second, detail: the detail goes on top of the paying screen.
    EXPECT_EQ(nav->viewControllers().size(), 3u);
    EXPECT_EQ(nav->viewControllers()[1], second);

    // Opened from a push notification: presented in a navigation controller of its own.
    auto modal = std::make_shared<InfoWebViewController>();
    // The dismiss flag marks a screen presented in its own navigation controller.
    modal->setIsDismiss(true);
    auto modalNav = UINavigationController::initWithRootViewController(modal);
    nav->topViewController()->presentViewController(modalNav, false);
    driver->settle();
    service_->scriptNext("get_prepay_id", prepayAnswer("wx3"));
    payFrom(modal, "PL20141106002,1002");
    // sentRequests is only reset in SetUp, so the first payment is still counted here.
    ASSERT_TRUE(waitFor([&] { return WeChatClient::sentRequests().size() == 2; }));
    NSNotificationCenter::defaultCenter().postNotificationName("weChatPaymentResultNotificationName", "1");
    driver->advance(1);
    // The detail is pushed on the presented stack, and the original stack still holds one.
    EXPECT_EQ(orderDetails(modalNav).size(), 1u);
    EXPECT_EQ(orderDetails(nav).size(), 1u);
    // Pops the detail, then goes back from the presented screen, which leaves nothing presented
    // over the original stack.
    modalNav->popViewControllerAnimated(false);
    modal->btnBackAction();
    driver->advance(1);
    EXPECT_FALSE(nav->topViewController()->presentedViewController());
}
