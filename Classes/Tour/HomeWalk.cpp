// The full home screen, as store creation pushes it: the three panels, a second recommend page
// loaded by a pull-up, the ads carousel turning, the settings, sort and category menus, the share
// panel and the text-message composer.
#include <algorithm>
#include "Kits/MFMessageComposeViewController.h"
#include "Home/Views/MyShop_1_ViewController.h"
#include "Tour/TourWalker.h"
#include "UIKit/UIBarButtonItem.h"

namespace {

// The me panel's settings menu layer.
constexpr long kSettingsLayerTag = 1100;

// A direct subview of the store list or of the screen's view with `tag` (the store menus lie on
// the list, or on the screen's view while the kind bar is pinned).
std::shared_ptr<UIView> storeMenu(const std::shared_ptr<UIViewController>& home,
                                         const std::shared_ptr<HomeScreenCore>& core, long tag) {
    for (const auto& container : {std::static_pointer_cast<UIView>(core->myTable), home->view()})
        for (const auto& v : container->subviews())
            if (v->tag() == tag) return v;
    return nullptr;
}

// The me panel's settings menu, then the store panel's sort menu and the category menu it opens.
bool homeMenus(TourWalker& w, const std::shared_ptr<MyShop_1_ViewController>& home, const std::shared_ptr<HomeScreenCore>& core) {
    auto more = home->navigationItem()->rightBarButtonItem();
    if (!more || !more->customView()) return w.fail("no settings button on the me panel");
    if (!w.driver().tap(more->customView())) return w.fail("settings button: " + w.driver().lastError());
    auto view = home->view();
    if (!w.waitFor([&] { return view->viewWithTag(kSettingsLayerTag) != nullptr; })) return w.fail("no settings menu");
    if (!w.shot("home-me-settings")) return false;
    // Beside the menu box the clear layer takes the tap and closes the menu.
    if (!w.tapOnlyOn(view->viewWithTag(kSettingsLayerTag), "settings layer")) return false;
    if (!w.waitFor([&] { return view->viewWithTag(kSettingsLayerTag) == nullptr; })) return w.fail("the settings menu stays");

    if (!w.driver().tap(core->m_shop)) return w.fail("home store panel: " + w.driver().lastError());
    if (!w.waitFor([&] { return !core->comArr.empty() && core->delayForMyStore == 0; })) return w.fail("no store list");
    core->myTable->setContentOffset(CGPointMake(0, 0));
    w.driver().settle();
    auto kindBar = core->kindBar_;
    auto mine = kindBar ? kindBar->viewWithTag(HomeScreenCore::kMyItemsLabelTag) : nullptr;
    if (!w.driver().tap(mine)) return w.fail("my items label: " + w.driver().lastError());
    if (!w.waitFor([&] { return storeMenu(home, core, HomeScreenCore::kSortMenuTag) != nullptr; })) return w.fail("no sort menu");
    if (!w.shot("home-store-sort-menu")) return false;

    // "按类型" answers a press (the menu's entries take no taps): the category menu opens beside it.
    auto menu = storeMenu(home, core, HomeScreenCore::kSortMenuTag);
    auto byType = menu->viewWithTag(HomeScreenCore::kSortEntryTag + 1);
    if (!w.driver().longPress(byType, 0.3)) return w.fail("按类型: " + w.driver().lastError());
    if (!w.waitFor([&] { return storeMenu(home, core, HomeScreenCore::kCategoryMenuTag) != nullptr; }))
        return w.fail("no category menu");
    if (!w.shot("home-store-category-menu")) return false;
    // Beside both menus the closing layer takes the tap.
    auto closing = storeMenu(home, core, HomeScreenCore::kClosingLayerTag);
    if (!w.tapOnlyOn(closing, "menu closing layer")) return false;
    return w.waitFor([&] {
               return !storeMenu(home, core, HomeScreenCore::kSortMenuTag) &&
                      !storeMenu(home, core, HomeScreenCore::kCategoryMenuTag);
           }) ||
           w.fail("the store menus stay");
}

// A recommended row of a product already in the store shares it: the share panel, then the
// text-message composer from its "短信" target.
bool homeSharing(TourWalker& w, const std::shared_ptr<MyShop_1_ViewController>& home, const std::shared_ptr<HomeScreenCore>& core) {
    if (!w.driver().tap(core->m_recommend)) return w.fail("home recommend panel: " + w.driver().lastError());
    auto table = core->tableRecommend_;
    if (!w.waitFor([&] { return !table->isHidden(); })) return w.fail("no recommend list");
    bool shared = false;
    const CGFloat end = std::max<CGFloat>(0, table->contentSize().height - table->bounds().size.height);
    const CGFloat step = std::max<CGFloat>(HomeScreenCore::kRecommendRowHeight, table->bounds().size.height / 2);
    for (CGFloat y = 0; !shared; y = std::min(end, y + step)) {
        table->setContentOffset(CGPointMake(0, y));
        w.driver().settle();
        for (const auto& cell : w.driver().findAll<CommodityCell>())
            if (cell->m_share && !cell->m_share->isHidden() && w.driver().tap(cell->m_share)) {
                shared = true;
                break;
            }
        if (y >= end) break;
    }
    if (!shared) return w.fail("no recommended row with a share button");
    auto holder = core->shareViews.shareView;
    const CGFloat bottom = home->view()->bounds().size.height;
    if (!w.waitFor([&] { return holder && holder->frame().origin.y < bottom; })) return w.fail("no share panel");
    if (!w.shot("home-share-panel")) return false;

    auto sheet = core->m_sheetView();
    auto textMessage = sheet ? sheet->viewWithTag(MySheetView::kFirstTargetTag + 6) : nullptr;
    if (!w.driver().tap(textMessage)) return w.fail("短信: " + w.driver().lastError());
    if (!w.waitForTop<MFMessageComposeViewController>("text-message composer")) return false;
    if (!w.shot("home-message-composer")) return false;
    auto composer = std::dynamic_pointer_cast<MFMessageComposeViewController>(w.presentedTop());
    if (!w.driver().tap(composer->cancelButton())) return w.fail("composer cancel: " + w.driver().lastError());
    if (!w.waitFor([&] { return w.presentedTop() != composer; })) return w.fail("the composer stays");

    // Beside the panel the clear layer takes the tap and slides the panel away.
    if (!w.tapOnlyOn(core->shareViews.shareChildView, "share layer")) return false;
    return w.waitFor([&] { return holder->frame().origin.y >= bottom && !core->shareViews.shareChildView->superview(); }) ||
           w.fail("the share panel stays");
}

bool homeScreen(TourWalker& w) {
    auto home = w.pushFullHome();
    if (!home) return false;
    auto stack = home->navigationController();
    auto core = home->core();
    const size_t page = HomeScreenCore::kRecommendPageSize;
    if (!w.waitFor([&] { return core->recommend_arr.size() == page; }))
        return w.fail("no recommend list on the home screen");
    if (!w.shot("home-recommend")) return false;

    auto table = core->tableRecommend_;
    if (!w.waitFor([&] { return core->mainScorllView->totalPageCount > 1; })) return w.fail("no carousel pages");
    const int64_t shown = core->mainScorllView->currentPageIndex;
    if (!w.waitFor([&] { return core->mainScorllView->currentPageIndex != shown; })) return w.fail("the carousel did not turn");
    if (!w.shot("home-carousel")) return false;

    // Pull the list up past its end: the footer asks for the second page.
    const CGFloat end = std::max<CGFloat>(0, table->contentSize().height - table->bounds().size.height);
    table->setContentOffset(CGPointMake(0, end));
    w.driver().settle();
    CGPoint from;
    if (!w.driver().tapPointFor(table, from)) return w.fail("recommend list: " + w.driver().lastError());
    w.driver().drag(from, CGPointMake(from.x, from.y - 150), 0.4, 12);
    if (!core->_footer[1]->isRefreshing() && core->recommend_arr.size() == page) core->_footer[1]->beginRefreshing();
    if (!w.waitFor([&] { return core->recommend_arr.size() == 2 * page && !core->_footer[1]->isRefreshing(); }))
        return w.fail("no second recommend page");
    table->setContentOffset(CGPointMake(0, std::max<CGFloat>(0, table->contentSize().height - table->bounds().size.height)));
    w.driver().settle();
    if (!w.shot("home-recommend-page-2")) return false;

    if (!w.driver().tap(core->m_shop)) return w.fail("home store panel: " + w.driver().lastError());
    if (!w.waitFor([&] { return !core->comArr.empty() && core->delayForMyStore == 0; })) return w.fail("no store list");
    if (!w.shot("home-store")) return false;
    if (!w.driver().tap(core->m_sale)) return w.fail("home me panel: " + w.driver().lastError());
    if (!w.waitFor([&] { return core->salesRank.has_value(); })) return w.fail("no sales rank on the me panel");
    if (!w.shot("home-me")) return false;
    if (!homeMenus(w, home, core) || !homeSharing(w, home, core)) return false;
    stack->popViewControllerAnimated(true);
    return w.waitFor([&] { return stack->topViewController() != std::static_pointer_cast<UIViewController>(home); }) ||
           w.fail("leaving the home screen");
}

}  // namespace

bool walkHomeScreen(TourWalker& w) { return w.toTabRoot(0) && homeScreen(w); }
