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
#include "MyShop_1_ViewController.h"
#include "MyStoreViewController_iPhone.h"
#include "Order_Info_ViewController.h"
#include "RootViewController.h"
#include "UITabbarController_iPhone.h"

namespace {

class Walk {
public:
    Walk(const std::string& outDir, double timeout) : dir_(outDir), timeout_(timeout) {}

    std::shared_ptr<UIViewController> root() const {
        auto window = UIApplication::sharedApplication().delegate()->window();
        return window ? window->rootViewController() : nullptr;
    }
    std::shared_ptr<UIViewController> top() const {
        auto app = AppDelegate_iPhone::shared();
        return app ? app->topViewController() : nullptr;
    }
    std::shared_ptr<UITabbarController_iPhone> tabs() const {
        return std::dynamic_pointer_cast<UITabbarController_iPhone>(root());
    }

    // Lets replies arrive and animations end, on either clock.
    bool waitFor(const std::function<bool()>& done) {
        auto& loop = NSRunLoop::mainRunLoop();
        const bool manual = loop.clock() && loop.clock()->isManual();
        for (double spent = 0; spent < timeout_; spent += 0.05) {
            if (done()) break;
            driver_.runUntil(done, 0.05);
            if (manual) driver_.advance(0.05);
        }
        if (!done()) return false;
        // Let the screen come to rest (animations, overlay fades).
        if (manual) driver_.advance(0.5);
        else driver_.runUntil([] { return false; }, 0.4);
        driver_.settle();
        return true;
    }

    bool shot(const std::string& name) {
        const std::string file = name + ".png";
        if (!driver_.writePNG((std::filesystem::path(dir_) / file).string())) return fail("picture " + file + ": " + driver_.lastError());
        result_.pictures.push_back(file);
        return true;
    }

    bool fail(const std::string& why) {
        if (result_.error.empty()) result_.error = why;
        return false;
    }

    template <class T>
    bool waitForTop(const std::string& what) {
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
        if (!boot) return true;
        if (!shot("01-guide-1")) return false;
        for (int page = 2; page <= 4; ++page) {
            if (!driver_.swipe(boot->myScroll(), -320, 0, false)) return fail("guide swipe: " + driver_.lastError());
            waitFor([] { return true; });
            if (!shot("0" + std::to_string(page) + "-guide-" + std::to_string(page))) return false;
        }
        // Dragging on past the last page opens the login page.
        driver_.swipe(boot->myScroll(), -120, 0, false);
        return waitForTop<RootViewController>("login page after the guide");
    }

    bool login() {
        auto page = std::dynamic_pointer_cast<RootViewController>(presentedTop());
        if (!page) return true;
        if (!shot("05-login")) return false;
        const std::string user = Settings::shared().string("demo.user");
        const std::string password = Settings::shared().string("demo.password");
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
        if (!waitFor([this] { return tabs() != nullptr; })) return fail("no tab bar after the login");
        if (!shot("07-tab-recommend")) return false;
        if (!driver_.tapText("我的店铺")) return fail("store tab: " + driver_.lastError());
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
        auto stack = std::dynamic_pointer_cast<UINavigationController>(tabs()->selectedViewController());
        if (!stack) return fail("no navigation stack for the home screen");
        auto home = MyShop_1_ViewController::init();
        home->setHidesBottomBarWhenPushed(true);
        stack->pushViewController(home, true);
        auto core = home->core();
        const size_t page = HomeScreenCore::kRecommendPageSize;
        if (!waitFor([&] { return core && core->recommend_arr.size() == page && core->storeInfo; }))
            return fail("no recommend list on the home screen");
        if (!shot("12-home-recommend")) return false;

        auto table = core->tableRecommend_;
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
        if (!core->_footer[1]->isRefreshing() && core->recommend_arr.size() == page) core->_footer[1]->beginRefreshing();
        if (!waitFor([&] { return core->recommend_arr.size() == 2 * page && !core->_footer[1]->isRefreshing(); }))
            return fail("no second recommend page");
        table->setContentOffset(CGPointMake(0, std::max<CGFloat>(0, table->contentSize().height - table->bounds().size.height)));
        driver_.settle();
        if (!shot("14-home-recommend-page-2")) return false;

        if (!driver_.tap(core->m_shop)) return fail("home store panel: " + driver_.lastError());
        if (!waitFor([&] { return !core->comArr.empty() && core->delayForMyStore == 0; })) return fail("no store list");
        if (!shot("15-home-store")) return false;
        if (!driver_.tap(core->m_sale)) return fail("home me panel: " + driver_.lastError());
        if (!waitFor([&] { return core->salesRank.has_value(); })) return fail("no sales rank on the me panel");
        if (!shot("16-home-me")) return false;
        stack->popViewControllerAnimated(true);
        return waitFor([&] { return stack->topViewController() != home; }) ||
               fail("leaving the home screen");
    }

    template <class T>
    bool push(const std::string& scarfSetting, const std::string& name, const std::string& what) {
        UIApplication::sharedApplication().deliverRemoteNotification(Json{{"scarf", Settings::shared().string(scarfSetting)}});
        if (!waitForTop<T>(what)) return false;
        if (!shot(name)) return false;
        auto screen = std::dynamic_pointer_cast<T>(presentedTop());
        screen->btnBackAction();
        return waitFor([this] { return presentedTop() == tabs()->selectedViewController() ||
                                       !std::dynamic_pointer_cast<T>(presentedTop()); }) ||
               fail("closing the " + what);
    }

    bool index() {
        std::ofstream out(std::filesystem::path(dir_) / "index.md");
        out << "# Plumet tour\n\n";
        for (const auto& p : result_.pictures) out << "- [" << p << "](" << p << ")\n";
        return static_cast<bool>(out) || fail("index.md could not be written");
    }

    TourResult run() {
        std::error_code ec;
        std::filesystem::create_directories(dir_, ec);
        if (!AppDelegate_iPhone::shared()) {
            fail("the app is not launched");
            return result_;
        }
        bool ok = waitFor([this] { return presentedTop() != nullptr; }) && guide() && login() && tabBar() && homeScreen() &&
                  push<Order_Info_ViewController>("demo.push_order", "10-push-order", "order detail") &&
                  push<InfoWebViewController>("demo.push_product", "11-push-product", "product page");
        if (!index()) ok = false;
        result_.ok = ok && result_.error.empty();
        return result_;
    }

private:
    std::string dir_;
    double timeout_;
    HeadlessDriver driver_;
    TourResult result_;
};

}  // namespace

TourResult runTour(const std::string& outDir, double realTimeout) { return Walk(outDir, realTimeout).run(); }
