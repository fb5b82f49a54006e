// The local service under load: 1, 8 and 64 clients on kept-alive connections, each sending the signed
// GetStore of a logged-in storekeeper; requests per second, p50 and p99. A bare cpp-httplib server
// handing back an answer of the same size to the same clients, in the same run, is the floor the
// service is measured against (vs_floor). Long runs at 8 and 64 clients show whether the memory the
// service holds stays flat.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include "Foundation/NSCrypto.h"
#include "LocalService/LocalService.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <ctime>
#include <fstream>
#include <malloc.h>
#include <map>
#include <memory>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using plumet::service::Json;
using plumet::service::LocalService;
using plumet::service::ServiceSettings;
using Clock = std::chrono::steady_clock;


struct Call {
    std::string body;
    httplib::Headers headers;
};

class Service {
public:
    Service() {
        settings_ = ServiceSettings::load(ServiceSettings::defaultFile());
        std::string tmpl = (std::filesystem::temp_directory_path() / "plumet-service-load-XXXXXX").string();
        const char* made = mkdtemp(tmpl.data());
        if (made == nullptr) throw std::runtime_error("cannot make a folder for the service under " + tmpl);
        home_ = made;
        plumet::service::Options options;
        options.home = home_;
        options.logToStderr = false;
        options.recordRequests = 0;   // as plumet-service runs
        service_ = std::make_unique<LocalService>(settings_, options);
        port_ = service_->start(0);
    }
    ~Service() {
        service_.reset();
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
    }

    int port() const { return port_; }

    Call call(const std::string& operation, const std::string& data, const std::string& token) const {
        const std::string appver = "2.3.0", clientid = "1000", devid = "BENCH-0001", v = "1.0";
        // The service takes signed times within five minutes of its clock.
        const std::string t = std::to_string(std::time(nullptr));
        Call c;
        c.body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<soap:Envelope "
                 "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\n<soap:Body>\n<" +
                 operation + " xmlns=\"" + settings_.namespaceUri + "\">\n" +
                 (data.empty() ? std::string() : "<data>" + data + "</data>\n") + "</" + operation +
                 ">\n</soap:Body>\n</soap:Envelope>\n";
        const std::string sign = MD5Hex("w_apikey=" + settings_.apiKey + "w_appver=" + appver + "w_clientid=" +
                                    clientid + "w_devid=" + devid + "w_t=" + t + "w_v=" + v + "data=" + data +
                                    settings_.signSecret);
        c.headers = {{"SOAPAction", settings_.namespaceUri + operation},
                     {"w_apikey", settings_.apiKey},
                     {"w_appver", appver},
                     {"w_atoken", token},
                     {"w_clientid", clientid},
                     {"w_devid", devid},
                     {"w_t", t},
                     {"w_v", v},
                     {"w_sign", sign}};
        return c;
    }

    // The signed request a logged-in storekeeper's home screen sends.
    Call getStore() {
        if (token_.empty()) {
            const std::string login =
                Json{{"username", settings_.demoUser}, {"password", settings_.demoPassword}}.dump();
            const Call c = call("VerifyAccount", login, "");
            httplib::Client client("127.0.0.1", port_);
            auto res = client.Post("/tools/AppService.asmx", c.headers, c.body, "text/xml; charset=utf-8");
            const auto at = res ? res->body.find("access_token&quot;:&quot;") : std::string::npos;
            const auto at2 = res ? res->body.find("access_token\":\"") : std::string::npos;
            if (at2 != std::string::npos) token_ = res->body.substr(at2 + 15, 32);
            else if (at != std::string::npos) token_ = res->body.substr(at + 25, 32);
            if (token_.empty()) throw std::runtime_error("no login: " + (res ? res->body : "no answer"));
        }
        return call("GetStore", "", token_);
    }

private:
    ServiceSettings settings_;
    std::filesystem::path home_;
    std::unique_ptr<LocalService> service_;
    int port_ = 0;
    std::string token_;
};

Service& service() {
    static Service s;
    return s;
}

struct Load {
    double seconds = 0;
    double cpuSeconds = 0;           // of the whole process, clients included
    double serverCpuSeconds = 0;     // the same less the clients' threads
    std::vector<double> latencies;   // milliseconds
    size_t failures = 0;
};

double cpuSeconds() {
    rusage r{};
    ::getrusage(RUSAGE_SELF, &r);
    return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
           static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// `clients` threads, each on its own kept-alive connection, send `perClient` requests back to back.
Load runLoad(int port, const Call& call, int clients, int perClient) {
    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    std::atomic<size_t> failures{0};
    std::atomic<long long> clientCpuNs{0};
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, i] {
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);   // headers and body go out in two writes
            client.set_read_timeout(10, 0);
            auto& mine = latencies[static_cast<size_t>(i)];
            mine.reserve(static_cast<size_t>(perClient));
            ++ready;
            go.wait(false);   // asleep, not spinning: spinning clients would take the CPU the server needs
            for (int r = 0; r < perClient; ++r) {
                const auto start = Clock::now();
                auto res = client.Post("/tools/AppService.asmx", call.headers, call.body, "text/xml; charset=utf-8");
                if (!res || res->status != 200) ++failures;
                mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            }
            timespec cpu{};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
            clientCpuNs += static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec;
        });
    }
    while (ready.load() < clients) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double cpuStart = cpuSeconds();
    const auto start = Clock::now();
    go = true;
    go.notify_all();
    for (auto& t : threads) t.join();
    Load load;
    load.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    load.cpuSeconds = cpuSeconds() - cpuStart;
    for (auto& l : latencies) load.latencies.insert(load.latencies.end(), l.begin(), l.end());
    load.failures = failures.load();
    load.serverCpuSeconds = load.cpuSeconds - static_cast<double>(clientCpuNs.load()) / 1e9;
    return load;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    const size_t k = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
    return v[k];
}

void report(benchmark::State& state, const std::vector<Load>& loads) {
    std::vector<double> all;
    double requests = 0, seconds = 0, cpu = 0, serverCpu = 0;
    size_t failures = 0;
    for (const auto& l : loads) {
        all.insert(all.end(), l.latencies.begin(), l.latencies.end());
        requests += static_cast<double>(l.latencies.size());
        seconds += l.seconds;
        cpu += l.cpuSeconds;
        serverCpu += l.serverCpuSeconds;
        failures += l.failures;
    }
    // CPU the process spent per request, server and clients: less at the mercy of other load than the rate.
    state.counters["cpu_us_per_req"] = requests > 0 ? cpu * 1e6 / requests : 0;
    state.counters["server_cpu_us_per_req"] = requests > 0 ? serverCpu * 1e6 / requests : 0;
    state.counters["req_per_s"] = seconds > 0 ? requests / seconds : 0;
    state.counters["p50_ms"] = percentile(all, 0.50);
    state.counters["p99_ms"] = percentile(all, 0.99);
    state.counters["failures"] = static_cast<double>(failures);
}

constexpr int kRequestsPerRound = 4000;

// Requests per second of the floor, by number of clients, for the service's ratio to it.
std::map<int, double>& floorRates() {
    static std::map<int, double> rates;
    return rates;
}

double rateOf(const std::vector<Load>& loads) {
    double requests = 0, seconds = 0;
    for (const auto& l : loads) {
        requests += static_cast<double>(l.latencies.size());
        seconds += l.seconds;
    }
    return seconds > 0 ? requests / seconds : 0;
}

struct BareServer : httplib::Server {
    socket_t listeningSocket() const { return svr_sock_.load(); }
};

// The same clients against a server that only hands back a fixed answer of the same size. It keeps a
// thread for each kept-alive connection, as many as there are clients, which is cpp-httplib's best
// for them (its default eight threads would leave all but eight of 64 clients waiting).
void BM_BareHttplibLoad(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    Service& s = service();
    const Call call = s.getStore();
    std::string answer;
    {
        httplib::Client client("127.0.0.1", s.port());
        auto res = client.Post("/tools/AppService.asmx", call.headers, call.body, "text/xml; charset=utf-8");
        answer = res ? res->body : std::string(1000, 'x');
    }
    BareServer bare;
    bare.new_task_queue = [clients] { return new httplib::ThreadPool(static_cast<size_t>(clients) + 8); };
    bare.set_keep_alive_max_count(1000000);
    bare.Post(".*", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(answer, "text/xml; charset=utf-8");
    });
    bare.set_tcp_nodelay(true);
    const int port = bare.bind_to_any_port("127.0.0.1");
    ::listen(bare.listeningSocket(), SOMAXCONN);   // httplib's backlog of 5 drops connections when 64 clients start at once
    std::thread t([&] { bare.listen_after_bind(); });
    while (!bare.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<Load> loads;
    for (auto _ : state) {
        loads.push_back(runLoad(port, call, clients, std::max(1, kRequestsPerRound / clients)));
        state.SetIterationTime(loads.back().seconds);
    }
    bare.stop();
    t.join();
    report(state, loads);
    floorRates()[clients] = rateOf(loads);
}
BENCHMARK(BM_BareHttplibLoad)->Arg(1)->Arg(8)->Arg(64)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_ServiceLoad(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    Service& s = service();
    const Call call = s.getStore();
    std::vector<Load> loads;
    for (auto _ : state) {
        loads.push_back(runLoad(s.port(), call, clients, std::max(1, kRequestsPerRound / clients)));
        state.SetIterationTime(loads.back().seconds);
    }
    report(state, loads);
    const auto floor = floorRates().find(clients);
    if (floor != floorRates().end() && floor->second > 0) state.counters["vs_floor"] = rateOf(loads) / floor->second;
}
BENCHMARK(BM_ServiceLoad)->Arg(1)->Arg(8)->Arg(64)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

size_t residentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

// Bytes the allocator has handed out and not had back.
size_t heapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// 192,000 requests in six rounds: what the process holds at the end, and what it gained over the last
// four rounds (128,000 requests) per request, after two rounds in which thread stacks and allocator
// arenas settle (flat memory: about zero). Resident memory includes the clients' own threads; the heap
// in use counts only what is still held.
void BM_ServiceMemory(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    constexpr int kRounds = 6, kSettling = 2, kPerRound = 32000;
    Service& s = service();
    const Call call = s.getStore();
    runLoad(s.port(), call, clients, 4000 / clients);   // warm: workers, connections, statements
    // The rounds' latencies go into room taken and touched beforehand, so that they do not count as growth.
    Load all;
    all.latencies.assign(static_cast<size_t>(kRounds) * kPerRound, 0.0);
    size_t filled = 0;
    size_t rssFirst = 0, heapFirst = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            Load load = runLoad(s.port(), call, clients, kPerRound / clients);
            all.seconds += load.seconds;
            all.cpuSeconds += load.cpuSeconds;
            all.serverCpuSeconds += load.serverCpuSeconds;
            all.failures += load.failures;
            std::copy_n(load.latencies.begin(), std::min(load.latencies.size(), all.latencies.size() - filled),
                        all.latencies.begin() + static_cast<long>(filled));
            filled += load.latencies.size();
            load = Load{};
            if (round == kSettling - 1) {
                rssFirst = residentBytes();
                heapFirst = heapInUse();
            }
        }
        state.SetIterationTime(all.seconds);
    }
    const size_t rssLast = residentBytes(), heapLast = heapInUse();
    const double later = static_cast<double>(kPerRound) * (kRounds - kSettling);
    report(state, {all});
    state.counters["requests"] = static_cast<double>(kPerRound) * kRounds;
    state.counters["rss_mb"] = static_cast<double>(rssLast) / (1024.0 * 1024.0);
    state.counters["rss_growth_per_req"] = (static_cast<double>(rssLast) - static_cast<double>(rssFirst)) / later;
    state.counters["heap_mb"] = static_cast<double>(heapLast) / (1024.0 * 1024.0);
    state.counters["heap_growth_per_req"] = (static_cast<double>(heapLast) - static_cast<double>(heapFirst)) / later;
}
BENCHMARK(BM_ServiceMemory)->Arg(8)->Arg(64)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
