/*
 * Shows one page in a web view inside the shared information layout. The content view is the main
 * screen minus the bars, and createBody fills the blue, non-scrolling holder with a web view that
 * loads discountUrl_.
 */
#include "Information/PreviewViewController.h"
#include "UIKit/UIColor.h"

PreviewViewController::PreviewViewController() { setAutomaticallyAdjustsScrollViewInsets(false); }

void PreviewViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    const CGSize screen = mainScreenSize();
    // Subtracting kBarsHeight keeps the web view's bottom on screen below the status and
    // navigation bars.
    makeContentView("#efefef", CGRectMake(0, 0, screen.width, screen.height - kBarsHeight));
    my_scroll_->setBackgroundColor(UIColor::blueColor());
    my_scroll_->setPagingEnabled(true);
    my_scroll_->setScrollEnabled(false);
    setTitleAndBackButton("MorvalePlumet");
    createBody();
}

void PreviewViewController::createBody() {
    const CGRect frame = my_scroll_->frame();
    webView_ = std::make_shared<UIWebView>(CGRectMake(0, 0, frame.size.width, frame.size.height));
    webView_->setDataDetectorTypes(UIDataDetectorTypeAll);
    webView_->setDelegate(sharedAs<PreviewViewController>());
    webView_->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(discountUrl_)));
    my_scroll_->addSubview(webView_);
}
