#include "Render/TextLayout.h"
#include "Render/FontWarming.h"

#include <hb.h>
#include <pango/pangocairo.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A context with the options every layout is measured and drawn with: metrics do not depend on the
// surface drawn on later, so a label measures the same text it draws. Hinting is off for that reason too.
PangoContext* makeContext(PangoFontMap* map) {
    PangoContext* c = pango_font_map_create_context(map);
    cairo_font_options_t* opts = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(c, opts);
    cairo_font_options_destroy(opts);
    pango_context_set_round_glyph_positions(c, FALSE);
    return c;
}

PangoFontDescription* describe(const FontSpec& font) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, font.family.empty() ? kRenderFontFamily : font.family.c_str());
    pango_font_description_set_absolute_size(d, std::max(font.size, 0.5) * PANGO_SCALE);
    pango_font_description_set_weight(d, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    return d;
}

using MetricsKey = std::pair<std::string, std::pair<double, bool>>;
MetricsKey metricsKey(const FontSpec& font) { return {font.family, {font.size, font.bold}}; }

FontMetrics measureFont(PangoContext* context, const FontSpec& font) {
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* d = describe(font);
    pango_layout_set_font_description(layout, d);
    pango_layout_set_text(layout, "Ay\xe4\xb8\xad", -1);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    FontMetrics m;
    m.lineHeight = static_cast<double>(logical.height) / PANGO_SCALE;
    m.ascender = static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    m.descender = m.ascender - m.lineHeight;
    pango_font_description_free(d);
    g_object_unref(layout);
    return m;
}

// What the warming thread hands over: its context, whole, and the metrics it took with it.
struct Warmed {
    PangoContext* context;
    std::vector<std::pair<MetricsKey, FontMetrics>> metrics;
};
std::atomic<Warmed*> warmedReady{nullptr};

// The fonts the main thread has laid out text with, for the warming thread to ready too: the font
// map it takes over should not lack one it had.
std::mutex usedMutex;
std::set<MetricsKey>& usedFonts() {
    static auto* used = new std::set<MetricsKey>();  // never destroyed: the warming thread may still read it
    return *used;
}
void noteUsed(const FontSpec& font) {
    thread_local std::set<MetricsKey> noted;  // main thread only in practice: spares the lock
    auto key = metricsKey(font);
    if (!noted.insert(key).second) return;
    std::lock_guard lock(usedMutex);
    usedFonts().insert(std::move(key));
}

std::map<MetricsKey, FontMetrics>& metricsCache() {
    static std::map<MetricsKey, FontMetrics> cache;
    return cache;
}

unsigned fontMapGeneration = 0;

PangoContext*& currentContext() {
    static PangoContext* ctx = makeContext(pango_cairo_font_map_get_default());
    return ctx;
}

// The one context every layout of the main thread is made with (see TextLayout).
PangoContext* sharedContext() {
    if (warmedReady.load(std::memory_order_relaxed)) {
        if (Warmed* w = warmedReady.exchange(nullptr, std::memory_order_acquire)) {
            // Layouts made with the old context keep it alive as long as they need it. The warmed
            // map becomes the thread's default too, so that the old one, its fonts and its own
            // mapping of each font file go with the last of those layouts.
            g_object_unref(currentContext());
            currentContext() = w->context;
            pango_cairo_font_map_set_default(PANGO_CAIRO_FONT_MAP(pango_context_get_font_map(w->context)));
            ++fontMapGeneration;
            for (auto& [key, m] : w->metrics) metricsCache().emplace(key, m);
            delete w;
        }
    }
    return currentContext();
}

// On the warming thread: `font` found and loaded in `context`, `sample` shaped, measured and drawn
// with it at `scale`, so that its glyphs' outlines and extents are read.
void warmOne(PangoContext* context, cairo_t* cr, const FontSpec& font, const std::string& sample, Warmed& out) {
    out.metrics.emplace_back(metricsKey(font), measureFont(context, font));
    if (sample.empty()) return;
    PangoLayout* layout = pango_layout_new(context);
    PangoFontDescription* d = describe(font);
    pango_layout_set_font_description(layout, d);
    pango_font_description_free(d);
    pango_layout_set_text(layout, sample.c_str(), -1);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    cairo_move_to(cr, 0, 0);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

// The warming thread is not joined, but the process must not end under it: at exit, the text
// libraries free what it may still be shaping with. Never destroyed, for the same reason.
struct Warming {
    std::mutex mutex;
    std::condition_variable ended;
    bool running = false;
    pid_t process = 0;
};
Warming& warming() {
    static auto* w = new Warming();
    return *w;
}
// Registered before the thread starts, once the text libraries registered their own clean-up, and
// so run before it. Bounded: an exit is never held for long.
void warmingStep(const char* step);
void awaitWarmingAtExit() {
    warmingStep("exit wait ran");
    Warming& w = warming();
    if (getpid() != w.process) return;  // a forked child has no warming thread
    std::unique_lock lock(w.mutex);
    w.ended.wait_for(lock, std::chrono::seconds(10), [&w] { return !w.running; });
}

// What the shaping library sets up once per process and frees at exit (its Unicode and font
// functions, languages, shapers), set up here by shaping `sample` with no font at all: no font file
// is read, so the caller is not held.
void setUpShapingOnce(const std::string& sample) {
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf8(buffer, sample.data(), static_cast<int>(sample.size()), 0, -1);
    hb_buffer_guess_segment_properties(buffer);
    hb_font_t* font = hb_font_create(hb_face_get_empty());
    hb_shape(font, buffer, nullptr, 0);
    hb_font_destroy(font);
    hb_buffer_destroy(buffer);
}

std::function<void(const char*)>& warmingStepObserver() {
    static auto* observer = new std::function<void(const char*)>();
    return *observer;
}
void warmingStep(const char* step) {
    if (const auto& observer = warmingStepObserver()) observer(step);
}

// The wait at exit; its step is what atexit answered, so that it is told only by the registration
// itself. Without it the warming does not start: the main thread loads its fonts as it goes.
bool registerWarmingExitWait() {
    const bool registered = std::atexit(awaitWarmingAtExit) == 0;
    warmingStep(registered ? "exit wait registered" : "exit wait not registered");
    return registered;
}

}  // namespace

void setFontWarmingStepObserver(std::function<void(const char* step)> observer) { warmingStepObserver() = std::move(observer); }

namespace {
std::exception_ptr& threadFailure() {
    static auto* failure = new std::exception_ptr();
    return *failure;
}
// Carried by the thread's work: moved into the thread's state as std::thread makes it, it throws the
// failure a test set there, inside the making itself, where the system's and the allocator's come from.
struct FailsTheThreadsMaking {
    FailsTheThreadsMaking() = default;
    FailsTheThreadsMaking(FailsTheThreadsMaking&&) {
        if (threadFailure()) std::rethrow_exception(threadFailure());
    }
};
}  // namespace

void failFontWarmingThread(std::exception_ptr failure) { threadFailure() = std::move(failure); }

void warmFontsAhead(std::vector<FontSpec> fonts, std::string sample, CGFloat scale) {
    static std::atomic<bool> started{false};
    if (started.exchange(true)) return;
    setUpShapingOnce(sample);
    warmingStep("shaping set up");
    if (!registerWarmingExitWait()) return;
    // Running only once the thread exists, so that the exit does not wait for one that could not be
    // made (the main thread then loads its fonts as it goes); set under the lock the thread's end
    // takes, so that its end comes after.
    std::unique_lock holding(warming().mutex);
    try {
        std::thread([fonts = std::move(fonts), sample = std::move(sample), scale, failing = FailsTheThreadsMaking()] {
            (void)failing;
            PangoContext* context = makeContext(pango_cairo_font_map_new());
            // The context keeps its font map.
            g_object_unref(pango_context_get_font_map(context));
            cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
            cairo_t* cr = cairo_create(surface);
            cairo_scale(cr, scale, scale);
            auto* warmed = new Warmed{context, {}};
            std::set<MetricsKey> done;
            auto warm = [&](const FontSpec& font) {
                if (!done.insert(metricsKey(font)).second) return;
                warmOne(context, cr, font, sample, *warmed);
            };
            for (const auto& font : fonts) warm(font);
            for (;;) {
                std::vector<FontSpec> more;
                {
                    std::lock_guard lock(usedMutex);
                    for (const auto& key : usedFonts())
                        if (!done.count(key)) more.push_back(FontSpec{key.first, key.second.first, key.second.second});
                }
                if (more.empty()) break;
                for (const auto& font : more) warm(font);
            }
            cairo_destroy(cr);
            cairo_surface_destroy(surface);
            warmedReady.store(warmed, std::memory_order_release);
            {
                std::lock_guard lock(warming().mutex);
                warming().running = false;
            }
            warming().ended.notify_all();
        }).detach();
    } catch (...) {
        // Not only the system's refusal of a thread: the thread's state is allocated too, and memory
        // running out there is no reason to stop the caller, which loads its fonts as it goes.
        holding.unlock();
        warmingStep("thread not made");
        return;
    }
    warming().running = true;
    warming().process = getpid();
    holding.unlock();
    warmingStep("thread started");
}

unsigned textFontMapGeneration() {
    (void)sharedContext();
    return fontMapGeneration;
}

bool warmedFontsTakenOver() { return textFontMapGeneration() > 0; }

FontMetrics fontMetricsFor(const FontSpec& font) {
    auto& cache = metricsCache();
    auto key = metricsKey(font);
    PangoContext* context = sharedContext();
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    noteUsed(font);
    FontMetrics m = measureFont(context, font);
    cache.emplace(std::move(key), m);
    return m;
}

TextLayout::TextLayout(const std::string& text, const FontSpec& font) : layout_(pango_layout_new(sharedContext())) {
    noteUsed(font);
    PangoFontDescription* d = describe(font);
    pango_layout_set_font_description(layout_, d);
    pango_font_description_free(d);
    // Pango refuses invalid UTF-8 wholesale; replace bad bytes instead of losing the text.
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
        pango_layout_set_text(layout_, text.data(), static_cast<int>(text.size()));
    } else {
        gchar* fixed = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
        pango_layout_set_text(layout_, fixed, -1);
        g_free(fixed);
    }
}

TextLayout::~TextLayout() { g_object_unref(layout_); }

bool TextLayout::usesCurrentFontMap() const { return pango_layout_get_context(layout_) == sharedContext(); }

void TextLayout::setWidth(CGFloat width) { width_ = width; dirty_ = true; }
void TextLayout::setMaxLines(int lines) { maxLines_ = std::max(0, lines); dirty_ = true; }
void TextLayout::setAlignment(TextAlign align) { align_ = align; dirty_ = true; }
void TextLayout::setBreakMode(TextBreak mode) { break_ = mode; dirty_ = true; }

void TextLayout::apply() const {
    if (!dirty_) return;
    dirty_ = false;
    pango_layout_set_width(layout_, width_ > 0 ? static_cast<int>(std::lround(width_ * PANGO_SCALE)) : -1);
    pango_layout_set_alignment(layout_, align_ == TextAlign::Center  ? PANGO_ALIGN_CENTER
                                        : align_ == TextAlign::Right ? PANGO_ALIGN_RIGHT
                                                                     : PANGO_ALIGN_LEFT);
    pango_layout_set_wrap(layout_, break_ == TextBreak::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    PangoEllipsizeMode e = PANGO_ELLIPSIZE_NONE;
    if (width_ > 0) {
        if (break_ == TextBreak::TruncateTail) e = PANGO_ELLIPSIZE_END;
        else if (break_ == TextBreak::TruncateHead) e = PANGO_ELLIPSIZE_START;
        else if (break_ == TextBreak::TruncateMiddle) e = PANGO_ELLIPSIZE_MIDDLE;
    }
    // With no line limit the platform wraps every line and truncates nothing.
    if (maxLines_ == 0) e = PANGO_ELLIPSIZE_NONE;
    pango_layout_set_ellipsize(layout_, e);
    pango_layout_set_height(layout_, e != PANGO_ELLIPSIZE_NONE ? -maxLines_ : -1);
}

CGSize TextLayout::size() const {
    apply();
    PangoRectangle logical;
    pango_layout_get_extents(layout_, nullptr, &logical);
    CGFloat w = static_cast<double>(logical.width) / PANGO_SCALE;
    CGFloat h = static_cast<double>(logical.height) / PANGO_SCALE;
    if (maxLines_ > 0 && pango_layout_get_line_count(layout_) > maxLines_) {
        // Lines past the limit are not shown: the height ends with the last shown line.
        PangoLayoutIter* it = pango_layout_get_iter(layout_);
        int y0 = 0, y1 = 0;
        for (int i = 0; i < maxLines_; ++i) {
            pango_layout_iter_get_line_yrange(it, &y0, &y1);
            if (!pango_layout_iter_next_line(it)) break;
        }
        pango_layout_iter_free(it);
        h = static_cast<double>(y1) / PANGO_SCALE;
    }
    return {w, h};
}

int TextLayout::lineCount() const {
    apply();
    int n = pango_layout_get_line_count(layout_);
    return maxLines_ > 0 ? std::min(n, maxLines_) : n;
}

bool TextLayout::isTruncated() const {
    apply();
    return pango_layout_is_ellipsized(layout_) || (maxLines_ > 0 && pango_layout_get_line_count(layout_) > maxLines_);
}
