// The full home screen's handling of one recommend reply on the main thread, as delivered by the
// request: the answer read where it arrives (the result element, text and JSON, on the network
// thread: here on a thread of its own, untimed), then, timed, what the main thread does with it:
// the reply reported, the list kept in the user defaults, the table reloaded and laid out and the
// turn ended. 27 products is one page; 2,700 a very long answer.
// The second argument 1 also waits for the defaults' writer to have the list on disk, which the
// main thread does not. The floor beside it: the same body read by libxml2 and nlohmann alone.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>
#include <future>
#include <memory>
#include <string>

#include "Foundation/NSBundle.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/SerialWorker.h"
#include "Home/Views/HomeScreenCore.h"
#include "Home/Views/MyShop_1_ViewController.h"
#include "Common/Service/NetWebServiceRequest.h"
#include "Common/Service/SoapEnvelope.h"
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
    request->setSharesResult(core->sharesResult(HomeScreenCore::kRecommendTag));
    const bool waitForDisk = state.range(1) != 0;
    SerialWorker network;  // stands for the network thread, which reads every answer
    for (auto _ : state) {
        state.PauseTiming();
        core->recommend_pageIndex = 1;
        auto read = std::make_shared<std::promise<std::shared_ptr<NetWebServiceRequest::AnswerReading>>>();
        auto reading = read->get_future();
        network.post([read, &request, &body] { read->set_value(request->readAnswer(body, body)); });
        auto answer = reading.get();
        state.ResumeTiming();
        request->deliverReading(*answer, body);
        answer.reset();  // the report is over
        NSRunLoop::mainRunLoop().runOnce();  // the end of the turn: what it changed goes to the writer
        window->layoutPass();
        if (waitForDisk) NSUserDefaults::standardUserDefaults().waitForPendingWrites();
    }
    if (core->recommend_arr.size() != static_cast<size_t>(count)) state.SkipWithError("the reply did not fill the list");
    window->setRootViewController(nullptr);
    NSRunLoop::mainRunLoop().reset();
    NSUserDefaults::resetStandardUserDefaults();
    std::error_code ec;
    std::filesystem::remove_all(home, ec);
}
BENCHMARK(BM_HomeHandlesRecommendReply)
    ->ArgNames({"products", "disk"})
    ->Args({27, 0})
    ->Args({2700, 0})
    ->Args({27, 1})
    ->Args({2700, 1})
    ->Unit(benchmark::kMillisecond);

// The text of the first element of that name, depth first.
const xmlNode* findElement(const xmlNode* node, const char* name) {
    for (; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST name) == 0) return node;
        if (const xmlNode* found = findElement(node->children, name)) return found;
    }
    return nullptr;
}

// The floor: the document parsed, the result element's text taken and its JSON parsed, nothing else.
void BM_BareParse(benchmark::State& state) {
    const std::string body = recommendAnswer(static_cast<int>(state.range(0)));
    size_t products = 0;
    for (auto _ : state) {
        xmlDocPtr doc = xmlReadMemory(body.data(), static_cast<int>(body.size()), nullptr, "utf-8", XML_PARSE_NONET);
        const xmlNode* result = findElement(xmlDocGetRootElement(doc), "todayRecommedResult");
        xmlChar* text = result ? xmlNodeGetContent(result) : nullptr;
        Json parsed = Json::parse(text ? reinterpret_cast<const char*>(text) : "null", nullptr, false);
        products = parsed.is_object() ? parsed["data"]["product"].size() : 0;
        xmlFree(text);
        xmlFreeDoc(doc);
        benchmark::DoNotOptimize(parsed);
    }
    if (products != static_cast<size_t>(state.range(0))) state.SkipWithError("the floor did not read the list");
}
BENCHMARK(BM_BareParse)->ArgName("products")->Arg(27)->Arg(2700)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
