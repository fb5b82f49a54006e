// The web page screens from the full home screen: a recommended product not yet in the store, added
// and shared; the store page, and one of its unpaid orders paid through the WeChat client.
#include <algorithm>
#include "Information/InfoWebViewController.h"
#include "Kits/WeChatClient.h"
#include "Home/Views/MyShop_1_ViewController.h"
#include "Orders/Order_Info_ViewController.h"
#include "Tour/TourWalker.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UILabel.h"

namespace {

// A page counts as shown only when the page and its web view exist, the title is not empty and
// loading has ended.
bool pageShown(const std::shared_ptr<InfoWebViewController>& page) {
    return page && page->webView() && !page->webView()->pageTitle().empty() && !page->webView()->isLoading();
}

// `page` must not be null here. A bar item with no custom view gives null, which tap() reports as
// "not found".
std::shared_ptr<UIView> rightButton(const std::shared_ptr<InfoWebViewController>& page) {
    auto item = page->navigationItem()->rightBarButtonItem();
    return item ? item->customView() : nullptr;
}

// Taps the first recommended row whose add button shows: a product not yet in the store. The demo
// store holds the whole first page, so the list is pulled up for the second.
bool openProductNotInStore(TourWalker& w, const std::shared_ptr<HomeScreenCore>& core) {
    auto table = core->tableRecommend_;
    if (!w.waitFor([&] { return !table->isHidden(); })) return w.fail("no recommend list");
    const size_t page = HomeScreenCore::kRecommendPageSize;
    // Scrolls to the bottom so the drag pulls the footer up. The offset is content height minus
    // visible height, clamped at 0: 1200 minus 500 gives 700.
    table->setContentOffset(CGPointMake(0, std::max<CGFloat>(0, table->contentSize().height - table->bounds().size.height)));
    w.driver().settle();
    CGPoint from;
    if (!w.driver().tapPointFor(table, from)) return w.fail("recommend list: " + w.driver().lastError());
    // Drags 150 points upward, starting from a point on the list, to ask for the next page.
    w.driver().drag(from, CGPointMake(from.x, from.y - 150), 0.4, 12);
    // The second page is in when the list holds more than one page of items and the footer is no
    // longer refreshing.
    if (!w.waitFor([&] { return core->recommend_arr.size() > page && !core->_footer[1]->isRefreshing(); }))
        return w.fail("no second recommend page");
    const CGFloat end = std::max<CGFloat>(0, table->contentSize().height - table->bounds().size.height);
    // Scans from the top in steps of half the visible height, or one row height if that is larger.
    // With 480 visible and 100-point rows, the step is 240. The last offset is clamped to `end`,
    // so the bottom rows are always seen before the loop breaks.
    const CGFloat step = std::max<CGFloat>(HomeScreenCore::kRecommendRowHeight, table->bounds().size.height / 2);
    for (CGFloat y = 0;; y = std::min(end, y + step)) {
        table->setContentOffset(CGPointMake(0, y));
        w.driver().settle();
        for (const auto& cell : w.driver().findAll<CommodityCell>())
            if (cell->m_add && !cell->m_add->isHidden()) return w.tap(cell->comName, "recommended row");
        if (y >= end) break;
    }
    return w.fail("no recommended row of a product outside the store");
}

bool productPage(TourWalker& w, const std::shared_ptr<HomeScreenCore>& core) {
    if (!openProductNotInStore(w, core)) return false;
    if (!w.waitFor([&] { return pageShown(w.topAs<InfoWebViewController>()); })) return w.fail("no product page");
    auto page = w.topAs<InfoWebViewController>();
    if (!w.shot("web-product")) return false;

    if (!w.tap(rightButton(page), "add button")) return false;
    // Adding counts as done when an alert is up and the page's flag reads "1".
    if (!w.waitFor([&] { return UIAlertView::topAlert() && page->m_flage() == "1"; })) return w.fail("the product was not added");
    // The picture is taken while the alert still shows; OK is pressed only after it.
    if (!w.waitFor([&] { return pageShown(page); }) || !w.shot("web-product-added")) return false;
    if (!w.driver().pressAlertButton("OK")) return w.fail("added alert: " + w.driver().lastError());

    // The same right-hand button now opens the share panel.
    if (!w.tap(rightButton(page), "share button")) return false;
    auto holder = page->shareViews().shareView;
    const CGFloat bottom = page->view()->bounds().size.height;
    // The panel counts as shown once its top edge is above the bottom of the page view.
    if (!w.waitFor([&] { return holder && holder->frame().origin.y < bottom; })) return w.fail("no share panel");
    if (!w.shot("web-share-panel")) return false;
    // The layer is tapped at a point only it owns, which closes the panel.
    if (!w.tapOnlyOn(page->shareViews().shareChildView, "share layer")) return false;
    if (!w.waitFor([&] { return page->shareViews().shareChildView->isHidden(); })) return w.fail("the share panel stays");
    page->btnBackAction();
    return w.waitFor([&] { return !w.topAs<InfoWebViewController>(); }) || w.fail("leaving the product page");
}

bool storePageAndPayment(TourWalker& w, const std::shared_ptr<HomeScreenCore>& core) {
    // A single driver tap with no retry; its error becomes the reason.
    if (!w.driver().tap(core->m_shop)) return w.fail("home store panel: " + w.driver().lastError());
    // Waits for the store record, a non-empty product list and no pending store delay before
    // looking for the button.
    if (!w.waitFor([&] { return core->storeInfo && !core->comArr.empty() && core->delayForMyStore == 0; }))
        return w.fail("no store panel");
    // Scrolling to the top puts the tagged store button in view.
    core->myTable->setContentOffset(CGPointMake(0, 0));
    w.driver().settle();
    if (!w.tap(core->myTable->viewWithTag(HomeScreenCore::kShopViewTag), "store page button")) return false;
    if (!w.waitFor([&] { return pageShown(w.topAs<InfoWebViewController>()); })) return w.fail("no store page");
    auto page = w.topAs<InfoWebViewController>();

    // The unpaid orders close the page: scroll them into view.
    std::shared_ptr<UIView> pay;
    // Keeps the last view that matches, is interactive and lies inside this page's web view.
    for (const auto& v : w.driver().findAllContainingText("微信支付", true))
        if (v->isUserInteractionEnabled() && v->isDescendantOfView(page->webView().get())) pay = v;
    if (!pay) return w.fail("no unpaid order on the store page");
    auto scroll = page->webView()->scrollView();
    const CGFloat y = pay->convertRectToView(pay->bounds(), scroll.get()).origin.y;
    // Scrolls so the link sits 120 points below the top, clamped between 0 and the largest offset:
    // with y 900, content 1500 and 500 visible, this gives min(780, 1000), so 780.
    scroll->setContentOffset(CGPointMake(0, std::max<CGFloat>(0, std::min(y - 120, scroll->contentSize().height -
                                                                                   scroll->bounds().size.height))));
    w.driver().settle();
    if (!w.shot("web-store-page")) return false;

    // The request count is taken before the tap, so the wait sees only a new request.
    const size_t sent = WeChatClient::sentRequests().size();
    if (!w.tap(pay, "微信支付")) return false;
    if (!w.waitFor([&] { return WeChatClient::sentRequests().size() > sent; })) return w.fail("no payment request");
    // The WeChat client answers as the window host's F3 key does: paid.
    UIApplication::sharedApplication().deliverOpenURL(WeChatClient::paymentResultURL(0));
    if (!w.waitForTop<Order_Info_ViewController>("order detail after the payment")) return false;
    return w.shot("web-paid-order");
}

bool webPages(TourWalker& w) {
    auto home = w.pushFullHome();
    if (!home) return false;
    auto core = home->core();
    if (!w.waitFor([&] { return !core->recommend_arr.empty(); }))
        return w.fail("no recommend list on the home screen");
    return productPage(w, core) && storePageAndPayment(w, core);
}

}  // namespace

// Starts from tab 0 at its root, then goes through the product page and the store page in turn.
bool walkWebPages(TourWalker& w) { return w.toTabRoot(0) && webPages(w); }
