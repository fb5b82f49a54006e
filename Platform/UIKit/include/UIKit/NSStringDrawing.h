#pragma once
#include <memory>
#include <string>
#include "UIKit/CGGeometry.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

enum NSTextAlignment { NSTextAlignmentLeft, NSTextAlignmentCenter, NSTextAlignmentRight, NSTextAlignmentJustified,
                       NSTextAlignmentNatural };
enum NSLineBreakMode { NSLineBreakByWordWrapping, NSLineBreakByCharWrapping, NSLineBreakByClipping,
                       NSLineBreakByTruncatingHead, NSLineBreakByTruncatingTail, NSLineBreakByTruncatingMiddle };
// Older names.
inline constexpr NSTextAlignment UITextAlignmentLeft = NSTextAlignmentLeft;
inline constexpr NSTextAlignment UITextAlignmentCenter = NSTextAlignmentCenter;
inline constexpr NSTextAlignment UITextAlignmentRight = NSTextAlignmentRight;
inline constexpr NSLineBreakMode UILineBreakModeWordWrap = NSLineBreakByWordWrapping;
inline constexpr NSLineBreakMode UILineBreakModeTailTruncation = NSLineBreakByTruncatingTail;

enum NSStringDrawingOptions : unsigned {
    NSStringDrawingTruncatesLastVisibleLine = 1 << 5,
    NSStringDrawingUsesLineFragmentOrigin = 1 << 0,
    NSStringDrawingUsesFontLeading = 1 << 1,
};

// The text attributes the app sets (NSFontAttributeName, NSForegroundColorAttributeName, the shadow).
struct NSTextAttributes {
    std::shared_ptr<UIFont> font;
    std::shared_ptr<UIColor> foregroundColor;
    std::shared_ptr<UIColor> shadowColor;
    CGSize shadowOffset{0, 0};
};

TextAlign textAlignFor(NSTextAlignment a);
TextBreak textBreakFor(NSLineBreakMode m);

// NSString's UIKit additions, as free functions. Sizes are rounded up to whole points, as the
// platform's sizeWithFont: does; boundingRect keeps the fractions.
CGSize sizeWithFont(const std::string& text, const std::shared_ptr<UIFont>& font);
CGSize sizeWithFont(const std::string& text, const std::shared_ptr<UIFont>& font, CGSize constrainedToSize,
                    NSLineBreakMode lineBreakMode = NSLineBreakByWordWrapping);
CGSize sizeWithFont(const std::string& text, const std::shared_ptr<UIFont>& font, CGFloat forWidth,
                    NSLineBreakMode lineBreakMode);
CGSize sizeWithAttributes(const std::string& text, const NSTextAttributes& attributes);
CGRect boundingRectWithSize(const std::string& text, CGSize size, unsigned options, const NSTextAttributes& attributes);

// Draws into the current context (UIGraphicsGetCurrentContext).
CGSize drawInRect(const std::string& text, CGRect rect, const std::shared_ptr<UIFont>& font,
                  NSLineBreakMode lineBreakMode = NSLineBreakByWordWrapping,
                  NSTextAlignment alignment = NSTextAlignmentLeft);
CGSize drawAtPoint(const std::string& text, CGPoint point, const std::shared_ptr<UIFont>& font);

// Draws a text block into a context in the given colour (the views' drawing).
void drawTextInContext(CGContext& context, const std::string& text, CGRect rect, const std::shared_ptr<UIFont>& font,
                       const ::CGColor& color, NSTextAlignment alignment, NSLineBreakMode mode, int numberOfLines,
                       bool centreVertically);
