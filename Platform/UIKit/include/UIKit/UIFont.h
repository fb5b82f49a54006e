#pragma once
#include <memory>
#include <string>
#include "Foundation/NSObject.h"
#include "Render/TextLayout.h"
#include "UIKit/CGGeometry.h"

// Every font is the one CJK face, regular or bold, at a size.
class UIFont : public NSObject {
public:
    UIFont(const std::string& fontName, CGFloat size, bool bold);
    static std::shared_ptr<UIFont> systemFontOfSize(CGFloat size);
    static std::shared_ptr<UIFont> boldSystemFontOfSize(CGFloat size);
    // Names with "Bold" in them give the bold face.
    static std::shared_ptr<UIFont> fontWithName(const std::string& fontName, CGFloat size);
    static CGFloat systemFontSize() { return 14; }
    static CGFloat labelFontSize() { return 17; }
    static CGFloat buttonFontSize() { return 18; }

    std::shared_ptr<UIFont> fontWithSize(CGFloat size) const;
    const std::string& fontName() const { return name_; }
    std::string familyName() const { return kRenderFontFamily; }
    CGFloat pointSize() const { return spec_.size; }
    bool isBold() const { return spec_.bold; }
    CGFloat lineHeight() const;
    CGFloat ascender() const;
    CGFloat descender() const;
    const FontSpec& spec() const { return spec_; }

private:
    std::string name_;
    FontSpec spec_;
};
