/*
 * Measures and draws strings for labels and lists. It maps the platform's alignment and line-break
 * modes onto the renderer's and gets every layout from the shared TextLayoutCache, so repeated
 * texts reuse earlier layouts. The sizeWithFont variants round up to whole points, while
 * sizeWithAttributes and boundingRectWithSize return fractional sizes. Height limits are applied
 * by converting the box height into a maximum line count and laying the text out again.
 */
#include "UIKit/NSStringDrawing.h"

#include <cmath>

#include "Render/TextLayoutCache.h"
#include "UIKit/UIImage.h"

TextAlign textAlignFor(NSTextAlignment a) {
    switch (a) {
        case NSTextAlignmentCenter: return TextAlign::Center;
        case NSTextAlignmentRight: return TextAlign::Right;
        // Any alignment other than center or right, such as justified or natural, draws
        // left-aligned.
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
    // Reached only for a value outside the six listed modes.
    return TextBreak::WordWrap;
}

namespace {

// A null font measures as the 12-point system font.
FontSpec specOf(const std::shared_ptr<UIFont>& font) { return font ? font->spec() : UIFont::systemFontOfSize(12)->spec(); }

// Rounds each side up, so 10.2 by 14.6 becomes 11 by 15.
CGSize ceilSize(CGSize s) { return {std::ceil(s.width), std::ceil(s.height)}; }

// Labels and lists measure and draw the same texts over and over: their layouts are kept.
std::shared_ptr<const TextLayout> laidOut(const std::string& text, const FontSpec& spec, CGFloat width = 0, int maxLines = 0,
                                          TextBreak mode = TextBreak::WordWrap, TextAlign align = TextAlign::Left) {
    return TextLayoutCache::shared().layout({text, spec, width, maxLines, align, mode});
}

// A text measured inside a box: wraps at the box width, and keeps the lines that fit its height.
CGSize measure(const std::string& text, const FontSpec& spec, CGSize box, NSLineBreakMode mode) {
    if (text.empty()) return {0, 0};
    // A width of zero or less, or one of 1e6 and above, is passed as 0, which is laidOut's own
    // default for no width limit.
    const CGFloat width = box.width > 0 && box.width < 1e6 ? box.width : 0;
    CGSize s = laidOut(text, spec, width, 0, textBreakFor(mode))->size();
    if (box.height > 0 && s.height > box.height) {
        CGFloat line = fontMetricsFor(spec).lineHeight;
        // Worked example: a box 50 high with 18-point lines gives floor(2.78) = 2 lines. The 1e-6
        // keeps an exact 54/18 at 3 lines, and max keeps at least one line even when the box is
        // shorter than a line.
        int lines = std::max(1, static_cast<int>(std::floor(box.height / line + 1e-6)));
        s = laidOut(text, spec, width, lines, textBreakFor(mode))->size();
    }
    // Only the width is capped; the height already comes from the line limit applied above.
    if (box.width > 0 && s.width > box.width) s.width = box.width;
    return s;
}

}  // namespace

CGSize sizeWithFont(const std::string& text, const std::shared_ptr<UIFont>& font) {
    if (text.empty()) return {0, 0};
    return ceilSize(laidOut(text, specOf(font))->size());
}

CGSize sizeWithFont(const std::string& text, const std::shared_ptr<UIFont>& font, CGSize constrainedToSize,
                    NSLineBreakMode lineBreakMode) {
    return ceilSize(measure(text, specOf(font), constrainedToSize, lineBreakMode));
}

CGSize sizeWithFont(const std::string& text, const std::shared_ptr<UIFont>& font, CGFloat forWidth, NSLineBreakMode mode) {
    if (text.empty()) return {0, 0};
    // Uses a single line of at most forWidth; the returned width is also capped at forWidth before
    // rounding up.
    CGSize s = laidOut(text, specOf(font), forWidth, 1, textBreakFor(mode))->size();
    return ceilSize({std::min(s.width, forWidth), s.height});
}

CGSize sizeWithAttributes(const std::string& text, const NSTextAttributes& attributes) {
    if (text.empty()) return {0, 0};
    // Not rounded up, unlike sizeWithFont.
    return laidOut(text, specOf(attributes.font))->size();
}

CGRect boundingRectWithSize(const std::string& text, CGSize size, unsigned options, const NSTextAttributes& attributes) {
    FontSpec spec = specOf(attributes.font);
    // The size argument is ignored on this path.
    if (!(options & NSStringDrawingUsesLineFragmentOrigin)) {
        // Without line fragments the platform measures one line.
        CGSize s = text.empty() ? CGSize{0, 0} : laidOut(text, spec)->size();
        return CGRectMake(0, 0, s.width, s.height);
    }
    // The truncation option selects tail truncation; otherwise the text word-wraps.
    NSLineBreakMode mode = (options & NSStringDrawingTruncatesLastVisibleLine) ? NSLineBreakByTruncatingTail
                                                                                : NSLineBreakByWordWrapping;
    CGSize s = measure(text, spec, size, mode);
    return CGRectMake(0, 0, s.width, s.height);
}

void drawTextInContext(CGContext& context, const std::string& text, CGRect rect, const std::shared_ptr<UIFont>& font,
                       const ::CGColor& color, NSTextAlignment alignment, NSLineBreakMode mode, int numberOfLines,
                       bool centreVertically) {
    // Nothing is drawn for an empty text or a box with no width.
    if (text.empty() || rect.size.width <= 0) return;
    FontSpec spec = specOf(font);
    int lines = numberOfLines;
    // Worked example: a box 40 high with 17-point lines fits 2 lines, so a numberOfLines of 0 (no
    // limit) or 5 becomes 2. A value of 1 skips this whole block.
    if (rect.size.height > 0 && lines != 1) {
        // No more lines than the box can show (one always shows: a single line needs no font
        // measured, which for a size not met before means loading every font it falls back to).
        CGFloat line = fontMetricsFor(spec).lineHeight;
        int fit = std::max(1, static_cast<int>(std::floor(rect.size.height / line + 1e-6)));
        if (lines == 0 || lines > fit) lines = fit;
    }
    auto layout = laidOut(text, spec, rect.size.width, lines, textBreakFor(mode), textAlignFor(alignment));
    CGSize s = layout->size();
    CGFloat y = rect.origin.y;
    // When the text is taller than the box, the offset is negative and the text starts above the
    // box.
    if (centreVertically) y += (rect.size.height - s.height) / 2;
    context.saveGState();
    // Lines past the limit are laid out but must not show.
    context.clipToRect(CGRectMake(rect.origin.x - 2, y, rect.size.width + 4, s.height + 1));
    context.drawText(*layout, {rect.origin.x, y}, color);
    context.restoreGState();
}

CGSize drawInRect(const std::string& text, CGRect rect, const std::shared_ptr<UIFont>& font, NSLineBreakMode mode,
                  NSTextAlignment alignment) {
    // The returned size is measured even when there is no current context to draw into. The
    // drawing uses opaque black with no line limit beyond what the box height allows.
    CGSize s = measure(text, specOf(font), rect.size, mode);
    if (CGContext* ctx = UIGraphicsGetCurrentContext())
        drawTextInContext(*ctx, text, rect, font, {0, 0, 0, 1}, alignment, mode, 0, false);
    return s;
}

CGSize drawAtPoint(const std::string& text, CGPoint point, const std::shared_ptr<UIFont>& font) {
    // The draw box is the rounded-up size plus one point of width, and the text is clipped to a
    // single line.
    CGSize s = sizeWithFont(text, font);
    if (CGContext* ctx = UIGraphicsGetCurrentContext())
        drawTextInContext(*ctx, text, CGRectMake(point.x, point.y, s.width + 1, s.height), font, {0, 0, 0, 1},
                          NSTextAlignmentLeft, NSLineBreakByClipping, 1, false);
    return s;
}
