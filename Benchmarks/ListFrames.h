// The app's list screens against the in-process local service, as a logged-in storekeeper sees
// them: the service's own replies and pictures. `scrollFrames` times each frame of a scroll.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../Tests/Support/DemoLogin.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSUserDefaults.h"
#include "Kits/RemoteImage.h"
#include "LocalService/LocalService.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIRender.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIWindow.h"

namespace listbench {

// The demo storekeeper logged in (the token kept as the login page keeps it), a 320x568 key window
// at scale 2, the run loop on a manual clock that moves one frame (1/60 s) at a time.
class ServiceApp {
public:
    ServiceApp() {
        plumet::service::Options options;
        serviceHome_ = Sandbox::makeTemporaryHome("bench-list-service");
        options.home = serviceHome_;
        options.logToStderr = false;
        options.recordRequests = 0;
        options.clock = [] { return NSRunLoop::mainRunLoop().now(); };
        service_ = std::make_unique<plumet::service::LocalService>(
            plumet::service::ServiceSettings::load(plumet::service::ServiceSettings::defaultFile()), options);
        service_->start(0);

        home_ = Sandbox::makeTemporaryHome("bench-list");
        Sandbox::setHome(home_);
        NSUserDefaults::resetStandardUserDefaults();
        NSNotificationCenter::defaultCenter().reset();
        NSBundle::mainBundle().addResourceDir(PLUMET_RESOURCES_DIR);
        Settings::shared().loadDefaults();
        Settings::shared().set("service.url", service_->serviceUrl());
        Settings::shared().set("service.web_host", service_->webHost());
        NSRunLoop::mainRunLoop().reset();
        clock_ = std::make_shared<ManualClock>();
        NSRunLoop::mainRunLoop().setClock(clock_);
        // The service keeps this clock, so the requests are signed with it too.
        NSDateSetRealClock(clock_);
        UIScreen::mainScreen().setBoundsSize(CGSizeMake(320, 568));
        window_ = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 568));
        window_->makeKeyAndVisible();
        logIn();
    }
    ~ServiceApp() {
        window_->setRootViewController(nullptr);
        NSRunLoop::mainRunLoop().reset();
        service_->stop();
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
        std::filesystem::remove_all(serviceHome_, ec);
    }
    ServiceApp(const ServiceApp&) = delete;
    ServiceApp& operator=(const ServiceApp&) = delete;

    const std::shared_ptr<UIWindow>& window() const { return window_; }
    bool ok() const { return ok_; }

    void show(const std::shared_ptr<UIViewController>& screen) {
        window_->setRootViewController(UINavigationController::initWithRootViewController(screen));
        window_->layoutPass();
    }

    // Replies arrive in real time; timers and animations move on the manual clock.
    bool waitFor(const std::function<bool()>& done, double realSeconds = 10) {
        for (double spent = 0; spent < realSeconds && !done(); spent += 0.01) {
            NSRunLoop::mainRunLoop().runUntil(done, 0.01);
            if (!done()) NSRunLoop::mainRunLoop().advance(0.05);
        }
        window_->layoutPass();
        return done();
    }
    bool waitForPictures() {
        return waitFor([this] {
            window_->layoutPass();
            return !remoteImageLoadingIn(window_);
        });
    }

    // One frame: what the run loop has for this turn, the list at `y`, layout and a full draw.
    void frame(const std::shared_ptr<UIScrollView>& list, CGFloat y) {
        NSRunLoop::mainRunLoop().advance(1.0 / 60);
        NSRunLoop::mainRunLoop().runOnce();
        list->setContentOffset({0, y});
        window_->layoutPass();
        benchmark::DoNotOptimize(UIWindowRenderImage(window_, 2));
    }

private:
    void logIn() {
        auto login = std::make_shared<DemoLogin>();
        login->send(service_->settings().demoUser, service_->settings().demoPassword);
        ok_ = waitFor(DemoLogin::tokenKept);
    }

    std::string serviceHome_, home_;
    std::unique_ptr<plumet::service::LocalService> service_;
    std::shared_ptr<ManualClock> clock_;
    std::shared_ptr<UIWindow> window_;
    bool ok_ = false;
};

// Frame times of one run, reported as counters: the median, the 99th percentile and the worst
// frame in ms and the share of frames over 4 ms in %, in real time; and the 99th percentile and
// the worst in the thread's own CPU time, which waiting for a processor does not lengthen (a busy
// machine still slows it: compare a list standing still).
class FrameTimes {
public:
    // One frame of `app`, timed.
    void frame(ServiceApp& app, const std::shared_ptr<UIScrollView>& list, CGFloat y) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuMs();
        app.frame(list, y);
        ms_.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        cpuMs_.push_back(threadCpuMs() - cpuStart);
    }
    void report(benchmark::State& state) {
        if (ms_.empty()) return;
        std::sort(ms_.begin(), ms_.end());
        std::sort(cpuMs_.begin(), cpuMs_.end());
        auto at = [](const std::vector<double>& sorted, double q) {
            return sorted[std::min(sorted.size() - 1, static_cast<size_t>(q * static_cast<double>(sorted.size())))];
        };
        state.counters["median_ms"] = at(ms_, 0.5);
        state.counters["p99_ms"] = at(ms_, 0.99);
        state.counters["worst_ms"] = ms_.back();
        const auto over = std::count_if(ms_.begin(), ms_.end(), [](double ms) { return ms > 4.0; });
        state.counters["over_4ms_%"] = 100.0 * static_cast<double>(over) / static_cast<double>(ms_.size());
        state.counters["cpu_p99_ms"] = at(cpuMs_, 0.99);
        state.counters["cpu_worst_ms"] = cpuMs_.back();
    }
    static double threadCpuMs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
    }

private:
    std::vector<double> ms_, cpuMs_;
};

// Scrolls `list` down to its end and back up, again and again, one screen in 30 frames (a steady
// flick); each benchmark iteration is one frame. A first pass down, waiting for each screen's
// pictures and drawing it, fills the caches: the frames measured are those of a list already seen
// once, as a storekeeper scrolls it back and forth.
// With `still`, every frame draws the list where it stands, at the top: the same work each frame,
// so its spread is that of the machine itself.
inline void scrollFrames(benchmark::State& state, ServiceApp& app, const std::shared_ptr<UIScrollView>& list,
                         bool still = false) {
    const CGFloat screen = list->bounds().size.height;
    const CGFloat end = std::max<CGFloat>(0, list->contentSize().height - screen);
    if (end <= 0) {
        state.SkipWithError("the list is not taller than the screen");
        return;
    }
    for (CGFloat y = 0; y <= end + screen; y += screen / 2) {
        list->setContentOffset({0, std::min(y, end)});
        if (!app.waitForPictures()) {
            state.SkipWithError("the pictures did not arrive");
            return;
        }
        app.frame(list, std::min(y, end));
    }
    list->setContentOffset({0, 0});
    app.waitForPictures();

    const CGFloat step = still ? 0 : screen / 30;
    CGFloat y = 0, direction = 1;
    FrameTimes times;
    for (auto _ : state) {
        y += direction * step;
        if (!still && (y >= end || y <= 0)) {
            y = std::clamp<CGFloat>(y, 0, end);
            direction = -direction;
        }
        times.frame(app, list, y);
    }
    times.report(state);
}

// The first scroll down a list just loaded, at 60 frames a second in real time: rows appear for
// the first time and their pictures arrive from the service while the list moves (the frame that
// receives them shows them). One iteration is the whole pass; the counters are its frames'.
inline void firstScrollFrames(benchmark::State& state, ServiceApp& app, const std::shared_ptr<UIScrollView>& list) {
    const CGFloat screen = list->bounds().size.height;
    const CGFloat end = std::max<CGFloat>(0, list->contentSize().height - screen);
    if (end <= 0) {
        state.SkipWithError("the list is not taller than the screen");
        return;
    }
    FrameTimes times;
    for (auto _ : state) {
        auto next = std::chrono::steady_clock::now();
        for (CGFloat y = screen / 30; y <= end; y += screen / 30) {
            next += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next);
            times.frame(app, list, y);
        }
    }
    times.report(state);
}

}  // namespace listbench
