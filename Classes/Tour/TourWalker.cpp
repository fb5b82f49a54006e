#include "Tour/TourWalker.h"

#include <cstdio>
#include <filesystem>
#include "AppShell/AppDelegate_iPhone.h"
#include "Foundation/NSRunLoop.h"
#include "Kits/RemoteImage.h"
#include "Home/Views/MyShop_1_ViewController.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIWebView.h"
#include "UIKit/UIWindow.h"
#include "AppShell/UITabbarController_iPhone.h"

TourWalker::TourWalker(std::string outDir, double realTimeout) : dir_(std::move(outDir)), timeout_(realTimeout) {}

std::shared_ptr<UIViewController> TourWalker::root() const {
    auto delegate = UIApplication::sharedApplication().delegate();
    auto window = delegate ? delegate->window() : nullptr;
    return window ? window->rootViewController() : nullptr;
}

std::shared_ptr<UITabbarController_iPhone> TourWalker::tabs() const {
    return std::dynamic_pointer_cast<UITabbarController_iPhone>(root());
}

std::shared_ptr<UIViewController> TourWalker::presentedTop() const {
    auto c = root();
    while (c && c->presentedViewController()) c = c->presentedViewController();
    if (auto bar = std::dynamic_pointer_cast<UITabBarController>(c)) c = bar->selectedViewController();
    if (auto nav = std::dynamic_pointer_cast<UINavigationController>(c)) return nav->topViewController();
    return c;
}

std::shared_ptr<UINavigationController> TourWalker::selectedStack() const {
    auto bar = tabs();
    return bar ? std::dynamic_pointer_cast<UINavigationController>(bar->selectedViewController()) : nullptr;
}

bool TourWalker::picturesLoaded() const {
    auto window = driver_.window();
    if (!window) return true;
    // A web page still on its way is part of what the screen shows.
    for (const auto& web : driver_.findAll<UIWebView>(true))
        if (web->isLoading()) return false;
    return !remoteImageLoadingIn(window);
}

bool TourWalker::quiet() {
    auto& loop = NSRunLoop::mainRunLoop();
    if (!loop.clockWaitsForOutsideWork()) return false;
    loop.waitForOutsideWork(timeout_);
    return true;
}

bool TourWalker::waitFor(const std::function<bool()>& done) {
    auto& loop = NSRunLoop::mainRunLoop();
    const bool manual = loop.clock() && loop.clock()->isManual();
    auto step = [&](const std::function<bool()>& until) {
        for (double spent = 0; spent < timeout_; spent += 0.05) {
            // On the tour's clock a condition is read only once replies under way are in, so the
            // time at which it holds does not depend on how fast they came.
            const bool waited = quiet();
            if (until()) return true;
            if (!waited) driver_.runUntil(until, 0.05);
            if (manual) driver_.advance(0.05);
        }
        quiet();
        return until();
    };
    // Let the screen come to rest (animations, overlay fades), then let its pictures arrive. A reply
    // may change the screen meanwhile (back to the login page, say): what was waited for must still
    // hold when the walk goes on, so the walk never acts on a screen that has gone.
    for (int round = 0; round < 3; ++round) {
        if (!step(done)) return false;
        if (manual) driver_.advance(0.5);
        else driver_.runUntil([] { return false; }, 0.4);
        driver_.settle();
        step([this] { return picturesLoaded(); });
        driver_.settle();
        quiet();
        if (done()) return true;
    }
    return false;
}

bool TourWalker::shot(const std::string& name) {
    quiet();
    if (!picturesLoaded() && !waitFor([] { return true; })) return fail("pictures of " + name);
    if (!picturesLoaded()) return fail("pictures of " + name + " did not arrive");
    char number[32];
    std::snprintf(number, sizeof number, "%02zu", result_.pictures.size() + 1);
    const std::string file = std::string(number) + "-" + name + ".png";
    if (!driver_.writePNG((std::filesystem::path(dir_) / file).string())) return fail("picture " + file + ": " + driver_.lastError());
    result_.pictures.push_back(file);
    return true;
}

bool TourWalker::fail(const std::string& why) {
    if (result_.error.empty()) result_.error = why;
    return false;
}

bool TourWalker::whenFree(const std::function<bool()>& attempt) {
    auto& loop = NSRunLoop::mainRunLoop();
    const bool manual = loop.clock() && loop.clock()->isManual();
    for (double spent = 0; spent < timeout_; spent += 0.05) {
        const bool waited = quiet();
        if (attempt()) return true;
        if (!waited) driver_.runUntil([] { return false; }, 0.05);
        if (manual) driver_.advance(0.05);
    }
    quiet();
    return attempt();
}

bool TourWalker::tap(const std::shared_ptr<UIView>& view, const std::string& what) {
    if (!view) return fail(what + ": not found");
    return whenFree([&] { return driver_.tap(view); }) || fail(what + ": " + driver_.lastError());
}

bool TourWalker::pointOnlyOn(const std::shared_ptr<UIView>& view, CGPoint& point) const {
    auto window = driver_.window();
    if (!view || !window || view->window() != window) return false;
    const CGRect box = CGRectIntersection(view->convertRectToView(view->bounds(), window.get()), window->bounds());
    for (CGFloat y = box.origin.y + 2; y < CGRectGetMaxY(box) - 1; y += 6) {
        for (CGFloat x = box.origin.x + 2; x < CGRectGetMaxX(box) - 1; x += 6) {
            if (window->hitTest(CGPointMake(x, y), nullptr) == view) {
                point = CGPointMake(x + window->frame().origin.x, y + window->frame().origin.y);
                return true;
            }
        }
    }
    return false;
}

bool TourWalker::tapOnlyOn(const std::shared_ptr<UIView>& view, const std::string& what) {
    CGPoint at;
    if (!whenFree([&] { return pointOnlyOn(view, at); })) return fail(what + ": no point of its own to touch");
    return driver_.tapAt(at) || fail(what + ": " + driver_.lastError());
}

bool TourWalker::toTabRoot(size_t index) {
    UIAlertView::dismissAll();
    auto bar = tabs();
    if (!bar) return fail("no tab bar to start from");
    if (bar->presentedViewController()) bar->dismissViewControllerAnimated(false);
    for (const auto& c : bar->viewControllers())
        if (auto nav = std::dynamic_pointer_cast<UINavigationController>(c)) {
            if (nav->presentedViewController()) nav->dismissViewControllerAnimated(false);
            nav->popToRootViewControllerAnimated(false);
        }
    if (index >= bar->viewControllers().size()) return fail("no tab " + std::to_string(index));
    bar->setSelectedIndex(index);
    // The tab bar must still be the window's: a reply may have sent the app back to the login page.
    return waitFor([&] {
               auto stack = selectedStack();
               return tabs() == bar && !bar->presentedViewController() && stack && stack->viewControllers().size() == 1;
           }) ||
           fail(tabs() ? "the tabs do not come back to their roots" : "the tab bar has gone");
}

bool TourWalker::popBackTo(const std::shared_ptr<UIViewController>& screen, const std::string& what) {
    auto stack = screen ? screen->navigationController() : nullptr;
    if (!stack) return fail(what + " is no longer on a navigation stack");
    stack->popToViewController(screen, true);
    return waitFor([&] { return presentedTop() == screen; }) || fail("back to the " + what);
}

std::shared_ptr<MyShop_1_ViewController> TourWalker::pushFullHome() {
    auto stack = selectedStack();
    if (!stack) {
        fail("no navigation stack for the home screen");
        return nullptr;
    }
    auto home = MyShop_1_ViewController::init();
    home->setHidesBottomBarWhenPushed(true);
    stack->pushViewController(home, true);
    auto core = home->core();
    if (!waitFor([&] { return core && core->storeInfo; })) {
        fail("no store record on the home screen");
        return nullptr;
    }
    return home;
}
