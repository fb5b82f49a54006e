/*
 * Tab switching: a controller keeps a list of screens and the index of the selected one, shows
 * that screen's view above a UITabBar, and hears of taps on the bar. UITabBarItem is the data one
 * tab shows: title, picture, optional selected picture, badge text and tag. UITabBar keeps those
 * items and the selected one, draws them, and passes a tapped item's index to its onSelect
 * callback. The controller decides per screen whether the bar shows, since a screen pushed in the
 * selected navigation stack can hide it. Delegates of the controller are held weakly, so someone
 * else must keep them alive.
 */
#pragma once
#include <memory>
#include <string>
#include <vector>
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIView.h"
#include "UIKit/UIViewController.h"

class UITabBarController;
class UITabBar;

class UITabBarItem : public NSObject {
public:
    // Items made this way have no selected picture; selectedImage stays null.
    UITabBarItem(const std::string& title, const std::shared_ptr<UIImage>& image, long tag)
        : title_(title), image_(image), tag_(tag) {}
    // Items made this way keep the default tag of 0.
    UITabBarItem(const std::string& title, const std::shared_ptr<UIImage>& image, const std::shared_ptr<UIImage>& selected)
        : title_(title), image_(image), selectedImage_(selected) {}
    const std::string& title() const { return title_; }
    void setTitle(const std::string& t) { title_ = t; }
    std::shared_ptr<UIImage> image() const { return image_; }
    void setImage(const std::shared_ptr<UIImage>& i) { image_ = i; }
    std::shared_ptr<UIImage> selectedImage() const { return selectedImage_; }
    void setSelectedImage(const std::shared_ptr<UIImage>& i) { selectedImage_ = i; }
    const std::string& badgeValue() const { return badgeValue_; }
    void setBadgeValue(const std::string& b) { badgeValue_ = b; }
    long tag() const { return tag_; }
    void setTag(long t) { tag_ = t; }
private:
    std::string title_;
    std::shared_ptr<UIImage> image_, selectedImage_;
    std::string badgeValue_;
    // Zero unless the tag constructor or setTag gave another value.
    long tag_ = 0;
};

// 49 points high at the bottom; each item a picture over its title; the selected one tinted.
class UITabBar : public UIView {
public:
    static constexpr CGFloat kHeight = 49;
    explicit UITabBar(CGRect frame = CGRectZero);
    void setItems(const std::vector<std::shared_ptr<UITabBarItem>>& items);
    const std::vector<std::shared_ptr<UITabBarItem>>& items() const { return items_; }
    std::shared_ptr<UITabBarItem> selectedItem() const { return selected_; }
    // The selection, tint and background setters only store the value and mark the bar for redraw;
    // none of them calls onSelect_.
    void setSelectedItem(const std::shared_ptr<UITabBarItem>& item) { selected_ = item; setNeedsDisplay(); }
    std::shared_ptr<UIColor> selectedImageTintColor() const { return selectedTint_; }
    void setSelectedImageTintColor(const std::shared_ptr<UIColor>& c) { selectedTint_ = c; setNeedsDisplay(); }
    std::shared_ptr<UIColor> barTintColor() const { return barTint_; }
    void setBarTintColor(const std::shared_ptr<UIColor>& c) { barTint_ = c; setNeedsDisplay(); }
    std::shared_ptr<UIImage> backgroundImage() const { return background_; }
    void setBackgroundImage(const std::shared_ptr<UIImage>& i) { background_ = i; setNeedsDisplay(); }
    // A tap picks the item under it.
    void setOnSelect(std::function<void(size_t)> f) { onSelect_ = std::move(f); }
    CGRect itemRect(size_t index) const;

    // Overridden to do nothing, so a touch starting on the bar is not handed on to the next
    // responder as UIResponder does by default.
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override {}
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void drawRect(CGContext& context, CGRect rect) override;
    std::string visibleText() const override;

private:
    std::vector<std::shared_ptr<UITabBarItem>> items_;
    std::shared_ptr<UITabBarItem> selected_;
    std::shared_ptr<UIColor> selectedTint_, barTint_;
    std::shared_ptr<UIImage> background_;
    // Empty until setOnSelect; it receives the index of the tapped item in items_.
    std::function<void(size_t)> onSelect_;
};

class UITabBarControllerDelegate {
public:
    virtual ~UITabBarControllerDelegate() = default;
    virtual bool shouldSelectViewController(const std::shared_ptr<UITabBarController>& tabBarController,
                                            const std::shared_ptr<UIViewController>& viewController) { return true; }
    virtual void didSelectViewController(const std::shared_ptr<UITabBarController>& tabBarController,
                                         const std::shared_ptr<UIViewController>& viewController) {}
};

// Holds the screens in controllers_ and the bar in tabBar_; shown_ keeps a strong reference to the
// controller whose view is displayed.
class UITabBarController : public UIViewController {
public:
    UITabBarController();

    // The first selection goes through setSelectedIndex, so a subclass sees it.
    virtual void setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& controllers, bool animated = false);
    const std::vector<std::shared_ptr<UIViewController>>& viewControllers() const { return controllers_; }
    // Starts at 0, even while controllers_ is still empty.
    size_t selectedIndex() const { return selectedIndex_; }
    virtual void setSelectedIndex(size_t index);
    std::shared_ptr<UIViewController> selectedViewController() const;
    void setSelectedViewController(const std::shared_ptr<UIViewController>& c);
    std::shared_ptr<UITabBar> tabBar();

    // Only a weak_ptr is kept, so delegate() returns nullptr once the caller's last shared_ptr to
    // it is gone.
    void setDelegate(const std::shared_ptr<UITabBarControllerDelegate>& d) { delegate_ = d; }
    std::shared_ptr<UITabBarControllerDelegate> delegate() const { return delegate_.lock(); }

    // The bar shows unless it is hidden or a screen pushed in the selected stack hides the bottom bar.
    bool isTabBarShownFor(const std::shared_ptr<UIViewController>& controller);
    void updateTabBarVisibility();
    void layoutContent() override;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    class ContainerView;
    void show(size_t index);
    void userSelected(size_t index);
    std::vector<std::shared_ptr<UIViewController>> controllers_;
    // An index into controllers_, not a pointer, so it is only meaningful while that list is
    // unchanged.
    size_t selectedIndex_ = 0;
    std::shared_ptr<UIViewController> shown_;
    std::shared_ptr<UITabBar> tabBar_;
    bool barHiddenByPush_ = false;
    // Not owned; the tab bar controller never extends the delegate's lifetime.
    std::weak_ptr<UITabBarControllerDelegate> delegate_;
};
