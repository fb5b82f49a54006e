// The product-library picker: one library page of 27 products handled into its table (reading the
// SOAP body, the products, the reload and the layout of the visible rows), and the first page
// scrolled a screen at a time, every row made anew with its tile, laid out and drawn at scale 2.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Foundation/NSBundle.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/NSValues.h"
#include "Kits/StatusOverlay.h"
#include "ListFrames.h"
#include "NetWebServiceRequest.h"
#include "SelectCommodityViewController.h"
#include "SoapEnvelope.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIRender.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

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

struct Picker {
    Picker() {
        home = Sandbox::makeTemporaryHome("bench-picker");
        Sandbox::setHome(home);
        NSUserDefaults::resetStandardUserDefaults();
        NSUserDefaults::standardUserDefaults().setObject("15", "SHOPID");
        NSBundle::mainBundle().addResourceDir(PLUMET_RESOURCES_DIR);
        // Nothing listens there: the screen's own first request fails at once and stays out of the way.
        Settings::shared().set("service.url", "http://127.0.0.1:9/service");
        NSRunLoop::mainRunLoop().reset();
        clock = std::make_shared<ManualClock>();
        NSRunLoop::mainRunLoop().setClock(clock);
        UIScreen::mainScreen().setBoundsSize(CGSizeMake(320, 568));
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 568));
        window->makeKeyAndVisible();
        screen = SelectCommodityViewController::init();
        window->setRootViewController(UINavigationController::initWithRootViewController(screen));
        window->layoutPass();
        NSRunLoop::mainRunLoop().runUntil([] { return false; }, 0.2);
        StatusOverlay::hide();
        // The brand and category lists count as asked: a page reply sends nothing further.
        screen->_bOnlybussiness = true;
        request = NetWebServiceRequest::serviceRequestUrl(SoapEnvelope::serviceURL(), SoapEnvelope::soapAction("getProductLibrary"),
                                                          "getProductLibrary", SoapEnvelope::none("getProductLibrary"));
        request->setTag(SelectCommodityViewController::kPageTag);
        body = libraryReplyBody();
    }
    ~Picker() {
        StatusOverlay::hide();
        window->setRootViewController(nullptr);
        NSRunLoop::mainRunLoop().reset();
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
    // Page 1 of a new sort, answered.
    void reply() {
        screen->comArr.clear();
        screen->_pageIndex = 1;
        screen->netRequestFinished(request, "", body);
        window->layoutPass();
    }

    std::string home;
    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<SelectCommodityViewController> screen;
    std::shared_ptr<NetWebServiceRequest> request;
    std::string body;
};

void BM_PickerPage27(benchmark::State& state) {
    Picker picker;
    for (auto _ : state) {
        picker.reply();
        benchmark::DoNotOptimize(picker.screen->BigScroll->visibleCells().size());
    }
    if (picker.screen->comArr.size() != 27 || picker.screen->_pageIndex != 2) state.SkipWithError("the reply did not fill the list");
}
BENCHMARK(BM_PickerPage27)->Unit(benchmark::kMillisecond);

// The picker as the storekeeper opens it, against the local service with its pictures: each
// iteration is one frame of scrolling the first page, one screen in 30 frames, rows coming into
// sight made anew with their tiles, laid out and drawn.
void BM_PickerScrollFrame(benchmark::State& state) {
    listbench::ServiceApp app;
    if (!app.ok()) return state.SkipWithError("no login");
    NSUserDefaults::standardUserDefaults().setObject("15", "SHOPID");
    auto picker = SelectCommodityViewController::init();
    app.show(picker);
    if (!app.waitFor([&] {
            auto lists = picker->listRequest();
            return picker->comArr.size() == SelectCommodityViewController::kPageSize && picker->_bOnlycatagary &&
                   (!lists || lists->isFinished()) && !StatusOverlay::isShown();
        }))
        return state.SkipWithError("the picker's first page did not load");
    listbench::scrollFrames(state, app, picker->BigScroll);
}
BENCHMARK(BM_PickerScrollFrame)->Unit(benchmark::kMillisecond)->Iterations(1000);

}  // namespace

BENCHMARK_MAIN();
