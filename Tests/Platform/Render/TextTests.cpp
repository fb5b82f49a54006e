#include <gtest/gtest.h>
#include <pango/pango.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "CoreGraphics/CGContext.h"
#include "Foundation/NSRunLoop.h"
#include "Render/FontWarming.h"
#include "Render/TextLayout.h"
#include "Render/TextLayoutCache.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIRender.h"

namespace {

TEST(TextMetrics, WidthGrowsWithTheTextAndHeightWithWrapping) {
    auto font = UIFont::systemFontOfSize(14);
    CGSize one = sizeWithFont("商品", font), two = sizeWithFont("商品推荐", font);
    EXPECT_GT(one.width, 20);
    EXPECT_GT(two.width, one.width * 1.8);
    EXPECT_EQ(one.height, two.height);
    EXPECT_EQ(sizeWithFont("", font), CGSizeMake(0, 0));
    CGSize wrapped = sizeWithFont("消费者凡在上成功购买商品均有机会获得店主以积分形式出让的返利", font, CGSizeMake(100, 1000));
    EXPECT_LE(wrapped.width, 100);
    EXPECT_GT(wrapped.height, one.height * 3);
    // A box only two lines high keeps two lines.
    CGSize capped = sizeWithFont("消费者凡在上成功购买商品均有机会获得店主以积分形式出让的返利", font,
                                 CGSizeMake(100, one.height * 2 + 1));
    EXPECT_LT(capped.height, one.height * 2 + 2);
    EXPECT_GT(sizeWithFont("商品", UIFont::systemFontOfSize(20)).width, one.width);
    EXPECT_GT(sizeWithFont("商品", UIFont::boldSystemFontOfSize(14)).width, one.width - 1);
}

TEST(TextMetrics, LabelSizeToFitMatchesTheMeasuredText) {
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 10, 10));
    label->setFont(UIFont::systemFontOfSize(16));
    label->setText("我的店铺 Plumet");
    label->sizeToFit();
    EXPECT_EQ(label->frame().size, sizeWithFont("我的店铺 Plumet", UIFont::systemFontOfSize(16)));
    label->setNumberOfLines(0);
    CGSize fit = label->sizeThatFits(CGSizeMake(40, 1000));
    EXPECT_GT(fit.height, label->frame().size.height * 2);
}

TEST(TextMetrics, LongSingleLineIsTruncatedWithAnEllipsis) {
    TextLayout layout("这是一个很长很长很长很长的商品名称", FontSpec{kRenderFontFamily, 14, false});
    layout.setWidth(80);
    layout.setMaxLines(1);
    layout.setBreakMode(TextBreak::TruncateTail);
    EXPECT_TRUE(layout.isTruncated());
    EXPECT_EQ(layout.lineCount(), 1);
    EXPECT_LE(layout.size().width, 80);
    TextLayout shortText("短", FontSpec{kRenderFontFamily, 14, false});
    shortText.setWidth(80);
    shortText.setMaxLines(1);
    shortText.setBreakMode(TextBreak::TruncateTail);
    EXPECT_FALSE(shortText.isTruncated());
}

TEST(TextMetrics, AdjustsFontSizeDownToTheMinimumScale) {
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 60, 20));
    label->setFont(UIFont::systemFontOfSize(20));
    label->setText("一二三四五六七八");
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.5);
    EXPECT_LT(label->fittedFont()->pointSize(), 20);
    EXPECT_GE(label->fittedFont()->pointSize(), 10);
    label->setMinimumScaleFactor(0.9);
    EXPECT_GE(label->fittedFont()->pointSize(), 18);
}

TEST(TextDrawing, DrawnInkStaysInsideTheMeasuredBox) {
    auto font = UIFont::systemFontOfSize(20);
    CGSize s = sizeWithFont("商品推荐", font);
    auto img = CGImage::create(200, 80);
    CGContext ctx(img, 2);
    drawTextInContext(ctx, "商品推荐", CGRectMake(0, 0, 100, 40), font, {0, 0, 0, 1}, NSTextAlignmentLeft,
                      NSLineBreakByClipping, 1, false);
    int inkRight = -1;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 200; ++x)
            if (img->pixelAt(x, y).a > 0.5) inkRight = std::max(inkRight, x);
    ASSERT_GT(inkRight, 0);
    EXPECT_LE(inkRight, static_cast<int>(s.width * 2) + 1);
    EXPECT_GT(inkRight, static_cast<int>(s.width * 2) - 8);
}

}  // namespace

namespace {

// A label that strikes its text through, drawn by overriding drawTextInRect.
class StrikeLabel : public UILabel {
public:
    using UILabel::UILabel;
    void drawTextInRect(CGContext& context, CGRect rect) override {
        UILabel::drawTextInRect(context, rect);
        context.setFillColor({1, 0, 0, 1});
        context.fillRect(CGRectMake(0, rect.size.height / 2, sizeWithFont(text(), font()).width, 1));
    }
};

TEST(TextDrawing, LabelSubclassesDrawAroundTheirText) {
    auto label = std::make_shared<StrikeLabel>(CGRectMake(0, 0, 100, 20));
    label->setText("¥128.00");
    label->setFont(UIFont::systemFontOfSize(10));
    auto img = UIViewRenderImage(label, 2);
    ASSERT_TRUE(img);
    auto mid = img->pixelAt(4, 20);
    EXPECT_NEAR(mid.r, 1, 0.05);
    EXPECT_LT(mid.g, 0.1);
    EXPECT_EQ(img->pixelAt(190, 20).a, 0);  // the line ends with the text
}

}  // namespace

namespace {

TEST(TextLayoutCache, KeepsLayoutsByEverythingThatShapesThemAndDropsTheLeastRecentlyUsed) {
    TextLayoutCache cache(3);
    const FontSpec font{kRenderFontFamily, 14, false};
    const TextLayoutKey key{"商品推荐", font, 80, 1, TextAlign::Left, TextBreak::TruncateTail};
    auto first = cache.layout(key);
    EXPECT_EQ(cache.layout(key), first);
    EXPECT_EQ(first->width(), 80);
    EXPECT_TRUE(first->size().width > 0 && first->size().width <= 80);
    // Each of these lays the text out differently, so none may be served the first layout.
    std::vector<TextLayoutKey> others(5, key);
    others[0].text = "我的店铺";
    others[1].font.size = 16;
    others[2].width = 40;
    others[3].maxLines = 2;
    others[4].align = TextAlign::Center;
    TextLayoutCache wide(16);
    auto kept = wide.layout(key);
    for (const auto& other : others) EXPECT_NE(wide.layout(other), kept) << other.text << " " << other.width;
    EXPECT_EQ(wide.layout(key), kept);

    // Past the capacity the least recently used goes: the first key was used last but one.
    const TextLayoutKey second{"二", font}, third{"三", font}, fourth{"四", font};
    auto secondLayout = cache.layout(second);
    cache.layout(third);
    EXPECT_EQ(cache.layout(key), first);
    cache.layout(fourth);
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache.layout(key), first);
    EXPECT_NE(cache.layout(second), secondLayout);

    // A page of text is laid out each time and pushes no label out.
    std::string page;
    while (page.size() <= TextLayoutCache::kLongestKeptText) page += "商品推荐";
    const TextLayoutKey pageKey{page, font, 200};
    auto pageLayout = cache.layout(pageKey);
    EXPECT_GT(pageLayout->lineCount(), 1);
    EXPECT_NE(cache.layout(pageKey), pageLayout);
    EXPECT_EQ(cache.layout(key), first);
}

// Fonts readied ahead on a thread of their own: the main thread goes on laying out and drawing text
// meanwhile, without waiting for the warming, then takes the warmed fonts over; its text, in the
// fonts it used before, the fonts warmed and others, measures and draws exactly as before.
TEST(FontWarming, TheMainThreadNeverWaitsAndItsTextIsUnchanged) {
    struct Sample {
        std::string text;
        std::shared_ptr<UIFont> font;
    };
    const std::vector<Sample> samples = {
        {"莫尔维尔春季新款羊毛围巾", UIFont::systemFontOfSize(13)},
        {"￥128.50 +27.5", UIFont::systemFontOfSize(27)},
        {"下拉刷新", UIFont::boldSystemFontOfSize(13)},
        {"商品推荐 Plumet", UIFont::systemFontOfSize(9.5)},  // in no list
    };
    auto seen = [&] {
        std::vector<std::string> out;
        for (const auto& s : samples) {
            auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 110, 60));
            label->setNumberOfLines(0);
            label->setFont(s.font);
            label->setText(s.text);
            const FontMetrics m = fontMetricsFor(s.font->spec());
            const CGSize size = sizeWithFont(s.text, s.font);
            out.push_back(NSStringFromCGSize(size) + " " + std::to_string(m.ascender) + " " + std::to_string(m.lineHeight) + " " +
                          UIViewRenderImage(label, 2)->encodePNG());
        }
        return out;
    };
    TextLayoutCache::shared().clear();
    const auto before = seen();
    ASSERT_FALSE(warmedFontsTakenOver());
    const TextLayoutKey kept{"商品推荐", UIFont::systemFontOfSize(13)->spec()};
    auto keptBefore = TextLayoutCache::shared().layout(kept);
    PangoFontMap* oldMap = pango_context_get_font_map(pango_layout_get_context(keptBefore->pango()));
    g_object_add_weak_pointer(G_OBJECT(oldMap), reinterpret_cast<gpointer*>(&oldMap));

    // Enough fonts that warming them all takes far longer than the text below.
    std::vector<FontSpec> fonts;
    for (CGFloat size = 8; size <= 40; size += 0.25) fonts.push_back(UIFont::systemFontOfSize(size)->spec());
    fonts.push_back(UIFont::boldSystemFontOfSize(13)->spec());
    warmFontsAhead(fonts, "0123456789.,:%+-￥", 2);
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 200, 30));
    label->setFont(UIFont::systemFontOfSize(41));
    label->setText("新款羊毛围巾");
    ASSERT_TRUE(UIViewRenderImage(label, 2));
    EXPECT_FALSE(warmedFontsTakenOver()) << "the text above was drawn while the fonts were still being warmed";

    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntil([] { return warmedFontsTakenOver(); }, 120));
    // What was kept from before is laid out anew after the next frame, and the replaced font map
    // goes with the last layout made with it.
    ASSERT_TRUE(UIViewRenderImage(label, 2));
    keptBefore.reset();
    label.reset();
    EXPECT_TRUE(NSRunLoop::mainRunLoop().runUntil([&] { return oldMap == nullptr; }, 10)) << "the replaced font map is still alive";
    auto keptAfter = TextLayoutCache::shared().layout(kept);
    EXPECT_TRUE(keptAfter->usesCurrentFontMap());
    if (oldMap) g_object_remove_weak_pointer(G_OBJECT(oldMap), reinterpret_cast<gpointer*>(&oldMap));
    TextLayoutCache::shared().clear();
    const auto after = seen();
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) EXPECT_TRUE(after[i] == before[i]) << samples[i].text;
}

// A process that ends right after starting the warming, before any font is warmed: the text
// libraries' clean-up at exit must not free what the warming thread shapes with. Run many times
// under the sanitizers, each a fresh run of this program that does only that. Whatever the timing,
// each run checks that the wait at exit is registered after the shaping library's clean-up (so runs
// before it) and before the thread starts: by the steps told as warmFontsAhead goes, and by the wait
// itself running at exit between the child's own exit handlers registered at those two steps.
std::mutex warmingStepsMutex;
std::vector<std::string>& warmingSteps() {
    static auto* steps = new std::vector<std::string>();
    return *steps;
}
bool warmingStepTold(const char* step) {
    std::lock_guard lock(warmingStepsMutex);
    return std::find(warmingSteps().begin(), warmingSteps().end(), step) != warmingSteps().end();
}
void tellWarmingStep(const char* step) {
    std::lock_guard lock(warmingStepsMutex);
    warmingSteps().push_back(step);
}
std::vector<std::string> warmingStepsTold() {
    std::lock_guard lock(warmingStepsMutex);
    return warmingSteps();
}
constexpr int kOutOfOrder = 3;

// This test program run again for the current test alone, with `variable` set to `value`; its own
// report unseen (a sanitizer's goes to standard error and fails the exit status). Its wait status, or
// -1 when it could not be run. Spawned, not forked: the sanitizers' allocator is not safe across a
// fork with threads.
int runAloneWith(const char* variable, const std::string& value) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back(std::string(variable) + "=" + value);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    char* argv[] = {self.data(), const_cast<char*>(filter.c_str()), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const bool spawned = posix_spawn(&child, self.c_str(), &quiet, nullptr, argv, envp.data()) == 0;
    posix_spawn_file_actions_destroy(&quiet);
    int status = 0;
    return spawned && waitpid(child, &status, 0) == child ? status : -1;
}

TEST(FontWarming, AProcessEndingRightAfterStartingItEndsClean) {
    constexpr const char* kChild = "PLUMET_WARM_THEN_EXIT";
    if (std::getenv(kChild)) {
        setFontWarmingStepObserver([](const char* step) {
            tellWarmingStep(step);
            // Exit handlers run last registered first: the wait must run after one registered as the
            // thread starts, and before one registered once the shaping is set up.
            if (std::string(step) == "shaping set up") std::atexit([] {
                if (!warmingStepTold("exit wait ran")) {
                    std::fprintf(stderr, "the wait at exit did not run before the shaping library's clean-up\n");
                    std::_Exit(kOutOfOrder);
                }
            });
            if (std::string(step) == "thread started") std::atexit([] {
                if (warmingStepTold("exit wait ran")) {
                    std::fprintf(stderr, "the wait at exit was registered after the thread started\n");
                    std::_Exit(kOutOfOrder);
                }
            });
        });
        std::vector<FontSpec> fonts;
        for (CGFloat size = 8; size <= 20; size += 0.5) fonts.push_back(UIFont::systemFontOfSize(size)->spec());
        warmFontsAhead(fonts, "0123456789.,:%+-￥", 2);
        const std::vector<std::string> taken = warmingStepsTold();
        if (taken != std::vector<std::string>{"shaping set up", "exit wait registered", "thread started"}) {
            for (const auto& step : taken) std::fprintf(stderr, "step: %s\n", step.c_str());
            std::_Exit(kOutOfOrder);
        }
        std::exit(0);
    }
    for (int run = 0; run < 24; ++run) {
        const int status = runAloneWith(kChild, "1");
        ASSERT_NE(status, -1);
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == kOutOfOrder)
            << "run " << run << ": the wait at exit is not registered between the shaping set-up and the thread's start";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << run << " ended with status " << status;
    }
}

// Making the warming's thread throws what the system or the allocator throws (no thread to give, no
// memory for the thread's state): the caller is not stopped by it and goes on with its own fonts, and
// "thread started" is never told. Each case in a fresh run of this program, as warming starts once.
TEST(FontWarming, AThreadThatCannotBeMadeLeavesTheCallerGoingOn) {
    constexpr const char* kChild = "PLUMET_WARMING_THREAD_FAILS";
    constexpr int kThrew = 4;
    if (const char* how = std::getenv(kChild)) {
        setFontWarmingStepObserver(tellWarmingStep);
        failFontWarmingThread(std::string(how) == "bad_alloc"
                                  ? std::make_exception_ptr(std::bad_alloc())
                                  : std::make_exception_ptr(std::system_error(EAGAIN, std::generic_category(), "thread")));
        try {
            warmFontsAhead({UIFont::systemFontOfSize(13)->spec()}, "0123456789", 2);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "warmFontsAhead threw: %s\n", e.what());
            std::_Exit(kThrew);
        }
        const std::vector<std::string> taken = warmingStepsTold();
        if (taken != std::vector<std::string>{"shaping set up", "exit wait registered", "thread not made"}) {
            for (const auto& step : taken) std::fprintf(stderr, "step: %s\n", step.c_str());
            std::_Exit(kOutOfOrder);
        }
        // The caller's text, in the fonts it loads itself.
        if (sizeWithFont("商品", UIFont::systemFontOfSize(13)).width <= 0 || warmedFontsTakenOver()) std::_Exit(kOutOfOrder);
        std::exit(0);
    }
    for (const char* how : {"bad_alloc", "system_error"}) {
        SCOPED_TRACE(how);
        const int status = runAloneWith(kChild, how);
        ASSERT_NE(status, -1);
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == kThrew) << "the failure left warmFontsAhead";
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == kOutOfOrder)
            << "its steps were not: shaping set up, exit wait registered, thread not made";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "ended with status " << status;
    }
}

// A label drawn from a kept layout shows what a label drawn afresh shows, after any change that
// moves its lines.
TEST(TextLayoutCache, LabelsDrawFromKeptLayoutsExactlyAsAfresh) {
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 120, 40));
    label->setFont(UIFont::systemFontOfSize(13));
    label->setNumberOfLines(2);
    label->setText("莫尔维尔春季新款羊毛围巾，柔软亲肤");
    auto png = [&] { return UIViewRenderImage(label, 2)->encodePNG(); };
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const std::vector<Change> changes = {
        {"text", [&] { label->setText("真丝丝巾限时特惠，每日限量"); }},
        {"font", [&] { label->setFont(UIFont::systemFontOfSize(15)); }},
        {"alignment", [&] { label->setTextAlignment(NSTextAlignmentCenter); }},
        {"width", [&] { label->setFrame(CGRectMake(0, 0, 90, 40)); }},
        {"lines", [&] { label->setNumberOfLines(1); }},
        {"break mode", [&] { label->setLineBreakMode(NSLineBreakByTruncatingHead); }},
    };
    TextLayoutCache::shared().clear();
    std::string before = png();
    EXPECT_TRUE(png() == before);  // the second draw uses the kept layout
    for (const auto& change : changes) {
        change.apply();
        const std::string drawn = png();
        EXPECT_FALSE(drawn == before) << change.what;
        TextLayoutCache::shared().clear();
        EXPECT_TRUE(png() == drawn) << change.what;
        before = drawn;
    }
}

}  // namespace

namespace {

// A label that shrinks its text takes the largest half-point step down from its font's size that
// fits (the smallest step allowed when none does), whatever the width. What it found is kept per
// text, font, box and line count: asked again, or for many labels at once, each gets its own.
TEST(TextMetrics, FittedFontIsTheLargestHalfPointStepThatFits) {
    struct Case {
        std::string text;
        CGFloat size, width, height, minimumScale;
        long lines;
    };
    std::vector<Case> cases = {
        {"一二三四五六七八", 20, 60, 20, 0.5, 1},     // far down
        {"一二三四五六七八", 20, 150, 20, 0.5, 1},    // one step or two
        {"一二三四五六七八", 20, 159, 20, 0.5, 1},    // just under the full width
        {"一二三四五六七八", 20, 20, 20, 0.5, 1},     // nothing fits: the smallest step
        {"¥128.50 Plumet", 17, 70, 20, 0.3, 1},       // Latin letters and digits
        {"莫尔维尔春季新款羊毛围巾", 15, 100, 40, 0.6, 2},  // wrapped over two lines
        {"莫尔维尔春季新款羊毛围巾", 15, 60, 30, 0.5, 0},   // as many lines as fit the height
        // A size that is not a multiple of half a point: the steps are 13.3, 12.8, 12.3...
        {"一二三四五六七八", 13.3, 100, 20, 0.5, 1},
        {"一二三四五六七八", 13.3, 80, 20, 0.5, 1},
        {"一二三四五六七八", 13.3, 60, 20, 0.5, 1},
        {"¥128.50 Plumet", 13.3, 70, 20, 0.5, 1},
        {"莫尔维尔春季新款羊毛围巾", 13.3, 90, 34, 0.5, 2},
    };
    // Widths right at a step's own width and a point under it, where a step up only just fits or
    // only just does not.
    for (const char* text : {"一二三四五六七八", "¥128.50 Plumet", "+27.5"})
        for (CGFloat s = 26.5; s >= 20; s -= 0.5) {
            const CGFloat w = sizeWithFont(text, UIFont::systemFontOfSize(s)).width;
            cases.push_back({text, 27, w, 40, 0.7, 1});
            cases.push_back({text, 27, w - 1, 40, 0.7, 1});
        }
    auto expectedFor = [](const Case& c) {
        auto fits = [&](CGFloat size) {
            const FontSpec spec{kRenderFontFamily, size, false};
            if (c.lines == 1) return sizeWithFont(c.text, UIFont::systemFontOfSize(size)).width <= c.width;
            TextLayout layout(c.text, spec);
            layout.setWidth(c.width);
            return (c.lines == 0 || layout.lineCount() <= c.lines) && layout.size().height <= c.height + 0.5;
        };
        std::vector<CGFloat> steps;
        for (CGFloat s = c.size; s >= c.size * c.minimumScale; s -= 0.5) steps.push_back(s);
        for (CGFloat s : steps)
            if (fits(s)) return s;
        return steps.back();
    };
    auto fittedFor = [](const Case& c) {
        auto label = std::make_shared<UILabel>(CGRectMake(0, 0, c.width, c.height));
        label->setFont(UIFont::systemFontOfSize(c.size));
        label->setText(c.text);
        label->setNumberOfLines(c.lines);
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumScaleFactor(c.minimumScale);
        return label->fittedFont()->pointSize();
    };
    std::vector<CGFloat> expected;
    for (const auto& c : cases) expected.push_back(expectedFor(c));
    // Measured, then all asked again in the other order, when every answer is kept.
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(fittedFor(cases[i]), expected[i]) << cases[i].text << " in " << cases[i].width;
    for (size_t i = cases.size(); i-- > 0;)
        EXPECT_EQ(fittedFor(cases[i]), expected[i]) << cases[i].text << " in " << cases[i].width << ", asked again";
}

// A label whose text, font, width or line count changes is measured for what it now shows.
TEST(TextMetrics, AShrinkingLabelIsMeasuredAgainWhenWhatItShowsChanges) {
    auto label = std::make_shared<UILabel>(CGRectMake(0, 0, 60, 20));
    label->setFont(UIFont::systemFontOfSize(20));
    label->setText("一二三四五六七八");
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(0.3);
    const CGFloat narrow = label->fittedFont()->pointSize();
    EXPECT_LT(narrow, 20);
    label->setFrame(CGRectMake(0, 0, 200, 20));
    EXPECT_EQ(label->fittedFont()->pointSize(), 20) << "wide enough now";
    label->setFrame(CGRectMake(0, 0, 60, 20));
    EXPECT_EQ(label->fittedFont()->pointSize(), narrow);
    label->setText("一二");
    EXPECT_EQ(label->fittedFont()->pointSize(), 20) << "a shorter text fits";
    label->setText("一二三四五六七八");
    label->setFont(UIFont::boldSystemFontOfSize(20));
    EXPECT_TRUE(label->fittedFont()->spec().bold) << "the bold font shrinks, not the regular one";
    EXPECT_LE(label->fittedFont()->pointSize(), narrow);
    label->setFont(UIFont::systemFontOfSize(20));
    label->setNumberOfLines(0);
    label->setFrame(CGRectMake(0, 0, 60, 80));
    EXPECT_GT(label->fittedFont()->pointSize(), narrow) << "wrapped over lines it needs less shrinking";
}

}  // namespace
