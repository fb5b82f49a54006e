// The three tabs as the storekeeper works them: a recommended product's share panel; the store's
// specials, its kind bar pinned over a scrolled list, the store's share panel and a search nothing
// matches; the Me tab's entries scrolled into view and its order list, its settings menu and the
// logout question answered "取消".
#include <algorithm>
#include "Home/MySalesViewController_iPhone.h"
#include "Home/MyStoreViewController_iPhone.h"
#include "Orders/Order_1_ViewController.h"
#include "Home/RecommendViewController_iPhone.h"
#include "Tour/TourWalker.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIBarButtonItem.h"
#include "AppShell/UITabbarController_iPhone.h"

namespace {

template <class T>
std::shared_ptr<T> tabRoot(TourWalker& w, size_t index) {
    // Switches to the tab at index and casts the selected stack's first controller to T, giving
    // null if there is no stack or the type does not match.
    if (!w.toTabRoot(index)) return nullptr;
    auto stack = w.selectedStack();
    return stack ? std::dynamic_pointer_cast<T>(stack->viewControllers().front()) : nullptr;
}

// The share layer's tap slides the panel away.
bool closeSharePanel(TourWalker& w, const std::shared_ptr<HomeScreenCore>& core) {
    // After the tap, the panel counts as gone only when the share layer has left its superview.
    auto layer = core->shareViews.shareChildView;
    if (!w.tapOnlyOn(layer, "share layer")) return false;
    return w.waitFor([&] { return !layer->superview(); }) || w.fail("the share panel stays");
}

bool sharePanelShown(TourWalker& w, const std::shared_ptr<HomeScreenCore>& core) {
    auto window = w.driver().window();
    return w.waitFor([&] {
        auto holder = core->shareViews.shareView;
        // The holder must sit at least 100 points above the window's bottom edge; with a window
        // 667 points high, its y must be below 567.
        return holder && window && holder->frame().origin.y < window->bounds().size.height - 100;
    }) || w.fail("no share panel");
}

bool recommendTab(TourWalker& w) {
    auto tab = tabRoot<RecommendViewController_iPhone>(w, 0);
    if (!tab) return w.fail("no recommend tab");
    auto core = tab->core();
    if (!w.waitFor([&] { return !core->recommend_arr.empty(); })) return w.fail("no recommended products");
    // Starts from the top so that the search below runs down the whole list.
    core->tableRecommend_->setContentOffset(CGPointMake(0, 0));
    w.driver().settle();
    // The first row whose share button a finger can reach.
    std::shared_ptr<UIButton> share;
    CGPoint point;
    // Scrolls one row height at a time, from 0 up to the content height, and at each step checks
    // every visible cell for a visible share button with a point that is reachable only on it; the
    // first one found stops the loop.
    for (CGFloat y = 0; !share && y < core->tableRecommend_->contentSize().height; y += HomeScreenCore::kRecommendRowHeight) {
        core->tableRecommend_->setContentOffset(CGPointMake(0, y));
        w.driver().settle();
        for (const auto& cell : w.driver().findAll<CommodityCell>())
            if (!share && cell->m_share && !cell->m_share->isHidden() && w.pointOnlyOn(cell->m_share, point)) share = cell->m_share;
    }
    // If no reachable share button was found, share is null and the tap fails.
    if (!w.tap(share, "a row's share button") || !sharePanelShown(w, core)) return false;
    if (!w.shot("tab-recommend-share-panel")) return false;
    return closeSharePanel(w, core);
}

bool storeTab(TourWalker& w) {
    auto tab = tabRoot<MyStoreViewController_iPhone>(w, 1);
    if (!tab) return w.fail("no store tab");
    auto core = tab->core();
    // Unlike the picker's check, this also requires the store record to be present.
    auto listIn = [&] {
        auto r = core->runningRequest();
        return core->storeInfo && (!r || r->isFinished() || r->isCancelled());
    };
    if (!w.waitFor(listIn)) return w.fail("no store list");

    // "店主专享", then "默认排序" from its menu, which answers a press.
    if (!w.tap(core->kindBar_->viewWithTag(HomeScreenCore::kSpecialsLabelTag), "店主专享")) return false;
    auto menu = core->myTable->viewWithTag(HomeScreenCore::kSortMenuTag);
    if (!menu) return w.fail("no sort menu");
    // The sort entry reacts to a press, not a tap, so a 0.3 second long press is used.
    if (!w.driver().longPress(menu->viewWithTag(HomeScreenCore::kSortEntryTag), 0.3))
        return w.fail("默认排序: " + w.driver().lastError());
    // m_sortCategory 1, a finished request and a non-empty list together show the specials have
    // loaded.
    if (!w.waitFor([&] { return core->m_sortCategory == 1 && listIn() && !core->comArr.empty(); }))
        return w.fail("no specials");
    if (!w.shot("tab-store-specials")) return false;

    // Scrolled past the header, the kind bar stays at the top.
    core->myTable->setContentOffset(CGPointMake(0, std::min<CGFloat>(400, std::max<CGFloat>(
        0, core->myTable->contentSize().height - core->myTable->bounds().size.height))));
    // addSrvOnce being set is what shows the kind bar has been pinned.
    if (!w.waitFor([&] { return core->addSrvOnce; })) return w.fail("the kind bar is not pinned");
    if (!w.shot("tab-store-pinned-bar")) return false;
    // Back at the top, so the share button in the header can be reached.
    core->myTable->setContentOffset(CGPointMake(0, 0));
    w.driver().settle();

    if (!w.tap(core->myTable->viewWithTag(HomeScreenCore::kShopShareTag), "store share button") || !sharePanelShown(w, core))
        return false;
    if (!w.shot("tab-store-share-panel") || !closeSharePanel(w, core)) return false;

    // A search that nothing matches.
    if (!w.tap(core->search, "store search field") || !w.driver().typeText("没有这件商品")) return w.fail("typing the search");
    // Ends editing to put the keyboard away, so it does not cover the search button.
    core->search->endEditing(true);
    std::shared_ptr<UIView> searchButton;
    // The search button is the header's image view with this image name; if several match, the
    // last one is used.
    for (const auto& v : core->storeHeadView_->subviews())
        if (auto picture = std::dynamic_pointer_cast<UIImageView>(v); picture && picture->image() &&
                                                                      picture->image()->name() == "kq_shop_search_bottom.png")
            searchButton = picture;
    if (!w.tap(searchButton, "search button")) return false;
    // Passes when the request is done, the list is empty and a view tagged 985 is in the table.
    if (!w.waitFor([&] { return listIn() && core->comArr.empty() && core->myTable->viewWithTag(985); }))
        return w.fail("the search still finds products");
    return w.shot("tab-store-no-data");
}

// The page scrolled to its end shows the four entries above the tab bar, even on the short screen;
// 订单管理 opens the order list from there.
bool meEntries(TourWalker& w, const std::shared_ptr<MySalesViewController_iPhone>& tab) {
    auto page = tab->core()->mySalePage;
    if (!page) return w.fail("no me page");
    // A 500-point upward swipe brings the page to its end before the shot.
    if (!w.driver().swipe(page, 0, -500, false)) return w.fail("me page swipe: " + w.driver().lastError());
    if (!w.shot("tab-me-entries")) return false;
    if (!w.tapOnlyOn(page->viewWithTag(908), "订单管理")) return false;
    if (!w.waitForTop<Order_1_ViewController>("order list")) return false;
    auto list = w.topAs<Order_1_ViewController>();
    if (!w.waitFor([&] {
            auto request = list->runningRequest();
            // Orders must have arrived and the request must be absent or finished; unlike the
            // store checks, a cancelled request does not pass.
            return !list->orderArr().empty() && (!request || request->isFinished());
        }))
        return w.fail("no orders from the me tab");
    if (!w.popBackTo(tab, "me tab")) return false;
    // Swiping back down returns the page to where meTab found it.
    if (!w.driver().swipe(page, 0, 500, false)) return w.fail("me page swipe back: " + w.driver().lastError());
    return true;
}

bool meTab(TourWalker& w) {
    auto tab = tabRoot<MySalesViewController_iPhone>(w, 2);
    if (!tab) return w.fail("no me tab");
    auto core = tab->core();
    // Waits for the Me tab's figures to reach the Done stage before anything is tapped.
    if (!w.waitFor([&] { return core->meChain() == HomeScreenCore::MeChain::Done; })) return w.fail("no figures on the me tab");
    if (!meEntries(w, tab)) return false;
    auto more = tab->navigationItem()->rightBarButtonItem();
    // Tapping fails if there is no right bar item or it has no custom view.
    if (!more || !w.tap(more->customView(), "settings button")) return w.fail("no settings button");
    auto view = tab->view();
    // The settings menu counts as shown once a view tagged 1101 is in the tab's view.
    if (!w.waitFor([&] { return view->viewWithTag(1101) != nullptr; })) return w.fail("no settings menu");
    if (!w.shot("tab-me-settings")) return false;
    if (!w.driver().tapText("退出")) return w.fail("退出: " + w.driver().lastError());
    if (!w.waitFor([] { return UIActionSheet::topSheet() != nullptr; })) return w.fail("no logout question");
    if (!w.shot("tab-me-logout-sheet")) return false;
    if (!w.driver().tapText("取消")) return w.fail("取消: " + w.driver().lastError());
    // After "取消" the sheet must be gone and the tabs still present, which shows that nothing
    // logged out.
    return w.waitFor([&] { return !UIActionSheet::topSheet() && w.tabs() != nullptr; }) || w.fail("取消 left the tabs");
}

}  // namespace

// Runs the three tabs in order and stops at the first failure.
bool walkTabs(TourWalker& w) { return recommendTab(w) && storeTab(w) && meTab(w); }
