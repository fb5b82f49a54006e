// The full home screen's recommend list: handling one reply of 27 products (reading the SOAP body,
// the model, the reload and the layout of the visible rows), and scrolling the filled list one
// screen with a layout and a full draw of the window at scale 2 for every frame.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Foundation/NSBundle.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/NSValues.h"
#include "HomeScreenCore.h"
#include "MyShop_1_ViewController.h"
#include "NetWebServiceRequest.h"
#include "SoapEnvelope.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIRender.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

namespace {

// One todayRecommed answer as the service sends it. Picture addresses are left empty so the
// figures measure the screen, not picture downloads.
std::string recommendReplyBody() {
    Json products = Json::array();
    for (int id = 1; id <= 27; ++id) {
        products.push_back(Json{{"id", id},
                                {"productName", "莫尔维尔春季新款羊毛围巾 " + std::to_string(id)},
                                {"productDescription", "第" + std::to_string(id) + "号围巾，柔软亲肤，秋冬百搭。"},
                                {"productImage", ""},
                                {"productPrice", std::to_string(99 + id) + ".00"},
                                {"marketprice", std::to_string(129 + id) + ".00"},
                                {"rebates", 7.5},
                                {"stock", 20 + id},
                                {"sales", 3 * id},
                                {"addedTime", ""},
                                {"flage", id % 3 == 0 ? "1" : "0"},
                                {"url", "http://127.0.0.1:9/product/" + std::to_string(id) + "/0.html"},
                                {"storeid", 15}});
    }
    Json activities = Json::array();
    for (int n = 1; n <= 3; ++n)
        activities.push_back(Json{{"banner_img", ""}, {"share_url", ""}, {"activityName", "活动" + std::to_string(n)},
                                  {"thumbnails", ""}, {"productId", n}});
    Json result = {{"code", 200}, {"message", "成功"}, {"data", {{"activities", activities}, {"product", products}}}};
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><todayRecommedResponse><todayRecommedResult>" +
           SoapEnvelope::escapeCharacterData(result.dump()) +
           "</todayRecommedResult></todayRecommedResponse></soap:Body></soap:Envelope>";
}

struct Home {
    Home() {
        home = Sandbox::makeTemporaryHome("bench-home");
        Sandbox::setHome(home);
        NSUserDefaults::resetStandardUserDefaults();
        NSBundle::mainBundle().addResourceDir(PLUMET_RESOURCES_DIR);
        // Nothing listens there: the screen's own first requests fail at once and stay out of the way.
        Settings::shared().set("service.url", "http://127.0.0.1:9/service");
        NSRunLoop::mainRunLoop().reset();
        clock = std::make_shared<ManualClock>();
        NSRunLoop::mainRunLoop().setClock(clock);
        UIScreen::mainScreen().setBoundsSize(CGSizeMake(320, 568));
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 568));
        window->makeKeyAndVisible();
        screen = MyShop_1_ViewController::init();
        window->setRootViewController(UINavigationController::initWithRootViewController(screen));
        window->layoutPass();
        NSRunLoop::mainRunLoop().runUntil([] { return false; }, 0.2);
        core = screen->core();
        request = NetWebServiceRequest::serviceRequestUrl(SoapEnvelope::serviceURL(), SoapEnvelope::soapAction("todayRecommed"),
                                                          "todayRecommed", SoapEnvelope::none("todayRecommed"));
        request->setTag(HomeScreenCore::kRecommendTag);
        body = recommendReplyBody();
    }
    ~Home() {
        window->setRootViewController(nullptr);
        NSRunLoop::mainRunLoop().reset();
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
    void reply() {
        core->recommend_pageIndex = 1;
        core->netRequestFinished(request, "", body);
        window->layoutPass();
    }

    std::string home;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<MyShop_1_ViewController> screen;
    std::shared_ptr<HomeScreenCore> core;
    std::shared_ptr<NetWebServiceRequest> request;
    std::string body;
};

void BM_RecommendReply27(benchmark::State& state) {
    Home home;
    for (auto _ : state) {
        home.reply();
        benchmark::DoNotOptimize(home.core->tableRecommend_->visibleCells().size());
    }
    if (home.core->recommend_arr.size() != 27) state.SkipWithError("the reply did not fill the list");
}
BENCHMARK(BM_RecommendReply27)->Unit(benchmark::kMillisecond);

// One screen of scrolling in 30 frames; each iteration is one frame, laid out and, when `draw`,
// drawn. Without drawing it measures tiling the rows and reusing cells alone.
void BM_RecommendScrollFrame(benchmark::State& state, bool draw) {
    Home home;
    home.reply();
    auto table = home.core->tableRecommend_;
    const CGFloat screenHeight = table->bounds().size.height;
    const CGFloat step = screenHeight / 30;
    const CGFloat end = table->contentSize().height - screenHeight;
    CGFloat y = 0;
    for (auto _ : state) {
        y += step;
        if (y > end) y = 0;
        table->setContentOffset({0, y});
        home.window->layoutPass();
        if (draw) benchmark::DoNotOptimize(UIWindowRenderImage(home.window, 2));
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_RecommendScrollFrame, Drawn, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RecommendScrollFrame, LayoutOnly, false)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
