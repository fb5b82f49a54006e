/*
 * Shows one daily series in full: a sideways-scrolling chart on a white card, and a table listing
 * each day beside its figure under a header that repeats the series title. Everything comes from
 * the title and the two arrays set before the view loads. viewDidLoad reads them once to draw the
 * chart and titles, so the setters must run first.
 */
#include "Statistics/SellInfoViewController.h"

#include "Statistics/QVGraphView.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "Statistics/StatisticsCommon.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"

using statistics::addLabel;

// The label frames match the two header columns built in viewDidLoad, so dates and figures line up
// under "日期" and the title. The 0.5-point line at 39.5 takes the place of the separators the table
// clears.
SellInfoCell::SellInfoCell(UITableViewCellStyle style, const std::string& reuseIdentifier)
    : UITableViewCell(style, reuseIdentifier) {
    auto content = contentView();
    dateLabel = addLabel(content, CGRectMake(20, 11, 134, 21), "", 17, UIColor::blackColor(), NSTextAlignmentCenter);
    numberLabel = addLabel(content, CGRectMake(177, 11, 91, 21), "", 17, UIColor::blackColor(), NSTextAlignmentCenter);
    auto line = std::make_shared<UIView>(CGRectMake(0, 39.5, 320, 0.5));
    line->setBackgroundColor(colorFromHexString("#7f7f7f"));
    content->addSubview(line);
}

void SellInfoViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    view()->setBackgroundColor(colorFromHexString("#f2f2f2"));
    setTitle(sellInfoTitle_);
    backButtonWithSelector(&SellInfoViewController::btnBackAction);

    const CGRect screen = UIScreen::mainScreen().bounds();
    auto card = std::make_shared<UIView>(CGRectMake(10, 42, screen.size.width - 20, 130));
    card->setBackgroundColor(UIColor::whiteColor());
    view()->addSubview(card);
    // The chart is drawn before the table exists, straight from the stored arrays.
    addGraphView(card, dataArr_, datKeyArr_);

    // Only screens 568 points tall get the taller table; every other height gets 184.
    const CGFloat tableHeight = screen.size.height == 568 ? 272 : 184;
    myTable = std::make_shared<UITableView>(CGRectMake(10, 230, screen.size.width - 20, tableHeight), UITableViewStylePlain);
    myTable->setSeparatorColor(UIColor::clearColor());
    myTable->setDataSource(sharedAs<SellInfoViewController>());
    myTable->setDelegate(sharedAs<SellInfoViewController>());
    auto header = std::make_shared<UIImageView>(CGRectMake(0, 0, screen.size.width - 20, 32));
    addLabel(header, CGRectMake(20, 11, 134, 21), "日期", 13, UIColor::blackColor(), NSTextAlignmentCenter);
    addLabel(header, CGRectMake(177, 11, 91, 21), sellInfoTitle_, 13, UIColor::blackColor(), NSTextAlignmentCenter);
    myTable->setTableHeaderView(header);
    view()->addSubview(myTable);
}

void SellInfoViewController::addGraphView(const std::shared_ptr<UIView>& container, const Json& values, const Json& keys) {
    if (systemVersionAtLeast(7.0)) setAutomaticallyAdjustsScrollViewInsets(false);
    const CGSize size = container->bounds().size;
    // 90 points per day, as on the summary screen, so the card scrolls sideways once the days
    // exceed its width.
    const CGFloat width = static_cast<CGFloat>(keys.size()) * 90;
    auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, size.width, size.height + 20));
    scroll->setBackgroundColor(UIColor::clearColor());
    scroll->setShowsHorizontalScrollIndicator(false);
    scroll->setContentSize(CGSizeMake(width, size.height + 20));
    container->addSubview(scroll);
    auto graph = std::make_shared<QVGraphView>(CGRectMake(0, 10, width, size.height));
    graph->setValues(values);
    graph->setXvalues(keys);
    // Every series in the same colour here.
    graph->setGraphColor(colorFromHexString("#de5765"));
    scroll->addSubview(graph);
}

std::string SellInfoViewController::figureText(const Json& figure) { return textOrEmpty(&figure); }

int64_t SellInfoViewController::numberOfRowsInSection(UITableView*, int64_t) {
    // Row count follows the values, not the keys. cellForRowAtIndexPath checks each array's bounds
    // on its own, so a row without a key just gets an empty date.
    return static_cast<int64_t>(dataArr_.size());
}

std::shared_ptr<UITableViewCell> SellInfoViewController::cellForRowAtIndexPath(UITableView*,
                                                                               const NSIndexPathRef& indexPath) {
    // A new cell for every row, without dequeuing.
    auto cell = std::make_shared<SellInfoCell>(UITableViewCellStyleDefault, "Cell");
    const size_t row = static_cast<size_t>(indexPath->row());
    if (row < datKeyArr_.size()) cell->dateLabel->setText(textOrEmpty(&datKeyArr_[row]));
    if (row < dataArr_.size()) cell->numberLabel->setText(figureText(dataArr_[row]));
    return cell;
}

void SellInfoViewController::btnBackAction() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
