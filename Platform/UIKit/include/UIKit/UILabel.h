#pragma once
#include <memory>
#include <string>
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIView.h"

class UILabel : public UIView {
public:
    explicit UILabel(CGRect frame = CGRectZero);

    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    std::shared_ptr<UIFont> font() const { return font_; }
    void setFont(const std::shared_ptr<UIFont>& font);
    std::shared_ptr<UIColor> textColor() const { return textColor_; }
    void setTextColor(const std::shared_ptr<UIColor>& color);
    NSTextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(NSTextAlignment a);
    // 0 means as many lines as the text needs.
    long numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(long n);
    NSLineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(NSLineBreakMode m);
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSizeToFitWidth_; }
    void setAdjustsFontSizeToFitWidth(bool a);
    CGFloat minimumScaleFactor() const { return minimumScaleFactor_; }
    void setMinimumScaleFactor(CGFloat f);
    CGFloat minimumFontSize() const { return minimumFontSize_; }
    void setMinimumFontSize(CGFloat s);
    std::shared_ptr<UIColor> highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(const std::shared_ptr<UIColor>& c) { highlightedTextColor_ = c; setNeedsDisplay(); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h) { highlighted_ = h; setNeedsDisplay(); }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; setNeedsDisplay(); }
    std::shared_ptr<UIColor> shadowColor() const { return shadowColor_; }
    void setShadowColor(const std::shared_ptr<UIColor>& c) { shadowColor_ = c; setNeedsDisplay(); }
    CGSize shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(CGSize o) { shadowOffset_ = o; setNeedsDisplay(); }

    CGSize sizeThatFits(CGSize size) const override;
    void drawRect(CGContext& context, CGRect rect) override;
    // Draws the text into `rect` (the bounds); subclasses draw more around it.
    virtual void drawTextInRect(CGContext& context, CGRect rect);
    std::string visibleText() const override { return text_; }

    // The font the text is drawn with after fitting to the bounds: with adjustsFontSizeToFitWidth, one
    // line shrinks to the width, several lines until the wrapped text fits the height; never below
    // the minimum scale (or minimum font size), and never when neither is set.
    std::shared_ptr<UIFont> fittedFont() const;
    // The same for a label of the given size.
    std::shared_ptr<UIFont> fittedFontForSize(CGSize size) const;

private:
    std::string text_;
    std::shared_ptr<UIFont> font_;
    std::shared_ptr<UIColor> textColor_;
    std::shared_ptr<UIColor> highlightedTextColor_;
    std::shared_ptr<UIColor> shadowColor_;
    CGSize shadowOffset_{0, -1};
    NSTextAlignment alignment_ = NSTextAlignmentLeft;
    long numberOfLines_ = 1;
    NSLineBreakMode lineBreakMode_ = NSLineBreakByTruncatingTail;
    bool adjustsFontSizeToFitWidth_ = false;
    CGFloat minimumScaleFactor_ = 0;
    CGFloat minimumFontSize_ = 0;
    bool highlighted_ = false;
    bool enabled_ = true;
};
