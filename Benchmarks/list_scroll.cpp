// The other list screens, scrolled as a storekeeper scrolls them: the order list (unpaid orders, a
// picture per product line), the news list (cards with pictures), and the statistics lists (the
// branch ranking, a month's rebate entries; the demo top 100 fits on one screen); every frame a
// layout and a full draw of the window at scale 2. The home lists are in home_recommend.
#include <benchmark/benchmark.h>

#include <memory>

#include "Statistics/DetailProfitViewController.h"
#include "Statistics/FirmRankViewController.h"
#include "Information/InformationViewController.h"
#include "ListFrames.h"
#include "Orders/Order_1_ViewController.h"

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

void BM_BranchRankingScrollFrame(benchmark::State& state) {
    listbench::ServiceApp app;
    if (!app.ok()) return state.SkipWithError("no login");
    auto firm = std::make_shared<FirmRankViewController>();
    app.show(firm);
    if (!app.waitFor([&] { return !firm->rankArr().empty(); })) return state.SkipWithError("the branch ranking did not load");
    listbench::scrollFrames(state, app, firm->myTable);
}
BENCHMARK(BM_BranchRankingScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(1000);

// The demo month with the most entries: a full first page.
void BM_RebateEntriesScrollFrame(benchmark::State& state) {
    listbench::ServiceApp app;
    if (!app.ok()) return state.SkipWithError("no login");
    auto entries = std::make_shared<DetailProfitViewController>();
    entries->setM_strMonth("2014-09");
    app.show(entries);
    if (!app.waitFor([&] { return entries->profitArr().size() == DetailProfitViewController::kPageSize; }))
        return state.SkipWithError("the rebate entries did not load");
    listbench::scrollFrames(state, app, entries->myTable);
}
BENCHMARK(BM_RebateEntriesScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(1000);

}  // namespace

BENCHMARK_MAIN();
