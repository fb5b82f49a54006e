// Cold start: from launch to the root tab bar with a silent login against the in-process local
// service (VerifyAccount, then GetStore), and the process's peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <memory>
#include "AppDelegate_iPhone.h"
#include "Foundation/Keychain.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSUserDefaults.h"
#include "LocalService/LocalService.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIScreen.h"
#include "UITabbarController_iPhone.h"

namespace {

bool onTabBar(const std::shared_ptr<AppDelegate_iPhone>& app) {
    auto window = app->window();
    return window && std::dynamic_pointer_cast<UITabbarController_iPhone>(window->rootViewController()) != nullptr;
}

void BM_ColdStartToTabBar(benchmark::State& state) {
    plumet::service::Options options;
    options.home = Sandbox::makeTemporaryHome("bench-service");
    options.logToStderr = false;
    plumet::service::LocalService service(
        plumet::service::ServiceSettings::load(plumet::service::ServiceSettings::defaultFile()), options);
    service.start(0);

    Sandbox::setHome(Sandbox::makeTemporaryHome("bench-app"));
    Settings::shared().loadDefaults();
    Settings::shared().set("service.url", service.serviceUrl());
    Settings::shared().set("service.web_host", service.webHost());
    UIScreen::mainScreen().resetToSettings();
    NSBundle::mainBundle().addResourceDir(PLUMET_RESOURCES_DIR);

    // A storekeeper who logged in before: the account is stored for the silent login.
    {
        auto& defaults = NSUserDefaults::standardUserDefaults();
        defaults.setBool(true, "ISFIRSTUSE");
        defaults.setBool(true, "ISLOGIN");
        defaults.setObject(service.settings().demoUser, "USER");
        defaults.synchronize();
        Keychain::shared().setStringForItem("PASSWORD", service.settings().demoPassword);
    }
    // A live token for GetStore, as the login page would have stored.
    {
        auto app = std::make_shared<AppDelegate_iPhone>();
        UIApplication::sharedApplication().setDelegate(app);
        UIApplication::sharedApplication().launch();
        NSRunLoop::mainRunLoop().runUntil([&] { return app->window()->rootViewController() != nullptr; }, 10);
        auto live = service.liveTokens();
        if (!live.empty()) {
            NSUserDefaults::standardUserDefaults().setObject(live.back(), "received_token");
            NSUserDefaults::standardUserDefaults().synchronize();
        }
        UIApplication::sharedApplication().setDelegate(nullptr);
    }

    int failures = 0;
    for (auto _ : state) {
        state.PauseTiming();
        UIAlertView::dismissAll();
        NSRunLoop::mainRunLoop().drain();
        NSNotificationCenter::defaultCenter().reset();
        NSUserDefaults::resetStandardUserDefaults();
        state.ResumeTiming();

        auto app = std::make_shared<AppDelegate_iPhone>();
        UIApplication::sharedApplication().setDelegate(app);
        UIApplication::sharedApplication().launch();
        if (!NSRunLoop::mainRunLoop().runUntil([&] { return onTabBar(app); }, 10)) ++failures;

        state.PauseTiming();
        UIApplication::sharedApplication().setDelegate(nullptr);
        app.reset();
        state.ResumeTiming();
    }
    service.stop();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["failed_starts"] = failures;
}
BENCHMARK(BM_ColdStartToTabBar)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
