// The web page screen's right button: adding the product to the store, and sharing the page through
// the share panel, by text message or to QQ.
#include <cmath>
#include "Foundation/NSLog.h"
#include "Foundation/NSUserDefaults.h"
#include "Information/InfoWebViewController.h"
#include "Kits/QQClient.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIScreen.h"
#include "Common/Service/Settings/UserSqlList.h"

namespace {

bool chinese() { return UserSqlList::shareUserSqlList()->m_language() == 1; }

enum class Poster { Message, QQWeibo, SinaWeibo, QQ, Renren, TextMessage };

struct Entry {
    int32_t platform;   // the sharing kit's number; 0 for the text message
    Poster poster;
};

// The panel's entries 1 to 8: WeChat, Moments, Tencent Weibo, Sina Weibo, QZone, SMS, QQ, Renren.
constexpr Entry kEntries[] = {
    {22, Poster::Message}, {23, Poster::Message}, {2, Poster::QQWeibo},    {1, Poster::SinaWeibo},
    {6, Poster::Message},  {0, Poster::TextMessage}, {24, Poster::QQ},     {7, Poster::Renren},
};

}  // namespace

// ---- The right button.

void InfoWebViewController::onShare() {
    if (m_flage_ == "0") sendAddProductsRequest();
    else if (m_flage_ == "1") onClickShare();
}

void InfoWebViewController::sendAddProductsRequest() {
    // One add at a time: a tap while it is under way would lose a reply.
    if (adding_) return;
    adding_ = true;
    NSNotificationCenter::defaultCenter().postNotificationName("HUD_SHOW_NOTIFICATION");
    if (addRequest_) addRequest_->cancel();
    addRequest_ = startServiceRequest("AddProducts", kAddProductsTag, Json{{"productIds", m_productId_}});
}

void InfoWebViewController::addProductsAnswered(const Json* result) {
    const bool zh = chinese();
    if (!result) {
        // The product is not in the store: the button adds again.
        std::make_shared<UIAlertView>("提示", zh ? "添加商品失败!" : "Add item failed!", nullptr, "OK")->show();
        return;
    }
    std::make_shared<UIAlertView>(zh ? "提示" : "tips", zh ? "添加商品成功!" : "Add item succeeded!", nullptr, "OK")->show();
    m_flage_ = "1";
    if (!isHideRightBtn_) navigationItem()->setRightBarButtonItem(rightBarButton("icon_nav_share"));
    if (webView_) webView_->reload();
    auto& defaults = NSUserDefaults::standardUserDefaults();
    defaults.setObject("1", "refresh_recommend");
    defaults.synchronize();
}

// ---- The share panel.

void InfoWebViewController::onClickShare() { onClickShopShare(); }

void InfoWebViewController::onClickShopShare() {
    auto self = sharedAs<InfoWebViewController>();
    shareViews_.createShareView(view(), self, self, &InfoWebViewController::onClickShareHide);
    const CGFloat height = view()->frame().size.height;
    shareViews_.slideIn(CGRectMake(0, height - MySheetView::kGridHeight, UIScreen::mainScreen().bounds().size.width,
                                   MySheetView::kGridHeight));
}

void InfoWebViewController::onClickShareHide() {
    // The views stay, hidden, until the panel is opened again.
    if (auto holder = shareViews_.shareView)
        UIView::animateWithDuration(MySheetShareViews::kSlideDuration, 0, UIViewAnimationOptionCurveEaseIn,
                                    [holder] { holder->setFrame(CGRectMake(0, 570, 320, 350)); }, nullptr);
    if (shareViews_.shareChildView) shareViews_.shareChildView->setHidden(true);
}

void InfoWebViewController::openWenxinView() { route(1); }
void InfoWebViewController::openFirendsView() { route(2); }
void InfoWebViewController::openQQWeiBoView() { route(3); }
void InfoWebViewController::openSinaWeiBoView() { route(4); }
void InfoWebViewController::openQQZoneView() { route(5); }
void InfoWebViewController::openMessageView() { route(6); }
void InfoWebViewController::openQQView() { route(7); }
void InfoWebViewController::openRenRenView() { route(8); }

void InfoWebViewController::route(int32_t index) {
    // Product "0" posts at once and slides the panel away; any other goes through the chooser.
    if (m_productId_ == "0") {
        postByIndex(index);
        onClickShareHide();
        return;
    }
    _indexShared = index;
    goShareByIndex(index);
}

void InfoWebViewController::goShareByIndex(int32_t index) {
    if (chinese()) postByIndex(index);
}

void InfoWebViewController::postByIndex(int32_t index) {
    if (index < 1 || index > static_cast<int32_t>(std::size(kEntries))) return;
    const Entry& entry = kEntries[index - 1];
    if (entry.poster == Poster::TextMessage) {
        openMessageViewShop();
        return;
    }
    if (entry.poster == Poster::QQ && !checkQQ()) return;
    auto sheet = shareViews_.m_sheetView;
    if (!sheet) return;
    shareType = entry.platform;
    const std::string text = shareIntegral();
    sheet->setM_shareType(shareType);
    sheet->setM_content(text);
    sheet->setM_defaultContent(text);
    sheet->setM_image(discountImg_);
    sheet->setM_title(discounTitle_);
    sheet->setM_url(discountUrl_);
    sheet->setM_description("");
    switch (entry.poster) {
    case Poster::Message: sheet->sharkMessage(); break;
    case Poster::QQWeibo: sheet->sharkQQWeibo(); break;
    case Poster::SinaWeibo: sheet->sharkSinaWeibo(); break;
    case Poster::QQ: sheet->shareToQQ(); break;
    case Poster::Renren: sheet->shareRenren(); break;
    case Poster::TextMessage: break;
    }
}

bool InfoWebViewController::checkQQ() {
    if (QQClient::isInstalled() && QQClient::supportsApi()) return true;
    const char* message = QQClient::isInstalled() ? "Open API is not supported by current QQ" : "QQ is not installed";
    std::make_shared<UIAlertView>("warning", message, nullptr, "ok")->show();
    return false;
}

void InfoWebViewController::openMessageViewShop() {
    if (!MFMessageComposeViewController::canSendText()) return;
    auto composer = std::make_shared<MFMessageComposeViewController>();
    composer->setBody(discounTitle_ + " \n" + discountUrl_);
    composer->setMessageComposeDelegate(sharedAs<InfoWebViewController>());
    presentViewController(composer, true);
}

void InfoWebViewController::didFinishWithResult(const std::shared_ptr<MFMessageComposeViewController>& controller,
                                                MessageComposeResult result) {
    controller->dismissViewControllerAnimated(true);
    NSLogDebug(result == MessageComposeResultSent        ? "Message sent"
          : result == MessageComposeResultCancelled ? "Message cancelled"
                                                    : "Message failed");
}

std::string InfoWebViewController::shareIntegral() const {
    const std::string plain = "亲，给你分享一个宝贝！:" + discountUrl_;
    if (_IntegralArr.empty()) return plain;
    const int32_t percent = intValue(valueForKey(_IntegralArr.front(), "integral"));
    const float points = fRebates_ * static_cast<float>(percent) / 100.0f;
    // Below one point, or with Chinese texts, the text names no points.
    if (!(points >= 1.0f) || chinese()) return plain;
    const int32_t whole = points < 2147483520.0f ? static_cast<int32_t>(points) : INT32_MAX;
    return "I am sharing something I love with you (the buyer will be awarded," + std::to_string(whole) +
           "loyalty points for this item)）:" + discountUrl_;
}
