#include "Render/TextLayout.h"

#include <pango/pangocairo.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace {

std::mutex& textMutex() {
    // Never destroyed, like the font map it guards. A fork waits for the piece of warming under way,
    // so that the child finds the font map whole and the lock free.
    static std::mutex* m = [] {
        auto* made = new std::mutex();
        pthread_atfork([] { textMutex().lock(); }, [] { textMutex().unlock(); }, [] { textMutex().unlock(); });
        return made;
    }();
    return *m;
}

// When text was last laid out or drawn by a thread other than the warming one, so that warming keeps
// out of the way of frames being drawn.
std::atomic<std::chrono::steady_clock::rep> lastTextUse{0};
thread_local bool warmingThread = false;

std::unique_lock<std::mutex> lockText() {
    std::unique_lock lock(textMutex());
    if (!warmingThread) lastTextUse.store(std::chrono::steady_clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    return lock;
}

// One context for every layout: metrics do not depend on the surface drawn on later,
// so a label measures the same text it draws. Hinting is off for that reason too. Its font map is
// its own rather than the calling thread's default, since the first caller may be the warming thread.
PangoContext* sharedContext() {
    static PangoContext* ctx = [] {
        PangoFontMap* map = pango_cairo_font_map_new();
        PangoContext* c = pango_font_map_create_context(map);
        cairo_font_options_t* opts = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(c, opts);
        cairo_font_options_destroy(opts);
        pango_context_set_round_glyph_positions(c, FALSE);
        g_object_unref(map);  // the context keeps it
        return c;
    }();
    return ctx;
}

PangoFontDescription* describe(const FontSpec& font) {
    PangoFontDescription* d = pango_font_description_new();
    pango_font_description_set_family(d, font.family.empty() ? kRenderFontFamily : font.family.c_str());
    pango_font_description_set_absolute_size(d, std::max(font.size, 0.5) * PANGO_SCALE);
    pango_font_description_set_weight(d, font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    return d;
}

FontMetrics metricsLocked(const FontSpec& font) {
    // Never destroyed: the warming thread may still use it while the process exits.
    static auto& cache = *new std::map<std::pair<std::string, std::pair<double, bool>>, FontMetrics>();
    auto key = std::make_pair(font.family, std::make_pair(font.size, font.bold));
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    PangoLayout* layout = pango_layout_new(sharedContext());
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
    cache.emplace(key, m);
    return m;
}

}  // namespace

FontMetrics fontMetricsFor(const FontSpec& font) {
    auto lock = lockText();
    return metricsLocked(font);
}

TextLayout::TextLayout(const std::string& text, const FontSpec& font) {
    auto lock = lockText();
    layout_ = pango_layout_new(sharedContext());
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

TextLayout::~TextLayout() {
    // Its fonts may go with it, and with them entries of the shared font map.
    auto lock = lockText();
    g_object_unref(layout_);
}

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
    auto lock = lockText();
    return sizeLocked();
}

CGSize TextLayout::sizeLocked() const {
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
    auto lock = lockText();
    apply();
    int n = pango_layout_get_line_count(layout_);
    return maxLines_ > 0 ? std::min(n, maxLines_) : n;
}

bool TextLayout::isTruncated() const {
    auto lock = lockText();
    apply();
    return pango_layout_is_ellipsized(layout_) || (maxLines_ > 0 && pango_layout_get_line_count(layout_) > maxLines_);
}

void TextLayout::show(cairo_t* cr) const {
    auto lock = lockText();
    (void)sizeLocked();  // settles the layout before it is shown
    pango_cairo_show_layout(cr, layout_);
}

void warmFonts(const std::vector<FontSpec>& fonts, const std::string& sample, CGFloat scale,
               const std::function<bool()>& stop) {
    // Pieces of a dozen or two characters keep each hold of the lock short.
    constexpr size_t kPieceBytes = 48;
    std::vector<std::string> pieces;
    for (size_t at = 0; at < sample.size();) {
        size_t end = std::min(sample.size(), at + kPieceBytes);
        while (end < sample.size() && (static_cast<unsigned char>(sample[end]) & 0xc0) == 0x80) ++end;
        pieces.push_back(sample.substr(at, end - at));
        at = end;
    }
    // Glyphs are drawn (and kept by Cairo) at the scale frames draw them; a piece wrapped at a
    // screen's width stays on the scratch bitmap, so none of its glyphs is skipped as unseen.
    constexpr CGFloat kWidth = 320;
    CGFloat largest = 1;
    for (const auto& f : fonts) largest = std::max(largest, f.size);
    const int lines = static_cast<int>(std::ceil(static_cast<CGFloat>(kPieceBytes) * largest / kWidth)) + 1;
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(std::ceil(kWidth * scale)),
                                                          static_cast<int>(std::ceil(largest * 1.5 * lines * scale)));
    cairo_t* cr = cairo_create(scratch);
    cairo_scale(cr, scale, scale);
    warmingThread = true;
    // Each piece waits until no other thread has used text for a little while: a frame being drawn
    // takes the lock again and again, and would otherwise wait for a piece between its calls.
    const auto quiet = [&stop] {
        constexpr auto kQuiet = std::chrono::milliseconds(4);
        while (!(stop && stop())) {
            const std::chrono::steady_clock::duration since =
                std::chrono::steady_clock::now().time_since_epoch() -
                std::chrono::steady_clock::duration(lastTextUse.load(std::memory_order_relaxed));
            if (since >= kQuiet) return true;
            std::this_thread::sleep_for(kQuiet - since);
        }
        return false;
    };
    // Every face first (finding and loading one costs most), then the text, its most common part first.
    for (const auto& font : fonts) {
        if (!quiet()) break;
        auto lock = lockText();
        (void)metricsLocked(font);
    }
    for (const auto& piece : pieces) {
        for (const auto& font : fonts) {
            if (!quiet()) break;
            TextLayout layout(piece, font);
            layout.setWidth(kWidth);
            auto lock = lockText();
            (void)layout.sizeLocked();
            cairo_move_to(cr, 0, 0);
            pango_cairo_show_layout(cr, layout.layout_);
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    warmingThread = false;
}

// Fontconfig and Pango keep process-wide caches that they never free; under LeakSanitizer
// those show up at exit as leaks that are not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libpango-1.0.so\nleak:libpangoft2-1.0.so\nleak:libpangocairo-1.0.so\n"
           "leak:libharfbuzz.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\n";
}
