/*
 * Declares the product web page screen. The opener fills the setters before pushing it, and
 * viewDidLoad sets the title, the back button and a caption. The web view delegate hook is asked
 * about each navigation, and replies to this screen's service requests come back through the
 * request kit overrides, each carrying one of the three tags. The share sheet delegate methods and
 * goShareByIndex cover the sharing channels, and an SMS composer reports back through
 * didFinishWithResult. WeChat Pay results arrive as a notification at wechatPaymentDidFinish, and
 * paymentPending_ ties such a result to this screen.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include "Common/Additions/Screen/BaseViewController_iPhone.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSValues.h"
#include "Kits/MFMessageComposeViewController.h"
#include "Home/Share/MySheetView.h"
#include "Common/Service/ServiceRequestKit.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIWebView.h"

// The web page of a product, a store, an activity or a news item from the company's web host, with
// the app's identification headers; adds the product to the store or shares it, and pays an order of
// the web shop through the WeChat client.
class InfoWebViewController : public BaseViewController_iPhone,
                              public ServiceRequestKit,
                              public UIWebViewDelegate,
                              public MySheetViewDelegate,
                              public MFMessageComposeViewControllerDelegate {
public:
    // Tags that mark this screen's service requests, so one set of reply overrides can tell the
    // add, prepay and integral-list answers apart.
    static constexpr int64_t kAddProductsTag = 1060;
    static constexpr int64_t kPrepayIdTag = 1061;
    static constexpr int64_t kIntegralListTag = 2540;
    // The identification headers, in the order they are set.
    static constexpr const char* kHeaderNames[] = {"w_apikey", "w_appver", "w_clientid", "w_devid", "w_devtype",
                                                   "w_nettype", "w_t",     "w_v",        "installedWechat"};

    InfoWebViewController();
    ~InfoWebViewController() override;

    // ---- What the opener hands over.
    void setDiscountUrl(const std::string& url) { discountUrl_ = url; }
    const std::string& discountUrl() const { return discountUrl_; }
    void setDiscounTitle(const std::string& title) { discounTitle_ = title; }
    const std::string& discounTitle() const { return discounTitle_; }
    void setDiscountImg(const std::shared_ptr<UIImage>& image) { discountImg_ = image; }
    const std::shared_ptr<UIImage>& discountImg() const { return discountImg_; }
    void setDiscounThumbnails(const std::string& thumbnails) { discounThumbnails_ = thumbnails; }
    // An unset thumbnail reads as the empty string; the optional field only records whether the
    // opener ever called the setter.
    std::string discounThumbnails() const { return discounThumbnails_.value_or(""); }
    void setM_flage(const std::string& flage) { m_flage_ = flage; }
    const std::string& m_flage() const { return m_flage_; }
    void setM_productId(const std::string& productId) { m_productId_ = productId; }
    const std::string& m_productId() const { return m_productId_; }
    void setFRebates(float rebates) { fRebates_ = rebates; }
    float fRebates() const { return fRebates_; }
    // When true, btnBackAction dismisses the screen instead of popping it off the navigation
    // stack.
    void setIsDismiss(bool isDismiss) { isDismiss_ = isDismiss; }
    bool isDismiss() const { return isDismiss_; }
    void setIsHideRightBtn(bool hide) { isHideRightBtn_ = hide; }
    bool isHideRightBtn() const { return isHideRightBtn_; }

    // ---- The page.
    void viewDidLoad() override;
    const std::shared_ptr<UIWebView>& webView() const { return webView_; }
    // Web view delegate hook called before each navigation; its return value decides whether the
    // web view loads the request.
    bool shouldStartLoadWithRequest(UIWebView* webView, const std::shared_ptr<NSURLRequest>& request,
                                    UIWebViewNavigationType navigationType) override;
    void btnBackAction();

    // ---- Replies.
    void netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request, const std::string& result,
                            const std::string& responseData) override;
    void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError& error) override;
    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestOtherCode(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    // The loading overlay stays up after an integral-list reply and is hidden for every other tag.
    bool hidesOverlayOnReply(int64_t tag) const override { return tag != kIntegralListTag; }

    // ---- Adding and sharing.
    void onShare();
    void sendAddProductsRequest();
    void getIntegralListRequest();
    void onClickShare();
    void onClickShopShare();
    void onClickShareHide();
    void openWenxinView() override;
    void openFirendsView() override;
    void openQQWeiBoView() override;
    void openSinaWeiBoView() override;
    void openQQZoneView() override;
    void openMessageView() override;
    void openQQView() override;
    void openRenRenView() override;
    void goShareByIndex(int32_t index);
    void openMessageViewShop();
    bool checkQQ();
    std::string shareIntegral() const;
    void didFinishWithResult(const std::shared_ptr<MFMessageComposeViewController>& controller,
                             MessageComposeResult result) override;
    // Starts as an empty array through its initializer, so reading it before any reply gives an
    // empty list.
    const Json& integralArr() const { return _IntegralArr; }
    int32_t indexShared() const { return _indexShared; }
    const MySheetShareViews& shareViews() const { return shareViews_; }

    // ---- WeChat Pay.
    void wechatPaymentDidFinish(const NSNotification& notification);
    const std::string& paymentOrderId() const { return paymentOrderId_; }
    // The signature of an app payment request: upper-case MD5 of its fields in name order and the key.
    static std::string paymentSign(const std::string& appId, const std::string& nonce, const std::string& partnerId,
                                   const std::string& prepayId, int32_t timeStamp, const std::string& key);

private:
    std::shared_ptr<UIBarButtonItem> rightBarButton(const std::string& imageName);
    bool isWebHost(const NSURL& url) const;
    bool startsPayment(const std::string& address);
    void reissueWithHeaders(const std::shared_ptr<NSURLRequest>& request);
    void addProductsAnswered(const Json* result);
    void sendPrepayIdRequest(const std::string& orderno);
    void prepayIdAnswered(const Json& result);
    void postByIndex(int32_t index);
    void route(int32_t index);
    void pushOrderDetail(const std::string& payStr);
    void settleSharePicture();

    std::string discountUrl_, discounTitle_, m_flage_, m_productId_;
    std::optional<std::string> discounThumbnails_;
    std::shared_ptr<UIImage> discountImg_;
    // These defaults hold for a screen opened with only an address, a title and a picture, as the
    // news list opens it.
    float fRebates_ = 0;
    bool isDismiss_ = false;
    bool isHideRightBtn_ = false;

    std::shared_ptr<UIWebView> webView_;
    std::shared_ptr<UIImageView> pictureView_;
    // Each request another chain waits for keeps its own slot; runningRequest carries the renewal.
    std::shared_ptr<NetWebServiceRequest> integralRequest_, addRequest_, prepayRequest_;
    bool adding_ = false;
    Json _IntegralArr = Json::array();
    int32_t _indexShared = 0;
    int32_t shareType = 0;
    std::string paymentOrderId_;
    // Set when this screen handed a payment to the WeChat client; its result is this screen's, once.
    bool paymentPending_ = false;
    MySheetShareViews shareViews_;
};
