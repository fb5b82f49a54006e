#include "UIKit/UILabel.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "Render/RecentlyUsed.h"
#include "Render/TextLayoutCache.h"

UILabel::UILabel(CGRect frame) : UIView(frame), font_(UIFont::systemFontOfSize(17)), textColor_(UIColor::blackColor()) {
    setUserInteractionEnabled(false);
    setOpaque(false);
}

void UILabel::setText(const std::string& text) {
    text_ = text;
    setNeedsDisplay();
}

void UILabel::setFont(const std::shared_ptr<UIFont>& font) {
    font_ = font ? font : UIFont::systemFontOfSize(17);
    setNeedsDisplay();
}

void UILabel::setTextColor(const std::shared_ptr<UIColor>& color) {
    textColor_ = color ? color : UIColor::blackColor();
    setNeedsDisplay();
}

void UILabel::setTextAlignment(NSTextAlignment a) { alignment_ = a; setNeedsDisplay(); }
void UILabel::setNumberOfLines(long n) { numberOfLines_ = std::max(0L, n); setNeedsDisplay(); }
void UILabel::setLineBreakMode(NSLineBreakMode m) { lineBreakMode_ = m; setNeedsDisplay(); }
void UILabel::setAdjustsFontSizeToFitWidth(bool a) { adjustsFontSizeToFitWidth_ = a; setNeedsDisplay(); }
void UILabel::setMinimumScaleFactor(CGFloat f) { minimumScaleFactor_ = std::clamp<CGFloat>(f, 0, 1); setNeedsDisplay(); }
void UILabel::setMinimumFontSize(CGFloat s) { minimumFontSize_ = std::max<CGFloat>(0, s); setNeedsDisplay(); }

std::shared_ptr<UIFont> UILabel::fittedFont() const { return fittedFontForSize(bounds().size); }

namespace {

// What a shrinking label measured, kept per text, font, box, line count and floor: the next frame,
// and a list showing the same text in a box of the same size, need not measure it at several sizes
// again. Main thread only, like the labels.
struct FittedKey {
    std::string text;
    FontSpec font;
    CGFloat width, height, floor;
    long lines;
    bool operator==(const FittedKey&) const = default;
};
struct FittedKeyHash {
    size_t operator()(const FittedKey& k) const {
        size_t h = std::hash<std::string>{}(k.text);
        for (size_t part : {std::hash<std::string>{}(k.font.family), std::hash<double>{}(k.font.size), static_cast<size_t>(k.font.bold),
                            std::hash<double>{}(k.width), std::hash<double>{}(k.height), std::hash<double>{}(k.floor),
                            static_cast<size_t>(k.lines)})
            hashMix(h, part);
        return h;
    }
};
using FittedSizes = RecentlyUsed<FittedKey, CGFloat, FittedKeyHash>;
constexpr size_t kFittedSizesKept = 256;
FittedSizes& fittedSizes() {
    static FittedSizes sizes(kFittedSizesKept);
    return sizes;
}

// The walk over the sizes, for fittedFontForSize, which keeps what it finds.
std::shared_ptr<UIFont> fittedFontMeasured(const std::string& text, const std::shared_ptr<UIFont>& font, long lines,
                                           CGSize box, CGFloat floor) {
    const CGFloat size = font->pointSize();
    // One line must fit the width; several lines, wrapped at the width, must fit the height without
    // losing any of the text.
    auto fits = [&](const std::shared_ptr<UIFont>& f) {
        if (lines == 1) return sizeWithFont(text, f).width <= box.width;
        auto layout = TextLayoutCache::shared().layout({text, f->spec(), box.width, 0, TextAlign::Left, TextBreak::WordWrap});
        const int laidLines = layout->lineCount();
        return (lines == 0 || laidLines <= lines) && layout->size().height <= box.height + 0.5;
    };
    // The largest of the half-point steps down to the smallest allowed size that fits, else the
    // smallest step. Every size tried is a font made and shaped anew; a single line's width grows
    // with the size in proportion (metrics are not hinted), so the search starts where that puts it
    // and walks from there.
    auto f = font;
    if (fits(f)) return f;
    const CGFloat lowest = size - std::floor((size - floor) / 0.5) * 0.5;
    CGFloat step = size - 0.5;
    if (step < lowest) return f;
    // The width at `at` as the width at the full size puts it, for one line; 0 when not known.
    CGFloat fullWidth = 0;
    if (lines == 1) {
        fullWidth = TextLayoutCache::shared().layout({text, font->spec()})->size().width;
        const CGFloat width = std::ceil(fullWidth);
        // On the grid the walk takes (size less whole half points), which for a size that is not
        // itself a multiple of half a point is not the grid of whole half points.
        if (width > 0 && box.width > 0)
            step = std::clamp(size - std::ceil((size - size * box.width / width) / 0.5) * 0.5, lowest, step);
    }
    // Only the rounding of each glyph's advance (a thousandth of a point) parts the width from the
    // proportion: a size it puts well past the box cannot fit, and is not shaped to learn that.
    auto surelyTooWide = [&](CGFloat at) {
        return fullWidth > 0 && fullWidth * at / size > box.width + 0.25 + fullWidth * 0.002;
    };
    f = font->fontWithSize(step);
    if (fits(f)) {
        while (step + 0.5 < size && !surelyTooWide(step + 0.5)) {
            auto larger = font->fontWithSize(step + 0.5);
            if (!fits(larger)) break;
            step += 0.5;
            f = larger;
        }
        return f;
    }
    while (step - 0.5 >= lowest) {
        step -= 0.5;
        f = font->fontWithSize(step);
        if (fits(f)) break;
    }
    return f;
}

}  // namespace

std::shared_ptr<UIFont> UILabel::fittedFontForSize(CGSize box) const {
    if (!adjustsFontSizeToFitWidth_ || text_.empty()) return font_;
    CGFloat size = font_->pointSize();
    CGFloat floor = minimumScaleFactor_ > 0 ? size * minimumScaleFactor_ : minimumFontSize_;
    if (floor <= 0 || floor >= size) return font_;
    const FittedKey key{text_, font_->spec(), box.width, box.height, floor, numberOfLines_};
    if (const CGFloat* kept = fittedSizes().find(key)) return *kept == size ? font_ : font_->fontWithSize(*kept);
    auto f = fittedFontMeasured(text_, font_, numberOfLines_, box, floor);
    // Long texts (a page, not a label) are measured anew, as their layouts are.
    if (text_.size() <= TextLayoutCache::kLongestKeptText) fittedSizes().keep(key, f->pointSize());
    return f;
}

CGSize UILabel::sizeThatFits(CGSize size) const {
    if (text_.empty()) return {0, 0};
    const CGFloat width = numberOfLines_ != 1 && size.width > 0 ? size.width : 0;
    CGSize s = TextLayoutCache::shared()
                   .layout({text_, font_->spec(), width, static_cast<int>(numberOfLines_), TextAlign::Left,
                            textBreakFor(lineBreakMode_)})
                   ->size();
    return {std::ceil(s.width), std::ceil(s.height)};
}

void UILabel::drawRect(CGContext& context, CGRect) { drawTextInRect(context, bounds()); }

void UILabel::drawTextInRect(CGContext& context, CGRect b) {
    if (text_.empty()) return;
    auto color = highlighted_ && highlightedTextColor_ ? highlightedTextColor_ : textColor_;
    ::CGColor c = color->CGColor();
    if (!enabled_) c.a *= 0.44;
    auto font = fittedFont();
    if (shadowColor_ && shadowColor_->alpha() > 0) {
        drawTextInContext(context, text_, CGRectOffset(b, shadowOffset_.width, shadowOffset_.height), font,
                          shadowColor_->CGColor(), alignment_, lineBreakMode_, static_cast<int>(numberOfLines_), true);
    }
    drawTextInContext(context, text_, b, font, c, alignment_, lineBreakMode_, static_cast<int>(numberOfLines_), true);
}
