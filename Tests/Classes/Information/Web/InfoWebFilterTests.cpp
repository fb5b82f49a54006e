// The page request filter: which requests are reissued with the identification headers, which load
// as they are, and which start a payment, as the web host and the service saw them.
#include "InfoWebFixture.h"

namespace {

// The identification headers in the order they are expected to be sent; identification is compared
// against this whole vector, so the order matters too.
const std::vector<std::string> kNine = {"w_apikey", "w_appver", "w_clientid", "w_devid", "w_devtype",
                                        "w_nettype", "w_t", "w_v", "installedWechat"};

// The identification headers a request carried, in the order they were sent.
std::vector<std::string> identification(const plumet::service::RecordedRequest& r) {
    // Any other header is skipped, and a name sent twice would be listed twice.
    std::vector<std::string> names;
    for (const auto& [name, value] : r.headers)
        if (std::find(kNine.begin(), kNine.end(), name) != kNine.end()) names.push_back(name);
    return names;
}

// One navigation through the filter. fields are headers set on the request before it is navigated,
// and wechat is whether the WeChat client counts as installed.
struct FilterCase {
    const char* name;
    bool webHost;              // else the same server under another name
    const char* target;        // path and query
    const char* method;
    std::vector<std::pair<std::string, std::string>> fields;
    bool wechat;
    // What the host saw: the path, and whether it came with the nine headers; "" = nothing at all.
    const char* seenPath;
    bool withHeaders;
    const char* prepayFor;     // the order number a payment asked for, "" = no payment
};

}  // namespace

TEST_F(InfoWebTest, FilterReissuesWebHostRequestsWithTheHeadersAndCatchesPaymentsThere) {
    const std::string pay = "/api/payment/weixing/index.aspx";
    // A request that already carries w_apikey loads as it is, while a stale w_t alone still gets
    // all nine. Another host is never reissued. A payment is caught only on the web host, with
    // WeChat installed and an info of exactly two parts; text after & is not part of the order
    // number.
    const FilterCase cases[] = {
        {"plain page", true, "/product/7/15.html", "GET", {}, true, "/product/7/15.html", true, ""},
        {"carries w_apikey", true, "/product/7/15.html", "GET", {{"w_apikey", "K"}}, true, "/product/7/15.html", false, ""},
        {"stale w_t", true, "/product/7/15.html", "GET", {{"w_t", "1"}}, true, "/product/7/15.html", true, ""},
        {"form post", true, "/plumetshop/15.html", "POST", {}, true, "/plumetshop/15.html", true, ""},
        {"other host", false, "/product/7/15.html", "GET", {}, true, "/product/7/15.html", false, ""},
        {"payment", true, "/api/payment/weixing/index.aspx?info=PL20141106002,1002", "GET", {}, true, "", false,
         "PL20141106002"},
        {"payment, no WeChat", true, "/api/payment/weixing/index.aspx?info=PL20141106002,1002", "GET", {}, false,
         "/api/payment/weixing/index.aspx", true, ""},
        {"payment, one part", true, "/api/payment/weixing/index.aspx?info=A100", "GET", {}, true,
         "/api/payment/weixing/index.aspx", true, ""},
        {"payment, three parts", true, "/api/payment/weixing/index.aspx?info=A100,123,7", "GET", {}, true,
         "/api/payment/weixing/index.aspx", true, ""},
        {"payment, no info", true, "/api/payment/weixing/index.aspx", "GET", {}, true, "/api/payment/weixing/index.aspx",
         true, ""},
        {"payment, trailing query", true, "/api/payment/weixing/index.aspx?info=A100,123&x=1", "GET", {}, true, "", false,
         "A100"},
        {"payment elsewhere", false, "/api/payment/weixing/index.aspx?info=PL20141106002,1002", "GET", {}, true,
         "/api/payment/weixing/index.aspx", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WeChatClient::setInstalled(c.wechat);
        open();
        drain();
        service_->clearRequests();
        // elsewhere reaches the same server under another name, so the host can see requests that
        // were not reissued.
        const std::string address = c.webHost ? web(c.target) : elsewhere(c.target);
        auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(address));
        request->setHTTPMethod(c.method);
        // A POST gets a body so the check below can show that the reissue keeps the body.
        if (std::string(c.method) == "POST") request->setHTTPBody("q=1");
        for (const auto& [name, value] : c.fields) request->setValue(value, name);
        page->webView()->navigate(request, std::string(c.method) == "POST" ? UIWebViewNavigationTypeFormSubmitted
                                                                          : UIWebViewNavigationTypeLinkClicked);
        // A caught payment produces no page request to wait for, so the wait is on get_prepay_id
        // instead.
        if (*c.prepayFor) {
            ASSERT_TRUE(waitFor([&] { return !service_->requests("get_prepay_id").empty(); }));
        } else {
            ASSERT_TRUE(waitFor([&] { return !pageRequests(c.seenPath).empty(); }));
        }
        drain();
        const auto seen = pageRequests();
        if (!*c.seenPath) {
            EXPECT_TRUE(seen.empty());
        } else {
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_EQ(seen[0].method, c.method);
            if (std::string(c.method) == "POST") {
                EXPECT_EQ(seen[0].body, "q=1");
            }
            // A reissued request carries exactly the nine; otherwise only the header the case set
            // itself, or none at all.
            EXPECT_EQ(identification(seen[0]), c.withHeaders ? kNine
                                               : c.fields.empty() ? std::vector<std::string>{}
                                                                  : std::vector<std::string>{c.fields[0].first});
            // Service-only headers never reach pages, even on a reissued request.
            EXPECT_FALSE(seen[0].header("w_atoken"));
            EXPECT_FALSE(seen[0].header("w_sign"));
            EXPECT_FALSE(seen[0].header("SOAPAction"));
        }
        const auto prepay = service_->requests("get_prepay_id");
        if (*c.prepayFor) {
            ASSERT_EQ(prepay.size(), 1u);
            // The order number is the part of info before the first comma; the part after it is
            // not sent.
            EXPECT_EQ(dataOf(prepay[0]), (Json{{"orderno", c.prepayFor}}));
        } else {
            EXPECT_TRUE(prepay.empty());
        }
    }
}

TEST_F(InfoWebTest, HeaderValuesAreReadWhenTheCopyIsMadeAndTheCopyLoadsOnALaterTurn) {
    // A fraction of .75 yields w_t 1765500124, so the seconds are not truncated.
    clock->set(1765500123.75);
    WeChatClient::setInstalled(false);
    open([&](InfoWebViewController& p) { p.setDiscountUrl(web("/product/7/15.html")); });
    ASSERT_TRUE(waitFor([&] { return !pageRequests("/product/7/15.html").empty(); }));
    const auto r = pageRequests("/product/7/15.html")[0];
    EXPECT_EQ(r.header("w_apikey"), Settings::shared().string("service.api_key"));
    EXPECT_EQ(r.header("w_appver"), Settings::shared().string("app.short_version"));
    EXPECT_EQ(r.header("w_clientid"), "1000");
    // Only the length of the device id is fixed; its value is not checked.
    EXPECT_EQ(r.header("w_devid").value_or("").size(), 32u);
    EXPECT_EQ(r.header("w_devtype"), "iOS");
    EXPECT_EQ(r.header("w_nettype"), "WIFI");
    EXPECT_EQ(r.header("w_t"), "1765500124");
    EXPECT_EQ(r.header("w_v"), "1.0");
    // Matches the setInstalled(false) above, written as the text false.
    EXPECT_EQ(r.header("installedWechat"), "false");
    // The copy with headers still finishes loading, so the page gets a title.
    ASSERT_TRUE(waitFor([&] { return page->webView()->pageTitle() != ""; }));
}

TEST_F(InfoWebTest, FrameRequestsLoadInTheirFrameAndTelephoneLinksGoToThePhone) {
    open([&](InfoWebViewController& p) { p.setDiscountUrl(web("/plumetshop/15.html")); });
    ASSERT_TRUE(waitFor([&] { return !page->webView()->pageTitle().empty(); }));
    service_->clearRequests();

    auto frame = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(web("/product/7/15.html")));
    frame->setMainDocumentURL(NSURL::URLWithString(web("/plumetshop/15.html")));
    // A request whose main document is another page is a frame load, and the delegate lets it load
    // as it is.
    EXPECT_TRUE(page->shouldStartLoadWithRequest(page->webView().get(), frame, UIWebViewNavigationTypeOther));
    auto tel = NSURLRequest::requestWithURL(NSURL::URLWithString("tel:4008208820"));
    page->webView()->navigate(tel, UIWebViewNavigationTypeLinkClicked);
    drain();
    EXPECT_TRUE(pageRequests().empty());
    // The tel link reaches neither the web host nor the web view; the application opens it
    // instead, and the web view stays on the store page.
    EXPECT_EQ(UIApplication::sharedApplication().openedURLs(), (std::vector<std::string>{"tel:4008208820"}));
    EXPECT_EQ(page->webView()->request()->URL()->path(), "/plumetshop/15.html");
}

TEST_F(InfoWebTest, TappedLinkOfThePageIsReissuedAndBackStillLeavesTheScreen) {
    auto home = std::make_shared<UIViewController>();
    window->setRootViewController(UINavigationController::initWithRootViewController(home));
    page = std::make_shared<InfoWebViewController>();
    page->setDiscountUrl(web("/plumetshop/15.html"));
    home->navigationController()->pushViewController(page, false);
    driver->settle();
    ASSERT_TRUE(waitFor([&] { return !page->webView()->pageTitle().empty(); }));
    service_->clearRequests();
    // The store page's first link is its first product.
    std::shared_ptr<UIView> link;
    for (auto& v : driver->findAll<UILabel>())
        if (v->isUserInteractionEnabled() && v->isDescendantOfView(page->webView().get())) link = v;
    ASSERT_TRUE(link);
    ASSERT_TRUE(driver->tap(link)) << driver->lastError();
    // rfind at position 0 tests whether the path starts with /product/.
    ASSERT_TRUE(waitFor([&] { return page->webView()->request()->URL()->path().rfind("/product/", 0) == 0; }));
    const auto seen = pageRequests();
    ASSERT_EQ(seen.size(), 1u);
    // The tapped link reaches the host once, reissued with all nine headers.
    EXPECT_EQ(identification(seen[0]), kNine);

    // After in-page navigation the back action still pops the whole screen rather than going back
    // in the web history.
    page->btnBackAction();
    driver->advance(1);
    EXPECT_EQ(home->navigationController()->topViewController(), home);
}
