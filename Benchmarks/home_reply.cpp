// The full home screen's handling of one recommend reply on the main thread, as delivered by the
// request: the answer read (result element, text, JSON, log), the list kept in the user defaults
// and the table reloaded and laid out. 27 products is one page; 2,700 a very long answer.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Foundation/NSBundle.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSUserDefaults.h"
#include "HomeScreenCore.h"
#include "MyShop_1_ViewController.h"
#include "NetWebServiceRequest.h"
#include "SoapEnvelope.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

namespace {

std::string recommendAnswer(int count) {
    Json products = Json::array();
    for (int id = 1; id <= count; ++id) {
        products.push_back(Json{{"id", id},
                                {"productName", "莫尔维尔春季新款羊毛围巾 " + std::to_string(id)},
                                {"productDescription", "第" + std::to_string(id) + "号围巾，柔软亲肤，秋冬百搭。"},
                                {"productImage", "http://127.0.0.1:9/images/product/" + std::to_string(id % 40) + ".png"},
                                {"productPrice", std::to_string(99 + id % 100) + ".00"},
                                {"marketprice", std::to_string(129 + id % 100) + ".00"},
                                {"rebates", 7.5},
                                {"stock", 20 + id},
                                {"sales", 3 * id},
                                {"addedTime", ""},
                                {"flage", id % 3 == 0 ? "1" : "0"},
                                {"url", "http://127.0.0.1:9/product/" + std::to_string(id) + "/0.html"},
                                {"storeid", 15}});
    }
    Json result = {{"code", 200}, {"message", "成功"}, {"data", {{"activities", Json::array()}, {"product", products}}}};
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><todayRecommedResponse><todayRecommedResult>" +
           SoapEnvelope::escapeCharacterData(result.dump()) +
           "</todayRecommedResult></todayRecommedResponse></soap:Body></soap:Envelope>";
}

void BM_HomeHandlesRecommendReply(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string home = Sandbox::makeTemporaryHome("bench-home-reply");
    Sandbox::setHome(home);
    NSUserDefaults::resetStandardUserDefaults();
    NSBundle::mainBundle().addResourceDir(PLUMET_RESOURCES_DIR);
    // Nothing listens there: the screen's own first requests fail at once and stay out of the way.
    Settings::shared().set("service.url", "http://127.0.0.1:9/service");
    NSRunLoop::mainRunLoop().reset();
    NSRunLoop::mainRunLoop().setClock(std::make_shared<ManualClock>());
    UIScreen::mainScreen().setBoundsSize(CGSizeMake(320, 568));
    auto window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 568));
    window->makeKeyAndVisible();
    auto screen = MyShop_1_ViewController::init();
    window->setRootViewController(UINavigationController::initWithRootViewController(screen));
    window->layoutPass();
    NSRunLoop::mainRunLoop().runUntil([] { return false; }, 0.2);
    auto core = screen->core();
    const std::string body = recommendAnswer(count);
    auto request = NetWebServiceRequest::serviceRequestUrl(SoapEnvelope::serviceURL(), SoapEnvelope::soapAction("todayRecommed"),
                                                           "todayRecommed", SoapEnvelope::none("todayRecommed"));
    request->setTag(HomeScreenCore::kRecommendTag);
    request->setDelegate(core);
    for (auto _ : state) {
        core->recommend_pageIndex = 1;
        request->deliverAnswer(body, body);
        NSRunLoop::mainRunLoop().runOnce();  // the end of the turn: what it left to write is written
        window->layoutPass();
    }
    if (core->recommend_arr.size() != static_cast<size_t>(count)) state.SkipWithError("the reply did not fill the list");
    window->setRootViewController(nullptr);
    NSRunLoop::mainRunLoop().reset();
    NSUserDefaults::resetStandardUserDefaults();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
}
BENCHMARK(BM_HomeHandlesRecommendReply)->Arg(27)->Arg(2700)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
