// The other list screens with pictures, scrolled as a storekeeper scrolls them: the order list
// (unpaid orders, a picture per product line) and the news list (cards with pictures); every frame
// a layout and a full draw of the window at scale 2. The home lists are in home_recommend.
#include <benchmark/benchmark.h>

#include <memory>

#include "InformationViewController.h"
#include "ListFrames.h"
#include "Order_1_ViewController.h"

namespace {

void BM_OrderListScrollFrame(benchmark::State& state) {
    listbench::ServiceApp app;
    if (!app.ok()) return state.SkipWithError("no login");
    auto list = std::make_shared<Order_1_ViewController>();
    app.show(list);
    if (!app.waitFor([&] {
            auto request = list->runningRequest();
            return !list->orderArr().empty() && !list->currentTable()->isHidden() && (!request || request->isFinished());
        }))
        return state.SkipWithError("the order list did not load");
    listbench::scrollFrames(state, app, list->currentTable());
}
BENCHMARK(BM_OrderListScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(1000);

void BM_NewsListScrollFrame(benchmark::State& state) {
    listbench::ServiceApp app;
    if (!app.ok()) return state.SkipWithError("no login");
    auto list = std::make_shared<InformationViewController>();
    app.show(list);
    if (!app.waitFor([&] { return list->myScroll() && list->myScroll()->viewWithTag(InformationViewController::kCardTagBase); }))
        return state.SkipWithError("the news list did not load");
    listbench::scrollFrames(state, app, list->myScroll());
}
BENCHMARK(BM_NewsListScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(1000);

}  // namespace

BENCHMARK_MAIN();
