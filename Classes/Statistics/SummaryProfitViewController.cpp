/*
 * The monthly rebate screen. It shows a grouped table that the RebateTable hooks fill: rows come
 * from m_summaryProfits_, fillCard draws each card and openRow answers a tap. A withdrawal button
 * is pinned to the bottom of the view. cashAll starts a "withdrawCash" request and keeps it in
 * withdrawal_; a reply or a failure clears it, so only one withdrawal runs at a time.
 * requestSucceeded reloads the table, and a successful token renewal reloads it too.
 */
#include "Statistics/SummaryProfitViewController.h"

#include "Statistics/DetailProfitViewController.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "Common/Service/HomeRecords.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "Statistics/StatisticsCommon.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UINavigationController.h"

using statistics::addLabel;

void SummaryProfitViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setTitle("每月返利");
    backButtonWithSelector(&SummaryProfitViewController::btnBackAction);
    view()->setBackgroundColor(colorFromHexString("#efefef"));
    const CGRect bounds = view()->bounds();
    // The table fills the whole view. Its separators are clear because each row draws its own
    // bordered card.
    myTable = std::make_shared<UITableView>(bounds, UITableViewStyleGrouped);
    myTable->setBackgroundColor(UIColor::clearColor());
    myTable->setSeparatorColor(UIColor::clearColor());
    myTable->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // The screen itself answers as data source and delegate, through its RebateTable base.
    myTable->setDataSource(sharedAs<SummaryProfitViewController>());
    myTable->setDelegate(sharedAs<SummaryProfitViewController>());
    view()->addSubview(myTable);

    // Made at the view's bottom edge; the flexible top margin keeps it there when the view is
    // fitted under the navigation bar.
    cashButton = UIButton::buttonWithType(UIButtonTypeCustom);
    // The button is pinned to the bottom 38 points: with bounds 320 x 480 its frame is (0, 442,
    // 320, 38).
    cashButton->setFrame(CGRectMake(0, bounds.size.height - 38, bounds.size.width, 38));
    cashButton->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    cashButton->setBackgroundImage(UIImage::imageNamed("kq_profit_cash.png"), UIControlStateNormal);
    cashButton->setBackgroundColor(UIColor::clearColor());
    cashButton->setTitle("一键提现", UIControlStateNormal);
    cashButton->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    cashButton->titleLabel()->setFont(UIFont::systemFontOfSize(12));
    // The mark sits at a fixed x of 123 inside the button, whatever the button's width.
    auto mark = std::make_shared<UIImageView>(CGRectMake(123, 13, 13, 12));
    mark->setImage(UIImage::imageNamed("kq_profit_cashBg.png"));
    mark->setContentMode(UIViewContentModeScaleAspectFit);
    cashButton->addSubview(mark);
    cashButton->addTarget(sharedAs<SummaryProfitViewController>(), &SummaryProfitViewController::cashAll,
                          UIControlEventTouchUpInside);
    view()->addSubview(cashButton);
}

void SummaryProfitViewController::cashAll() {
    // One withdrawal at a time, so its reply is never lost to a second tap.
    if (withdrawal_) return;
    // The overlay is shown before the request starts; statistics::requestFailed takes it down
    // again on failure.
    NSNotificationCenter::defaultCenter().postNotificationName("HUD_SHOW_NOTIFICATION");
    // The request has tag 0 and no parameters. Keeping the handle lets the reply and failure
    // handlers recognise this request and clear it.
    withdrawal_ = startServiceRequest("withdrawCash", 0, Json());
    setRunningRequest(withdrawal_);
}

// The text is cut at every "." into pieces, and empty pieces are kept. "123.45" gives {"123",
// "45"}, "123" gives {"123", "00"}, ".5" gives {"", "5"}, and "1.2.3" gives three pieces and so
// {"00", "00"}.
std::pair<std::string, std::string> SummaryProfitViewController::amountParts(const std::string& amount) {
    std::vector<std::string> pieces{""};
    for (char c : amount) {
        if (c == '.') pieces.emplace_back();
        else pieces.back() += c;
    }
    if (pieces.size() == 1) return {pieces[0], "00"};
    if (pieces.size() == 2) return {pieces[0], pieces[1]};
    return {"00", "00"};
}

void SummaryProfitViewController::netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request,
                                                     const std::string& result, const std::string& responseData) {
    // Whatever the reply, the withdrawal it answers is over.
    if (request == withdrawal_) withdrawal_.reset();
    // This is read before the reply is passed to the base, from the raw response's result code.
    const bool renewed = request->tag() == kNewTokenTag && resultCodeOf(responseData) == 200;
    ServiceRequestKit::netRequestFinished(request, result, responseData);
    // A renewal's success reloads the table as a withdrawal's does.
    if (renewed) myTable->reloadData();
}

void SummaryProfitViewController::requestSucceeded(const std::shared_ptr<NetWebServiceRequest>&, const Json&) {
    myTable->reloadData();
}

// Alerts that ServiceRequestKit asks for are shown through the screen's own message alert.
void SummaryProfitViewController::showAlert(const std::string& message) { showMessageAlert(message); }

void SummaryProfitViewController::netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError&) {
    if (request == withdrawal_) withdrawal_.reset();
    // The default errorGiven of true means the timeout alert is always shown here.
    statistics::requestFailed();
}

void SummaryProfitViewController::fillCard(const std::shared_ptr<UIView>& card, const Json& entry) {
    const MonthSummary record(entry);
    auto icon = std::make_shared<UIImageView>(CGRectMake(10, 12, 30, 30));
    icon->setImage(UIImage::imageNamed("kq_profit_icon.png"));
    icon->setContentMode(UIViewContentModeScaleAspectFit);
    card->addSubview(icon);

    // For example, the amount "88.5" gives the text "￥ 88." and the decimals "5". The width w of
    // the whole part is measured in the 18-point font, bounded by 162 x 75, so the decimals label
    // starts right after it.
    const auto [yuan, decimals] = amountParts(record.monthProfit());
    const std::string amountText = "￥ " + yuan + ".";
    const CGFloat w = sizeWithFont(amountText, UIFont::systemFontOfSize(18), CGSizeMake(162, 75)).width;
    const auto red = colorFromHexString("#e9395b");
    addLabel(card, CGRectMake(60, 18, w, 19), amountText, 18, red);
    // The decimals label is smaller and starts at y 26 with height 11. Both labels therefore end
    // at y 37, so the two parts share a bottom line.
    addLabel(card, CGRectMake(60 + w, 26, 200, 11), decimals, 10, red);
    // The month name sits at the card's right, at x 250, in light grey.
    addLabel(card, CGRectMake(250, 32, 80, 11), record.month(), 10, colorFromHexString("#c9c9c9"));
}

void SummaryProfitViewController::openRow(const Json& entry) {
    auto detail = std::make_shared<DetailProfitViewController>();
    // A record without a month asks for "".
    detail->setM_strMonth(MonthSummary(entry).month());
    detail->setHidesBottomBarWhenPushed(true);
    // Without a navigation controller the detail screen is made but never shown.
    if (auto nav = navigationController()) nav->pushViewController(detail, true);
}

void SummaryProfitViewController::btnBackAction() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
