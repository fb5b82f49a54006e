// The group detail's share button: the group's title and page, with its first product's picture,
// through the share panel or in a text message.
#include <algorithm>
#include "Store/CombinationDetailViewController.h"
#include "Foundation/NSLog.h"
#include "Kits/RemoteImage.h"
#include "Foundation/NSBundle.h"
#include "UIKit/UIScreen.h"

namespace {

// The loader's cached picture of the address if it has one at hand, else the placeholder, at once.
std::shared_ptr<UIImage> pictureTakenAt(const std::string& address) {
    auto view = std::make_shared<UIImageView>(CGRectZero);
    setRemoteImage(view, address, UIImage::imageNamed("icon.png"));
    auto image = view->image();
    cancelRemoteImage(view);
    return image;
}

}  // namespace

void CombinationDetailViewController::btnShareAction() { btnCombinationShare(); }

void CombinationDetailViewController::btnCombinationShare() {
    createShareData();
    onClickShopShare();
}

// Taken anew at every opening, from the record the list handed over.
void CombinationDetailViewController::createShareData() {
    if (!dic_share) return;
    discounTitle = dic_share->title();
    discountUrl = dic_share->shareUrl();
    const Json* first = dic_share->firstProduct();
    if (!first) return;   // the picture of an earlier share stays
    discounThumbnails = productText(*first, "productImage");
    discountImg = pictureTakenAt(discounThumbnails.empty()
                                     ? Settings::shared().string("service.web_host") + "/images/ic_launcher.png"
                                     : discounThumbnails);
}

CGRect CombinationDetailViewController::sharePanelFrame(CGFloat hostHeight) {
    const bool tall = UIScreen::mainScreen().bounds().size.height > 480;
    const CGFloat y = tall ? 326 : (systemVersionAtLeast(7.0) ? 302 : 238);
    const bool zh = groups::chinese();
    const CGFloat height = zh ? MySheetView::kGridHeight : 108;
    // Never below the host's bottom edge: on a 480-point screen from iOS 7 on the view under the
    // navigation bar ends at 416, and a holder at 302 would leave the lower row of targets out of reach.
    return CGRectMake(0, std::min(zh ? y : y + 70, hostHeight - height), 320, height);
}

void CombinationDetailViewController::onClickShopShare() {
    auto self = sharedAs<CombinationDetailViewController>();
    shareViews.createShareView(contentView, self, self, &CombinationDetailViewController::onClickShareHide);
    shareViews.slideIn(sharePanelFrame(view()->frame().size.height));
}

// The layer stays, hidden, until the next opening throws it away.
void CombinationDetailViewController::onClickShareHide() {
    if (auto holder = shareViews.shareView)
        UIView::animateWithDuration(MySheetShareViews::kSlideDuration, 0, UIViewAnimationOptionCurveEaseIn,
                                    [holder] { holder->setFrame(CGRectMake(0, 570, 320, 350)); }, nullptr);
    if (shareViews.shareChildView) shareViews.shareChildView->setHidden(true);
}

void CombinationDetailViewController::openWenxinView() {
    shareType = 22;
    sharkMessage();
}
void CombinationDetailViewController::openFirendsView() {
    shareType = 23;
    sharkMessage();
}
void CombinationDetailViewController::openQQWeiBoView() {
    shareType = 2;
    sharkQQWeibo();
}
void CombinationDetailViewController::openSinaWeiBoView() {
    shareType = 1;
    sharkSinaWeibo();
}
void CombinationDetailViewController::openQQZoneView() {
    shareType = 6;
    sharkMessage();
}
void CombinationDetailViewController::openQQView() {
    shareType = 24;
    shareToQQ();
}
void CombinationDetailViewController::openRenRenView() {
    shareType = 7;
    shareRenren();
}

// A post leaves the panel up: another target can be chosen at once.
void CombinationDetailViewController::sharkMessage() {
    setShareContent();
    if (auto sheet = m_sheetView()) sheet->sharkMessage();
}
void CombinationDetailViewController::sharkQQWeibo() {
    setShareContent();
    if (auto sheet = m_sheetView()) sheet->sharkQQWeibo();
}
void CombinationDetailViewController::sharkSinaWeibo() {
    setShareContent();
    if (auto sheet = m_sheetView()) sheet->sharkSinaWeibo();
}
void CombinationDetailViewController::shareToQQ() {
    if (!checkQQ()) return;
    setShareContent();
    if (auto sheet = m_sheetView()) sheet->shareToQQ();
}
void CombinationDetailViewController::shareRenren() {
    setShareContent();
    if (auto sheet = m_sheetView()) sheet->shareRenren();
}

void CombinationDetailViewController::setShareContent() {
    auto sheet = m_sheetView();
    if (!sheet) return;
    const std::string text = discounTitle + " \n" + discountUrl;
    sheet->setM_shareType(shareType);
    sheet->setM_content(text);
    sheet->setM_defaultContent(text);
    sheet->setM_image(discountImg);
    sheet->setM_title(discounTitle);
    sheet->setM_url(discountUrl);
    sheet->setM_description("");
}

bool CombinationDetailViewController::checkQQ() { return MySheetView::checkQQ(); }

void CombinationDetailViewController::openMessageView() {
    if (!MFMessageComposeViewController::canSendText()) return;
    auto composer = std::make_shared<MFMessageComposeViewController>();
    composer->setBody(discounTitle + " \n" + discountUrl);
    composer->setMessageComposeDelegate(sharedAs<CombinationDetailViewController>());
    presentViewController(composer, true);
}

void CombinationDetailViewController::didFinishWithResult(const std::shared_ptr<MFMessageComposeViewController>& controller,
                                                          MessageComposeResult result) {
    controller->dismissViewControllerAnimated(true);
    NSLogDebug(result == MessageComposeResultSent        ? "Message sent"
          : result == MessageComposeResultCancelled ? "Message cancelled"
                                                    : "Message failed");
}
