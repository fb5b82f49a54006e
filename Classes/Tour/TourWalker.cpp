/*
 * Gives every walk of the tour its common footing: finding the screen shown through the window's
 * root, tab bar, presented and navigation controllers; waiting on the run loop until a condition
 * holds and the screen's web pages and remote images have arrived; tapping views; and writing
 * numbered PNGs into the output folder. Each public wait, tap or picture opens a Step, and only
 * the outermost one restarts the real-time budget and clears the overdue flag and the give-up
 * reason, so nested calls share one budget. quiet() drains outside work when the clock waits for
 * it, poll() retries a condition in 0.05 s clock slices, and waitFor() repeats poll, rest and
 * picture loading for up to three rounds. fail() keeps the first reason in the result, with the
 * last give-up reason from gaveUp_ attached.
 */
#include "Tour/TourWalker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include "AppShell/AppDelegate_iPhone.h"
#include "Foundation/NSRunLoop.h"
#include "Kits/RemoteImage.h"
#include "Home/Views/MyShop_1_ViewController.h"
#include "Net/HTTPWorkUnderWay.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIWebView.h"
#include "UIKit/UIWindow.h"
#include "AppShell/UITabbarController_iPhone.h"

TourWalker::TourWalker(std::string outDir, double realTimeout, double clockTimeout)
    : dir_(std::move(outDir)), realTimeout_(realTimeout), clockTimeout_(clockTimeout) {}

// A scope guard for one step. Only the Step created while no step is open resets the start time,
// the overdue flag and the reason, and only that Step closes the step when it goes. For example,
// shot() opens a step, and the waitFor() inside it spends the same real time instead of starting
// afresh.
class TourWalker::Step {
public:
    // outer_ is read before inStep_ is set, so an inner Step sees the step already open and leaves
    // all state alone.
    explicit Step(TourWalker& w) : w_(w), outer_(!w.inStep_) {
        if (!outer_) return;
        w_.inStep_ = true;
        w_.stepStart_ = std::chrono::steady_clock::now();
        w_.overdue_ = false;
        w_.gaveUp_.clear();
    }
    ~Step() {
        if (outer_) w_.inStep_ = false;
    }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;

private:
    TourWalker& w_;
    bool outer_;
};

// Null when the application has no delegate or the delegate has no window.
std::shared_ptr<UIViewController> TourWalker::root() const {
    auto delegate = UIApplication::sharedApplication().delegate();
    auto window = delegate ? delegate->window() : nullptr;
    return window ? window->rootViewController() : nullptr;
}

std::shared_ptr<UITabbarController_iPhone> TourWalker::tabs() const {
    return std::dynamic_pointer_cast<UITabbarController_iPhone>(root());
}

// Follows presented controllers to the last one, then unwraps one tab bar to its selected tab and
// one navigation controller to its top, in that order.
std::shared_ptr<UIViewController> TourWalker::presentedTop() const {
    auto c = root();
    while (c && c->presentedViewController()) c = c->presentedViewController();
    if (auto bar = std::dynamic_pointer_cast<UITabBarController>(c)) c = bar->selectedViewController();
    if (auto nav = std::dynamic_pointer_cast<UINavigationController>(c)) return nav->topViewController();
    return c;
}

// Null when the root is not the app's tab bar class or the selected tab is not a navigation
// controller.
std::shared_ptr<UINavigationController> TourWalker::selectedStack() const {
    auto bar = tabs();
    return bar ? std::dynamic_pointer_cast<UINavigationController>(bar->selectedViewController()) : nullptr;
}

// With no window there is nothing to wait for, so this is true. Otherwise it is false while any
// web view is loading or any remote image inside the window is still loading.
bool TourWalker::picturesLoaded() const {
    auto window = driver_.window();
    if (!window) return true;
    // A web page still on its way is part of what the screen shows.
    for (const auto& web : driver_.findAll<UIWebView>(true))
        if (web->isLoading()) return false;
    return !remoteImageLoadingIn(window);
}

// Once overdue_ is set, it stays set for the rest of the step. The stop signal is checked first so
// that its reason, not a timing reason, is kept. For example, with realTimeout_ 60 and 61 s gone
// since stepStart_, giveUp(true) records the time reason.
bool TourWalker::overdue() {
    if (!overdue_ && tourStopSignal()) {
        overdue_ = true;
        gaveUp_ = "asked to stop";
    }
    if (!overdue_ && std::chrono::steady_clock::now() - stepStart_ >= std::chrono::duration<double>(realTimeout_))
        giveUp(true);
    return overdue_;
}

// Always returns false, so callers can write `return giveUp(...)`. The reason comes from real time
// over, from `otherwise`, or from the clock wait, in that order of choice.
bool TourWalker::giveUp(bool realTimeOver, const std::string& otherwise) {
    std::string why;
    if (realTimeOver) {
        overdue_ = true;
        const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - stepStart_).count();
        auto work = HTTPWorkUnderWay();
        const size_t out = NSRunLoop::mainRunLoop().outsideWorkCount();
        // Outside work beyond the listed HTTP entries is summarised: with outsideWorkCount 3 and
        // one HTTP entry, the list gains "2 pieces of other work".
        if (out > work.size()) {
            const size_t more = out - work.size();
            work.push_back(more == 1 ? "a piece of other work (a picture being prepared, a report on its way)"
                                     : std::to_string(more) + " pieces of other work (pictures being prepared, reports on their way)");
        }
        // Seconds are rounded, so 60.4 s spent reads as "60 s".
        why = "the step took " + std::to_string(std::lround(spent)) + " s of real time, over its limit of " +
              std::to_string(std::lround(realTimeout_)) + " s; ";
        if (work.empty()) {
            why += "nothing was under way";
        } else {
            why += "still under way: ";
            for (size_t i = 0; i < work.size(); ++i) why += (i ? ", " : "") + work[i];
        }
    } else if (!otherwise.empty()) {
        why = otherwise;
    } else {
        char seconds[32];
        // %g keeps the number short, so a limit of 15 prints as "15", not "15.000000".
        std::snprintf(seconds, sizeof seconds, "%g", clockTimeout_);
        why = std::string("waited ") + seconds + " s on the app's clock with nothing under way";
    }
    // An alert on screen is appended whichever reason was chosen, since it often explains a
    // stalled step.
    if (auto alert = UIAlertView::topAlert())
        why += "; an alert shows \"" + alert->title() + (alert->message().empty() ? "" : ": " + alert->message()) + "\"";
    gaveUp_ = why;
    return false;
}

// Returns true at once when the clock does not wait for outside work. Otherwise it runs the loop
// until no outside work and no pending tasks remain, a stop is asked for, or the step's remaining
// real time runs out.
bool TourWalker::quiet() {
    auto& loop = NSRunLoop::mainRunLoop();
    if (overdue()) return false;
    if (!loop.clockWaitsForOutsideWork()) return true;
    // The time left is measured from stepStart_, so every quiet() within one step shares the same
    // budget.
    const double left = realTimeout_ - std::chrono::duration<double>(std::chrono::steady_clock::now() - stepStart_).count();
    if (left <= 0) return giveUp(true);
    // A signal to stop ends the wait at once: its handler wakes the loop.
    const bool calm = loop.runUntil(
        [&loop] { return tourStopSignal() != 0 || (loop.outsideWorkCount() == 0 && loop.pendingTaskCount() == 0); }, left);
    // When the loop went calm only because a stop was asked for, overdue() records "asked to stop"
    // and returns true, so the giveUp() after it is skipped and that reason is kept. When the wait
    // ran out of time, overdue() or giveUp(true) records the time reason.
    if (calm && tourStopSignal() == 0) return true;
    return !overdue() && giveUp(true);
}

// Counts clock time in 0.05 s tries up to clockTimeout_; with 15 s that is about 300 tries. After
// the loop it makes one last quiet check and test, then falls back to the clock-wait reason from
// giveUp(false).
bool TourWalker::poll(const std::function<bool()>& until) {
    auto& loop = NSRunLoop::mainRunLoop();
    const bool manual = loop.clock() && loop.clock()->isManual();
    const bool waits = loop.clockWaitsForOutsideWork();
    // On the tour's clock a condition is read only once the work under way has ended, so the time
    // at which it holds does not depend on how fast that work went; the clock limit then counts
    // only time in which nothing was under way.
    for (double spent = 0; spent < clockTimeout_; spent += 0.05) {
        if (!quiet()) return false;
        if (until()) return true;
        // Without a waiting clock, the driver runs the loop toward `until` for a 0.05 s slice. A
        // manual clock is moved 0.05 s on each try, matching the counter.
        if (!waits) driver_.runUntil(until, 0.05);
        if (manual) driver_.advance(0.05);
    }
    if (!quiet()) return false;
    return until() || giveUp(false);
}

// Runs up to three rounds. Each round polls `done`, lets animations finish and the screen settle,
// waits for its pictures, and checks `done` again.
bool TourWalker::waitFor(const std::function<bool()>& done) {
    Step step(*this);
    auto& loop = NSRunLoop::mainRunLoop();
    const bool manual = loop.clock() && loop.clock()->isManual();
    // Let the screen come to rest (animations, overlay fades), then let its pictures arrive. A reply
    // may change the screen meanwhile (back to the login page, say): what was waited for must still
    // hold when the walk goes on, so the walk never acts on a screen that has gone.
    for (int round = 0; round < 3; ++round) {
        if (!poll(done)) return false;
        // Gives half a second of clock time, or 0.4 s of real time with a condition that never
        // holds, so that animations and fades end before settle().
        if (manual) driver_.advance(0.5);
        else driver_.runUntil([] { return false; }, 0.4);
        driver_.settle();
        // Pictures that never come are named by shot(); a step over its time ends here.
        if (!poll([this] { return picturesLoaded(); })) {
            // Only a step over its real time ends here. A clock time-out while waiting for
            // pictures is forgiven and its reason cleared, so that shot() can report the missing
            // pictures itself.
            if (overdue_) return false;
            gaveUp_.clear();
        }
        driver_.settle();
        if (!quiet()) return false;
        // If `done` no longer holds once the screen is at rest, a new round starts.
        if (done()) return true;
    }
    return giveUp(false, "it held, then no longer once the screen was at rest, three times");
}

// Opens its own step, so the waits inside it share one real-time budget.
bool TourWalker::shot(const std::string& name) {
    Step step(*this);
    if (!quiet()) return fail("pictures of " + name);
    // waitFor with an always-true condition is used only for its rest and picture waits; false
    // there means the step ran out of time or the pictures never came.
    if (!picturesLoaded() && !waitFor([] { return true; })) return fail("pictures of " + name);
    if (!picturesLoaded()) return fail("pictures of " + name + " did not arrive");
    char number[32];
    // Two digits from the count plus one: the fourth picture becomes "04-name.png", and the
    // hundredth would have three digits.
    std::snprintf(number, sizeof number, "%02zu", result_.pictures.size() + 1);
    const std::string file = std::string(number) + "-" + name + ".png";
    if (!driver_.writePNG((std::filesystem::path(dir_) / file).string())) return fail("picture " + file + ": " + driver_.lastError());
    result_.pictures.push_back(file);
    // The listener is told only after the file is written and recorded in the result.
    if (written_) written_(file);
    return true;
}

bool TourWalker::fail(const std::string& why) {
    // Only the first failure is kept, with the last give-up reason in brackets, as in "no store
    // page (waited 15 s on the app's clock with nothing under way)". Later failures are dropped.
    if (result_.error.empty()) result_.error = gaveUp_.empty() ? why : why + " (" + gaveUp_ + ")";
    return false;
}

bool TourWalker::whenFree(const std::function<bool()>& attempt) {
    // Opens a step so that the quiet checks inside poll() have a start time and a budget.
    Step step(*this);
    return poll(attempt);
}

bool TourWalker::tap(const std::shared_ptr<UIView>& view, const std::string& what) {
    // A missing view fails at once, with no wait.
    if (!view) return fail(what + ": not found");
    // The driver's tap is retried until it succeeds; the driver's last error explains a final
    // failure.
    return whenFree([&] { return driver_.tap(view); }) || fail(what + ": " + driver_.lastError());
}

// Scans the part of the view that lies inside the window on a 6-point grid, starting 2 points in
// from its top-left edge, for a point where hit-testing returns the view itself. For a 320 by 44
// box, y runs 2 to 38 and x runs 2 to 314. The point is then offset by the window's frame origin
// to give the coordinates passed to tapAt.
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
    // The search runs inside whenFree so that a view still covered by something on its way out
    // gets time to clear. The tap itself is made once.
    if (!whenFree([&] { return pointOnlyOn(view, at); })) return fail(what + ": no point of its own to touch");
    return driver_.tapAt(at) || fail(what + ": " + driver_.lastError());
}

bool TourWalker::toTabRoot(size_t index) {
    // Alerts, presented controllers and every tab's pushed screens are removed without animation
    // before the tab is chosen. The index is checked only after this reset.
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
               // The condition also requires that the same tab bar object is still the root, so a
               // switch back to the login screen counts as failure.
               return tabs() == bar && !bar->presentedViewController() && stack && stack->viewControllers().size() == 1;
           }) ||
           fail(tabs() ? "the tabs do not come back to their roots" : "the tab bar has gone");
}

// Pops with animation and waits until `screen` is the top a person sees. A screen that was already
// removed from its stack fails at once.
bool TourWalker::popBackTo(const std::shared_ptr<UIViewController>& screen, const std::string& what) {
    auto stack = screen ? screen->navigationController() : nullptr;
    if (!stack) return fail(what + " is no longer on a navigation stack");
    stack->popToViewController(screen, true);
    return waitFor([&] { return presentedTop() == screen; }) || fail("back to the " + what);
}

// Hides the tab bar for the pushed screen. The home core is taken right after the push; a null
// core means the wait runs until its time-out and then fails.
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
