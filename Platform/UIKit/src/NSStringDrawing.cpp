#include "UIKit/NSStringDrawing.h"

#include <cmath>

#include "UIKit/UIImage.h"

TextAlign textAlignFor(NSTextAlignment a) {
    switch (a) {
        case NSTextAlignmentCenter: return TextAlign::Center;
        case NSTextAlignmentRight: return TextAlign::Right;
        default: return TextAlign::Left;
    }
}

TextBreak textBreakFor(NSLineBreakMode m) {
    switch (m) {
        case NSLineBreakByWordWrapping: return TextBreak::WordWrap;
        case NSLineBreakByCharWrapping: return TextBreak::CharWrap;
        case NSLineBreakByClipping: return TextBreak::Clip;
        case NSLineBreakByTruncatingHead: return TextBreak::TruncateHead;
        case NSLineBreakByTruncatingTail: return TextBreak::TruncateTail;
        case NSLineBreakByTruncatingMiddle: return TextBreak::TruncateMiddle;
    }
    return TextBreak::WordWrap;
}

namespace {

FontSpec specOf(const std::shared_ptr<UIFont>& font) { return font ? font->spec() : UIFont::systemFontOfSize(12)->spec(); }

CGSize ceilSize(CGSize s) { return {std::ceil(s.width), std::ceil(s.height)}; }

// A text measured inside a box: wraps at the box width, and keeps the lines that fit its height.
CGSize measure(const std::string& text, const FontSpec& spec, CGSize box, NSLineBreakMode mode) {
    if (text.empty()) return {0, 0};
    TextLayout layout(text, spec);
    layout.setBreakMode(textBreakFor(mode));
    if (box.width > 0 && box.width < 1e6) layout.setWidth(box.width);
    CGSize s = layout.size();
    if (box.height > 0 && s.height > box.height) {
        CGFloat line = fontMetricsFor(spec).lineHeight;
        int lines = std::max(1, static_cast<int>(std::floor(box.height / line + 1e-6)));
        layout.setMaxLines(lines);
        s = layout.size();
    }
    if (box.width > 0 && s.width > box.width) s.width = box.width;
    return s;
}

}  // namespace

CGSize sizeWithFont(const std::string& text, const std::shared_ptr<UIFont>& font) {
    if (text.empty()) return {0, 0};
    TextLayout layout(text, specOf(font));
    return ceilSize(layout.size());
}

CGSize sizeWithFont(const std::string& text, const std::shared_ptr<UIFont>& font, CGSize constrainedToSize,
                    NSLineBreakMode lineBreakMode) {
    return ceilSize(measure(text, specOf(font), constrainedToSize, lineBreakMode));
}

CGSize sizeWithFont(const std::string& text, const std::shared_ptr<UIFont>& font, CGFloat forWidth, NSLineBreakMode mode) {
    if (text.empty()) return {0, 0};
    TextLayout layout(text, specOf(font));
    layout.setBreakMode(textBreakFor(mode));
    layout.setWidth(forWidth);
    layout.setMaxLines(1);
    CGSize s = layout.size();
    return ceilSize({std::min(s.width, forWidth), s.height});
}

CGSize sizeWithAttributes(const std::string& text, const NSTextAttributes& attributes) {
    if (text.empty()) return {0, 0};
    TextLayout layout(text, specOf(attributes.font));
    return layout.size();
}

CGRect boundingRectWithSize(const std::string& text, CGSize size, unsigned options, const NSTextAttributes& attributes) {
    FontSpec spec = specOf(attributes.font);
    if (!(options & NSStringDrawingUsesLineFragmentOrigin)) {
        // Without line fragments the platform measures one line.
        TextLayout layout(text, spec);
        CGSize s = text.empty() ? CGSize{0, 0} : layout.size();
        return CGRectMake(0, 0, s.width, s.height);
    }
    NSLineBreakMode mode = (options & NSStringDrawingTruncatesLastVisibleLine) ? NSLineBreakByTruncatingTail
                                                                                : NSLineBreakByWordWrapping;
    CGSize s = measure(text, spec, size, mode);
    return CGRectMake(0, 0, s.width, s.height);
}

void drawTextInContext(CGContext& context, const std::string& text, CGRect rect, const std::shared_ptr<UIFont>& font,
                       const ::CGColor& color, NSTextAlignment alignment, NSLineBreakMode mode, int numberOfLines,
                       bool centreVertically) {
    if (text.empty() || rect.size.width <= 0) return;
    FontSpec spec = specOf(font);
    TextLayout layout(text, spec);
    layout.setWidth(rect.size.width);
    layout.setAlignment(textAlignFor(alignment));
    layout.setBreakMode(textBreakFor(mode));
    int lines = numberOfLines;
    if (rect.size.height > 0) {
        // No more lines than the box can show.
        CGFloat line = fontMetricsFor(spec).lineHeight;
        int fit = std::max(1, static_cast<int>(std::floor(rect.size.height / line + 1e-6)));
        if (lines == 0 || lines > fit) lines = fit;
    }
    layout.setMaxLines(lines);
    CGSize s = layout.size();
    CGFloat y = rect.origin.y;
    if (centreVertically) y += (rect.size.height - s.height) / 2;
    context.saveGState();
    // Lines past the limit are laid out but must not show.
    context.clipToRect(CGRectMake(rect.origin.x - 2, y, rect.size.width + 4, s.height + 1));
    context.drawText(layout, {rect.origin.x, y}, color);
    context.restoreGState();
}

CGSize drawInRect(const std::string& text, CGRect rect, const std::shared_ptr<UIFont>& font, NSLineBreakMode mode,
                  NSTextAlignment alignment) {
    CGSize s = measure(text, specOf(font), rect.size, mode);
    if (CGContext* ctx = UIGraphicsGetCurrentContext())
        drawTextInContext(*ctx, text, rect, font, {0, 0, 0, 1}, alignment, mode, 0, false);
    return s;
}

CGSize drawAtPoint(const std::string& text, CGPoint point, const std::shared_ptr<UIFont>& font) {
    CGSize s = sizeWithFont(text, font);
    if (CGContext* ctx = UIGraphicsGetCurrentContext())
        drawTextInContext(*ctx, text, CGRectMake(point.x, point.y, s.width + 1, s.height), font, {0, 0, 0, 1},
                          NSTextAlignmentLeft, NSLineBreakByClipping, 1, false);
    return s;
}
