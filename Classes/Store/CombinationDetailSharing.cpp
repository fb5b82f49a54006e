// The group detail's share button: the group's title and page, with its first product's picture,
// through the share panel or in a text message.
#include <algorithm>
#include "Store/CombinationDetailViewController.h"
#include "Home/Share/SharePoster.h"
#include "Foundation/NSLog.h"
#include "Kits/RemoteImage.h"
#include "Foundation/NSBundle.h"
#include "UIKit/UIScreen.h"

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
    discountImg = sharePictureAt(discounThumbnails.empty()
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

void CombinationDetailViewController::onClickShareHide() { shareViews.slideAway(CGRectMake(0, 570, 320, 350)); }

void CombinationDetailViewController::openWenxinView() { postTo(1); }
void CombinationDetailViewController::openFirendsView() { postTo(2); }
void CombinationDetailViewController::openQQWeiBoView() { postTo(3); }
void CombinationDetailViewController::openSinaWeiBoView() { postTo(4); }
void CombinationDetailViewController::openQQZoneView() { postTo(5); }
void CombinationDetailViewController::openQQView() { postTo(7); }
void CombinationDetailViewController::openRenRenView() { postTo(8); }

void CombinationDetailViewController::postTo(int32_t index) {
    const ShareTarget* target = shareTargetAt(index);
    if (!target) return;
    shareType = shareTypeOf(*target);
    postToTarget(m_sheetView(), *target, [this] {
        return SharePost{discounTitle + " \n" + discountUrl, discounTitle, discountUrl, "", discountImg};
    });
}

bool CombinationDetailViewController::checkQQ() { return MySheetView::checkQQ(); }

void CombinationDetailViewController::openMessageView() {
    presentShareMessage(*this, discounTitle + " \n" + discountUrl, sharedAs<CombinationDetailViewController>());
}

void CombinationDetailViewController::didFinishWithResult(const std::shared_ptr<MFMessageComposeViewController>& controller,
                                                          MessageComposeResult result) {
    controller->dismissViewControllerAnimated(true);
    logShareMessageResult(result);
}
