// The app shell: the first-run guide, the login with the demo account, the three tabs and the two
// push notifications that open screens over the top one.
#include "AppShell/AppDelegate_iPhone.h"
#include "AppShell/BootPageViewController.h"
#include "Foundation/NSBundle.h"
#include "Information/InfoWebViewController.h"
#include "Home/MySalesViewController_iPhone.h"
#include "Home/MyStoreViewController_iPhone.h"
#include "Home/RecommendViewController_iPhone.h"
#include "Orders/Order_Info_ViewController.h"
#include "AppShell/RootViewController.h"
#include "Tour/TourWalker.h"
#include "AppShell/UITabbarController_iPhone.h"

namespace {

// Returns true at once when the guide is not on top. Otherwise it takes four pictures: the first
// page, then one after each of three swipes of -320 across its scroll view.
bool guide(TourWalker& w) {
    auto boot = w.topAs<BootPageViewController>();
    if (!boot) return true;
    if (!w.shot("guide-1")) return false;
    if (auto app = AppDelegate_iPhone::shared()) app->firstScreenShown();
    // firstScreenShown is called on the delegate only when there is one, after the first picture.
    for (int page = 2; page <= 4; ++page) {
        if (!w.driver().swipe(boot->myScroll(), -320, 0, false)) return w.fail("guide swipe: " + w.driver().lastError());
        // The predicate is true at once, and the wait's result is not used.
        w.waitFor([] { return true; });
        if (!w.shot("guide-" + std::to_string(page))) return false;
    }
    // Dragging on past the last page opens the login page.
    w.driver().swipe(boot->myScroll(), -120, 0, false);
    return w.waitForTop<RootViewController>("login page after the guide");
}

bool login(TourWalker& w) {
    // Skipped, returning true, when the login page is not on top. User and password come from the
    // demo.user and demo.password settings, and the login counts as done once the walker sees a
    // tab bar.
    auto page = w.topAs<RootViewController>();
    if (!page) return true;
    if (!w.shot("login")) return false;
    const std::string user = Settings::shared().string("demo.user");
    const std::string password = Settings::shared().string("demo.password");
    // Emptied first, so no earlier text stays in front of the typed user.
    page->firstTextField()->setText("");
    if (!w.tap(page->firstTextField(), "user field") || !w.driver().typeText(user)) return w.fail("typing the user");
    if (!w.tap(page->secondTextField(), "password field") || !w.driver().typeText(password))
        return w.fail("typing the password");
    page->onClick();
    w.waitFor([] { return true; });
    if (!w.shot("login-filled")) return false;
    if (!w.driver().tapText("登录")) return w.fail("login button: " + w.driver().lastError());
    return w.waitFor([&] { return w.tabs() != nullptr; }) || w.fail("no tab bar after the login");
}

bool tabBar(TourWalker& w) {
    // Each tab with its real data: a full page and the carousel; the store with its tiles; both figures.
    if (!w.toTabRoot(0)) return false;
    auto recommend = w.topAs<RecommendViewController_iPhone>();
    if (!recommend || !w.waitFor([&] {
            auto c = recommend->core();
            return c->recommend_arr.size() == HomeScreenCore::kRecommendPageSize && c->mainScorllView->totalPageCount > 0;
        }))
        return w.fail("no recommended products");
    if (!w.shot("tab-recommend")) return false;
    if (!w.driver().tapText("我的店铺")) return w.fail("store tab: " + w.driver().lastError());
    if (!w.waitFor([&] {
            auto store = std::dynamic_pointer_cast<MyStoreViewController_iPhone>(w.presentedTop());
            return store && !store->storeInfo().is_null() && !store->core()->comArr.empty();
        }))
        return w.fail("no store page");
    if (!w.shot("tab-store")) return false;
    if (!w.driver().tapText("我")) return w.fail("me tab: " + w.driver().lastError());
    if (!w.waitFor([&] {
            auto me = std::dynamic_pointer_cast<MySalesViewController_iPhone>(w.presentedTop());
            return me && me->core()->meChain() == HomeScreenCore::MeChain::Done;
        }))
        return w.fail("no figures on the me tab");
    return w.shot("tab-me");
}

// Starting from tab 0, delivers a notification whose "scarf" value comes from the named setting,
// and expects a T on top. T must have btnBackAction, which is called directly. Success is that no
// T is on top any more.
template <class T>
bool push(TourWalker& w, const std::string& scarfSetting, const std::string& name, const std::string& what) {
    if (!w.toTabRoot(0)) return false;
    UIApplication::sharedApplication().deliverRemoteNotification(Json{{"scarf", Settings::shared().string(scarfSetting)}});
    if (!w.waitForTop<T>(what) || !w.shot(name)) return false;
    auto screen = w.topAs<T>();
    screen->btnBackAction();
    return w.waitFor([&] { return !std::dynamic_pointer_cast<T>(w.presentedTop()); }) || w.fail("closing the " + what);
}

}  // namespace

bool walkAppShell(TourWalker& w) {
    // Waits for any screen first; each step then runs only if the one before returned true.
    return w.waitFor([&] { return w.presentedTop() != nullptr; }) && guide(w) && login(w) && tabBar(w) &&
           push<Order_Info_ViewController>(w, "demo.push_order", "push-order", "order detail") &&
           push<InfoWebViewController>(w, "demo.push_product", "push-product", "product page");
}
