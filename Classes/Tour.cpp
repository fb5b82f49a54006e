/*
 * Drives the launched app without a screen through a fixed tour and saves a PNG of each stage,
 * with an index.md that links them. run chains the stages with &&: first screen, guide pages,
 * login, tab bar, the full home screen with its menus and sharing, then two screens opened by
 * remote notifications. The chain stops at the first stage that returns false. Every wait goes
 * through waitFor, which works on a real clock or a manual one. fail keeps only the first reason
 * given, which is what TourResult reports.
 */
#include "Tour.h"
#include <algorithm>
#include <filesystem>
#include <fstream>
#include "AppDelegate_iPhone.h"
#include "BootPageViewController.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSRunLoop.h"
#include "Host/HeadlessDriver.h"
#include "InfoWebViewController.h"
#include "Kits/MFMessageComposeViewController.h"
#include "MyShop_1_ViewController.h"
#include "MyStoreViewController_iPhone.h"
#include "Order_Info_ViewController.h"
#include "RootViewController.h"
#include "UIKit/UIBarButtonItem.h"
#include "UITabbarController_iPhone.h"

namespace {

class Walk {
public:
    // The timeout counts 0.05-second rounds of waiting, on the real clock or the manual one.
    Walk(const std::string& outDir, double timeout) : dir_(outDir), timeout_(timeout) {}

    std::shared_ptr<UIViewController> root() const {
        auto window = UIApplication::sharedApplication().delegate()->window();
        // Null while the app has no window yet.
        return window ? window->rootViewController() : nullptr;
    }
    std::shared_ptr<UIViewController> top() const {
        auto app = AppDelegate_iPhone::shared();
        return app ? app->topViewController() : nullptr;
    }
    std::shared_ptr<UITabbarController_iPhone> tabs() const {
        // Null whenever the root is not the tab controller, for example on the guide or login
        // pages.
        return std::dynamic_pointer_cast<UITabbarController_iPhone>(root());
    }

    // Lets replies arrive and animations end, on either clock.
    bool waitFor(const std::function<bool()>& done) {
        // With timeout_ at 10, the loop runs at most 200 rounds. Each round runs the loop for up
        // to 0.05 s, and on a manual clock it also moves time on by 0.05 s, since nothing advances
        // that clock by itself.
        auto& loop = NSRunLoop::mainRunLoop();
        const bool manual = loop.clock() && loop.clock()->isManual();
        for (double spent = 0; spent < timeout_; spent += 0.05) {
            if (done()) break;
            driver_.runUntil(done, 0.05);
            if (manual) driver_.advance(0.05);
        }
        // Checked once more because the last round may have made it true after the loop test.
        if (!done()) return false;
        // Let the screen come to rest (animations, overlay fades).
        if (manual) driver_.advance(0.5);
        else driver_.runUntil([] { return false; }, 0.4);
        driver_.settle();
        return true;
    }

    bool shot(const std::string& name) {
        const std::string file = name + ".png";
        // Saved under dir_, but only the bare file name is recorded, so the links in index.md stay
        // relative.
        if (!driver_.writePNG((std::filesystem::path(dir_) / file).string())) return fail("picture " + file + ": " + driver_.lastError());
        result_.pictures.push_back(file);
        return true;
    }

    bool fail(const std::string& why) {
        // Only the first reason is kept; returning false lets callers write "return fail(...)".
        if (result_.error.empty()) result_.error = why;
        return false;
    }

    template <class T>
    bool waitForTop(const std::string& what) {
        // True once a T is on top; otherwise it records "no <what>" and returns false.
        return waitFor([this] { return std::dynamic_pointer_cast<T>(presentedTop()) != nullptr; }) || fail("no " + what);
    }

    // The screen a person sees: the top of what is presented, else of the root.
    std::shared_ptr<UIViewController> presentedTop() const {
        auto c = root();
        while (c && c->presentedViewController()) c = c->presentedViewController();
        if (auto nav = std::dynamic_pointer_cast<UINavigationController>(c)) return nav->topViewController();
        return c;
    }

    bool guide() {
        auto boot = std::dynamic_pointer_cast<BootPageViewController>(presentedTop());
        // No guide on screen means the stage is skipped, not failed, so a launch that opens on
        // login still runs.
        if (!boot) return true;
        if (!shot("01-guide-1")) return false;
        // Three swipes of -320 points, one screen width each, give 02-guide-2 through 04-guide-4.
        for (int page = 2; page <= 4; ++page) {
            if (!driver_.swipe(boot->myScroll(), -320, 0, false)) return fail("guide swipe: " + driver_.lastError());
            // A condition that is already true skips the polling and only lets the screen come to
            // rest.
            waitFor([] { return true; });
            if (!shot("0" + std::to_string(page) + "-guide-" + std::to_string(page))) return false;
        }
        // Dragging on past the last page opens the login page.
        driver_.swipe(boot->myScroll(), -120, 0, false);
        return waitForTop<RootViewController>("login page after the guide");
    }

    bool login() {
        auto page = std::dynamic_pointer_cast<RootViewController>(presentedTop());
        // Skipped when the login page is not on top.
        if (!page) return true;
        if (!shot("05-login")) return false;
        const std::string user = Settings::shared().string("demo.user");
        const std::string password = Settings::shared().string("demo.password");
        // Emptied first, so the typed user does not add to a prefilled value.
        page->firstTextField()->setText("");
        if (!driver_.tap(page->firstTextField()) || !driver_.typeText(user)) return fail("typing the user: " + driver_.lastError());
        if (!driver_.tap(page->secondTextField()) || !driver_.typeText(password))
            return fail("typing the password: " + driver_.lastError());
        page->onClick();
        waitFor([] { return true; });
        if (!shot("06-login-filled")) return false;
        if (!driver_.tapText("登录")) return fail("login button: " + driver_.lastError());
        return true;
    }

    bool tabBar() {
        // The tab bar exists only after the login has gone through, so it is the login's success
        // test.
        if (!waitFor([this] { return tabs() != nullptr; })) return fail("no tab bar after the login");
        if (!shot("07-tab-recommend")) return false;
        if (!driver_.tapText("我的店铺")) return fail("store tab: " + driver_.lastError());
        // Waits for the store screen on top of the selected tab's stack, with its store info
        // loaded.
        waitFor([this] {
            auto stack = std::dynamic_pointer_cast<UINavigationController>(tabs()->selectedViewController());
            auto store = stack ? std::dynamic_pointer_cast<MyStoreViewController_iPhone>(stack->topViewController()) : nullptr;
            return store && !store->storeInfo().is_null();
        });
        if (!shot("08-tab-store")) return false;
        if (!driver_.tapText("我")) return fail("me tab: " + driver_.lastError());
        waitFor([] { return true; });
        return shot("09-tab-me");
    }

    // The full home screen, as store creation will push it: the three panels, a second recommend
    // page loaded by a pull-up and the ads carousel turning.
    bool homeScreen() {
        // Pushed onto the selected tab's stack, the way store creation pushes it.
        auto stack = std::dynamic_pointer_cast<UINavigationController>(tabs()->selectedViewController());
        if (!stack) return fail("no navigation stack for the home screen");
        auto home = MyShop_1_ViewController::init();
        home->setHidesBottomBarWhenPushed(true);
        stack->pushViewController(home, true);
        auto core = home->core();
        const size_t page = HomeScreenCore::kRecommendPageSize;
        // Exactly one page of recommendations, plus the store info.
        if (!waitFor([&] { return core && core->recommend_arr.size() == page && core->storeInfo; }))
            return fail("no recommend list on the home screen");
        if (!shot("12-home-recommend")) return false;

        auto table = core->tableRecommend_;
        // Turning needs more than one page; success is any change from the page shown when the
        // wait began.
        if (!waitFor([&] { return core->mainScorllView->totalPageCount > 1; })) return fail("no carousel pages");
        const int64_t shown = core->mainScorllView->currentPageIndex;
        if (!waitFor([&] { return core->mainScorllView->currentPageIndex != shown; })) return fail("the carousel did not turn");
        if (!shot("13-home-carousel")) return false;

        // Pull the list up past its end: the footer asks for the second page.
        const CGFloat end = std::max<CGFloat>(0, table->contentSize().height - table->bounds().size.height);
        table->setContentOffset(CGPointMake(0, end));
        driver_.settle();
        CGPoint from;
        if (!driver_.tapPointFor(table, from)) return fail("recommend list: " + driver_.lastError());
        driver_.drag(from, CGPointMake(from.x, from.y - 150), 0.4, 12);
        // If the drag did not start the footer and only one page is loaded, the refresh is started
        // directly, so the next wait does not depend on the drag.
        if (!core->_footer[1]->isRefreshing() && core->recommend_arr.size() == page) core->_footer[1]->beginRefreshing();
        if (!waitFor([&] { return core->recommend_arr.size() == 2 * page && !core->_footer[1]->isRefreshing(); }))
            return fail("no second recommend page");
        // Worked out again, because the second page made the content taller.
        table->setContentOffset(CGPointMake(0, std::max<CGFloat>(0, table->contentSize().height - table->bounds().size.height)));
        driver_.settle();
        if (!shot("14-home-recommend-page-2")) return false;

        if (!driver_.tap(core->m_shop)) return fail("home store panel: " + driver_.lastError());
        // delayForMyStore reaching 0 is taken as the sign that the store list has finished
        // loading.
        if (!waitFor([&] { return !core->comArr.empty() && core->delayForMyStore == 0; })) return fail("no store list");
        if (!shot("15-home-store")) return false;
        if (!driver_.tap(core->m_sale)) return fail("home me panel: " + driver_.lastError());
        if (!waitFor([&] { return core->salesRank.has_value(); })) return fail("no sales rank on the me panel");
        if (!shot("16-home-me")) return false;
        if (!homeMenus(home, core) || !homeSharing(home, core)) return false;
        stack->popViewControllerAnimated(true);
        return waitFor([&] { return stack->topViewController() != home; }) ||
               fail("leaving the home screen");
    }

    // A finger at a window point, which must land on `view` (or inside it).
    bool tapOn(const std::shared_ptr<UIView>& view, CGPoint at, const std::string& what) {
        auto w = driver_.window();
        // Hit-tests the window point first, so a tap that would land on some other view fails
        // here.
        auto hit = w ? w->hitTest(w->pointFromSuperview(at), nullptr) : nullptr;
        if (!view || !hit || !(hit == view || hit->isDescendantOfView(view.get())))
            return fail(what + ": the point is not on it");
        return driver_.tapAt(at) || fail(what + ": " + driver_.lastError());
    }

    // A direct subview of the store list or of the screen's view with `tag` (the store menus lie on
    // the list, or on the screen's view while the kind bar is pinned).
    static std::shared_ptr<UIView> storeMenu(const std::shared_ptr<UIViewController>& home,
                                             const std::shared_ptr<HomeScreenCore>& core, long tag) {
        // Looks in the store list first and then in the screen's view; the first subview with the
        // tag wins.
        for (const auto& container : {std::static_pointer_cast<UIView>(core->myTable), home->view()})
            for (const auto& v : container->subviews())
                if (v->tag() == tag) return v;
        return nullptr;
    }

    // The me panel's settings menu, then the store panel's sort menu and the category menu it opens.
    bool homeMenus(const std::shared_ptr<MyShop_1_ViewController>& home, const std::shared_ptr<HomeScreenCore>& core) {
        auto more = home->navigationItem()->rightBarButtonItem();
        if (!more || !more->customView()) return fail("no settings button on the me panel");
        if (!driver_.tap(more->customView())) return fail("settings button: " + driver_.lastError());
        auto view = home->view();
        // The menu counts as open while a view with kSettingsLayerTag exists in the screen's view.
        if (!waitFor([&] { return view->viewWithTag(kSettingsLayerTag) != nullptr; })) return fail("no settings menu");
        if (!shot("17-home-me-settings")) return false;
        // Left of the menu box the clear layer takes the tap and closes the menu.
        if (!tapOn(view->viewWithTag(kSettingsLayerTag), CGPointMake(60, 400), "settings layer")) return false;
        if (!waitFor([&] { return view->viewWithTag(kSettingsLayerTag) == nullptr; })) return fail("the settings menu stays");

        if (!driver_.tap(core->m_shop)) return fail("home store panel: " + driver_.lastError());
        if (!waitFor([&] { return !core->comArr.empty() && core->delayForMyStore == 0; })) return fail("no store list");
        // The store list is scrolled to its top before the kind bar's label is tapped.
        core->myTable->setContentOffset(CGPointMake(0, 0));
        driver_.settle();
        auto kindBar = core->kindBar_;
        auto mine = kindBar ? kindBar->viewWithTag(HomeScreenCore::kMyItemsLabelTag) : nullptr;
        if (!driver_.tap(mine)) return fail("my items label: " + driver_.lastError());
        if (!waitFor([&] { return storeMenu(home, core, HomeScreenCore::kSortMenuTag) != nullptr; })) return fail("no sort menu");
        if (!shot("18-home-store-sort-menu")) return false;

        // "按类型" answers a press (the menu's entries take no taps): the category menu opens beside it.
        auto menu = storeMenu(home, core, HomeScreenCore::kSortMenuTag);
        // kSortEntryTag + 1 is the menu's second entry.
        auto byType = menu->viewWithTag(HomeScreenCore::kSortEntryTag + 1);
        if (!driver_.longPress(byType, 0.3)) return fail("按类型: " + driver_.lastError());
        if (!waitFor([&] { return storeMenu(home, core, HomeScreenCore::kCategoryMenuTag) != nullptr; }))
            return fail("no category menu");
        if (!shot("19-home-store-category-menu")) return false;
        // Right of both menus the closing layer takes the tap.
        auto closing = storeMenu(home, core, HomeScreenCore::kClosingLayerTag);
        if (!tapOn(closing, CGPointMake(290, 470), "menu closing layer")) return false;
        return waitFor([&] {
                   // Both menus must be gone, because the closing tap dismisses them together.
                   return !storeMenu(home, core, HomeScreenCore::kSortMenuTag) &&
                          !storeMenu(home, core, HomeScreenCore::kCategoryMenuTag);
               }) ||
               fail("the store menus stay");
    }

    // A recommended row of a product already in the store shares it: the share panel, then the
    // text-message composer from its "短信" target.
    bool homeSharing(const std::shared_ptr<MyShop_1_ViewController>& home, const std::shared_ptr<HomeScreenCore>& core) {
        if (!driver_.tap(core->m_recommend)) return fail("home recommend panel: " + driver_.lastError());
        auto table = core->tableRecommend_;
        if (!waitFor([&] { return !table->isHidden(); })) return fail("no recommend list");
        bool shared = false;
        // Scrolls by at least one row, or by half the list height if that is more, and stops once
        // at the end. With end 900 and a step of 240 it visits 0, 240, 480, 720 and 900.
        const CGFloat end = std::max<CGFloat>(0, table->contentSize().height - table->bounds().size.height);
        const CGFloat step = std::max<CGFloat>(HomeScreenCore::kRecommendRowHeight, table->bounds().size.height / 2);
        for (CGFloat y = 0; !shared; y = std::min(end, y + step)) {
            table->setContentOffset(CGPointMake(0, y));
            driver_.settle();
            for (const auto& cell : driver_.findAll<CommodityCell>())
                if (cell->m_share && !cell->m_share->isHidden() && driver_.tap(cell->m_share)) {
                    shared = true;
                    break;
                }
            if (y >= end) break;
        }
        if (!shared) return fail("no recommended row with a share button");
        auto holder = core->shareViews.shareView;
        const CGFloat bottom = home->view()->bounds().size.height;
        // The panel counts as shown once its top is above the bottom of the home screen's view.
        if (!waitFor([&] { return holder && holder->frame().origin.y < bottom; })) return fail("no share panel");
        if (!shot("20-home-share-panel")) return false;

        auto sheet = core->m_sheetView();
        // The target tagged kFirstTargetTag + 6 is the "短信" entry.
        auto textMessage = sheet ? sheet->viewWithTag(MySheetView::kFirstTargetTag + 6) : nullptr;
        if (!driver_.tap(textMessage)) return fail("短信: " + driver_.lastError());
        if (!waitForTop<MFMessageComposeViewController>("text-message composer")) return false;
        if (!shot("21-home-message-composer")) return false;
        auto composer = std::dynamic_pointer_cast<MFMessageComposeViewController>(presentedTop());
        if (!driver_.tap(composer->cancelButton())) return fail("composer cancel: " + driver_.lastError());
        if (!waitFor([&] { return presentedTop() != composer; })) return fail("the composer stays");

        // Above the panel the clear layer takes the tap and slides the panel away.
        if (!tapOn(core->shareViews.shareChildView, CGPointMake(160, 200), "share layer")) return false;
        // Closed means the panel is back at or below the bottom and its clear layer has been
        // removed from its superview.
        return waitFor([&] { return holder->frame().origin.y >= bottom && !core->shareViews.shareChildView->superview(); }) ||
               fail("the share panel stays");
    }

    template <class T>
    bool push(const std::string& scarfSetting, const std::string& name, const std::string& what) {
        // A remote notification whose "scarf" value is read from the given setting opens the
        // screen.
        UIApplication::sharedApplication().deliverRemoteNotification(Json{{"scarf", Settings::shared().string(scarfSetting)}});
        if (!waitForTop<T>(what)) return false;
        if (!shot(name)) return false;
        auto screen = std::dynamic_pointer_cast<T>(presentedTop());
        screen->btnBackAction();
        // Back counts as done once the selected tab is on top again or T is no longer on top.
        return waitFor([this] { return presentedTop() == tabs()->selectedViewController() ||
                                       !std::dynamic_pointer_cast<T>(presentedTop()); }) ||
               fail("closing the " + what);
    }

    bool index() {
        // Lists every picture in the order it was taken, one Markdown link each.
        std::ofstream out(std::filesystem::path(dir_) / "index.md");
        out << "# Plumet tour\n\n";
        for (const auto& p : result_.pictures) out << "- [" << p << "](" << p << ")\n";
        return static_cast<bool>(out) || fail("index.md could not be written");
    }

    TourResult run() {
        std::error_code ec;
        // Errors go into ec and are ignored here; an unusable folder then shows up as the first
        // failed picture.
        std::filesystem::create_directories(dir_, ec);
        if (!AppDelegate_iPhone::shared()) {
            fail("the app is not launched");
            return result_;
        }
        bool ok = waitFor([this] { return presentedTop() != nullptr; }) && guide() && login() && tabBar() && homeScreen() &&
                  push<Order_Info_ViewController>("demo.push_order", "10-push-order", "order detail") &&
                  push<InfoWebViewController>("demo.push_product", "11-push-product", "product page");
        // The index is written even after a failed stage, so the pictures taken up to that point
        // are still listed.
        if (!index()) ok = false;
        // ok needs both the chain's success and no recorded error.
        result_.ok = ok && result_.error.empty();
        return result_;
    }

private:
    // The me panel's settings menu layer.
    static constexpr long kSettingsLayerTag = 1100;
    std::string dir_;
    double timeout_;
    HeadlessDriver driver_;
    TourResult result_;
};

}  // namespace

// Each call runs a fresh Walk, so no pictures or errors carry over from an earlier tour.
TourResult runTour(const std::string& outDir, double realTimeout) { return Walk(outDir, realTimeout).run(); }
