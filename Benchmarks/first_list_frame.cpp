// The first frame of a list just shown, in a process of its own each time (nothing drawn before in
// it): the app started (UIApplication::launch), the demo storekeeper logged in against the local
// service started here, the home screen shown; once the recommend list's first page is in, its first
// frame (layout and a full draw of the window at scale 2) is timed; then the store list, opened by
// its caption, once its first page is in, drawn into the recommend frame's bitmap as the window host
// does. Counters: median and worst over the processes, in real time and in the main thread's CPU time.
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
    if (!waitFor(window, [&] { return core->recommend_arr.size() == HomeScreenCore::kRecommendPageSize && core->storeInfo; }))
        return 1;
    CGImageRef frame;
    const auto recommend = timedFrame(window, frame);

    core->m_shop->sendActionsForControlEvents(UIControlEventTouchUpInside);
    if (!waitFor(window, [&] { return !core->comArr.empty() && core->delayForMyStore == 0 && !core->myTable->isHidden(); }))
        return 1;
    const auto store = timedFrame(window, frame);
    if (recommend[0] < 0 || store[0] < 0) return 1;

    const double out[4] = {recommend[0], recommend[1], store[0], store[1]};
    return write(kResultFd, out, sizeof out) == static_cast<ssize_t>(sizeof out) ? 0 : 1;
}

bool runChild(const std::vector<std::string>& env, double out[4]) {
    const auto child = spawnbench::spawnSelf(kChildFlag, kResultFd, env);
    if (child.pid < 0) return false;
    pollfd p{child.report, POLLIN, 0};
    bool ok = poll(&p, 1, 30000) == 1 && read(child.report, out, 4 * sizeof(double)) == static_cast<ssize_t>(4 * sizeof(double));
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
    std::vector<std::vector<double>> figures(4);
    int failures = 0;
    for (auto _ : state) {
        const std::string home = Sandbox::makeTemporaryHome("bench-first-frame-app");
        const auto env = spawnbench::childEnvironment(home, service);
        double out[4] = {0, 0, 0, 0};
        if (runChild(env, out)) {
            for (int i = 0; i < 4; ++i) figures[i].push_back(out[i]);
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
    const char* names[4] = {"recommend", "recommend_cpu", "store", "store_cpu"};
    for (int i = 0; i < 4; ++i) {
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
