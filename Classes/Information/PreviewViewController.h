/*
 * Declares the preview screen, which shows a single address in a web view. The opener must set the
 * address before the view loads, because createBody reads discountUrl_ once when it builds the web
 * view, and a later change is not loaded.
 */
#pragma once
#include <memory>
#include <string>
#include "Information/InformationScreen.h"
#include "UIKit/UIWebView.h"

// One web page by its address, as it is: no headers, no interception, every navigation allowed.
class PreviewViewController : public InformationScreen, public UIWebViewDelegate {
public:
    PreviewViewController();

    void setDiscountUrl(const std::string& url) { discountUrl_ = url; }
    const std::string& discountUrl() const { return discountUrl_; }
    const std::shared_ptr<UIWebView>& webView() const { return webView_; }

    void viewDidLoad() override;
    void createBody();
    bool shouldStartLoadWithRequest(UIWebView* webView, const std::shared_ptr<NSURLRequest>& request,
                                    UIWebViewNavigationType navigationType) override {
        return true;
    }

private:
    std::string discountUrl_;
    std::shared_ptr<UIWebView> webView_;
};
