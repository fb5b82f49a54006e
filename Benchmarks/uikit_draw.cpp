// Drawing a whole window at scale 2 (640x1136): the demo screen with and without its alert,
// the PNG encoding of the result, and the text measurement a label does.
#include <benchmark/benchmark.h>

#include "DemoScreen.h"
#include "Foundation/NSRunLoop.h"

namespace {

void BM_DrawDemoScreen(benchmark::State& state) {
    NSRunLoop::mainRunLoop().setClock(std::make_shared<ManualClock>());
    DemoScreen demo;
    if (state.range(0)) demo.showAlert();
    for (auto _ : state) {
        auto image = UIWindowRenderImage(demo.window, 2);
        benchmark::DoNotOptimize(image);
    }
    state.SetLabel(state.range(0) ? "with alert" : "plain");
    UIAlertView::dismissAll();
    NSRunLoop::mainRunLoop().reset();
}
BENCHMARK(BM_DrawDemoScreen)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_EncodeScreenPNG(benchmark::State& state) {
    NSRunLoop::mainRunLoop().setClock(std::make_shared<ManualClock>());
    DemoScreen demo;
    auto image = UIWindowRenderImage(demo.window, 2);
    for (auto _ : state) benchmark::DoNotOptimize(image->encodePNG());
    NSRunLoop::mainRunLoop().reset();
}
BENCHMARK(BM_EncodeScreenPNG)->Unit(benchmark::kMillisecond);

void BM_MeasureLabelText(benchmark::State& state) {
    auto font = UIFont::systemFontOfSize(13);
    const std::string text = "消费者凡在MorvalePlumet上成功购买商品，均有机会获得店主以积分形式出让的返利。";
    for (auto _ : state) benchmark::DoNotOptimize(sizeWithFont(text, font, CGSizeMake(185, 1000)));
}
BENCHMARK(BM_MeasureLabelText)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
