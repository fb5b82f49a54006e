// Start-up to the root tab bar with a silent login (VerifyAccount, then GetStore) against the local
// service, for a storekeeper who logged in before:
// - BM_StartToTabBar: the app's start inside this process, repeated (the process's peak memory too);
// - BM_ColdProcessToFirstFrame: a new process, from its spawn to the first frame drawn with the tab bar.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "AppShell/AppDelegate_iPhone.h"
#include "SpawnSelf.h"
#include "Foundation/Keychain.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSUserDefaults.h"
#include "LocalService/LocalService.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIRender.h"
#include "UIKit/UIScreen.h"
#include "AppShell/UITabbarController_iPhone.h"


namespace {

// The started child tells the benchmark of its first frame on this descriptor.
constexpr int kFrameFd = 3;
constexpr const char* kChildFlag = "--cold-start-child";

bool onTabBar(const std::shared_ptr<AppDelegate_iPhone>& app) {
    auto window = app->window();
    return window && std::dynamic_pointer_cast<UITabbarController_iPhone>(window->rootViewController()) != nullptr;
}

// A running local service and an app home in which the demo storekeeper logged in before: the
// account and a live token are stored for the silent login. Both folders go with it.
struct LoggedInHome {
    LoggedInHome() {
        plumet::service::Options options;
        options.home = serviceHome = Sandbox::makeTemporaryHome("bench-service");
        options.logToStderr = false;
        options.clock = [] { return NSRunLoop::mainRunLoop().now(); };
        service = std::make_unique<plumet::service::LocalService>(
            plumet::service::ServiceSettings::load(plumet::service::ServiceSettings::defaultFile()), options);
        service->start(0);

        appHome = Sandbox::makeTemporaryHome("bench-app");
        Settings::shared().loadDefaults();
        Settings::shared().set("service.url", service->serviceUrl());
        Settings::shared().set("service.web_host", service->webHost());
        UIScreen::mainScreen().resetToSettings();
        NSBundle::mainBundle().addResourceDir(PLUMET_RESOURCES_DIR);

        auto& defaults = NSUserDefaults::standardUserDefaults();
        defaults.setBool(true, "ISFIRSTUSE");
        defaults.setBool(true, "ISLOGIN");
        defaults.setObject(service->settings().demoUser, "USER");
        defaults.synchronize();
        Keychain::shared().setStringForItem("PASSWORD", service->settings().demoPassword);

        // A live token for GetStore, as the login page would have stored.
        auto app = std::make_shared<AppDelegate_iPhone>();
        UIApplication::sharedApplication().setDelegate(app);
        UIApplication::sharedApplication().launch();
        NSRunLoop::mainRunLoop().runUntil([&] { return app->window()->rootViewController() != nullptr; }, 10);
        auto live = service->liveTokens();
        if (!live.empty()) {
            NSUserDefaults::standardUserDefaults().setObject(live.back(), "received_token");
            NSUserDefaults::standardUserDefaults().synchronize();
        }
        quitApp();
    }
    ~LoggedInHome() {
        quitApp();
        service->stop();
        service.reset();
        std::error_code ec;
        std::filesystem::remove_all(appHome, ec);
        std::filesystem::remove_all(serviceHome, ec);
    }
    // What a killed process leaves: only what was written.
    static void quitApp() {
        UIApplication::sharedApplication().setDelegate(nullptr);
        UIAlertView::dismissAll();
        NSRunLoop::mainRunLoop().drain();
        NSNotificationCenter::defaultCenter().reset();
        NSUserDefaults::resetStandardUserDefaults();
    }

    std::string serviceHome, appHome;
    std::unique_ptr<plumet::service::LocalService> service;
};

void BM_StartToTabBar(benchmark::State& state) {
    LoggedInHome home;
    int failures = 0;
    for (auto _ : state) {
        auto app = std::make_shared<AppDelegate_iPhone>();
        UIApplication::sharedApplication().setDelegate(app);
        UIApplication::sharedApplication().launch();
        if (!NSRunLoop::mainRunLoop().runUntil([&] { return onTabBar(app); }, 10)) ++failures;

        state.PauseTiming();
        app.reset();
        LoggedInHome::quitApp();
        state.ResumeTiming();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["failed_starts"] = failures;
}
BENCHMARK(BM_StartToTabBar)->Unit(benchmark::kMillisecond)->Iterations(50);

// The child's whole life, as the app's main() starts it: settings, sandbox (PLUMET_HOME), launch,
// the silent login, then one frame of the window drawn as the window host draws it.
int coldStartChild() {
    Settings::shared().loadDefaults();
    UIScreen::mainScreen().resetToSettings();
    NSBundle::mainBundle().addResourceDir(PLUMET_RESOURCES_DIR);
    auto app = std::make_shared<AppDelegate_iPhone>();
    UIApplication::sharedApplication().setDelegate(app);
    UIApplication::sharedApplication().launch();
    if (!NSRunLoop::mainRunLoop().runUntil([&] { return onTabBar(app); }, 10)) return 1;
    if (!UIWindowRenderImage(app->window(), 2)) return 1;
    const char done = 1;
    if (write(kFrameFd, &done, 1) != 1) return 1;
    return 0;
}

// Spawns the child and returns the seconds until its first frame, or a negative value when it failed;
// `cpuSeconds` is what the child's whole life cost the processor (less sensitive to a busy machine).
double coldStartOnce(const std::vector<std::string>& env, double& cpuSeconds) {
    const auto start = std::chrono::steady_clock::now();
    const auto child = spawnbench::spawnSelf(kChildFlag, kFrameFd, env);
    if (child.pid < 0) return -1;
    double seconds = -1;
    pollfd p{child.report, POLLIN, 0};
    char byte = 0;
    if (poll(&p, 1, 15000) == 1 && read(child.report, &byte, 1) == 1)
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    int status = 0;
    rusage usage{};
    wait4(child.pid, &status, 0, &usage);
    cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) seconds = -1;
    close(child.report);
    return seconds;
}

void BM_ColdProcessToFirstFrame(benchmark::State& state) {
    LoggedInHome home;
    const auto env = spawnbench::childEnvironment(home.appHome, *home.service);
    int failures = 0;
    double cpu = 0;
    for (auto _ : state) {
        double childCpu = 0;
        const double seconds = coldStartOnce(env, childCpu);
        if (seconds < 0) ++failures;
        cpu += childCpu;
        state.SetIterationTime(seconds < 0 ? 0 : seconds);
    }
    state.counters["child_cpu_ms"] = benchmark::Counter(cpu * 1000, benchmark::Counter::kAvgIterations);
    state.counters["failed_starts"] = failures;
}
BENCHMARK(BM_ColdProcessToFirstFrame)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace

int main(int argc, char** argv) { return spawnbench::benchmarkMain(argc, argv, kChildFlag, coldStartChild); }
