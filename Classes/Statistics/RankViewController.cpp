/*
 * Shows up to 100 best stores from a list handed over through setRankArr; this screen sends no
 * request. Each row shows the rank, store, sales and amount from its entry. A tap builds the
 * store's page address from the web host setting and opens it through the application.
 */
#include "Statistics/RankViewController.h"

#include "Foundation/NSBundle.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"

void RankViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    view()->setBackgroundColor(colorFromHexString("#f2f2f2"));
    setTitle("Top 100");
    backButtonWithSelector(&RankViewController::btnBackAction);
    if (systemVersionAtLeast(7.0)) setAutomaticallyAdjustsScrollViewInsets(false);
    const CGRect bounds = view()->bounds();
    // The table is the view's height less 64 and has no autoresizing mask, so it keeps this size.
    myTable = std::make_shared<UITableView>(CGRectMake(0, 0, bounds.size.width, bounds.size.height - 64),
                                            UITableViewStylePlain);
    myTable->setSeparatorColor(UIColor::clearColor());
    myTable->setDataSource(sharedAs<RankViewController>());
    myTable->setDelegate(sharedAs<RankViewController>());
    // The header takes the screen's width.
    myTable->setTableHeaderView(statistics::rankGridHeader(UIScreen::mainScreen().bounds().size.width));
    view()->addSubview(myTable);
}

int64_t RankViewController::numberOfRowsInSection(UITableView*, int64_t) {
    // Rows are capped at kMaxRows, so a list of 150 entries shows 100 rows.
    return std::min<int64_t>(static_cast<int64_t>(rankArr_.size()), kMaxRows);
}

std::shared_ptr<UITableViewCell> RankViewController::cellForRowAtIndexPath(UITableView*, const NSIndexPathRef& indexPath) {
    auto cell = std::make_shared<RankViewCell>(UITableViewCellStyleDefault, "Cell");
    const int64_t row = indexPath->row();
    if (row < 0 || static_cast<size_t>(row) >= rankArr_.size()) return cell;
    const Json& entry = rankArr_[static_cast<size_t>(row)];
    cell->firstCellGap->setHidden(row != 0);
    // The rank shown is the entry's SalesOrder value, not the row position.
    cell->rankNum->setText(textOrEmpty(valueForKey(entry, "SalesOrder")));
    cell->storeName->setText(textOrEmpty(valueForKey(entry, "StoreName")));
    cell->sellNu->setText(textOrEmpty(valueForKey(entry, "Sales")));
    cell->money->setText(textOrEmpty(valueForKey(entry, "MoneyCount")));
    return cell;
}

std::string RankViewController::storePageAddress(int64_t row) const {
    if (row < 0 || static_cast<size_t>(row) >= rankArr_.size()) return "";
    // An entry without a StoreId, or a row outside the list, gives an empty address.
    const std::string storeId = textOrEmpty(valueForKey(rankArr_[static_cast<size_t>(row)], "StoreId"));
    if (storeId.empty()) return "";
    return Settings::shared().string("service.web_host") + "/plumetshop/" + storeId + ".html";
}

void RankViewController::didSelectRowAtIndexPath(UITableView*, const NSIndexPathRef& indexPath) {
    // A row without a store id opens nothing.
    const std::string address = storePageAddress(indexPath->row());
    if (!address.empty()) UIApplication::sharedApplication().openURL(address);
}

void RankViewController::btnBackAction() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
