#pragma once
#include <memory>
#include <vector>
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImage.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

class UINavigationItem;

enum UIBarMetrics { UIBarMetricsDefault, UIBarMetricsLandscapePhone };
enum UIBarStyle { UIBarStyleDefault, UIBarStyleBlack };

// The looks every bar starts with (the app sets them once, through the appearance proxy).
struct UINavigationBarAppearance {
    std::shared_ptr<UIImage> backgroundImage;   // default metrics
    std::shared_ptr<UIImage> shadowImage;
    bool hasShadowImage = false;
    NSTextAttributes titleTextAttributes;
    std::shared_ptr<UIColor> barTintColor;
    std::shared_ptr<UIColor> tintColor;

    void setBackgroundImage(const std::shared_ptr<UIImage>& image, UIBarMetrics metrics);
    void setShadowImage(const std::shared_ptr<UIImage>& image) { shadowImage = image; hasShadowImage = true; }
    void setTitleTextAttributes(const NSTextAttributes& a) { titleTextAttributes = a; }
    void setBarTintColor(const std::shared_ptr<UIColor>& c) { barTintColor = c; }
    void setTintColor(const std::shared_ptr<UIColor>& c) { tintColor = c; }
};

// 44 points high; its background also covers the 20-point status bar above it.
class UINavigationBar : public UIView {
public:
    static constexpr CGFloat kHeight = 44;
    static constexpr CGFloat kStatusBarHeight = 20;

    explicit UINavigationBar(CGRect frame = CGRectZero);
    static UINavigationBarAppearance& appearance();

    void setBackgroundImage(const std::shared_ptr<UIImage>& image, UIBarMetrics metrics);
    std::shared_ptr<UIImage> backgroundImageForBarMetrics(UIBarMetrics metrics) const;
    void setShadowImage(const std::shared_ptr<UIImage>& image);
    std::shared_ptr<UIImage> shadowImage() const { return shadowImage_; }
    const NSTextAttributes& titleTextAttributes() const { return titleTextAttributes_; }
    void setTitleTextAttributes(const NSTextAttributes& a);
    std::shared_ptr<UIColor> barTintColor() const { return barTintColor_; }
    void setBarTintColor(const std::shared_ptr<UIColor>& c) { barTintColor_ = c; setNeedsDisplay(); }
    // A bar with an opaque background picture is not translucent unless told so.
    bool isTranslucent() const;
    void setTranslucent(bool t) { translucent_ = t; translucentSet_ = true; }
    UIBarStyle barStyle() const { return barStyle_; }
    void setBarStyle(UIBarStyle s) { barStyle_ = s; setNeedsDisplay(); }

    // The items of the stack, bottom first; the top one is shown.
    void setItems(const std::vector<std::shared_ptr<UINavigationItem>>& items, bool animated = false);
    const std::vector<std::shared_ptr<UINavigationItem>>& items() const { return items_; }
    std::shared_ptr<UINavigationItem> topItem() const { return items_.empty() ? nullptr : items_.back(); }
    std::shared_ptr<UINavigationItem> backItem() const {
        return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
    }
    // The platform's back button (nullptr when the top item has its own left button or hides it).
    std::shared_ptr<UIButton> backButton() const { return backButton_; }
    std::shared_ptr<UILabel> titleLabel() const { return titleLabel_; }
    // What the back button does (the navigation controller pops).
    void setBackAction(std::function<void()> action) { backAction_ = std::move(action); }

    void layoutSubviews() override;
    void drawRect(CGContext& context, CGRect rect) override;

private:
    void rebuild();
    void onBack();
    std::shared_ptr<UIImage> backgroundImage_;
    std::shared_ptr<UIImage> shadowImage_;
    bool hasShadowImage_ = false;
    NSTextAttributes titleTextAttributes_;
    std::shared_ptr<UIColor> barTintColor_;
    bool translucent_ = true, translucentSet_ = false;
    UIBarStyle barStyle_ = UIBarStyleDefault;
    std::vector<std::shared_ptr<UINavigationItem>> items_;
    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<UIView> titleView_, leftView_, rightView_;
    std::shared_ptr<UIButton> backButton_;
    std::vector<std::shared_ptr<UIView>> itemViews_;
    std::function<void()> backAction_;
    std::vector<std::shared_ptr<NSObject>> holders_;
};
