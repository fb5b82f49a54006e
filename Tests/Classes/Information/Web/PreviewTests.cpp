// The plain web page: the address as it is, every navigation allowed, phone numbers tappable.
#include "InfoWebFixture.h"
#include "LoopbackServer.h"
#include "Information/PreviewViewController.h"

namespace {

class PreviewTest : public InfoWebTest {
protected:
    // The home screen is the root and the preview is pushed over it without animation, so going
    // back has a screen to return to. The address is set before the push.
    std::shared_ptr<PreviewViewController> openPreview(const std::string& address) {
        home = std::make_shared<UIViewController>();
        window->setRootViewController(UINavigationController::initWithRootViewController(home));
        preview = std::make_shared<PreviewViewController>();
        preview->setDiscountUrl(address);
        preview->setHidesBottomBarWhenPushed(true);
        home->navigationController()->pushViewController(preview, false);
        driver->settle();
        return preview;
    }
    std::shared_ptr<UIViewController> home;
    std::shared_ptr<PreviewViewController> preview;
};

}  // namespace

TEST_F(PreviewTest, PageLoadsWithoutHeadersAndLinksFollowInTheSameViewWhileBackLeaves) {
    openPreview(web("/orderQuery/PL20141106002.html"));
    ASSERT_TRUE(waitFor([&] { return preview->webView()->pageTitle() == "订单查询"; }));
    const auto seen = pageRequests("/orderQuery/PL20141106002.html");
    ASSERT_EQ(seen.size(), 1u);
    // rfind(prefix, 0) is 0 only when the name starts with "w_", so this fails on any header with
    // that prefix.
    for (const auto& [name, value] : seen[0].headers) EXPECT_NE(name.rfind("w_", 0), 0u) << name;
    EXPECT_FALSE(seen[0].header("installedWechat"));
    EXPECT_EQ(preview->title(), "MorvalePlumet");
    EXPECT_FALSE(preview->navigationItem()->rightBarButtonItem());
    EXPECT_FALSE(preview->automaticallyAdjustsScrollViewInsets());

    // A page loaded through the web view itself stays in the same preview, and one back action
    // still returns to home.
    preview->webView()->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(web("/rua.html"))));
    ASSERT_TRUE(waitFor([&] { return preview->webView()->pageTitle() == "Plumet店主注册协议"; }));
    preview->btnBackAction();
    driver->advance(1);
    EXPECT_EQ(home->navigationController()->topViewController(), home);
}

TEST_F(PreviewTest, WebViewFillsTheBlueScrollViewUnderTheBarOnBothScreens) {
    // Both screen heights are checked. The web view is the height less 64 for the status and
    // navigation bars, for example 480 gives 416.
    for (CGFloat height : {480.0, 568.0}) {
        SCOPED_TRACE(height);
        UIScreen::mainScreen().setBoundsSize(CGSizeMake(320, height));
        openPreview("");
        const auto webView = preview->webView();
        EXPECT_TRUE(sameRect(webView->frame(), CGRectMake(0, 0, 320, height - 64)));
        EXPECT_TRUE(webView->isOpaque());
        EXPECT_EQ(webView->dataDetectorTypes(), UIDataDetectorTypeAll);
        EXPECT_EQ(webView->superview(), preview->my_scroll());
        EXPECT_TRUE(preview->my_scroll()->isPagingEnabled());
        EXPECT_FALSE(preview->my_scroll()->isScrollEnabled());
        EXPECT_TRUE(preview->my_scroll()->backgroundColor()->isEqual(*UIColor::blueColor()));
        // An empty address loads nothing.
        drain();
        // With no address there is no request and no page text.
        EXPECT_FALSE(webView->request());
        EXPECT_TRUE(webView->pageTexts().empty());
    }
}

TEST_F(PreviewTest, TelephoneNumbersInThePageCallThePhone) {
    // A separate local server serves a page with two numbers. Tapping the dashed one opens a tel:
    // URL with the dashes removed.
    LoopbackServer server;
    server.setHandler([](const httplib::Request&, httplib::Response& res) {
        res.set_content("<title>物流</title><p>快递电话 95338，客服 400-820-8820</p>", "text/html; charset=utf-8");
    });
    openPreview(server.url("/track.html"));
    ASSERT_TRUE(waitFor([&] { return preview->webView()->pageTitle() == "物流"; }));
    ASSERT_TRUE(driver->tapText("400-820-8820")) << driver->lastError();
    EXPECT_EQ(UIApplication::sharedApplication().openedURLs(), (std::vector<std::string>{"tel:4008208820"}));
}
