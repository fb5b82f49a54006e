// The statistics screen's charts: three 30-day series built (display pass) and drawn at scale 2,
// and one frame of a chart scrolled sideways.
#include <benchmark/benchmark.h>

#include <memory>
#include "Foundation/NSRunLoop.h"
#include "Statistics/QVGraphView.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIRender.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIWindow.h"

namespace {

// Points per series and labels per chart; each point gets 90 points of width, so a chart is 2700
// wide.
constexpr int kDays = 30;

// Each value is (i * 37 + salt * 11) % 97 + 3, always between 3 and 99. For example, salt 1 and i
// 0 give 11 % 97 + 3 = 14. With `texts` it becomes the string "14.50" instead of the number.
Json series(int salt, bool texts) {
    Json values = Json::array();
    for (int i = 0; i < kDays; ++i) {
        const int v = (i * 37 + salt * 11) % 97 + 3;
        if (texts) values.push_back(std::to_string(v) + ".50");
        else values.push_back(v);
    }
    return values;
}

Json days() {
    Json keys = Json::array();
    // Labels run from day 30 down to day 1, with a zero added below 10 so every day has two
    // digits.
    for (int i = kDays; i >= 1; --i) keys.push_back("2015-03-" + std::string(i < 10 ? "0" : "") + std::to_string(i));
    return keys;
}

struct Screen {
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 568));
    std::vector<std::shared_ptr<UIScrollView>> scrolls;

    Screen() {
        window->setBackgroundColor(UIColor::whiteColor());
        window->makeKeyAndVisible();
    }
    // The three sections' containers, each with its sideways scroll view and chart.
    void addCharts() {
        // The first and third sections share a colour.
        const char* colors[] = {"#de5765", "#ffc95c", "#de5765"};
        for (int s = 0; s < 3; ++s) {
            // Scroll views are 302 wide and start at y 80, 250 and 420, 170 apart.
            auto scroll = std::make_shared<UIScrollView>(CGRectMake(8, 80 + 170.0 * s, 302, 100));
            scroll->setContentSize(CGSizeMake(kDays * 90, 100));
            auto chart = std::make_shared<QVGraphView>(CGRectMake(0, 10, kDays * 90, 80));
            // Only the middle section (s == 1) gets its values as strings.
            chart->setValues(series(s, s == 1));
            chart->setXvalues(days());
            chart->setGraphColor(colorFromHexString(colors[s]));
            scroll->addSubview(chart);
            window->addSubview(scroll);
            scrolls.push_back(scroll);
        }
    }
    // Without this, every addCharts call would stack three more scroll views onto the window.
    void clear() {
        for (auto& s : scrolls) s->removeFromSuperview();
        scrolls.clear();
    }
};

void BM_BuildAndDrawThreeCharts(benchmark::State& state) {
    NSRunLoop::mainRunLoop().setClock(std::make_shared<ManualClock>());
    Screen screen;
    // Timed work is building the three charts plus one render at scale 2; removing them is paused
    // out of the timing.
    for (auto _ : state) {
        screen.addCharts();
        auto image = UIWindowRenderImage(screen.window, 2);
        benchmark::DoNotOptimize(image);
        state.PauseTiming();
        screen.clear();
        state.ResumeTiming();
    }
    NSRunLoop::mainRunLoop().reset();
}
BENCHMARK(BM_BuildAndDrawThreeCharts)->Unit(benchmark::kMillisecond);

void BM_ScrollChartSideways(benchmark::State& state) {
    NSRunLoop::mainRunLoop().setClock(std::make_shared<ManualClock>());
    Screen screen;
    screen.addCharts();
    // The first full draw happens before the loop, so it stays out of the scrolling figures.
    benchmark::DoNotOptimize(UIWindowRenderImage(screen.window, 2));
    CGFloat x = 0;
    for (auto _ : state) {
        // Steps are 37 points. After x = 2331 passes 2300 (2700 - 400), x wraps to 0, staying
        // under the 2398 maximum offset of a 302-wide view.
        x = x > kDays * 90 - 400 ? 0 : x + 37;
        screen.scrolls[1]->setContentOffset(CGPointMake(x, 0));
        auto image = UIWindowRenderImage(screen.window, 2);
        benchmark::DoNotOptimize(image);
    }
    NSRunLoop::mainRunLoop().reset();
}
BENCHMARK(BM_ScrollChartSideways)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
