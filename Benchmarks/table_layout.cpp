// A 100-row product list with pictures and Chinese labels: reloading it, and scrolling one screen
// with a layout and a full draw of the window at scale 2 for every frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Foundation/NSRunLoop.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIRender.h"
#include "UIKit/UITableView.h"
#include "UIKit/UIWindow.h"

namespace {

// 100 rows of 135 make the content 13500 tall.
constexpr int kRows = 100;
constexpr CGFloat kRowHeight = 135;

class ProductCell : public UITableViewCell {
public:
    explicit ProductCell(const std::string& id) : UITableViewCell(UITableViewCellStyleDefault, id) {
        // The picture fills the row's full height, beside the two labels.
        picture = std::make_shared<UIImageView>(CGRectMake(10, 0, 144, 135));
        name = std::make_shared<UILabel>(CGRectMake(163, 15, 140, 40));
        name->setNumberOfLines(2);
        name->setFont(UIFont::systemFontOfSize(13));
        price = std::make_shared<UILabel>(CGRectMake(235, 81, 66, 13));
        price->setFont(UIFont::systemFontOfSize(12));
        price->setTextColor(UIColor::colorWithHexString("#e9395b"));
        contentView()->addSubview(picture);
        contentView()->addSubview(name);
        contentView()->addSubview(price);
        setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    }
    std::shared_ptr<UIImageView> picture;
    std::shared_ptr<UILabel> name, price;
};

class Products : public UITableViewDataSource, public UITableViewDelegate {
public:
    // Eight solid-colour images at scale 2 are made once and shared by every row.
    Products() {
        for (int i = 0; i < 8; ++i)
            pictures.push_back(UIImage::imageWithColor(UIColor::colorWithRed(0.1 * i, 0.5, 1 - 0.1 * i, 1), {144, 135}, 2));
    }
    int64_t numberOfRowsInSection(UITableView*, int64_t) override { return kRows; }
    CGFloat heightForRowAtIndexPath(UITableView*, const NSIndexPathRef&) override { return kRowHeight; }
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView* table, const NSIndexPathRef& p) override {
        // Every cell uses one identifier. When none can be reused, or the reused one is not a
        // ProductCell, the cast gives null and a new cell is made.
        auto cell = std::dynamic_pointer_cast<ProductCell>(table->dequeueReusableCellWithIdentifier("CellRecommend"));
        if (!cell) cell = std::make_shared<ProductCell>("CellRecommend");
        // Pictures cycle by row: row 9 gets picture 1.
        cell->picture->setImage(pictures[static_cast<size_t>(p->row()) % pictures.size()]);
        cell->name->setText("莫尔维尔春季新款羊毛围巾 第" + std::to_string(p->row() + 1) + "号");
        // Price is 99 plus the row, so row 0 shows ¥99.00 and row 99 shows ¥198.00.
        cell->price->setText("¥" + std::to_string(99 + p->row()) + ".00");
        return cell;
    }
    std::vector<std::shared_ptr<UIImage>> pictures;
};

struct Screen {
    Screen() {
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 568));
        window->setBackgroundColor(UIColor::whiteColor());
        // The table sits below a 64-point top bar and is 455 tall, so about 3.4 rows show at once.
        table = std::make_shared<UITableView>(CGRectMake(0, 64, 320, 455));
        // `products` is initialized before this body runs, and the same object serves as both data
        // source and delegate.
        table->setDataSource(products);
        table->setDelegate(products);
        window->addSubview(table);
        window->makeKeyAndVisible();
    }
    std::shared_ptr<Products> products = std::make_shared<Products>();
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UITableView> table;
};

// Each iteration reloads all rows and lays them out. The visible-cell count keeps the work from
// being optimized away.
void BM_TableReload(benchmark::State& state) {
    Screen screen;
    for (auto _ : state) {
        screen.table->reloadData();
        screen.window->layoutPass();
        benchmark::DoNotOptimize(screen.table->visibleCells().size());
    }
}
BENCHMARK(BM_TableReload)->Unit(benchmark::kMicrosecond);

// One screen of scrolling in 30 frames, each laid out and, when `draw`, drawn; without drawing it
// measures tiling and cell reuse alone.
void BM_TableScrollOneScreen(benchmark::State& state, bool draw) {
    Screen screen;
    // 455 / 30 gives about 15.17 points per frame, so one screen takes 30 frames.
    const CGFloat step = screen.table->bounds().size.height / 30;
    CGFloat y = 0;
    for (auto _ : state) {
        y += step;
        // The largest offset is 13500 - 455 = 13045. Past it, scrolling wraps back to the top.
        if (y > kRows * kRowHeight - 455) y = 0;
        screen.table->setContentOffset({0, y});
        screen.window->layoutPass();
        // Only the Drawn variant renders; LayoutOnly measures tiling and cell reuse.
        if (draw) benchmark::DoNotOptimize(UIWindowRenderImage(screen.window, 2));
    }
    // The kIsRate counter divides the iteration count by elapsed time, giving frames per second.
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_TableScrollOneScreen, Drawn, true)->Unit(benchmark::kMillisecond);
// Layout alone is fast enough to report in microseconds.
BENCHMARK_CAPTURE(BM_TableScrollOneScreen, LayoutOnly, false)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
