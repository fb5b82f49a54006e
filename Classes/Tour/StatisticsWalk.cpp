// The sales statistics from the Me tab's sales entry: a series' detail, the top 100 and the branch
// ranking; the monthly rebate from the rebate total, a month's entries over two pages, an entry's
// order and the withdrawal's message.
#include "Statistics/DetailProfitViewController.h"
#include "Statistics/FirmRankViewController.h"
#include "Home/MySalesViewController_iPhone.h"
#include "Orders/Order_Info_ViewController.h"
#include "Statistics/RankViewController.h"
#include "Statistics/SalesManagementViewController.h"
#include "Statistics/SellInfoViewController.h"
#include "Statistics/SummaryProfitViewController.h"
#include "Tour/TourWalker.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIBarButtonItem.h"

namespace {

// Taps the left bar item's custom view and waits until `to` is exactly the presented top.
bool back(TourWalker& w, const std::shared_ptr<UIViewController>& screen, const std::shared_ptr<UIViewController>& to) {
    auto button = screen->navigationItem()->leftBarButtonItem();
    if (!w.tap(button ? button->customView() : nullptr, "back button")) return false;
    return w.waitFor([&] { return w.presentedTop() == to; }) || w.fail("back from " + screen->title());
}

// A finger on the middle of `view`, whatever clear button lies over it.
bool tapOver(TourWalker& w, const std::shared_ptr<UIView>& view, const std::string& what) {
    // The point is the view's centre in window coordinates. tapAt lands there whatever view lies
    // on top, unlike tapOnlyOn.
    if (!view) return w.fail(what + ": not found");
    const CGRect b = view->bounds();
    return w.driver().tapAt(view->convertPointToView(CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b)), nullptr)) ||
           w.fail(what + ": " + w.driver().lastError());
}

// Depth-first search for a UIButton whose current image is the same pointer as the one imageNamed
// returns for `picture`. A null root or a missing image gives nullptr.
std::shared_ptr<UIButton> buttonShowing(const std::shared_ptr<UIView>& root, const std::string& picture) {
    auto image = UIImage::imageNamed(picture);
    if (!root || !image) return nullptr;
    if (auto b = std::dynamic_pointer_cast<UIButton>(root); b && b->currentImage() == image) return b;
    for (const auto& v : root->subviews())
        if (auto found = buttonShowing(v, picture)) return found;
    return nullptr;
}

// Swipes `scroll` until a finger can touch `view` alone (the tab bar may cover the page's bottom).
bool reveal(TourWalker& w, const std::shared_ptr<UIScrollView>& scroll, const std::shared_ptr<UIView>& view,
            const std::string& what) {
    // At most 12 swipes of 80 points, after which the view is out of reach.
    if (!view || !scroll) return w.fail(what + ": not found");
    for (int i = 0; i < 12; ++i) {
        CGPoint p;
        const CGRect r = view->convertRectToView(view->bounds(), nullptr);
        const CGRect s = scroll->convertRectToView(scroll->bounds(), nullptr);
        // Done when a point touches the view alone and the view's top is not above the scroll
        // view's top.
        if (w.pointOnlyOn(view, p) && r.origin.y >= s.origin.y) return true;
        // A view whose top is above the scroll view's top, or less than 40 points below it, is
        // moved down. Any other view is lifted. Example: scroll top 64, view top 90: 90 < 104, so
        // dy = 80.
        const CGFloat dy = r.origin.y < s.origin.y + 40 ? 80 : -80;
        if (!w.driver().swipe(scroll, 0, dy, false)) return w.fail(what + ": " + w.driver().lastError());
    }
    return w.fail(what + ": out of reach");
}

// Scrolls without animation so the row sits at the bottom, lets the driver settle, then returns
// its cell, which can be null.
std::shared_ptr<UITableViewCell> visibleRow(TourWalker& w, const std::shared_ptr<UITableView>& table, int64_t row) {
    auto path = NSIndexPath::indexPathForRow(row, 0);
    table->scrollToRowAtIndexPath(path, UITableViewScrollPositionBottom, false);
    w.driver().settle();
    return table->cellForRowAtIndexPath(path);
}

// Opens the sales statistics from the entry whose image is kq_sale_statistics.png. From there it
// visits the turnover detail, the top 100 and the branch ranking, then returns to the Me tab.
bool salesStatistics(TourWalker& w, const std::shared_ptr<MySalesViewController_iPhone>& me) {
    auto entry = buttonShowing(me->core()->mySalePage, "kq_sale_statistics.png");
    if (!reveal(w, me->core()->mySalePage, entry, "sales entry") || !w.tapOnlyOn(entry, "sales entry")) return false;
    if (!w.waitForTop<SalesManagementViewController>("sales statistics")) return false;
    auto sales = w.topAs<SalesManagementViewController>();
    // A non-empty name list marks the statistics as loaded.
    if (!w.waitFor([&] { return !sales->nameArr().empty(); })) return w.fail("the statistics chain did not end");
    if (!w.shot("sales-statistics")) return false;

    // The turnover header, above its chart.
    std::shared_ptr<UIView> header;
    // Only direct subviews of the scroll view are checked, and the last one with the tag wins.
    // With none, the scroll targets CGRectZero and w.tap fails on the null header.
    for (const auto& v : sales->myScroll->subviews())
        if (v->tag() == SalesManagementViewController::kTurnoverButtonTag) header = v;
    sales->myScroll->scrollRectToVisible(header ? header->frame() : CGRectZero, false);
    w.driver().settle();
    if (!w.tap(header, "turnover header")) return false;
    if (!w.waitForTop<SellInfoViewController>("turnover detail")) return false;
    auto detail = w.topAs<SellInfoViewController>();
    if (!w.shot("sales-detail-turnover") || !back(w, detail, sales)) return false;

    // Back to the top so the "点击查看前100位排名" text is on screen for tapOver.
    sales->myScroll->setContentOffset(CGPointZero);
    w.driver().settle();
    if (!tapOver(w, w.driver().findByText("点击查看前100位排名"), "top-100 panel")) return false;
    if (!w.waitForTop<RankViewController>("top 100")) return false;
    auto top = w.topAs<RankViewController>();
    if (!w.shot("top-100") || !back(w, top, sales)) return false;

    if (!tapOver(w, w.driver().findByText("查看企业销售排名"), "branch ranking link")) return false;
    if (!w.waitForTop<FirmRankViewController>("branch ranking")) return false;
    auto firm = w.topAs<FirmRankViewController>();
    if (!w.waitFor([&] { return !firm->rankArr().empty(); })) return w.fail("no branches");
    if (!w.shot("branch-ranking")) return false;
    // The swipe distance grows with the row count, 32 points per branch. For example, 10 branches
    // give a swipe of -320.
    const auto rows = static_cast<int64_t>(firm->rankArr().size());
    if (!w.driver().swipe(firm->myTable, 0, -32.0 * static_cast<double>(rows)))
        return w.fail("branch swipe: " + w.driver().lastError());
    if (!w.shot("branch-ranking-end")) return false;
    // Two steps back: the ranking to the statistics, then the statistics to the Me tab.
    return back(w, firm, sales) && back(w, sales, me);
}

bool rebates(TourWalker& w, const std::shared_ptr<MySalesViewController_iPhone>& me) {
    auto core = me->core();
    // The walk goes on only once m_isBank is true.
    if (!w.waitFor([&] { return core->m_isBank; })) return w.fail("no bound card");
    // Back to the top of the page, where the rebate total's clear button lies over it.
    if (!w.driver().swipe(core->mySalePage, 0, 600, false)) return w.fail("me page swipe: " + w.driver().lastError());
    // The label's rect in window coordinates. The hit test at its centre picks whatever view lies
    // on top, and the cast leaves null when that view is not a UIButton, so tapOnlyOn then fails.
    const CGRect total = core->rankNmuberlabel->convertRectToView(core->rankNmuberlabel->bounds(), nullptr);
    auto rebate = std::dynamic_pointer_cast<UIButton>(
        w.driver().window()->hitTest(CGPointMake(CGRectGetMidX(total), CGRectGetMidY(total)), nullptr));
    if (!w.tapOnlyOn(rebate, "rebate total")) return false;
    if (!w.waitForTop<SummaryProfitViewController>("monthly rebate")) return false;
    auto months = w.topAs<SummaryProfitViewController>();
    if (!w.shot("monthly-rebate")) return false;

    // The month with the most entries: more than one page.
    int64_t row = -1;
    // The last index whose month text matches is kept. No match leaves -1, and the walk fails.
    for (size_t i = 0; i < months->m_summaryProfits().size(); ++i)
        if (textOrEmpty(valueForKey(months->m_summaryProfits()[i], "month")) == "2014-09") row = static_cast<int64_t>(i);
    if (row < 0) return w.fail("no month 2014-09");
    if (!w.tap(visibleRow(w, months->myTable, row), "month row")) return false;
    if (!w.waitForTop<DetailProfitViewController>("rebate detail")) return false;
    auto entries = w.topAs<DetailProfitViewController>();
    // Exactly one page of entries, kPageSize of them, must be loaded before the pull.
    if (!w.waitFor([&] { return entries->profitArr().size() == DetailProfitViewController::kPageSize; }))
        return w.fail("no first page of entries");
    if (!w.shot("rebate-detail")) return false;

    // Pulling up past the last entry asks for the next page.
    auto table = entries->myTable;
    // Brings the last entry into view so the drag starts at the list's end.
    visibleRow(w, table, static_cast<int64_t>(entries->profitArr().size()) - 1);
    CGRect box = table->convertRectToView(table->bounds(), nullptr);
    // The drag starts 40 points above the table's bottom edge and moves up 200 points over 0.5
    // seconds in 10 steps.
    CGPoint from = CGPointMake(CGRectGetMidX(box), CGRectGetMaxY(box) - 40);
    if (!w.driver().drag(from, CGPointMake(from.x, from.y - 200), 0.5, 10, false))
        return w.fail("entries pull: " + w.driver().lastError());
    // More than kPageSize entries means a second page arrived.
    if (!w.waitFor([&] { return entries->profitArr().size() > DetailProfitViewController::kPageSize; }))
        return w.fail("no second page of entries");
    visibleRow(w, table, static_cast<int64_t>(entries->profitArr().size()) - 1);
    // Waits for the footer to stop refreshing so the shot shows the settled list.
    if (!w.waitFor([&] { return !entries->_footer->isRefreshing(); })) return w.fail("the pull did not end");
    if (!w.shot("rebate-detail-page-2")) return false;

    if (!w.tap(visibleRow(w, table, 0), "entry")) return false;
    if (!w.waitForTop<Order_Info_ViewController>("order detail")) return false;
    auto order = w.topAs<Order_Info_ViewController>();
    // A non-empty discount URL marks the order as loaded.
    if (!w.waitFor([&] { return !order->discountUrl().empty(); })) return w.fail("the order did not load");
    if (!w.shot("rebate-order-detail") || !back(w, order, entries) || !back(w, entries, months)) return false;

    if (!w.tap(months->cashButton, "withdrawal button")) return false;
    // Any alert on top counts as the withdrawal message; its text is not checked.
    if (!w.waitFor([] { return UIAlertView::topAlert() != nullptr; })) return w.fail("no withdrawal message");
    if (!w.shot("withdraw-message")) return false;
    // The alert is dismissed by its first button, chosen by index rather than title.
    if (!w.driver().pressAlertButton(0)) return w.fail("withdrawal alert: " + w.driver().lastError());
    return back(w, months, me);
}

}  // namespace

// Starts at the Me tab's root and waits for its sales rank before visiting the statistics and then
// the rebates.
bool walkStatistics(TourWalker& w) {
    if (!w.toTabRoot(2)) return false;
    auto me = w.topAs<MySalesViewController_iPhone>();
    if (!me || !me->core()) return w.fail("no Me tab");
    if (!w.waitFor([&] { return me->core()->salesRank.has_value(); })) return w.fail("no sales rank on the Me tab");
    return salesStatistics(w, me) && rebates(w, me);
}
