#pragma once
#include <atomic>
#include <chrono>
#include <csignal>
#include <iterator>
#include <thread>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include "Host/HeadlessDriver.h"
#include "Tour/Tour.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIViewController.h"

class MyShop_1_ViewController;
class UITabbarController_iPhone;

// What every walk stands on: finding the screen a person sees, waiting for it to be complete,
// touching views it found and writing numbered pictures.
class TourWalker {
public:
    // `realTimeout`: the most one step (a wait, a tap, a picture) may take in real seconds; a step
    // that needs longer is a fault. `clockTimeout`: how long a step waits, on the app's clock and with
    // nothing under way, for what that clock brings about (an animation, a timer).
    TourWalker(std::string outDir, double realTimeout, double clockTimeout = 15);

    HeadlessDriver& driver() { return driver_; }
    TourResult& result() { return result_; }

    std::shared_ptr<UIViewController> root() const;
    std::shared_ptr<UITabbarController_iPhone> tabs() const;
    // The screen a person sees: the top of what is presented, else of the root.
    std::shared_ptr<UIViewController> presentedTop() const;
    // The navigation stack of the selected tab.
    std::shared_ptr<UINavigationController> selectedStack() const;

    // Lets replies arrive and animations end, on either clock, until `done`; then lets the screen
    // come to rest and waits for the remote pictures it shows. True only when `done` still holds then.
    bool waitFor(const std::function<bool()>& done);
    template <class T>
    bool waitForTop(const std::string& what) {
        return waitFor([this] { return std::dynamic_pointer_cast<T>(presentedTop()) != nullptr; }) || fail("no " + what);
    }
    template <class T>
    std::shared_ptr<T> topAs() const { return std::dynamic_pointer_cast<T>(presentedTop()); }

    // Writes "NN-name.png", NN the picture's place in the visit, once the screen's pictures are in.
    bool shot(const std::string& name);
    // Told each picture's file name once shot() has written it whole.
    void onPictureWritten(PictureWritten written) { written_ = std::move(written); }
    // Keeps the first reason only, with what the step that gave up last waited for.
    bool fail(const std::string& why);

    // Tries `attempt` until it succeeds or the time-out passes, letting the run loop (and a manual
    // clock) go on between tries: a view may still lie under something on its way out.
    bool whenFree(const std::function<bool()>& attempt);
    // Taps `view` where a finger touching only it would go, once nothing covers it.
    bool tap(const std::shared_ptr<UIView>& view, const std::string& what);
    // A window point inside `view` where the view itself (not one of its subviews or anything in
    // front of it) takes the touch; false when there is none.
    bool pointOnlyOn(const std::shared_ptr<UIView>& view, CGPoint& point) const;
    bool tapOnlyOn(const std::shared_ptr<UIView>& view, const std::string& what);

    // The known state most walks start from: logged in, nothing presented, every tab at its root,
    // tab `index` selected.
    bool toTabRoot(size_t index);
    // The full home screen pushed on the selected stack as store creation pushes it, once its store
    // record is in; null (the reason kept) otherwise.
    std::shared_ptr<MyShop_1_ViewController> pushFullHome();
    // Pops the stack `screen` is on back to it and waits until it is on top.
    bool popBackTo(const std::shared_ptr<UIViewController>& screen, const std::string& what);

private:
    // One step of a walk, from its start: steps called within it (a tap's wait) share its time.
    class Step;
    bool picturesLoaded() const;
    // On a clock that waits for outside work: lets the work under way end and its reports run, for
    // as long as the step has left. False (the step given up) when its time is over first, or when
    // the tour is asked to stop (before the wait or during it).
    bool quiet();
    // Tries `until` between steps of the clock, for the clock time-out; false when it never held or
    // the step's real time is over.
    bool poll(const std::function<bool()>& until);
    bool overdue();
    // Why the current step gives up: the real time it took and the work still under way, or the
    // clock time it waited with nothing under way (or `otherwise`), and an alert on the screen.
    bool giveUp(bool realTimeOver, const std::string& otherwise = "");
    std::string dir_;
    double realTimeout_;
    double clockTimeout_;
    bool inStep_ = false;
    std::chrono::steady_clock::time_point stepStart_;
    bool overdue_ = false;
    std::string gaveUp_;
    HeadlessDriver driver_;
    TourResult result_;
    PictureWritten written_;
};

// The signal (SIGINT, SIGTERM, SIGHUP) that asked the walking tour to stop, or 0: every wait then
// gives up at once.
int tourStopSignal();

// While one lives (runTour holds one), SIGINT, SIGTERM and SIGHUP set the flag tourStopSignal() reads
// and wake the main run loop; the handlers from before come back when it goes.
class TourStopSignals {
public:
    TourStopSignals();
    ~TourStopSignals();
    TourStopSignals(const TourStopSignals&) = delete;
    TourStopSignals& operator=(const TourStopSignals&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction old_[std::size(kSignals)] {};
    std::atomic<bool> quit_{false};
    std::thread waker_;
};

// The walks, in the order of the visit. Each returns false (with the reason in the walker) when it
// cannot go on.
bool walkAppShell(TourWalker& w);       // guide, login, the three tabs, push notifications
bool walkHomeScreen(TourWalker& w);     // the full home screen: panels, paging, carousel, menus, sharing
bool walkInformation(TourWalker& w);    // the news list and a news page, about, help and feedback
bool walkWebPages(TourWalker& w);       // a product page added and shared, the store page, a WeChat payment
bool walkTabs(TourWalker& w);           // the three tabs' share panels, store menus and search, settings and logout
bool walkStore(TourWalker& w);          // the store editor and a new logo, the product editor, the product-library picker
bool walkGroups(TourWalker& w);         // the product groups: list, detail, share panel, a removal, a new group saved
bool walkOrders(TourWalker& w);         // orders, the payment reminder, the order detail, customers
bool walkStatistics(TourWalker& w);     // sales statistics, detail, rankings, monthly rebate and its entries
bool walkAccount(TourWalker& w);        // log out, register, create the store, its home, the account settings, the forgotten password
