/*
 * Shows the company's branch sales ranking in a plain table of rank-grid cells. viewDidLoad builds
 * the table, gives it the grid header and sends one "GetOrgdailyOrders" request tagged
 * kRankingTag. requestSucceeded replaces rankArr_ with the reply's list and reloads, and
 * cellForRowAtIndexPath fills each row from it.
 */
#include "Statistics/FirmRankViewController.h"

#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UINavigationController.h"

void FirmRankViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    view()->setBackgroundColor(colorFromHexString("#f2f2f2"));
    setTitle("企业销售排名");
    backButtonWithSelector(&FirmRankViewController::btnBackAction);
    if (systemVersionAtLeast(7.0)) setAutomaticallyAdjustsScrollViewInsets(false);
    // The table fits the view under the bar, so its last rows can be scrolled into sight.
    myTable = std::make_shared<UITableView>(view()->bounds(), UITableViewStylePlain);
    myTable->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    myTable->setSeparatorColor(UIColor::clearColor());
    myTable->setDataSource(sharedAs<FirmRankViewController>());
    myTable->setDelegate(sharedAs<FirmRankViewController>());
    // The header is built for a fixed width of 320 points, not the screen's width.
    myTable->setTableHeaderView(statistics::rankGridHeader(320));
    view()->addSubview(myTable);
    sendGetOrgdailyOrdersRequest();
}

void FirmRankViewController::sendGetOrgdailyOrdersRequest() {
    // The request carries an empty Json body.
    setRunningRequest(startServiceRequest("GetOrgdailyOrders", kRankingTag, Json()));
}

void FirmRankViewController::requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    if (request->tag() != kRankingTag) return;
    const Json* list = valueForKeyPath(result, "data.OrgdailyOrders");
    // A missing or non-list "OrgdailyOrders" empties the table rather than keeping the old rows.
    rankArr_ = list && list->is_array() ? *list : Json::array();
    myTable->reloadData();
}

void FirmRankViewController::requestRefused(const std::shared_ptr<NetWebServiceRequest>&, const Json& result) {
    showMessageAlert(textOrEmpty(valueForKey(result, "message")));
}

void FirmRankViewController::netRequestFailed(const std::shared_ptr<NetWebServiceRequest>&, const NetError&) {
    // A failed exchange shows the shared time-out alert, and nothing is retried.
    statistics::requestFailed();
}

int64_t FirmRankViewController::numberOfRowsInSection(UITableView*, int64_t) {
    return static_cast<int64_t>(rankArr_.size());
}

std::shared_ptr<UITableViewCell> FirmRankViewController::cellForRowAtIndexPath(UITableView*,
                                                                               const NSIndexPathRef& indexPath) {
    // A new cell is made for every row; rows outside rankArr_ come back as blank cells.
    auto cell = std::make_shared<FirmCell>(UITableViewCellStyleDefault, "Cell");
    const int64_t row = indexPath->row();
    if (row < 0 || static_cast<size_t>(row) >= rankArr_.size()) return cell;
    const Json& entry = rankArr_[static_cast<size_t>(row)];
    // Only the first row shows the gap above it.
    cell->firstCellGap->setHidden(row != 0);
    // The rank is the position; the third column shows the branch's id as written.
    cell->rankNum->setText(std::to_string(row + 1));
    cell->storeName->setText(textOrEmpty(valueForKey(entry, "DisplayName")));
    cell->money->setText(textOrEmpty(valueForKey(entry, "orgMoneyCount")));
    cell->sellNu->setText(textOrEmpty(valueForKey(entry, "jgid")));
    return cell;
}

void FirmRankViewController::btnBackAction() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
