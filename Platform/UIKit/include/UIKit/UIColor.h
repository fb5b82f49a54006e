/*
 * A colour value that holds RGBA components in a CGColor and, for pattern colours, a shared
 * picture. Static factories hand out shared pointers, and the inline accessors read the stored
 * components directly. Equality checks both the components and the identity of the pattern
 * picture.
 */
#pragma once
#include <memory>
#include <string>
#include "Foundation/NSObject.h"
#include "UIKit/CGGeometry.h"

class UIImage;

class UIColor : public NSObject {
public:
    UIColor(CGFloat r, CGFloat g, CGFloat b, CGFloat a);
    // Components 0..1, clamped.
    static std::shared_ptr<UIColor> colorWithRed(CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha);
    static std::shared_ptr<UIColor> colorWithWhite(CGFloat white, CGFloat alpha);
    // "#e9395b", "e9395b", "#e9395bcc" (alpha last); nullptr when the text is not a colour.
    static std::shared_ptr<UIColor> colorWithHexString(const std::string& hex);
    // Here rgb holds only the colour. Alpha comes from the second argument and defaults to opaque,
    // whereas colorWithHexString can read alpha from the text.
    static std::shared_ptr<UIColor> colorWithHex(uint32_t rgb, CGFloat alpha = 1);
    // A colour that fills with copies of a picture.
    static std::shared_ptr<UIColor> colorWithPatternImage(const std::shared_ptr<UIImage>& image);

    static std::shared_ptr<UIColor> blackColor();
    static std::shared_ptr<UIColor> darkGrayColor();
    static std::shared_ptr<UIColor> lightGrayColor();
    static std::shared_ptr<UIColor> whiteColor();
    static std::shared_ptr<UIColor> grayColor();
    static std::shared_ptr<UIColor> redColor();
    static std::shared_ptr<UIColor> greenColor();
    static std::shared_ptr<UIColor> blueColor();
    static std::shared_ptr<UIColor> cyanColor();
    static std::shared_ptr<UIColor> yellowColor();
    static std::shared_ptr<UIColor> magentaColor();
    static std::shared_ptr<UIColor> orangeColor();
    static std::shared_ptr<UIColor> purpleColor();
    static std::shared_ptr<UIColor> brownColor();
    static std::shared_ptr<UIColor> clearColor();

    // This is const, so it returns a new colour and leaves this one as it is.
    std::shared_ptr<UIColor> colorWithAlphaComponent(CGFloat alpha) const;
    ::CGColor CGColor() const { return color_; }
    CGFloat red() const { return color_.r; }
    CGFloat green() const { return color_.g; }
    CGFloat blue() const { return color_.b; }
    CGFloat alpha() const { return color_.a; }
    const std::shared_ptr<UIImage>& patternImage() const { return pattern_; }
    // Pattern colours compare by which UIImage object they hold, not by pixels: two pictures with
    // the same pixels in different objects are unequal.
    bool isEqual(const UIColor& other) const { return color_ == other.color_ && pattern_ == other.pattern_; }
    std::string hexString() const;   // "#rrggbb"

private:
    ::CGColor color_;
    std::shared_ptr<UIImage> pattern_;
};
