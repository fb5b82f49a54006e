#pragma once
#include <memory>
#include <string>
#include <vector>
#include "Foundation/NSURL.h"
#include "Net/HTTPExchange.h"
#include "UIKit/UIGestureRecognizer.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIView.h"

class UIWebView;
class UILabel;

enum UIWebViewNavigationType {
    UIWebViewNavigationTypeLinkClicked,
    UIWebViewNavigationTypeFormSubmitted,
    UIWebViewNavigationTypeBackForward,
    UIWebViewNavigationTypeReload,
    UIWebViewNavigationTypeFormResubmitted,
    UIWebViewNavigationTypeOther,
};

enum UIDataDetectorTypes : unsigned {
    UIDataDetectorTypeNone = 0,
    UIDataDetectorTypePhoneNumber = 1 << 0,
    UIDataDetectorTypeLink = 1 << 1,
    UIDataDetectorTypeAddress = 1 << 2,
    UIDataDetectorTypeCalendarEvent = 1 << 3,
    UIDataDetectorTypeAll = ~0u,
};

extern const char* const UIWebViewErrorDomain;
enum UIWebViewErrorCode : int64_t {
    UIWebViewErrorBadURL = 1,          // the address does not form a URL
    UIWebViewErrorUnsupportedURL = 2,  // neither loadable nor openable by another app
    UIWebViewErrorTooManyRedirects = 3,
};

class UIWebViewDelegate {
public:
    virtual ~UIWebViewDelegate() = default;
    // Asked before anything is sent, for every navigation of the page and of its frames.
    virtual bool shouldStartLoadWithRequest(UIWebView* webView, const std::shared_ptr<NSURLRequest>& request,
                                            UIWebViewNavigationType navigationType) {
        return true;
    }
    virtual void webViewDidStartLoad(UIWebView* webView) {}
    virtual void webViewDidFinishLoad(UIWebView* webView) {}
    virtual void didFailLoadWithError(UIWebView* webView, const NetError& error) {}
};

// Web pages without a browser engine: every navigation (loadRequest, reload, a tapped link, each
// <iframe src>, a redirect, a page's own navigation) first asks the delegate; an allowed one is
// sent exactly as it is, http and https through the HTTP client (which never follows a redirect
// itself), other schemes to UIApplication::openURL. The answer is read with libxml2's HTML parser:
// the page's text and links become views in the scroll view (links tappable), frames fill their
// place in the page, `<title>` is kept. No script, forms, images or history.
class UIWebView : public UIView {
public:
    explicit UIWebView(CGRect frame = CGRectZero);
    ~UIWebView() override;

    void setDelegate(const std::shared_ptr<UIWebViewDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<UIWebViewDelegate> delegate() const { return delegate_.lock(); }
    const std::shared_ptr<UIScrollView>& scrollView() const { return scrollView_; }

    // Texts of the page that look like telephone numbers or addresses become links.
    unsigned dataDetectorTypes() const { return dataDetectorTypes_; }
    void setDataDetectorTypes(unsigned types) { dataDetectorTypes_ = types; }

    // A main-frame load (navigation type Other).
    void loadRequest(const std::shared_ptr<NSURLRequest>& request);
    // The shown page's request again (navigation type Reload); nothing before a page was shown.
    void reload();
    void stopLoading();
    bool isLoading() const;
    // The request of the page shown.
    const std::shared_ptr<NSURLRequest>& request() const { return shownRequest_; }
    // The shown page's <title> ("" without one).
    const std::string& pageTitle() const { return title_; }
    // The texts of the page as shown, in reading order, links and frames included.
    std::vector<std::string> pageTexts() const;

    // What the page itself starts: a form post or a script's navigation. A request whose main-document
    // address differs from its own loads in the frame showing that address, else in the main frame.
    void navigate(const std::shared_ptr<NSURLRequest>& request, UIWebViewNavigationType navigationType);

    void layoutSubviews() override;

    // A piece of the page as laid out: text, link (with its address) or a frame's box.
    struct Run {
        std::string text;
        std::string href;   // "" for plain text
        bool bold = false;
        CGFloat fontSize = 15;
    };
    struct Block {
        std::vector<Run> runs;
        int frame = -1;     // >= 0: the box of that frame
    };
    struct Frame {
        std::string src;
        std::shared_ptr<NSURL> url;             // the frame's current address
        std::vector<Block> blocks;
        std::shared_ptr<HTTPExchange> exchange;
        int redirects = 0;
    };

private:
    // Where a navigation lands: -1 the main frame, else a frame of the shown page.
    void startNavigation(std::shared_ptr<NSURLRequest> request, UIWebViewNavigationType type, int frame,
                         int redirects = 0);
    void send(const std::shared_ptr<NSURLRequest>& request, int frame, int redirects);
    void answered(const std::shared_ptr<HTTPExchange>& exchange, std::shared_ptr<NSURLRequest> request, int frame,
                  int redirects);
    void failed(const NetError& error, int frame);
    void showPage(const std::shared_ptr<NSURLRequest>& request, const std::string& html, const std::string& charset);
    void loadFrames();
    void linkTapped(const std::string& href, int frame);
    void onLinkTap(const std::shared_ptr<UIGestureRecognizer>& tap);
    void rebuildViews();
    CGFloat layoutBlocks(const std::vector<Block>& blocks, const std::shared_ptr<UIView>& into, CGFloat width,
                         int frame);

    std::weak_ptr<UIWebViewDelegate> delegate_;
    std::shared_ptr<UIScrollView> scrollView_;
    unsigned dataDetectorTypes_ = UIDataDetectorTypePhoneNumber;
    std::shared_ptr<NSURLRequest> shownRequest_;
    std::shared_ptr<HTTPExchange> mainExchange_;
    std::string title_;
    std::vector<Block> blocks_;
    std::vector<Frame> frames_;
    CGFloat laidOutWidth_ = -1;
};
