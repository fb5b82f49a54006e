// The full home screen against the in-process local service, with its replies and pictures:
// handling one reply of 27 products (reading the SOAP body, the model, the reload, the layout of
// the visible rows and their pictures), and scrolling the recommend list and the store list with a
// layout and a full draw of the window at scale 2 for every frame: the first scroll of each, as
// the rows and their pictures come, and later scrolls back and forth (and the recommend list drawn
// standing still, for the spread of the machine).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Home/Views/HomeScreenCore.h"
#include "ListFrames.h"
#include "Home/Views/MyShop_1_ViewController.h"

namespace {

struct Home {
    Home() {
        screen = MyShop_1_ViewController::init();
        app.show(screen);
        core = screen->core();
        ready = app.ok() && app.waitFor([this] {
            return core->recommend_arr.size() == HomeScreenCore::kRecommendPageSize && core->storeInfo;
        }) && app.waitForPictures();
    }
    // The store panel, as its caption's tap opens it, once its first page has come.
    bool showStore() {
        core->m_shop->sendActionsForControlEvents(UIControlEventTouchUpInside);
        return app.waitFor([this] { return !core->comArr.empty() && core->delayForMyStore == 0 && !core->myTable->isHidden(); });
    }
    // The service's first recommend page again, as its reply comes in: the same records, so the
    // same picture addresses.
    std::string recommendReplyBody() const {
        Json result = {{"code", 200},
                       {"message", "成功"},
                       {"data", {{"activities", core->recommend_activities}, {"product", core->recommend_arr}}}};
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
               "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><todayRecommedResponse>"
               "<todayRecommedResult>" +
               SoapEnvelope::escapeCharacterData(result.dump()) +
               "</todayRecommedResult></todayRecommedResponse></soap:Body></soap:Envelope>";
    }

    listbench::ServiceApp app;
    std::shared_ptr<MyShop_1_ViewController> screen;
    std::shared_ptr<HomeScreenCore> core;
    bool ready = false;
};

void BM_RecommendReply27(benchmark::State& state) {
    Home home;
    if (!home.ready) return state.SkipWithError("the home screen did not load");
    auto request = NetWebServiceRequest::serviceRequestUrl(SoapEnvelope::serviceURL(), SoapEnvelope::soapAction("todayRecommed"),
                                                           "todayRecommed", SoapEnvelope::none("todayRecommed"));
    request->setTag(HomeScreenCore::kRecommendTag);
    const std::string body = home.recommendReplyBody();
    for (auto _ : state) {
        home.core->recommend_pageIndex = 1;
        home.core->netRequestFinished(request, "", body);
        home.app.window()->layoutPass();
        benchmark::DoNotOptimize(home.core->tableRecommend_->visibleCells().size());
    }
    if (home.core->recommend_arr.size() != HomeScreenCore::kRecommendPageSize) state.SkipWithError("the reply did not fill the list");
}
BENCHMARK(BM_RecommendReply27)->Unit(benchmark::kMillisecond);

void BM_RecommendScrollFrame(benchmark::State& state) {
    Home home;
    if (!home.ready) return state.SkipWithError("the home screen did not load");
    listbench::scrollFrames(state, home.app, home.core->tableRecommend_);
}
BENCHMARK(BM_RecommendScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(1000);

void BM_RecommendFirstScroll(benchmark::State& state) {
    Home home;
    if (!home.ready) return state.SkipWithError("the home screen did not load");
    listbench::firstScrollFrames(state, home.app, home.core->tableRecommend_);
}
BENCHMARK(BM_RecommendFirstScroll)->Unit(benchmark::kMillisecond)->Iterations(1);

// The same list standing still: equal work in every frame, so its worst frame is the machine's.
void BM_RecommendStillFrame(benchmark::State& state) {
    Home home;
    if (!home.ready) return state.SkipWithError("the home screen did not load");
    listbench::scrollFrames(state, home.app, home.core->tableRecommend_, true);
}
BENCHMARK(BM_RecommendStillFrame)->Unit(benchmark::kMillisecond)->Iterations(1000);

void BM_StoreScrollFrame(benchmark::State& state) {
    Home home;
    if (!home.ready || !home.showStore()) return state.SkipWithError("the store list did not load");
    listbench::scrollFrames(state, home.app, home.core->myTable);
}
BENCHMARK(BM_StoreScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(1000);

void BM_StoreFirstScroll(benchmark::State& state) {
    Home home;
    if (!home.ready || !home.showStore()) return state.SkipWithError("the store list did not load");
    listbench::firstScrollFrames(state, home.app, home.core->myTable);
}
BENCHMARK(BM_StoreFirstScroll)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
