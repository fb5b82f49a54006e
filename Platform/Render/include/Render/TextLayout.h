#pragma once
#include <memory>
#include <string>
#include "CoreGraphics/CGGeometry.h"

typedef struct _PangoLayout PangoLayout;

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

enum class TextAlign { Left, Center, Right };
// NSLineBreakMode order.
enum class TextBreak { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

// One Pango layout, measured and drawn the same way, in points. Main thread only: every layout
// shares one Pango context.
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
    // Left edge of the text within [0, width] (alignment when no width limit is given).
    PangoLayout* pango() const { return layout_; }
    // False once the text has taken another font map over (see warmFontsAhead).
    bool usesCurrentFontMap() const;

private:
    void apply() const;
    PangoLayout* layout_;
    CGFloat width_ = 0;
    int maxLines_ = 0;
    TextAlign align_ = TextAlign::Left;
    TextBreak break_ = TextBreak::WordWrap;
    mutable bool dirty_ = true;
};
