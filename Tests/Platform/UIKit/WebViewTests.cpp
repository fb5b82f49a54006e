// The web view against a loopback web server: what the delegate is asked, what is sent, what is shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSRunLoop.h"
#include "Foundation/NSURL.h"
#include "Host/HeadlessDriver.h"
#include "LoopbackServer.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWebView.h"
#include "UIKit/UIWindow.h"

namespace {

struct Asked {
    std::shared_ptr<NSURLRequest> request;
    UIWebViewNavigationType type;
};

class RecordingDelegate : public UIWebViewDelegate {
public:
    // Allows every load until a test replaces it. A test that returns false here expects that
    // request never to reach the server.
    std::function<bool(const NSURLRequest&)> answer = [](const NSURLRequest&) { return true; };
    std::vector<Asked> asked;
    // A running total over all loads in a test, never reset, so loadedTimes(n) waits for the n-th
    // finish counted from SetUp.
    int finished = 0;
    std::vector<NetError> failures;

    bool shouldStartLoadWithRequest(UIWebView*, const std::shared_ptr<NSURLRequest>& request,
                                    UIWebViewNavigationType type) override {
        // Recorded before the answer is asked for, so a refused request still shows up in asked
        // with its type.
        asked.push_back({request, type});
        return answer(*request);
    }
    void webViewDidFinishLoad(UIWebView*) override { ++finished; }
    void didFailLoadWithError(UIWebView*, const NetError& error) override { failures.push_back(error); }
};

// A plain request with no header fields, method or body set, for loads whose fields the test does
// not inspect.
std::shared_ptr<NSURLRequest> requestFor(const std::string& address) {
    return NSURLRequest::requestWithURL(NSURL::URLWithString(address));
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Each test gets a key window and a web view, both the size of the 320x480 screen, a headless
// driver over the window for taps and run-loop waits, and a loopback server that answers from
// pages.
class WebViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The shared run loop and application are reset first, so work queued or URLs opened in an
        // earlier test are not seen here.
        NSRunLoop::mainRunLoop().reset();
        UIApplication::sharedApplication().reset();
        UIScreen::mainScreen().setBoundsSize(CGSizeMake(320, 480));
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        window->makeKeyAndVisible();
        driver = std::make_unique<HeadlessDriver>(window);
        webView = std::make_shared<UIWebView>(CGRectMake(0, 0, 320, 480));
        delegate = std::make_shared<RecordingDelegate>();
        webView->setDelegate(delegate);
        window->addSubview(webView);
        // Pages are looked up on each request, so a test may fill pages after SetUp. An unknown
        // path gets a 404 page. A value starting with "redirect:" gets a 302 whose Location is the
        // rest: "redirect:/new.html" with substr(9), the prefix's length, gives "/new.html".
        // Anything else is served as UTF-8 HTML.
        server.setHandler([this](const httplib::Request& req, httplib::Response& res) {
            auto it = pages.find(req.path);
            if (it == pages.end()) {
                res.status = 404;
                res.set_content("<title>404</title>", "text/html");
            } else if (it->second.rfind("redirect:", 0) == 0) {
                res.status = 302;
                res.set_header("Location", it->second.substr(9));
            } else {
                res.set_content(it->second, "text/html; charset=utf-8");
            }
        });
    }
    // Released in reverse order of SetUp, and the server is stopped before the shared application,
    // run loop and screen are put back, so no callback of this test reaches the next.
    void TearDown() override {
        webView.reset();
        driver.reset();
        window.reset();
        server.stop();
        UIApplication::sharedApplication().reset();
        NSRunLoop::mainRunLoop().reset();
        UIScreen::mainScreen().resetToSettings();
    }

    // Both conditions must hold, so a finish counted while another load is still under way does
    // not end the wait. The result is false if the limit passes first.
    bool loadedTimes(int n) {
        return driver->runUntil([&] { return delegate->finished >= n && !webView->isLoading(); }, 60);
    }
    // Lets any exchange that was wrongly started reach the server.
    void drain() { EXPECT_TRUE(NSRunLoop::mainRunLoop().waitForOutsideWork(60)); }

    LoopbackServer server;
    // Path to page text, or to "redirect:" followed by the target path.
    std::map<std::string, std::string> pages;
    std::shared_ptr<UIWindow> window;
    std::unique_ptr<HeadlessDriver> driver;
    std::shared_ptr<UIWebView> webView;
    std::shared_ptr<RecordingDelegate> delegate;
};

}  // namespace

// Parsing lowercases scheme and host. It gives https the port 443 and a hostless tel: URL port 0
// with the number as path. It keeps commas and ampersands in the query as they are.
TEST(NSURLTest, PartsOriginAndResolution) {
    struct Case {
        const char* text;
        const char* scheme;
        const char* host;
        int port;
        const char* path;
        const char* query;
    } cases[] = {
        {"http://127.0.0.1:8080/a/b.html?info=A100,123&x=1", "http", "127.0.0.1", 8080, "/a/b.html", "info=A100,123&x=1"},
        {"HTTPS://Shop.Example/", "https", "shop.example", 443, "/", ""},
        {"tel:4008208820", "tel", "", 0, "4008208820", ""},
    };
    // Each expectation streams the case's text, so a failure names the URL that broke.
    for (const auto& c : cases) {
        auto url = NSURL::URLWithString(c.text);
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->scheme(), c.scheme) << c.text;
        EXPECT_EQ(url->host(), c.host) << c.text;
        EXPECT_EQ(url->effectivePort(), c.port) << c.text;
        EXPECT_EQ(url->path(), c.path) << c.text;
        EXPECT_EQ(url->query(), c.query) << c.text;
    }
    EXPECT_EQ(NSURL::URLWithString("tel:4008208820")->resourceSpecifier(), "4008208820");
    // An empty string, and a host with a space or a bad percent escape, give no URL at all.
    EXPECT_FALSE(NSURL::URLWithString(""));
    EXPECT_FALSE(NSURL::URLWithString("http://a b/%zz"));

    auto web = NSURL::URLWithString("http://127.0.0.1:8080");
    EXPECT_TRUE(NSURL::URLWithString("http://127.0.0.1:8080/x")->hasSameOrigin(*web));
    EXPECT_FALSE(NSURL::URLWithString("http://127.0.0.1:8081/x")->hasSameOrigin(*web));
    EXPECT_FALSE(NSURL::URLWithString("https://127.0.0.1:8080/x")->hasSameOrigin(*web));
    EXPECT_FALSE(NSURL::URLWithString("http://localhost:8080/x")->hasSameOrigin(*web));
    EXPECT_TRUE(NSURL::URLWithString("http://h/")->hasSameOrigin(*NSURL::URLWithString("http://h:80/y")));

    // Resolution against a base: "../" from /shop/15.html climbs out of /shop, giving
    // /product/7/15.html. A path starting with "/" keeps only the base's scheme, host and port,
    // and a full URL ignores the base.
    auto page = NSURL::URLWithString("http://h:1/shop/15.html");
    EXPECT_EQ(NSURL::URLWithString("../product/7/15.html", page)->absoluteString(), "http://h:1/product/7/15.html");
    EXPECT_EQ(NSURL::URLWithString("/rua.html", page)->absoluteString(), "http://h:1/rua.html");
    EXPECT_EQ(NSURL::URLWithString("http://other/x", page)->absoluteString(), "http://other/x");
}

// Header names match without regard to case. Setting W_T after w_t replaces the value but keeps
// the first spelling, and a nullopt value set under "other" removes "Other". The mutable copy
// keeps headers, method, body and main document URL.
TEST(NSURLTest, MutableRequestFieldsReplaceWithoutCaseAndCopyKeepsAll) {
    auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString("http://h/a"));
    request->setMainDocumentURL(NSURL::URLWithString("http://h/page"));
    request->setHTTPMethod("POST");
    request->setHTTPBody("q=1");
    request->setValue("1", "w_t");
    request->setValue("x", "Other");
    request->setValue("2", "W_T");
    EXPECT_EQ(request->valueForHTTPHeaderField("w_T"), "2");
    request->setValue(std::nullopt, "other");
    auto copy = request->mutableCopy();
    EXPECT_EQ(copy->allHTTPHeaderFields(), (NSHTTPHeaderFields{{"w_t", "2"}}));
    EXPECT_EQ(copy->HTTPMethod(), "POST");
    EXPECT_EQ(copy->HTTPBody(), "q=1");
    EXPECT_EQ(copy->mainDocumentURL()->absoluteString(), "http://h/page");
}

TEST_F(WebViewTest, PageIsAskedSentAsItIsAndShownWithTitleTextAndLinks) {
    // The title carries extra spaces, and the script, image alt text and input value are there to
    // show that none of them becomes page text.
    pages["/p.html"] = "<html><head><title> A  page </title><script>document.write('x')</script></head>"
                       "<body><h1>标题</h1><p>第一段\n  文字 <a href=\"/q.html\">下一页</a></p>"
                       "<img src=\"/i.png\" alt=\"pic\"><form><input value=\"field\"></form></body></html>";
    auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(server.url("/p.html")));
    // A custom header field must reach the server unchanged on the first request.
    request->setValue("6204817359", "w_apikey");
    webView->loadRequest(request);
    ASSERT_TRUE(loadedTimes(1));

    ASSERT_EQ(delegate->asked.size(), 1u);
    // A load started by loadRequest is asked as Other, with the page itself as its main document.
    EXPECT_EQ(delegate->asked[0].type, UIWebViewNavigationTypeOther);
    EXPECT_EQ(delegate->asked[0].request->mainDocumentURL()->absoluteString(), server.url("/p.html"));
    ASSERT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(server.requests()[0].header("w_apikey"), "6204817359");
    EXPECT_EQ(webView->pageTitle(), "A page");
    const auto texts = webView->pageTexts();
    // Only text nodes count, with runs of whitespace folded: "第一段\n  文字 " becomes "第一段 文字 ". The
    // link's text is an entry of its own.
    EXPECT_EQ(texts, (std::vector<std::string>{"标题", "第一段 文字 ", "下一页"}));
    EXPECT_EQ(webView->request()->URL()->absoluteString(), server.url("/p.html"));
    EXPECT_TRUE(webView->isOpaque());
}

TEST_F(WebViewTest, RefusedNavigationSendsNothingAndKeepsThePage) {
    pages["/p.html"] = "<title>P</title><a href=\"/q.html\">next</a>";
    pages["/q.html"] = "<title>Q</title>";
    webView->loadRequest(requestFor(server.url("/p.html")));
    ASSERT_TRUE(loadedTimes(1));
    // Swapped only after the first load, so it is the tap alone that is refused.
    delegate->answer = [](const NSURLRequest&) { return false; };
    ASSERT_TRUE(driver->tapText("next")) << driver->lastError();
    // drain gives a wrongly started request time to arrive, so a count still at 1 shows that
    // nothing was sent.
    drain();
    ASSERT_EQ(delegate->asked.size(), 2u);
    EXPECT_EQ(delegate->asked[1].type, UIWebViewNavigationTypeLinkClicked);
    EXPECT_EQ(delegate->asked[1].request->URL()->absoluteString(), server.url("/q.html"));
    EXPECT_EQ(server.requestCount(), 1u);
    EXPECT_EQ(webView->pageTitle(), "P");
}

TEST_F(WebViewTest, TappedLinkLoadsTheNextPageAndReloadAsksAgainWithTheSameFields) {
    // The relative href "q.html" resolves against /p.html to /q.html.
    pages["/p.html"] = "<title>P</title><ul><li><a href=\"q.html\">next</a></li></ul>";
    pages["/q.html"] = "<title>Q</title><p>second</p>";
    webView->loadRequest(requestFor(server.url("/p.html")));
    ASSERT_TRUE(loadedTimes(1));
    ASSERT_TRUE(driver->tapText("next")) << driver->lastError();
    ASSERT_TRUE(loadedTimes(2));
    EXPECT_EQ(webView->pageTitle(), "Q");

    // The third load carries a header field. The reload after it must be asked as Reload and send
    // that same field again.
    auto withField = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(server.url("/q.html")));
    withField->setValue("1", "w_t");
    webView->loadRequest(withField);
    ASSERT_TRUE(loadedTimes(3));
    webView->reload();
    ASSERT_TRUE(loadedTimes(4));
    ASSERT_EQ(delegate->asked.size(), 4u);
    EXPECT_EQ(delegate->asked[3].type, UIWebViewNavigationTypeReload);
    ASSERT_EQ(server.requestCount(), 4u);
    EXPECT_EQ(server.requests()[3].header("w_t"), "1");
}

// A POST with a body and a header that gets a 302 is asked about again as a GET to the Location.
// The main document moves to the new page and no header fields are left, so the server sees no
// w_apikey the second time.
TEST_F(WebViewTest, RedirectIsANewGetWithoutTheEarlierFieldsThatTheDelegateMayRefuse) {
    pages["/old.html"] = "redirect:/new.html";
    pages["/new.html"] = "<title>New</title>";
    auto request = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(server.url("/old.html")));
    request->setHTTPMethod("POST");
    request->setHTTPBody("a=1");
    request->setValue("k", "w_apikey");
    webView->loadRequest(request);
    ASSERT_TRUE(loadedTimes(1));
    ASSERT_EQ(delegate->asked.size(), 2u);
    const auto& next = *delegate->asked[1].request;
    EXPECT_EQ(next.URL()->absoluteString(), server.url("/new.html"));
    EXPECT_EQ(next.mainDocumentURL()->absoluteString(), server.url("/new.html"));
    EXPECT_EQ(next.HTTPMethod(), "GET");
    EXPECT_TRUE(next.allHTTPHeaderFields().empty());
    ASSERT_EQ(server.requestCount(), 2u);
    EXPECT_EQ(server.requests()[1].header("w_apikey"), "");
    EXPECT_EQ(webView->pageTitle(), "New");

    // Refused: the client does not follow it on its own.
    delegate->answer = [](const NSURLRequest& r) { return r.URL()->path() != "/new.html"; };
    webView->loadRequest(requestFor(server.url("/old.html")));
    drain();
    EXPECT_EQ(server.requestCount(), 3u);
    EXPECT_EQ(webView->pageTitle(), "New");
}

TEST_F(WebViewTest, FrameIsAskedForWithThePageAsMainDocumentAndFillsItsPlace) {
    pages["/p.html"] = "<title>P</title><p>before</p><iframe src=\"/f.html\"></iframe><p>after</p>";
    pages["/f.html"] = "<title>F</title><p>inside</p><a href=\"/g.html\">frame link</a>";
    pages["/g.html"] = "<p>next inside</p>";
    webView->loadRequest(requestFor(server.url("/p.html")));
    // The wait is on the server's count of two requests, page and frame, rather than on finish
    // callbacks.
    ASSERT_TRUE(driver->runUntil([&] { return server.requestCount() >= 2 && !webView->isLoading(); }, 60));
    ASSERT_EQ(delegate->asked.size(), 2u);
    EXPECT_EQ(delegate->asked[1].request->URL()->absoluteString(), server.url("/f.html"));
    EXPECT_EQ(delegate->asked[1].request->mainDocumentURL()->absoluteString(), server.url("/p.html"));
    // The frame's texts take the iframe's place between "before" and "after", and its own title
    // does not replace the page's.
    EXPECT_EQ(webView->pageTexts(), (std::vector<std::string>{"before", "inside", "frame link", "after"}));
    EXPECT_EQ(webView->pageTitle(), "P");

    // A link inside the frame replaces only the frame's content, and its request still names the
    // page as main document.
    ASSERT_TRUE(driver->tapText("frame link")) << driver->lastError();
    ASSERT_TRUE(driver->runUntil([&] { return contains(webView->pageTexts(), "next inside"); }, 60));
    EXPECT_EQ(delegate->asked.back().request->mainDocumentURL()->absoluteString(), server.url("/p.html"));
    EXPECT_EQ(webView->pageTexts(), (std::vector<std::string>{"before", "next inside", "after"}));
}

TEST_F(WebViewTest, DetectedTelephoneNumbersOpenThePhoneAndPagesPostForms) {
    pages["/p.html"] = "<title>P</title><p>客服电话: 400-820-8820，日期 2026-12-12</p>";
    // With detectors on, the phone number becomes a text of its own that can be tapped, while the
    // date is not split out.
    webView->setDataDetectorTypes(UIDataDetectorTypeAll);
    webView->loadRequest(requestFor(server.url("/p.html")));
    ASSERT_TRUE(loadedTimes(1));
    EXPECT_TRUE(contains(webView->pageTexts(), "400-820-8820"));
    EXPECT_FALSE(contains(webView->pageTexts(), "2026-12-12"));
    // Tapping the number is asked as LinkClicked, and the number goes to the application as a tel:
    // URL with digits only.
    ASSERT_TRUE(driver->tapText("400-820-8820")) << driver->lastError();
    ASSERT_EQ(UIApplication::sharedApplication().openedURLs(), (std::vector<std::string>{"tel:4008208820"}));
    EXPECT_EQ(delegate->asked.back().type, UIWebViewNavigationTypeLinkClicked);

    auto post = NSMutableURLRequest::requestWithURL(NSURL::URLWithString(server.url("/p.html")));
    post->setHTTPMethod("POST");
    post->setHTTPBody("name=v");
    // navigate takes the type the delegate sees, here FormSubmitted, and the server receives the
    // POST with its body.
    webView->navigate(post, UIWebViewNavigationTypeFormSubmitted);
    ASSERT_TRUE(loadedTimes(2));
    EXPECT_EQ(delegate->asked.back().type, UIWebViewNavigationTypeFormSubmitted);
    EXPECT_EQ(server.requests().back().method, "POST");
    EXPECT_EQ(server.requests().back().body, "name=v");

    // With detectors off, a reload leaves the number inside its sentence's text.
    webView->setDataDetectorTypes(UIDataDetectorTypeNone);
    webView->reload();
    ASSERT_TRUE(loadedTimes(3));
    EXPECT_FALSE(contains(webView->pageTexts(), "400-820-8820"));
}

TEST_F(WebViewTest, FailuresReachTheDelegateAndKeepThePage) {
    pages["/p.html"] = "<title>P</title>";
    webView->loadRequest(requestFor(server.url("/p.html")));
    ASSERT_TRUE(loadedTimes(1));
    // closedLoopbackPort gives a port nothing listens on. The refused connection reaches the
    // delegate as a failure, and the page already shown stays.
    webView->loadRequest(requestFor("http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/x.html"));
    ASSERT_TRUE(driver->runUntil([&] { return !delegate->failures.empty(); }, 60));
    EXPECT_EQ(webView->pageTitle(), "P");

    // These counts are checked without running the loop, so a missing URL and an unsupported
    // scheme are reported within loadRequest itself. The unsupported scheme is not handed to the
    // application either.
    webView->loadRequest(NSURLRequest::requestWithURL(nullptr));
    ASSERT_EQ(delegate->failures.size(), 2u);
    EXPECT_EQ(delegate->failures[1].code, UIWebViewErrorBadURL);
    webView->loadRequest(requestFor("wxpay:abc"));
    ASSERT_EQ(delegate->failures.size(), 3u);
    EXPECT_EQ(delegate->failures[2].code, UIWebViewErrorUnsupportedURL);
    EXPECT_TRUE(UIApplication::sharedApplication().openedURLs().empty());
}
