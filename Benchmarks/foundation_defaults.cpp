// The cost of keeping a product list in the user defaults as the home screen does after each page:
// the accumulated list set again and synchronised.
#include <Foundation/NSBundle.h>
#include <Foundation/NSRunLoop.h>
#include <Foundation/NSUserDefaults.h>

#include <benchmark/benchmark.h>

#include <filesystem>

namespace {

Json productPage(int page) {
    Json list = Json::array();
    for (int i = 1; i <= 27; ++i) {
        const std::string id = std::to_string(page * 100 + i);
        list.push_back({{"id", id},
                        {"title", "春季新款羊毛围巾 第" + id + "号"},
                        {"price", "199.00"},
                        {"marketprice", "299.00"},
                        {"rebate", "12.5"},
                        {"picurl", "http://127.0.0.1:8080/images/product/" + id + ".png"},
                        {"url", "http://127.0.0.1:8080/product/" + id + ".html"},
                        {"description", "第一行\n第二行\t说明"},
                        {"isadd", i % 2 ? "1" : "0"}});
    }
    return list;
}

// What a signed-in storekeeper's defaults hold besides the lists.
void fillSession(NSUserDefaults& d) {
    d.setObject("13800138000", "userName");
    d.setBool(true, "ISLOGIN");
    d.setObject("9f1c2e7a", "received_token");
    d.setObject("12", "store_id");
    d.setObject(productPage(90), "my_stroe_datas");
    d.synchronize();
}

// One page kept: the first page's list set and synchronised.
void BM_DefaultsKeepOnePage(benchmark::State& state) {
    auto& d = NSUserDefaults::standardUserDefaults();
    fillSession(d);
    const Json page = productPage(1);
    int round = 0;
    for (auto _ : state) {
        d.setObject(page, "recommend_datas");
        d.setObject(std::to_string(++round), "refresh_recommend");  // a change each time, so each round writes
        if (!d.synchronize()) state.SkipWithError("write failed");
    }
}
BENCHMARK(BM_DefaultsKeepOnePage)->Unit(benchmark::kMicrosecond);

// Ten pages scrolled: after page k the k pages so far are kept again, as the recommend list does.
void BM_DefaultsKeepTenPages(benchmark::State& state) {
    auto& d = NSUserDefaults::standardUserDefaults();
    fillSession(d);
    std::vector<Json> pages;
    for (int k = 1; k <= 10; ++k) pages.push_back(productPage(k));
    for (auto _ : state) {
        Json accumulated = Json::array();
        for (const Json& page : pages) {
            for (const auto& p : page) accumulated.push_back(p);
            d.setObject(accumulated, "recommend_datas");
            if (!d.synchronize()) state.SkipWithError("write failed");
        }
    }
}
BENCHMARK(BM_DefaultsKeepTenPages)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    const std::string home = Sandbox::makeTemporaryHome("defaultsbench");
    Sandbox::setHome(home);
    NSUserDefaults::resetStandardUserDefaults();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    NSUserDefaults::resetStandardUserDefaults();
    std::filesystem::remove_all(home);
    return 0;
}
