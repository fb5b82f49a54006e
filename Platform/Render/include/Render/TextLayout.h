#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "CoreGraphics/CGGeometry.h"

typedef struct _PangoLayout PangoLayout;
typedef struct _cairo cairo_t;

// The one CJK face every font maps to.
inline constexpr const char* kRenderFontFamily = "WenQuanYi Micro Hei";

struct FontSpec {
    std::string family = kRenderFontFamily;
    CGFloat size = 17;
    bool bold = false;
    bool operator==(const FontSpec&) const = default;
};

struct FontMetrics {
    CGFloat ascender = 0, descender = 0, lineHeight = 0;
};
FontMetrics fontMetricsFor(const FontSpec& font);

// Readies `fonts` before they are first used: each one's face is found and loaded, its metrics
// taken, and `sample` shaped and drawn with it at `scale` pixels per point, so that the caches of
// Pango, fontconfig, FreeType and Cairo hold what the first frames would otherwise fill. For a
// thread of its own at start: it works a piece at a time under the lock every text layout takes,
// so a frame drawn meanwhile waits for one piece at most. Stops early once `stop` returns true.
void warmFonts(const std::vector<FontSpec>& fonts, const std::string& sample, CGFloat scale,
               const std::function<bool()>& stop = {});

enum class TextAlign { Left, Center, Right };
// NSLineBreakMode order.
enum class TextBreak { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

// One Pango layout, measured and drawn the same way, in points. Every layout shares one Pango
// context, whose font map is not safe to use from two threads at once: each call that reaches Pango
// holds one process-wide lock. A layout itself belongs to one thread.
class TextLayout {
public:
    TextLayout(const std::string& text, const FontSpec& font);
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    // width <= 0: no limit (one line per paragraph). maxLines 0: no limit.
    void setWidth(CGFloat width);
    void setMaxLines(int lines);
    void setAlignment(TextAlign align);
    void setBreakMode(TextBreak mode);

    // Logical size of the laid-out text (after wrapping and truncation).
    CGSize size() const;
    int lineCount() const;
    bool isTruncated() const;
    CGFloat width() const { return width_; }
    // Draws the text with its top left at the current point of `cr`, in its source colour.
    void show(cairo_t* cr) const;

private:
    friend void warmFonts(const std::vector<FontSpec>&, const std::string&, CGFloat, const std::function<bool()>&);
    void apply() const;
    CGSize sizeLocked() const;
    PangoLayout* layout_;
    CGFloat width_ = 0;
    int maxLines_ = 0;
    TextAlign align_ = TextAlign::Left;
    TextBreak break_ = TextBreak::WordWrap;
    mutable bool dirty_ = true;
};
