#include "UIKit/UILabel.h"

#include <cmath>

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

std::shared_ptr<UIFont> UILabel::fittedFontForSize(CGSize box) const {
    if (!adjustsFontSizeToFitWidth_ || text_.empty()) return font_;
    CGFloat size = font_->pointSize();
    CGFloat floor = minimumScaleFactor_ > 0 ? size * minimumScaleFactor_ : minimumFontSize_;
    if (floor <= 0 || floor >= size) return font_;
    // One line must fit the width; several lines, wrapped at the width, must fit the height without
    // losing any of the text.
    auto fits = [&](const std::shared_ptr<UIFont>& f) {
        if (numberOfLines_ == 1) return sizeWithFont(text_, f).width <= box.width;
        auto layout = TextLayoutCache::shared().layout({text_, f->spec(), box.width, 0, TextAlign::Left, TextBreak::WordWrap});
        const int lines = layout->lineCount();
        return (numberOfLines_ == 0 || lines <= numberOfLines_) && layout->size().height <= box.height + 0.5;
    };
    // Half-point steps down to the smallest allowed size.
    auto f = font_;
    while (!fits(f) && size - 0.5 >= floor) {
        size -= 0.5;
        f = font_->fontWithSize(size);
    }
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
