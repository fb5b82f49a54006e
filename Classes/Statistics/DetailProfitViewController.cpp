/*
 * Shows one month's rebate entries, fetched a page at a time from the "myProfitDetails" service
 * with the page number and the month. viewDidLoad builds the grouped table, puts a pull header and
 * footer on it and asks for the first page. Each pull calls refreshViewBeginRefreshing, which asks
 * for the page _pageIndex names, or ends at once when it is 0. Replies tagged kDetailTag end the
 * active pull, then takePage appends their entries to m_profitArr and reloads. fillCard draws an
 * entry and openRow pushes its order detail.
 */
#include "Statistics/DetailProfitViewController.h"

#include <cstdio>
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Orders/Order_Info_ViewController.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "Statistics/StatisticsCommon.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UINavigationController.h"

using statistics::addLabel;

// Both pulls were attached to myTable in viewDidLoad with this controller as their delegate, so
// each is detached here; a null one, as when the view never loaded, is skipped.
DetailProfitViewController::~DetailProfitViewController() {
    if (_header) _header->detach();
    if (_footer) _footer->detach();
}

void DetailProfitViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setTitle("返利明细");
    backButtonWithSelector(&DetailProfitViewController::btnBackAction);
    if (systemVersionAtLeast(7.0)) setAutomaticallyAdjustsScrollViewInsets(false);
    contentView = std::make_shared<UIView>(view()->bounds());
    contentView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    contentView->setBackgroundColor(colorFromHexString("#efefef"));
    view()->addSubview(contentView);
    // The table fits the view, so its last entry and the footer's pull can be reached.
    myTable = std::make_shared<UITableView>(contentView->bounds(), UITableViewStyleGrouped);
    myTable->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    myTable->setBackgroundColor(UIColor::clearColor());
    myTable->setSeparatorColor(UIColor::clearColor());
    myTable->setDataSource(sharedAs<DetailProfitViewController>());
    myTable->setDelegate(sharedAs<DetailProfitViewController>());
    contentView->addSubview(myTable);
    // Each pull reports to refreshViewBeginRefreshing, and the header loads the next page just as
    // the footer does, not a fresh first page.
    _header = PullRefreshHeader::make();
    _header->setScrollView(myTable);
    _header->setDelegate(sharedAs<DetailProfitViewController>());
    _footer = PullRefreshFooter::make();
    _footer->setScrollView(myTable);
    _footer->setDelegate(sharedAs<DetailProfitViewController>());
    // The first request goes out with _pageIndex at its starting value 1.
    sendGetMyProfitDetailRequest();
}

void DetailProfitViewController::sendGetMyProfitDetailRequest() {
    // The overlay is raised by notification before the request goes out.
    NSNotificationCenter::defaultCenter().postNotificationName("HUD_SHOW_NOTIFICATION");
    char page[16];
    // The page number is sent as text, so page 3 goes as "3", next to the month given through
    // setM_strMonth.
    std::snprintf(page, sizeof page, "%d", _pageIndex);
    setRunningRequest(startServiceRequest("myProfitDetails", kDetailTag, Json{{"pageindex", page}, {"month", m_strMonth_}}));
}

void DetailProfitViewController::refreshViewBeginRefreshing(const std::shared_ptr<PullRefreshView>& refreshView) {
    // The pull is remembered so that endRefreshing can stop it when the reply or the failure
    // comes.
    refreshBaseView_ = refreshView;
    // Both pulls ask for the next page; with none left they end at once.
    if (_pageIndex != 0) sendGetMyProfitDetailRequest();
    else if (refreshView) refreshView->endRefreshing();
}

void DetailProfitViewController::endRefreshing() {
    if (refreshBaseView_) refreshBaseView_->endRefreshing();
}

void DetailProfitViewController::netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request,
                                                    const std::string& result, const std::string& responseData) {
    // Whatever the reply, the pull that asked for it ends.
    if (request->tag() == kDetailTag) endRefreshing();
    ServiceRequestKit::netRequestFinished(request, result, responseData);
}

// With 20 entries on page 1, _pageIndex moves to 2, so the next pull asks for page 2. With 7
// entries it becomes 0, and later pulls end at once. A missing, non-list or empty list leaves
// _pageIndex and the rows as they were, yet the table still reloads.
void DetailProfitViewController::takePage(const Json& result) {
    const Json* list = valueForKeyPath(result, "data.profitDetailsList");
    if (list && list->is_array() && !list->empty()) {
        // A full page (or more) means that more may follow.
        if (list->size() >= kPageSize) ++_pageIndex;
        else _pageIndex = 0;
        for (const auto& entry : *list) m_profitArr.push_back(entry);
    }
    myTable->reloadData();
}

void DetailProfitViewController::requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    if (request->tag() == kDetailTag) takePage(result);
}

void DetailProfitViewController::requestRefused(const std::shared_ptr<NetWebServiceRequest>&, const Json& result) {
    // A refused request shows the reply's "message" text, or an empty text when there is none.
    showMessageAlert(textOrEmpty(valueForKey(result, "message")));
}

void DetailProfitViewController::requestOtherCode(const std::shared_ptr<NetWebServiceRequest>& request,
                                                  const Json& result) {
    // Replies with other codes are read as successes, so a kDetailTag one still appends its page.
    requestSucceeded(request, result);
}

void DetailProfitViewController::netRequestFailed(const std::shared_ptr<NetWebServiceRequest>&, const NetError&) {
    // A failed exchange ends the active pull and shows the shared time-out alert.
    endRefreshing();
    statistics::requestFailed();
}

// Statuses 0 to 3 each have their own text; every other value, negative ones included, reads as
// refund.
std::string DetailProfitViewController::payStrForStatus(int32_t status) {
    switch (status) {
    case 0: return "待付款";
    case 1: return "待发货";
    case 2: return "待收货";
    case 3: return "已交易";
    default: return "退款";
    }
}

// Only statuses 1 and 2 have their own badges; any other status, 0 and 3 included, shows the
// applied badge.
std::string DetailProfitViewController::badgeForStatus(int32_t status) {
    switch (status) {
    case 1: return "kq_profit_finish.png";
    case 2: return "kq_profit_not.png";
    default: return "kq_profit_applied.png";
    }
}

void DetailProfitViewController::fillCard(const std::shared_ptr<UIView>& card, const Json& entry) {
    NSLogValue("---", entry);
    // The label width is the card's width less 30, cut to whole points: a 290.5-point card gives
    // 260.
    const CGFloat w = static_cast<CGFloat>(static_cast<int>(card->frame().size.width - 30));
    auto icon = std::make_shared<UIImageView>(CGRectMake(16, 12, 17, 17));
    icon->setImage(UIImage::imageNamed("kq_profit_money.png"));
    card->addSubview(icon);
    addLabel(card, CGRectMake(40, 12, w, 16), textOrEmpty(valueForKey(entry, "profit")), 15, colorFromHexString("#e9395b"));
    addLabel(card, CGRectMake(18, 33, w, 9), "订单:" + textOrEmpty(valueForKey(entry, "order_no")), 8,
             colorFromHexString("#020202"));
    // The language picks only the description and time prefixes; the order prefix stays Chinese in
    // both.
    const bool zh = statistics::chinese();
    addLabel(card, CGRectMake(18, 44, w, 9), (zh ? "描述:" : "Description:") + textOrEmpty(valueForKey(entry, "description")),
             8, colorFromHexString("020202"));
    addLabel(card, CGRectMake(18, 55, w, 9), (zh ? "时间:" : "time:") + textOrEmpty(valueForKey(entry, "addTime")), 8,
             colorFromHexString("9e9e9e"));
    // The badge sits at a fixed x of 248, not one measured from the card's width.
    auto badge = std::make_shared<UIImageView>(CGRectMake(248, 43, 42, 16));
    badge->setImage(UIImage::imageNamed(badgeForStatus(intValue(valueForKey(entry, "status")))));
    card->addSubview(badge);
}

// The order detail gets the status text from payStrForStatus and the entry's order id. Without a
// navigation controller nothing is pushed.
void DetailProfitViewController::openRow(const Json& entry) {
    NSLogValue("---", entry);
    auto detail = std::make_shared<Order_Info_ViewController>();
    detail->setPayStr(payStrForStatus(intValue(valueForKey(entry, "status"))));
    detail->setOrderId(intValue(valueForKey(entry, "order_id")));
    detail->setHidesBottomBarWhenPushed(true);
    if (auto nav = navigationController()) nav->pushViewController(detail, true);
}

void DetailProfitViewController::btnBackAction() {
    // With no navigation controller the back tap does nothing.
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
