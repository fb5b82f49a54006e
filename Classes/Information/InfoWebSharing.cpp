// The web page screen's right button: adding the product to the store, and sharing the page through
// the share panel, by text message or to QQ.
#include <cmath>
#include "Foundation/NSLog.h"
#include "Foundation/NSUserDefaults.h"
#include "Home/Share/SharePoster.h"
#include "Information/InfoWebViewController.h"
#include "Kits/QQClient.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIScreen.h"
#include "Common/Service/Settings/UserSqlList.h"

namespace {

// A language value of 1 selects the Chinese texts.
bool chinese() { return UserSqlList::shareUserSqlList()->m_language() == 1; }

}  // namespace

// ---- The right button.

void InfoWebViewController::onShare() {
    // "0" sends the add request and "1" opens the share panel; any other value makes the button do
    // nothing.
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

// A null result comes from requestRefused or requestOtherCode; a success passes the service's
// reply.
void InfoWebViewController::addProductsAnswered(const Json* result) {
    const bool zh = chinese();
    if (!result) {
        // The product is not in the store: the button adds again.
        std::make_shared<UIAlertView>("提示", zh ? "添加商品失败!" : "Add item failed!", nullptr, "OK")->show();
        return;
    }
    std::make_shared<UIAlertView>(zh ? "提示" : "tips", zh ? "添加商品成功!" : "Add item succeeded!", nullptr, "OK")->show();
    // Switching to "1" makes the next tap share, and the button's picture changes to match unless
    // the right button is hidden.
    m_flage_ = "1";
    if (!isHideRightBtn_) navigationItem()->setRightBarButtonItem(rightBarButton("icon_nav_share"));
    // The reload passes through shouldStartLoadWithRequest again, headers included.
    if (webView_) webView_->reload();
    auto& defaults = NSUserDefaults::standardUserDefaults();
    // The refresh_recommend flag is written to the user defaults and saved at once.
    defaults.setObject("1", "refresh_recommend");
    defaults.synchronize();
}

// ---- The share panel.

void InfoWebViewController::onClickShare() { onClickShopShare(); }

void InfoWebViewController::onClickShopShare() {
    auto self = sharedAs<InfoWebViewController>();
    // The screen is both the share panel's owner and its delegate, and onClickShareHide is the
    // callback that closes it.
    shareViews_.createShareView(view(), self, self, &InfoWebViewController::onClickShareHide);
    const CGFloat height = view()->frame().size.height;
    // The grid slides in flush with the bottom of the view, across the full screen width.
    shareViews_.slideIn(CGRectMake(0, height - MySheetView::kGridHeight, UIScreen::mainScreen().bounds().size.width,
                                   MySheetView::kGridHeight));
}

void InfoWebViewController::onClickShareHide() {
    // The target frame starts at y 570, below a view 568 points tall.
    shareViews_.slideAway(CGRectMake(0, 570, 320, 350));
}

// Each choice passes a fixed index from 1 to 8 to route; which target an index names is decided by
// shareTargetAt.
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
    // Posts only when the language setting is Chinese.
    if (chinese()) postByIndex(index);
}

void InfoWebViewController::postByIndex(int32_t index) {
    const ShareTarget* target = shareTargetAt(index);
    // An index with no target does nothing.
    if (!target) return;
    if (target->poster == Poster::TextMessage) {
        openMessageViewShop();
        return;
    }
    // The post is built only when postToTarget calls the block, so shareType and the points text
    // follow the target that was chosen.
    postToTarget(shareViews_.m_sheetView, *target, [this, target] {
        shareType = shareTypeOf(*target);
        const std::string text = shareIntegral();
        return SharePost{text, discounTitle_, discountUrl_, "", discountImg_};
    });
}

bool InfoWebViewController::checkQQ() { return MySheetView::checkQQ(); }

void InfoWebViewController::openMessageViewShop() {
    presentShareMessage(*this, discounTitle_ + " \n" + discountUrl_, sharedAs<InfoWebViewController>());
}

void InfoWebViewController::didFinishWithResult(const std::shared_ptr<MFMessageComposeViewController>& controller,
                                                MessageComposeResult result) {
    controller->dismissViewControllerAnimated(true);
    logShareMessageResult(result);
}

std::string InfoWebViewController::shareIntegral() const {
    const std::string plain = "亲，给你分享一个宝贝！:" + discountUrl_;
    // Without a loyalty list from GetIntegralList, the plain text is used.
    if (_IntegralArr.empty()) return plain;
    const int32_t percent = intValue(valueForKey(_IntegralArr.front(), "integral"));
    // Worked example: fRebates_ 50 and integral 20 give 10 points, so the English text names 10; 4
    // and 20 give 0.8, and the plain text is used. A NaN fails the test below as well.
    const float points = fRebates_ * static_cast<float>(percent) / 100.0f;
    // Below one point, or with Chinese texts, the text names no points.
    if (!(points >= 1.0f) || chinese()) return plain;
    // The cap keeps the cast inside int32_t: 2147483520 is the largest float below 2^31, and
    // anything at or above it becomes INT32_MAX.
    const int32_t whole = points < 2147483520.0f ? static_cast<int32_t>(points) : INT32_MAX;
    return "I am sharing something I love with you (the buyer will be awarded," + std::to_string(whole) +
           "loyalty points for this item)）:" + discountUrl_;
}
