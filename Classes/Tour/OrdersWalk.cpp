// Orders and customers from the full home screen's me panel: the order list and its paid tab, the
// payment reminder's panel, text message and answer, the delete question, the order detail with its
// copied number and logistics page, the customer list and a customer.
#include "Orders/ClientViewController.h"
#include "Orders/GuestViewController.h"
#include "Home/Views/MyShop_1_ViewController.h"
#include "Orders/Order_1_ViewController.h"
#include "Orders/Order_Info_ViewController.h"
#include "Information/PreviewViewController.h"
#include "Tour/TourWalker.h"
#include "UIKit/UIAlertView.h"

namespace {

// Tags of the order and customer entries, looked up inside the me panel's mySalePage.
constexpr long kOrderEntryTag = 908;
constexpr long kCustomerEntryTag = 910;

// True only when an alert is on top and its message equals `message` exactly.
bool alertShows(const std::string& message) {
    auto alert = UIAlertView::topAlert();
    return alert && alert->message() == message;
}

// Presses the top alert's button by its title and records the driver's error if that fails.
bool pressAlert(TourWalker& w, const std::string& title) {
    return w.driver().pressAlertButton(title) || w.fail("alert button " + title + ": " + w.driver().lastError());
}

// A tab counts as shown when its payState matches, it has orders, its current table is visible,
// and no request is running or the running one has finished. This keeps a half-loaded tab out of
// the shot.
bool listShows(const std::shared_ptr<Order_1_ViewController>& list, const std::string& status) {
    auto request = list->runningRequest();
    return list->payState() == status && !list->orderArr().empty() && !list->currentTable()->isHidden() &&
           (!request || request->isFinished());
}

// Row 0 of section 0 of whichever table is current. This is nullptr when the cell is not an
// OrderCell or not loaded, and w.tap then fails on it.
std::shared_ptr<OrderCell> firstRow(const std::shared_ptr<Order_1_ViewController>& list) {
    return std::dynamic_pointer_cast<OrderCell>(list->currentTable()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0)));
}

// From the first unpaid row: the reminder's share panel, its "短信" target at kFirstTargetTag + 6,
// the message popup, its confirm button, the success alert, and finally the backdrop that takes
// the panel away.
bool reminder(TourWalker& w, const std::shared_ptr<Order_1_ViewController>& list) {
    auto row = firstRow(list);
    if (!w.tap(row ? row->withBtn : nullptr, "我要催款")) return false;
    if (!w.waitFor([&] { return list->m_sheetView() && list->m_sheetView()->myScroll(); })) return w.fail("no share panel");
    if (!w.shot("order-reminder-panel")) return false;
    if (!w.tap(w.driver().findByTag(MySheetView::kFirstTargetTag + 6), "短信")) return false;
    // The popup counts only at alpha 1, so the shot is taken after it is fully faded in.
    if (!w.waitFor([&] { return list->middleView && list->middleView->alpha() == 1; })) return w.fail("no message popup");
    if (!w.shot("order-reminder-message")) return false;
    if (!w.tap(list->confirmBtn, "确定")) return false;
    if (!w.waitFor([&] { return alertShows("短信发送成功"); })) return w.fail("no answer to the text message");
    if (!w.shot("order-reminder-sent") || !pressAlert(w, "确定")) return false;
    // The panel stays after a choice; its backdrop takes it away.
    auto backdrop = list->shareViews.shareChildView;
    // tapOnlyOn requires that the backdrop alone lies under the finger. The wait then checks that
    // it has left the view tree.
    if (!w.tapOnlyOn(backdrop, "share backdrop")) return false;
    return w.waitFor([&] { return !backdrop->superview(); }) || w.fail("the share panel stays");
}

bool detail(TourWalker& w, const std::shared_ptr<Order_1_ViewController>& list) {
    auto row = firstRow(list);
    if (!w.tap(row ? row->clientAddress : nullptr, "first order")) return false;
    if (!w.waitForTop<Order_Info_ViewController>("order detail")) return false;
    auto order = w.topAs<Order_Info_ViewController>();
    // A non-empty order number marks the detail as loaded.
    if (!w.waitFor([&] { return !order->orderNumber->text().empty(); })) return w.fail("the order detail stays empty");
    if (!w.shot("order-detail")) return false;

    if (!w.driver().swipe(order->myScroll, 0, -500, false)) return w.fail("order detail swipe: " + w.driver().lastError());
    // A 1-second press on the order number; the "复制成功!" alert confirms the copy.
    if (!w.driver().longPress(order->orderNumber, 1.0)) return w.fail("order number: " + w.driver().lastError());
    if (!w.waitFor([&] { return alertShows("复制成功!"); })) return w.fail("no copy alert");
    if (!w.shot("order-detail-copied") || !pressAlert(w, "确定")) return false;

    if (!w.tap(order->logistics, "点击查看")) return false;
    if (!w.waitForTop<PreviewViewController>("logistics page")) return false;
    auto page = w.topAs<PreviewViewController>();
    // The logistics page counts as loaded when its web view exists, has stopped loading and has
    // page texts.
    if (!w.waitFor([&] { return page->webView() && !page->webView()->isLoading() && !page->webView()->pageTexts().empty(); }))
        return w.fail("the logistics page does not load");
    if (!w.shot("order-logistics")) return false;
    return w.popBackTo(list, "order list");
}

// Visits the unpaid tab, then the paid tab, then unpaid again, because the reminder, delete and
// detail steps all use the first unpaid row. It ends back on the home screen.
bool orderScreens(TourWalker& w, const std::shared_ptr<MyShop_1_ViewController>& home) {
    auto core = home->core();
    if (!w.tapOnlyOn(core->mySalePage->viewWithTag(kOrderEntryTag), "订单管理")) return false;
    if (!w.waitForTop<Order_1_ViewController>("order list")) return false;
    auto list = w.topAs<Order_1_ViewController>();
    if (!w.waitFor([&] { return listShows(list, "未付款"); })) return w.fail("no unpaid orders");
    if (!w.shot("order-list")) return false;
    // Tabs are tagged from kFirstTabTag in order: +0 is "未付款", +1 is "已付款".
    if (!w.tap(w.driver().findByTag(Order_1_ViewController::kFirstTabTag + 1), "已付款")) return false;
    if (!w.waitFor([&] { return listShows(list, "已付款"); })) return w.fail("no paid orders");
    if (!w.shot("order-list-paid")) return false;
    if (!w.tap(w.driver().findByTag(Order_1_ViewController::kFirstTabTag), "未付款")) return false;
    if (!w.waitFor([&] { return listShows(list, "未付款"); })) return w.fail("no unpaid orders again");
    if (!reminder(w, list)) return false;

    auto row = firstRow(list);
    if (!w.tap(row ? row->deleteOrderBtn : nullptr, "删除订单")) return false;
    if (!w.waitFor([&] { return alertShows("确定删除订单?"); })) return w.fail("no delete question");
    // The delete question is answered "取消", and detail then opens the first row again.
    if (!w.shot("order-delete-alert") || !pressAlert(w, "取消")) return false;
    if (!detail(w, list)) return false;
    return w.popBackTo(home, "home screen");
}

bool customers(TourWalker& w, const std::shared_ptr<MyShop_1_ViewController>& home) {
    if (!w.tapOnlyOn(home->core()->mySalePage->viewWithTag(kCustomerEntryTag), "客户管理")) return false;
    if (!w.waitForTop<GuestViewController>("customer list")) return false;
    auto list = w.topAs<GuestViewController>();
    if (!w.waitFor([&] { return !list->clientArr().empty() && !list->myTable->isHidden(); })) return w.fail("no customers");
    if (!w.shot("customer-list")) return false;
    auto row = list->myTable->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0));
    if (!w.tap(row, "first customer")) return false;
    if (!w.waitForTop<ClientViewController>("customer detail")) return false;
    auto customer = w.topAs<ClientViewController>();
    // A non-empty order count marks the customer as loaded.
    if (!w.waitFor([&] { return !customer->orderCount->text().empty(); })) return w.fail("the customer stays empty");
    if (!w.shot("customer-detail")) return false;
    return w.popBackTo(home, "home screen");
}

}  // namespace

// Runs from tab 0: it pushes the full home screen and waits for the me panel's sales rank, because
// both entries lie on that panel. It then pops to the root and passes once home is no longer on
// top.
bool walkOrders(TourWalker& w) {
    if (!w.toTabRoot(0)) return false;
    auto home = w.pushFullHome();
    if (!home) return false;
    auto stack = home->navigationController();
    auto core = home->core();
    if (!w.tap(core->m_sale, "me panel")) return false;
    if (!w.waitFor([&] { return core->salesRank.has_value(); })) return w.fail("no me panel");
    if (!orderScreens(w, home) || !customers(w, home)) return false;
    stack->popToRootViewControllerAnimated(true);
    return w.waitFor([&] { return stack->topViewController() != std::static_pointer_cast<UIViewController>(home); }) ||
           w.fail("leaving the home screen");
}
