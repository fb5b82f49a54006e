// The web page screen: building it, the page request filter with the identification headers, the
// replies of its requests and the way back.
#include "Information/InfoWebViewController.h"
#include "Home/Share/SharePoster.h"

#include "Foundation/Dispatch.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSUserDefaults.h"
#include "Kits/RemoteImage.h"
#include "Kits/WeChatClient.h"
#include "Common/Service/NetWebServiceRequest.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIButton.h"
#include "UIKit/UINavigationController.h"
#include "Common/Service/Settings/UserSqlList.h"

namespace {

// The setting is read on each call, so the default share picture and the host check both follow
// its current value.
std::string webHostAddress() { return Settings::shared().string("service.web_host"); }

}  // namespace

InfoWebViewController::InfoWebViewController() {
    // Held by address: the destructor removes it before the screen goes.
    NSNotificationCenter::defaultCenter().addObserverBlock(
        this, "weChatPaymentResultNotificationName", [this](const NSNotification& n) { wechatPaymentDidFinish(n); });
}

InfoWebViewController::~InfoWebViewController() {
    // The web view's delegate is cleared so it cannot call back into a screen that is being
    // destroyed.
    NSNotificationCenter::defaultCenter().removeObserver(this);
    if (webView_) webView_->setDelegate(nullptr);
}

// ---- Building the screen.

void InfoWebViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    auto& defaults = NSUserDefaults::standardUserDefaults();
    defaults.setObject("0", "is_shop");
    defaults.synchronize();

    setTitle("商品详情");
    backButtonWithSelector(&InfoWebViewController::btnBackAction);
    // The right button follows m_flage_: add for "0", share for "1", none otherwise.
    // isHideRightBtn_ overrides both.
    if (m_flage_ == "0") navigationItem()->setRightBarButtonItem(rightBarButton("icon_add"));
    else if (m_flage_ == "1") navigationItem()->setRightBarButtonItem(rightBarButton("icon_nav_share"));
    if (isHideRightBtn_) navigationItem()->setRightBarButtonItem(nullptr);

    webView_ = std::make_shared<UIWebView>(view()->bounds());
    // With the screen as delegate, every load passes through shouldStartLoadWithRequest, including
    // the first one below.
    webView_->setDelegate(sharedAs<InfoWebViewController>());
    webView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->addSubview(webView_);
    // This first request has no w_apikey header, so the filter cancels it and reissues it with the
    // headers.
    webView_->loadRequest(NSURLRequest::requestWithURL(NSURL::URLWithString(discountUrl_)));

    // The loyalty list arrives in requestSucceeded and feeds shareIntegral.
    getIntegralListRequest();
    settleSharePicture();
}

std::shared_ptr<UIBarButtonItem> InfoWebViewController::rightBarButton(const std::string& imageName) {
    auto image = UIImage::imageNamed(imageName);
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    // A missing image gives a zero-size button.
    CGSize size = image ? image->size() : CGSizeZero;
    button->setFrame(CGRectMake(0, 0, size.width, size.height));
    button->setImage(image, UIControlStateNormal);
    button->addTarget(sharedAs<InfoWebViewController>(), &InfoWebViewController::onShare, UIControlEventTouchUpInside);
    button->setExclusiveTouch(true);
    return UIBarButtonItem::initWithCustomView(button);
}

void InfoWebViewController::settleSharePicture() {
    const std::string defaultPicture = webHostAddress() + "/images/ic_launcher.png";
    // A share picture is made only when none was given, from the thumbnail address or else the
    // host's launcher picture.
    if (!discountImg_) {
        // Whatever the picture view holds right after the load started: a cached picture or the placeholder.
        pictureView_ = std::make_shared<UIImageView>(CGRectZero);
        setRemoteImage(pictureView_, discounThumbnails_.value_or(defaultPicture), UIImage::imageNamed("icon.png"));
        discountImg_ = pictureView_->image();
    }
    // An empty thumbnail address is replaced by the default picture's address; an absent one stays
    // absent.
    if (discounThumbnails_ && discounThumbnails_->empty()) discounThumbnails_ = defaultPicture;
}

// ---- The page request filter.

bool InfoWebViewController::isWebHost(const NSURL& url) const {
    auto host = NSURL::URLWithString(webHostAddress());
    // If the host setting does not parse as a URL, every address counts as foreign.
    return host && url.hasSameOrigin(*host);
}

bool InfoWebViewController::shouldStartLoadWithRequest(UIWebView* webView, const std::shared_ptr<NSURLRequest>& request,
                                                       UIWebViewNavigationType navigationType) {
    const auto& url = request->URL();
    // A request without a URL loads unchanged.
    if (!url) return true;
    // A frame's request loads in its frame as it is: loaded again by the web view it would take the
    // place of the whole page.
    if (request->mainDocumentURL() && !request->mainDocumentURL()->isEqual(*url)) return true;
    // Other hosts and schemes (telephone, links out) see neither the headers nor the payment catch.
    if (!isWebHost(*url)) return true;
    // Payment addresses are taken over and never loaded.
    if (startsPayment(url->absoluteString())) return false;
    // A request that already carries w_apikey is a reissued one, so it loads; this check is what
    // keeps the reissue from looping.
    if (request->valueForHTTPHeaderField("w_apikey")) return true;
    reissueWithHeaders(request);
    return false;
}

void InfoWebViewController::reissueWithHeaders(const std::shared_ptr<NSURLRequest>& request) {
    std::weak_ptr<InfoWebViewController> weak = sharedAs<InfoWebViewController>();
    // The hop to a background queue and back to the main queue moves the reissue past the current
    // delegate call, and the weak pointer lets a closed screen drop it.
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [weak, request] {
        dispatch_async(dispatch_get_main_queue(), [weak, request] {
            auto self = weak.lock();
            if (!self || !self->webView_) return;
            // Read now, so w_t is the time of the reissue.
            const bool wechat = WeChatClient::isInstalled() && WeChatClient::supportsApi();
            const std::string values[] = {Settings::shared().string("service.api_key"),
                                          NetWebServiceRequest::obtainVersionNumber(),
                                          NetWebServiceRequest::obtainClientID(),
                                          NetWebServiceRequest::obtainDeviceNum(),
                                          NetWebServiceRequest::obtainDeviceType(),
                                          NetWebServiceRequest::obtainNetworkType(),
                                          NetWebServiceRequest::obtainTimestamp(),
                                          NetWebServiceRequest::obtainPortVersion(),
                                          wechat ? "true" : "false"};
            auto copy = request->mutableCopy();
            // Each header is cleared first and then set by position, so values must list the same
            // headers as kHeaderNames, in the same order.
            for (const char* name : kHeaderNames) copy->setValue(std::nullopt, name);
            for (size_t i = 0; i < std::size(kHeaderNames); ++i) copy->setValue(values[i], kHeaderNames[i]);
            self->webView_->loadRequest(copy);
        });
    });
}

// ---- Requests and replies.

void InfoWebViewController::getIntegralListRequest() {
    // A repeated call cancels the request still under way, so only the latest list arrives.
    if (integralRequest_) integralRequest_->cancel();
    integralRequest_ = startServiceRequest("GetIntegralList", kIntegralListTag, nullptr);
}

void InfoWebViewController::netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request,
                                               const std::string& result, const std::string& responseData) {
    // Whatever the add's answer, the button may be used again.
    if (request->tag() == kAddProductsTag) adding_ = false;
    ServiceRequestKit::netRequestFinished(request, result, responseData);
}

void InfoWebViewController::netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError&) {
    if (request->tag() == kAddProductsTag) adding_ = false;
    // The HUD shown when an add or a payment starts is hidden on any failure.
    NSNotificationCenter::defaultCenter().postNotificationName("HUD_HIDDEN_NOTIFICATION");
    showRequestTimeoutAlert();
}

void InfoWebViewController::requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    switch (request->tag()) {
    case kAddProductsTag: addProductsAnswered(&result); break;
    case kPrepayIdTag: prepayIdAnswered(result); break;
    // The new loyalty list replaces the previous one as a whole.
    case kIntegralListTag: _IntegralArr = loyaltyOptions(result); break;
    default: break;
    }
}

void InfoWebViewController::requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    // A refused add shows the failure alert; any other refused request shows the service's
    // message, or empty text if there is none.
    if (request->tag() == kAddProductsTag) addProductsAnswered(nullptr);
    else showMessageAlert(textOrEmpty(valueForKey(result, "message")));
}

void InfoWebViewController::requestOtherCode(const std::shared_ptr<NetWebServiceRequest>& request, const Json&) {
    // Only the add request reacts to other codes; other requests ignore them.
    if (request->tag() == kAddProductsTag) addProductsAnswered(nullptr);
}

// ---- Back.

void InfoWebViewController::btnBackAction() {
    // isDismiss_ chooses between the two ways back: dismiss when the screen was presented, pop
    // when it was pushed. Without a navigation controller, the pop does nothing.
    if (isDismiss_) dismissViewControllerAnimated(true);
    else if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
