// The first frame of a list just shown, in a process of its own each time: the app started
// (UIApplication::launch), the demo storekeeper logged in against the local service started here,
// the home screen shown and drawn at once, as the window host draws a screen as soon as it shows
// (its lists still empty); once the recommend list's first page is in, its first frame (layout and
// a full draw of the window at scale 2, into the bitmap drawn before) is timed; then the store
// list, opened by its caption and drawn at once, once its first page is in, likewise.
// Counters: median and worst over the processes, in real time and in the main thread's CPU time,
// of the lists' frames ("recommend", "store") and of the frames drawn as their screens showed,
// before their pages ("home_shown", the process's first frame, which fills a new bitmap;
// "store_shown").
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../Tests/Support/DemoLogin.h"
#include "SpawnSelf.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSRunLoop.h"
#include "Home/Views/HomeScreenCore.h"
#include "LocalService/LocalService.h"
#include "Home/Views/MyShop_1_ViewController.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIRender.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"


namespace {

constexpr int kResultFd = 3;
constexpr const char* kChildFlag = "--first-frame-child";
constexpr int kFigures = 8;

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Replies arrive in real time; timers and animations move on the manual clock.
bool waitFor(const std::shared_ptr<UIWindow>& window, const std::function<bool()>& done) {
    for (double spent = 0; spent < 10 && !done(); spent += 0.01) {
        NSRunLoop::mainRunLoop().runUntil(done, 0.01);
        if (!done()) NSRunLoop::mainRunLoop().advance(0.05);
    }
    window->layoutPass();
    return done();
}

// One frame, as the window host draws one: layout, then the whole window at scale 2 into the
// bitmap of the frame before, if there was one.
std::array<double, 2> timedFrame(const std::shared_ptr<UIWindow>& window, CGImageRef& frame) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu = threadCpuMs();
    window->layoutPass();
    if (!UIWindowRenderInto(window, 2, frame)) return {-1, -1};
    benchmark::DoNotOptimize(frame);
    return {std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
            threadCpuMs() - cpu};
}

// Times (wall, CPU) of the recommend list's first frame and the store list's, to the parent.
int childMain() {
    Settings::shared().loadDefaults();
    NSBundle::mainBundle().addResourceDir(PLUMET_RESOURCES_DIR);
    // At the real time: the service refuses a request signed at another.
    NSRunLoop::mainRunLoop().setClock(std::make_shared<ManualClock>(
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count()));
    UIScreen::mainScreen().setBoundsSize(CGSizeMake(320, 568));
    UIApplication::sharedApplication().launch();
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 568));
    window->makeKeyAndVisible();
    auto login = std::make_shared<DemoLogin>();
    login->send(Settings::shared().string("demo.user"), Settings::shared().string("demo.password"));
    if (!waitFor(window, DemoLogin::tokenKept)) return 1;

    auto screen = MyShop_1_ViewController::init();
    window->setRootViewController(UINavigationController::initWithRootViewController(screen));
    auto core = screen->core();
    CGImageRef frame;
    const auto homeShown = timedFrame(window, frame);
    if (!waitFor(window, [&] { return core->recommend_arr.size() == HomeScreenCore::kRecommendPageSize && core->storeInfo; }))
        return 1;
    const auto recommend = timedFrame(window, frame);

    core->m_shop->sendActionsForControlEvents(UIControlEventTouchUpInside);
    const auto storeShown = timedFrame(window, frame);
    if (!waitFor(window, [&] { return !core->comArr.empty() && core->delayForMyStore == 0 && !core->myTable->isHidden(); }))
        return 1;
    const auto store = timedFrame(window, frame);
    if (homeShown[0] < 0 || recommend[0] < 0 || storeShown[0] < 0 || store[0] < 0) return 1;

    const double out[kFigures] = {recommend[0], recommend[1], store[0],     store[1],
                                  homeShown[0], homeShown[1], storeShown[0], storeShown[1]};
    return write(kResultFd, out, sizeof out) == static_cast<ssize_t>(sizeof out) ? 0 : 1;
}

bool runChild(const std::vector<std::string>& env, double out[kFigures]) {
    const auto child = spawnbench::spawnSelf(kChildFlag, kResultFd, env);
    if (child.pid < 0) return false;
    pollfd p{child.report, POLLIN, 0};
    bool ok = poll(&p, 1, 30000) == 1 && read(child.report, out, kFigures * sizeof(double)) == static_cast<ssize_t>(kFigures * sizeof(double));
    int status = 0;
    waitpid(child.pid, &status, 0);
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    close(child.report);
    return ok;
}

void BM_FirstListFrameFreshProcess(benchmark::State& state) {
    plumet::service::Options options;
    options.home = Sandbox::makeTemporaryHome("bench-first-frame-service");
    options.logToStderr = false;
    options.recordRequests = 0;
    plumet::service::LocalService service(
        plumet::service::ServiceSettings::load(plumet::service::ServiceSettings::defaultFile()), options);
    service.start(0);
    std::vector<std::vector<double>> figures(kFigures);
    int failures = 0;
    for (auto _ : state) {
        const std::string home = Sandbox::makeTemporaryHome("bench-first-frame-app");
        const auto env = spawnbench::childEnvironment(home, service);
        double out[kFigures] = {};
        if (runChild(env, out)) {
            for (int i = 0; i < kFigures; ++i) figures[i].push_back(out[i]);
            state.SetIterationTime(out[0] / 1000);
        } else {
            ++failures;
            state.SetIterationTime(0);
        }
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
    service.stop();
    std::error_code ec;
    std::filesystem::remove_all(options.home, ec);
    const char* names[kFigures] = {"recommend", "recommend_cpu", "store", "store_cpu",
                                   "home_shown", "home_shown_cpu", "store_shown", "store_shown_cpu"};
    for (int i = 0; i < kFigures; ++i) {
        auto& v = figures[i];
        if (v.empty()) continue;
        std::sort(v.begin(), v.end());
        state.counters[std::string(names[i]) + "_median_ms"] = v[v.size() / 2];
        state.counters[std::string(names[i]) + "_worst_ms"] = v.back();
    }
    state.counters["failed_runs"] = failures;
}
BENCHMARK(BM_FirstListFrameFreshProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

}  // namespace

int main(int argc, char** argv) { return spawnbench::benchmarkMain(argc, argv, kChildFlag, childMain); }
