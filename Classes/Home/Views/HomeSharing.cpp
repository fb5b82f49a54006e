// Sharing from the home screen: the share snapshot, the share panel, the eight targets, the text
// message, and the loyalty-point options that choose a product post's text.
#include <algorithm>
#include <cstdint>
#include "Foundation/Dispatch.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSUserDefaults.h"
#include "Home/Share/SharePoster.h"
#include "Home/Views/HomeScreenCore.h"
#include "Kits/MFMessageComposeViewController.h"
#include "Kits/QQClient.h"
#include "Kits/RemoteImage.h"
#include "Common/Additions/Screen/BaseViewController_iPhone.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "Common/Service/Settings/UserSqlList.h"

namespace {

bool chinese() { return UserSqlList::shareUserSqlList()->m_language() == 1; }

void writeIsShop(const char* value) {
    auto& defaults = NSUserDefaults::standardUserDefaults();
    defaults.setObject(value, "is_shop");
    defaults.synchronize();
}

bool storeIsShared() { return textOrEmpty(NSUserDefaults::standardUserDefaults().objectForKey("is_shop")) == "1"; }

// The part of a date-and-time before its first blank.
std::string datePart(const std::string& addedTime) { return addedTime.substr(0, addedTime.find(' ')); }

// "%@" filled in order; a value that itself holds "%@" is left as it is.
std::string format2(const std::string& pattern, const std::string& a, const std::string& b) {
    std::string out;
    const std::string* values[] = {&a, &b};
    size_t from = 0, next = 0;
    for (size_t at; next < 2 && (at = pattern.find("%@", from)) != std::string::npos; from = at + 2)
        out += pattern.substr(from, at - from) + *values[next++];
    return out + pattern.substr(from);
}

}  // namespace

// ---- The snapshot.

void HomeScreenCore::clickMyTableToShare(bool recommended) {
    writeIsShop("0");
    // A row shares its own record whatever a search field is doing.
    copyDataIsYes = false;
    isTable = true;
    auto product = recordAt<ProductRecord>(recommended ? recommend_arr : comArr, cell_index);
    if (!product) return;
    discountUrl = product->url();
    discountPicPath = product->productImage();
    discountImg = sharePictureAt(discountPicPath);
    discountContent = product->productDescription();
    productName = product->productName();
    productPrice = "价格:" + product->productPrice();
    productEditPrice = product->productPrice();
    sellNum = product->sales();
    kuNum = product->stock();
    _fRebates = product->rebates();
    addTime = datePart(product->addedTime());
    productId = product->productId();
    copyDataIsYes = true;
}

void HomeScreenCore::clickShopToShare() {
    writeIsShop("1");
    copyDataIsYes = false;
    isTable = false;
    if (!isHasClick) return;
    StoreInfo store = storeInfo.value_or(StoreInfo());
    discountUrl = store.storeUrl();
    discountPicPath = store.storeLogo();
    discountImg = sharePictureAt(discountPicPath);
    storeImg = discountImg;
    storeName = store.storeName();
    storeWeiXinHao = store.weixinNum();
    storeUrl = store.storeLogo();
    copyDataIsYes = true;
}

// ---- Opening and closing the panel.

void HomeScreenCore::onClickShopShare(int32_t index) {
    cell_index = index;
    clickMyTableToShare(true);
    onClickShopShare();
}

void HomeScreenCore::onTableShare(int64_t index) {
    cell_index = static_cast<int32_t>(std::clamp<int64_t>(index, -1, INT32_MAX));
    clickMyTableToShare(false);
    onClickShopShare();
}

void HomeScreenCore::onClickShopShare() {
    auto owner = screen();
    if (!owner) return;
    // The tabs lay the panel over the whole window, covering their bars.
    std::shared_ptr<UIView> host = owner->view();
    if (config_.sharesOnWindow)
        if (auto window = host->window()) host = window;
    shareViews.createShareView(host, self(), self(), &HomeScreenCore::onClickShareHide);
    // A link the points popup fetches is posted only to a network chosen for this product.
    _indexShared = 0;
    if (search) {
        search->setText("");
        search->endEditing(true);
    }
    const bool iOS7 = BaseViewController_iPhone::systemVersionAtLeast(7.0);
    CGFloat y = UIScreen::mainScreen().bounds().size.height == 480 ? (iOS7 ? 302 : 238) : (iOS7 ? 390 : 326);
    // Those heights are the panel's place on the screen; a host that starts below the navigation
    // bar takes them in its own coordinates, or the lower row of targets ends below the screen.
    if (auto window = host->window(); window && host.get() != window.get())
        y -= host->convertPointToView(CGPointMake(0, 0), window.get()).y;
    shareViews.slideIn(chinese() ? CGRectMake(0, y, 320, 178) : CGRectMake(0, y + 70, 320, 108));
}

void HomeScreenCore::onClickShareHide() {
    shareViews.slideOut(CGRectMake(0, 570, 320, MySheetShareViews::kHolderHeight));
}

void HomeScreenCore::hideView() {
    if (storeIsShared()) hideViewShop();
}

void HomeScreenCore::hideViewShop() { onClickShareHide(); }

// ---- Routing a target.

namespace {

void postingStep(HomeScreenCore& core, int32_t index);

void route(HomeScreenCore& core, int32_t index) {
    if (storeIsShared()) {
        postingStep(core, index);
        core.hideViewShop();
    } else {
        core._indexShared = index;
        core.goShareByIndex(index);
    }
}

}  // namespace

void HomeScreenCore::openWenxinView() { route(*this, 1); }
void HomeScreenCore::openFirendsView() { route(*this, 2); }
void HomeScreenCore::openQQWeiBoView() { route(*this, 3); }
void HomeScreenCore::openSinaWeiBoView() { route(*this, 4); }
void HomeScreenCore::openQQZoneView() { route(*this, 5); }
void HomeScreenCore::openMessageView() { route(*this, 6); }
void HomeScreenCore::openQQView() { route(*this, 7); }
void HomeScreenCore::openRenRenView() { route(*this, 8); }

void HomeScreenCore::goShareByIndex(int32_t index) {
    if (!chinese()) return;
    postingStep(*this, index);
}

bool HomeScreenCore::checkQQ() { return MySheetView::checkQQ(); }

namespace {

struct Post {
    std::string content, title;
};

// The texts of a post from the snapshot; the empty title, link and description are replaced, the
// last two in the snapshot itself, after the content was built.
Post buildPost(HomeScreenCore& core, bool toQQ) {
    const bool zh = chinese();
    Post post;
    if (core.isTable) {
        post.content = core.shareIntegral();
        post.title = core.productName + " " + core.productPrice;
    } else if (zh) {
        post.content = format2(toQQ ? "欢迎光临%@的Plumet品店!\n%@" : "欢迎光临%@的Plumet店!\n%@", core.storeName, core.discountUrl);
        post.title = "欢迎光临" + core.storeName + "的Plumet店!";
    } else {
        post.content = format2("Welcome to %@'s Plumet!\n%@", core.storeName, core.discountUrl);
        post.title = "Welcome to " + core.storeName + "'s Plumet!";
    }
    if (post.title.empty()) post.title = zh ? "该产品暂时没有标题" : "This product has no title";
    if (core.discountUrl.empty()) core.discountUrl = zh ? "该产品暂时没有链接地址" : "The product is no link address";
    if (core.discountContent.empty()) core.discountContent = zh ? "该产品暂时没有描述" : "No description of the product";
    return post;
}

void postingStep(HomeScreenCore& core, int32_t index) {
    const ShareTarget* target = shareTargetAt(index);
    if (!target || !core.copyDataIsYes) return;
    if (target->poster == Poster::TextMessage) {
        if (!MFMessageComposeViewController::canSendText()) return;
        Post texts = buildPost(core, false);
        core.presentMessageComposer(texts.title + "\n" + texts.content + "\n");
        return;
    }
    core.shareType = shareTypeOf(*target);
    postToTarget(core.m_sheetView(), *target, [&core, toQQ = target->poster == Poster::QQ] {
        Post texts = buildPost(core, toQQ);
        // The link is read after the post's texts: an empty one was replaced there. A store post
        // carries no product's description.
        return SharePost{texts.content, texts.title, core.discountUrl, core.isTable ? core.discountContent : "",
                         core.discountImg};
    });
}

}  // namespace

void HomeScreenCore::messageComposeFinished(int result) { logShareMessageResult(result); }

// ---- Loyalty points.

void HomeScreenCore::integralListAfterRecommend() {
    if (!_isCanRequest) return;
    _isCanRequest = false;
    auto me = self();
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [me] { me->getIntegralListRequest(); });
}

void HomeScreenCore::getIntegralListRequest() {
    replyHandlers[kIntegralListTag] = [weak = std::weak_ptr<HomeScreenCore>(self())](int64_t code, const Json& result) {
        if (code == 202) showMessageAlert(textOrEmpty(valueForKey(result, "message")));
        if (code != 200) return;
        if (auto c = weak.lock()) c->integralListSucceeded(result);
    };
    if (integralRequest_) integralRequest_->cancel();
    integralRequest_ = makeRequest("GetIntegralList", kIntegralListTag, nullptr);
}

void HomeScreenCore::integralListSucceeded(const Json& result) {
    _IntegralArr = loyaltyOptions(result);
}

std::string HomeScreenCore::shareIntegral() const {
    std::string plain = productName + " " + productPrice + "\n" + discountUrl;
    const Json* option = chosenOption();
    const int32_t whole = option ? pointsOf(*option) : 0;
    if (whole < 1) return plain;
    if (chinese()) return "亲，给你分享一个宝贝！:" + discountUrl;
    return "I am sharing something I love with you (the buyer will be awarded," + std::to_string(whole) +
           "loyalty points for this item)）:" + discountUrl;
}
