// The product-library picker: one library page of 27 products handled into its table (reading the
// SOAP body, the products, the reload and the layout of the visible rows), and the first page
// scrolled a screen at a time, every row made anew with its tile, laid out and drawn at scale 2.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "Foundation/NSUserDefaults.h"
#include "Foundation/NSValues.h"
#include "Kits/StatusOverlay.h"
#include "ListFrames.h"
#include "Common/Service/NetWebServiceRequest.h"
#include "Store/SelectCommodityViewController.h"
#include "Common/Service/SoapEnvelope.h"

namespace {

// One getProductLibrary answer as the service sends it, the twelve keys of each product. Picture
// addresses are left empty so the figures measure the screen, not picture downloads.
std::string libraryReplyBody() {
    Json products = Json::array();
    for (int id = 1; id <= 27; ++id) {
        products.push_back(Json{{"id", std::to_string(id)},
                                {"productName", "莫尔维尔春季新款羊毛围巾 柔软亲肤 " + std::to_string(id)},
                                {"productPrice", std::to_string(99 + id) + ".00"},
                                {"productImage", ""},
                                {"url", "http://127.0.0.1:9/product/" + std::to_string(id) + "/0.html"},
                                {"productDescription", "第" + std::to_string(id) + "号围巾，秋冬百搭。"},
                                {"sales", std::to_string(3 * id)},
                                {"stock", std::to_string(20 + id)},
                                {"addedTime", ""},
                                {"businessName", "素锦"},
                                {"categoryName", "围巾"},
                                {"sortId", std::to_string(id)}});
    }
    Json result = {{"code", 200}, {"message", "成功"}, {"data", {{"product", products}}}};
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
           "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><getProductLibraryResponse>"
           "<getProductLibraryResult>" +
           SoapEnvelope::escapeCharacterData(result.dump()) +
           "</getProductLibraryResult></getProductLibraryResponse></soap:Body></soap:Envelope>";
}

// The picker opened as the storekeeper opens it, its first page and menus in from the service.
std::shared_ptr<SelectCommodityViewController> openPicker(listbench::ServiceApp& app) {
    NSUserDefaults::standardUserDefaults().setObject("15", "SHOPID");
    auto picker = SelectCommodityViewController::init();
    app.show(picker);
    const bool loaded = app.waitFor([&] {
        auto lists = picker->listRequest();
        return picker->comArr.size() == SelectCommodityViewController::kPageSize && picker->_bOnlycatagary &&
               (!lists || lists->isFinished()) && !StatusOverlay::isShown();
    });
    return loaded ? picker : nullptr;
}

// Page 1 of a new sort answered again and again; the pictures have empty addresses, so the figures
// measure the screen, not downloads.
void BM_PickerPage27(benchmark::State& state) {
    listbench::ServiceApp app;
    if (!app.ok()) return state.SkipWithError("no login");
    auto picker = openPicker(app);
    if (!picker) return state.SkipWithError("the picker's first page did not load");
    auto request = NetWebServiceRequest::serviceRequestUrl(SoapEnvelope::serviceURL(), SoapEnvelope::soapAction("getProductLibrary"),
                                                           "getProductLibrary", SoapEnvelope::none("getProductLibrary"));
    request->setTag(SelectCommodityViewController::kPageTag);
    const std::string body = libraryReplyBody();
    for (auto _ : state) {
        picker->comArr.clear();
        picker->_pageIndex = 1;
        picker->netRequestFinished(request, "", body);
        app.window()->layoutPass();
        benchmark::DoNotOptimize(picker->BigScroll->visibleCells().size());
    }
    if (picker->comArr.size() != 27 || picker->_pageIndex != 2) state.SkipWithError("the reply did not fill the list");
}
BENCHMARK(BM_PickerPage27)->Unit(benchmark::kMillisecond);

// The picker as the storekeeper opens it, against the local service with its pictures: each
// iteration is one frame of scrolling the first page, one screen in 30 frames, rows coming into
// sight made anew with their tiles, laid out and drawn.
void BM_PickerScrollFrame(benchmark::State& state) {
    listbench::ServiceApp app;
    if (!app.ok()) return state.SkipWithError("no login");
    auto picker = openPicker(app);
    if (!picker) return state.SkipWithError("the picker's first page did not load");
    listbench::scrollFrames(state, app, picker->BigScroll);
}
BENCHMARK(BM_PickerScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(1000);

}  // namespace

BENCHMARK_MAIN();
