// The app's HTTP client beside libcurl's easy API sending the same bytes (headers, body, options of a
// service request) to one bare cpp-httplib server, kept alive or closing after each answer. The
// side-by-side runs both in turn in one loop, so load on the machine falls on both alike; its
// counters are the medians of each (microseconds) and their ratio.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "Foundation/NSRunLoop.h"
#include "Net/HTTPExchange.h"

namespace {

using Clock = std::chrono::steady_clock;

// Cap passed to setMaxResponseBytes: 4 << 20 is 4,194,304 bytes. The fixed answer is about 12,000
// bytes, so the cap never cuts it short.
constexpr size_t kMaxAnswer = 4u << 20;

// About a page of products, as the service answers.
const std::string& answer() {
    // Built once, on the first call. Function-local static initialisation is thread-safe, which
    // matters because the server's handler thread and the client both call answer().
    static const std::string text = [] {
        // The loop appends whole records until the text reaches at least 12,000 bytes, so the size
        // ends a little above that. Both clients compare the bytes they receive against
        // answer().size(), so any change here changes the check too.
        std::string s = "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope><soap:Body><r>";
        while (s.size() < 12000) s += "{\"id\":\"1001\",\"title\":\"羊毛围巾\",\"price\":\"199.00\"},";
        return s + "</r></soap:Body></soap:Envelope>";
    }();
    return text;
}

// Kept static because CURLOPT_POSTFIELDS stores only the pointer and does not copy the bytes. The
// body must therefore outlive every curl_easy_perform that uses it.
const std::string& requestBody() {
    static const std::string text =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
        "<soap:Body><todayRecommed xmlns=\"http://tempuri.org/\"><data>{\"pageindex\":\"1\",\"pagesize\":\"27\"}</data>"
        "</todayRecommed></soap:Body></soap:Envelope>";
    return text;
}

// Content-Length comes from the same body both clients send. Both clients are given this one list,
// so their requests carry identical headers.
HTTPHeaders requestHeaders(int port) {
    return {{"Host", "127.0.0.1"},
            {"Content-Type", "text/xml; charset=utf-8"},
            {"Content-Length", std::to_string(requestBody().size())},
            {"SOAPAction", "http://tempuri.org/todayRecommed"},
            {"w_apikey", "1a2b3c4d5e6f"},
            {"w_appver", "1.0"},
            {"w_atoken", "0123456789abcdef0123456789abcdef"},
            {"w_clientid", "1000"},
            {"w_devid", "fedcba9876543210fedcba9876543210"},
            {"w_devtype", "iOS"},
            {"w_nettype", "WIFI"},
            {"w_t", "1765500000"},
            {"w_v", "1.0"},
            {"w_sign", "00112233445566778899aabbccddeeff"}};
}

// Binds a free loopback port and serves on a thread of its own. The constructor returns only once
// the server is running; the destructor stops it and then joins the thread.
class BareServer {
public:
    explicit BareServer(bool keepAlive) {
        // Every POST, whatever its path, gets the same fixed answer.
        server_.Post(".*", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(answer(), "text/xml; charset=utf-8");
        });
        server_.set_tcp_nodelay(true);
        // A keep-alive count of 1 closes the connection after each answer, so every exchange in
        // the keepalive=0 runs opens a new connection.
        if (!keepAlive) server_.set_keep_alive_max_count(1);
        // bind_to_any_port picks a free port and returns it. That port is the one every URL built
        // here uses.
        port_ = server_.bind_to_any_port("127.0.0.1");
        // The thread captures this, so the object must not move while the thread runs. The
        // destructor joins the thread before the members go away.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~BareServer() {
        // stop() must come first: listen_after_bind does not return until it is called, and join
        // would otherwise block for good.
        server_.stop();
        thread_.join();
    }
    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/tools/AppService.asmx"; }

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// One exchange through the app's client, from start to the completion on the main run loop, and
// let go as the app's request object does: cancelled when released.
void appExchange(const std::string& url, const HTTPHeaders& headers) {
    // Each call makes a fresh exchange object, so every iteration pays for setting it up as well
    // as the round trip.
    auto ex = HTTPExchange::requestWithURL(url);
    for (const auto& [name, value] : headers) ex->addRequestHeader(name, value);
    ex->setRequestMethod("POST");
    ex->appendPostData(requestBody());
    ex->setTimeOutSeconds(10);
    ex->setFollowsRedirects(false);
    ex->setMaxResponseBytes(kMaxAnswer);
    bool done = false;
    size_t got = 0;
    // The block captures done and got by reference. An error leaves got at 0, so the size check
    // below throws.
    ex->setCompletionBlock([&](const std::shared_ptr<HTTPExchange>& e) {
        done = true;
        got = e->error() ? 0 : e->responseData().size();
    });
    ex->startAsynchronous();
    // If 10 seconds pass without completion, done stays false and got stays 0, and the check below
    // throws.
    NSRunLoop::mainRunLoop().runUntil([&] { return done; }, 10);
    ex->clearDelegatesAndCancel();
    if (got != answer().size()) throw std::runtime_error("the app's client got no full answer");
}

// libcurl on the calling thread with one easy handle, the same headers and options.
class CurlClient {
public:
    CurlClient(const std::string& url, const HTTPHeaders& headers) : url_(url) {
        easy_ = curl_easy_init();
        for (const auto& [name, value] : headers) headers_ = curl_slist_append(headers_, (name + ": " + value).c_str());
        // A header with an empty value removes libcurl's default header of that name. "Expect:"
        // also stops the 100-continue handshake, so curl sends only the app's header list.
        headers_ = curl_slist_append(headers_, "Accept:");
        headers_ = curl_slist_append(headers_, "Expect:");
        curl_easy_setopt(easy_, CURLOPT_URL, url_.c_str());
        // Without NOSIGNAL, libcurl may use signals for its timeouts, which is unsafe with the
        // server thread running.
        curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, 10000L);
        curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, 10000L);
        curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headers_);
        // The size is set explicitly so libcurl does not run strlen over the body.
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(requestBody().size()));
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDS, requestBody().data());
        // The unary + turns the captureless lambda into a plain function pointer, which the
        // variadic curl_easy_setopt needs. Returning s * n tells libcurl every byte was taken; any
        // other value aborts the transfer.
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* u) {
            static_cast<std::string*>(u)->append(d, s * n);
            return s * n;
        });
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, &body_);
    }
    ~CurlClient() {
        // The easy handle is cleaned up before the header list it points at is freed.
        curl_easy_cleanup(easy_);
        curl_slist_free_all(headers_);
    }
    // The one easy handle is reused, so libcurl can keep the connection open between performs when
    // the server allows it. body_ is cleared so each size check sees one answer only.
    void exchange() {
        body_.clear();
        if (curl_easy_perform(easy_) != CURLE_OK || body_.size() != answer().size())
            throw std::runtime_error("curl got no full answer");
    }

private:
    std::string url_;
    CURL* easy_ = nullptr;
    curl_slist* headers_ = nullptr;
    std::string body_;
};

void BM_AppClient(benchmark::State& state) {
    // A new server per benchmark run: a nonzero argument keeps connections alive, zero closes
    // after each answer.
    BareServer server(state.range(0) != 0);
    const HTTPHeaders headers = requestHeaders(server.port());
    for (auto _ : state) appExchange(server.url(), headers);
}
// UseRealTime because the work happens on the server and run-loop threads, not only the calling
// thread.
BENCHMARK(BM_AppClient)->ArgName("keepalive")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Curl(benchmark::State& state) {
    BareServer server(state.range(0) != 0);
    CurlClient curl(server.url(), requestHeaders(server.port()));
    for (auto _ : state) curl.exchange();
}
BENCHMARK(BM_Curl)->ArgName("keepalive")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Takes the vector by value because nth_element reorders it. For an even count it returns the
// upper middle: with 4 values, index 2, the third smallest. An empty vector gives 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void BM_SideBySide(benchmark::State& state) {
    BareServer server(state.range(0) != 0);
    const HTTPHeaders headers = requestHeaders(server.port());
    CurlClient curl(server.url(), headers);
    std::vector<double> app, lib;
    // Both exchanges run in each timed iteration, so the benchmark's own time covers the pair. The
    // counters split the pair apart.
    for (auto _ : state) {
        auto t0 = Clock::now();
        appExchange(server.url(), headers);
        auto t1 = Clock::now();
        curl.exchange();
        auto t2 = Clock::now();
        app.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        lib.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
    const double a = median(app), c = median(lib);
    state.counters["app_us"] = a;
    state.counters["curl_us"] = c;
    // A ratio above 1 means the app's client is slower. If curl's median is 0, the ratio is
    // reported as 0 instead of dividing by zero.
    state.counters["ratio"] = c > 0 ? a / c : 0;
}
BENCHMARK(BM_SideBySide)->ArgName("keepalive")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    // Creates the main run loop on the main thread before any benchmark drives it.
    NSRunLoop::mainRunLoop();
    // Must run before any curl_easy_init; libcurl's global setup is not thread-safe.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
