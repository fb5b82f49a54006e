// The road of one request: building and signing it, reading a full product page, one loopback round trip.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <cstdio>
#include <filesystem>
#include <thread>

#include "Foundation/NSBundle.h"
#include "Foundation/NSRunLoop.h"
#include "Common/Service/NetWebServiceRequest.h"
#include "Common/Additions/NSDictionary+KQLibraries.h"
#include "Common/Service/ServiceRequestKit.h"
#include "Common/Service/SoapEnvelope.h"
#include "Common/Service/SoapXmlParseHelper.h"

namespace {

// One page is 27 products. Titles carry & and <, so escaping the result text does real work.
// Descriptions carry \n and \t, which the JSON dump escapes. Ids run 1001 upward, and isadd is "1"
// for odd i.
Json productPage(int count = 27) {
    Json list = Json::array();
    for (int i = 1; i <= count; ++i) {
        list.push_back({{"id", std::to_string(1000 + i)},
                        {"title", "春季新款羊毛围巾 第" + std::to_string(i) + "号 & <限量>"},
                        {"price", "199.00"},
                        {"marketprice", "299.00"},
                        {"rebate", "12.5"},
                        {"picurl", "http://127.0.0.1:8080/images/product/" + std::to_string(i) + ".png"},
                        {"url", "http://127.0.0.1:8080/product/" + std::to_string(1000 + i) + ".html"},
                        {"description", "第一行\n第二行\t说明"},
                        {"isadd", i % 2 ? "1" : "0"}});
    }
    // The list sits at data.list, the key path ReadingScreen reads.
    return {{"code", 200}, {"message", ""}, {"data", {{"list", list}}}};
}

// Escapes the JSON as character data inside <opResult>, within <opResponse> in the service
// namespace. For example, "todayRecommed" gives todayRecommedResponse/todayRecommedResult.
std::string answerFor(const std::string& op, const std::string& resultText) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
           "<soap:Body><" + op + "Response xmlns=\"" + SoapEnvelope::serviceNamespace() + "\"><" + op + "Result>" +
           SoapEnvelope::escapeCharacterData(resultText) + "</" + op + "Result></" + op + "Response></soap:Body></soap:Envelope>";
}

std::shared_ptr<NetWebServiceRequest> buildRequest() {
    const std::string op = "todayRecommed";
    // The keyword's & goes through both JSON serialisation and the envelope's parameters. If
    // jsonString fails, "{}" is sent instead.
    Json params = {{"pageindex", "1"}, {"pagesize", "27"}, {"keyword", "围巾&帽子"}};
    auto r = NetWebServiceRequest::serviceRequestUrl(SoapEnvelope::serviceURL(), SoapEnvelope::soapAction(op), op,
                                                     SoapEnvelope::parameters(op, jsonString(params).value_or("{}")));
    r->setTag(1);
    r->setUserInfo(params);
    return r;
}

void BM_BuildAndSignRequest(benchmark::State& state) {
    // DoNotOptimize keeps the request from being optimised away. It is released at the end of each
    // iteration, so its destruction is timed too.
    for (auto _ : state) benchmark::DoNotOptimize(buildRequest());
}
BENCHMARK(BM_BuildAndSignRequest);

void BM_ReadProductPage(benchmark::State& state) {
    // The body is built once, outside the timed loop.
    const std::string body = answerFor("todayRecommed", productPage().dump());
    for (auto _ : state) {
        // Times both the bare result extraction and serviceResult's full reading of the same body.
        std::string result = SoapXmlParseHelper::SoapMessageResultXml(body, "todayRecommed");
        Json parsed = ServiceRequestKit::serviceResult(body);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(parsed);
    }
    // Reports throughput as iterations times the body size.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ReadProductPage);

// The app's whole reading of one reply as the main thread does it: the result element, the
// document's text, the JSON and the log line, with the log written to a file as the app's is.
// Arguments: the number of products; 1 to write debug lines (the whole result) as well.
class ReadingScreen : public ServiceRequestKit {
public:
    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>&, const Json& result) override {
        // A missing list, or one that is not an array, counts as 0 products.
        const Json* list = valueForKeyPath(result, "data.list");
        products = list && list->is_array() ? list->size() : 0;
    }
    size_t products = 0;
};

void BM_AppReadsReply(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    // Switches the log level per run. It is reset to "info" at the end so later benchmarks are not
    // affected.
    Settings::shared().set("log.level", state.range(1) ? "debug" : "info");
    const std::string op = "todayRecommed";
    const std::string body = answerFor(op, productPage(count).dump());
    auto screen = std::make_shared<ReadingScreen>();
    auto request = buildRequest();
    request->setDelegate(screen);
    for (auto _ : state) {
        // Reset each iteration, so a reply that never reaches requestSucceeded shows as 0 and
        // skips the run.
        screen->products = 0;
        request->deliverAnswer(body, body);
        if (screen->products != static_cast<size_t>(count)) state.SkipWithError("reply not read");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
    Settings::shared().set("log.level", "info");
}
BENCHMARK(BM_AppReadsReply)->Args({27, 0})->Args({2700, 0})->Args({27, 1})->Unit(benchmark::kMicrosecond);

// Both outcomes end the wait, so a failed request still finishes an iteration; failures are not
// counted.
struct Waiter : NetWebServiceRequestDelegate {
    bool done = false;
    void netRequestFinished(const std::shared_ptr<NetWebServiceRequest>&, const std::string&, const std::string&) override { done = true; }
    void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>&, const NetError&) override { done = true; }
};

void BM_LoopbackRoundTrip(benchmark::State& state) {
    httplib::Server server;
    const std::string answer = answerFor("todayRecommed", productPage().dump());
    server.Post(".*", [&](const httplib::Request&, httplib::Response& res) { res.set_content(answer, "text/xml; charset=utf-8"); });
    // Set before binding so it holds for every connection.
    server.set_tcp_nodelay(true);  // the test server, not the client, would otherwise add Nagle delays
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread t([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Points service.url at this server's port. It is set before any request in the loop is built.
    Settings::shared().set("service.url", "http://127.0.0.1:" + std::to_string(port) + "/tools/AppService.asmx");
    auto waiter = std::make_shared<Waiter>();
    // Each iteration builds, signs, sends and waits. After 10 seconds the wait gives up and the
    // iteration ends without an error.
    for (auto _ : state) {
        waiter->done = false;
        auto r = buildRequest();
        r->setDelegate(waiter);
        r->startAsynchronous();
        NSRunLoop::mainRunLoop().runUntil([&] { return waiter->done; }, 10);
    }
    // stop() must come before join, or listen_after_bind would never return.
    server.stop();
    t.join();
}
BENCHMARK(BM_LoopbackRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Uses a temporary home so the run writes nothing into a real one; it is removed on the way
    // out.
    std::string home = Sandbox::makeTemporaryHome("roadbench");
    Sandbox::setHome(home);
    NSRunLoop::mainRunLoop();
    // The log goes to a file, as the app's standard error does when it runs unattended.
    if (!std::freopen((home + "/log.txt").c_str(), "w", stderr)) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // This overload throws if removal fails.
    std::filesystem::remove_all(home);
    return 0;
}
