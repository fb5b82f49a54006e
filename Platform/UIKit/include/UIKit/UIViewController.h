/*
 * Declares a screen controller and the navigation item its bar shows. A controller makes its view
 * lazily, takes appearance calls from containers, sits in a parent/child tree and can present one
 * modal screen. Ownership runs downward: children and the presented screen are held strongly,
 * while the parent and presenting links are weak, so a parent and child never keep each other
 * alive. Each navigation item setter reports its change through a single callback set by whichever
 * bar shows the item.
 */
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIResponder.h"
#include "UIKit/UIView.h"

class UINavigationController;
class UITabBarController;
class UITabBarItem;

// Bit flags that are combined with |. UIRectEdgeAll is 1|2|4|8 = 0xF. The edge setter takes a
// plain unsigned so that combined values need no cast.
enum UIRectEdge : unsigned {
    UIRectEdgeNone = 0,
    UIRectEdgeTop = 1 << 0,
    UIRectEdgeLeft = 1 << 1,
    UIRectEdgeBottom = 1 << 2,
    UIRectEdgeRight = 1 << 3,
    UIRectEdgeAll = 0xF,
};

enum UIStatusBarStyle { UIStatusBarStyleDefault, UIStatusBarStyleLightContent, UIStatusBarStyleBlackOpaque = 2 };

enum UIModalTransitionStyle { UIModalTransitionStyleCoverVertical, UIModalTransitionStyleFlipHorizontal,
                              UIModalTransitionStyleCrossDissolve };

// What a bar shows for its screen.
class UINavigationItem : public NSObject {
public:
    const std::string& title() const { return title_; }
    // Every setter calls changed() even when the new value equals the old one, so the bar redraws
    // on each call.
    void setTitle(const std::string& t) { title_ = t; changed(); }
    std::shared_ptr<UIView> titleView() const { return titleView_; }
    void setTitleView(const std::shared_ptr<UIView>& v) { titleView_ = v; changed(); }
    std::shared_ptr<UIBarButtonItem> leftBarButtonItem() const { return left_; }
    void setLeftBarButtonItem(const std::shared_ptr<UIBarButtonItem>& i, bool animated = false) { left_ = i; changed(); }
    std::shared_ptr<UIBarButtonItem> rightBarButtonItem() const { return right_; }
    void setRightBarButtonItem(const std::shared_ptr<UIBarButtonItem>& i, bool animated = false) { right_ = i; changed(); }
    std::shared_ptr<UIBarButtonItem> backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(const std::shared_ptr<UIBarButtonItem>& i) { back_ = i; changed(); }
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool h, bool animated = false) { hidesBackButton_ = h; changed(); }

    // The bar showing this item redraws its contents.
    void setOnChange(std::function<void()> f) { onChange_ = std::move(f); }

private:
    // Does nothing until setOnChange is called. A later setOnChange replaces the earlier callback,
    // so only the most recently registered bar is told.
    void changed() { if (onChange_) onChange_(); }
    std::string title_;
    std::shared_ptr<UIView> titleView_;
    std::shared_ptr<UIBarButtonItem> left_, right_, back_;
    bool hidesBackButton_ = false;
    std::function<void()> onChange_;
};

class UIViewController : public UIResponder {
public:
    UIViewController();
    ~UIViewController() override;

    // The view, made on first use: loadView, then viewDidLoad.
    std::shared_ptr<UIView> view();
    // Tests view_ directly, so unlike view() it never triggers loadView.
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(const std::shared_ptr<UIView>& view);
    // Makes a plain view the size of the screen (below the status bar), white-less as on the platform.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    virtual void didReceiveMemoryWarning() {}

    // Containers drive the appearance calls through these; repeated calls in one state are dropped.
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();
    // Appearing counts here but not in isVisible, so a controller midway through appearing is
    // appearing without yet being visible.
    bool isAppearing() const { return appearState_ == Appearing || appearState_ == Appeared; }
    bool isVisible() const { return appearState_ == Appeared; }

    const std::string& title() const { return title_; }
    // Also the navigation item's title, as on the platform.
    virtual void setTitle(const std::string& title);
    // Returns a reference to the member pointer itself, so it stays valid only as long as the
    // controller does.
    const std::shared_ptr<UINavigationItem>& navigationItem() const { return navigationItem_; }
    std::shared_ptr<UITabBarItem> tabBarItem();
    void setTabBarItem(const std::shared_ptr<UITabBarItem>& item);

    // Returns null when no parent was set or once the parent has been destroyed, because the link
    // is weak.
    std::shared_ptr<UIViewController> parentViewController() const { return parent_.lock(); }
    std::shared_ptr<UINavigationController> navigationController() const;
    std::shared_ptr<UITabBarController> tabBarController() const;
    // Returns a reference to the live vector; adding or removing children while iterating over it
    // invalidates the iteration.
    const std::vector<std::shared_ptr<UIViewController>>& childViewControllers() const { return children_; }
    void addChildViewController(const std::shared_ptr<UIViewController>& child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(const std::shared_ptr<UIViewController>& parent) {}
    virtual void didMoveToParentViewController(const std::shared_ptr<UIViewController>& parent) {}
    // Containers set the parent link of the controllers they hold.
    void setParent(const std::shared_ptr<UIViewController>& parent) { parent_ = parent; }

    bool hidesBottomBarWhenPushed() const { return hidesBottomBarWhenPushed_; }
    void setHidesBottomBarWhenPushed(bool h) { hidesBottomBarWhenPushed_ = h; }
    // Defaults to UIRectEdgeAll, meaning all four edges extend under bars unless cleared.
    unsigned edgesForExtendedLayout() const { return edgesForExtendedLayout_; }
    void setEdgesForExtendedLayout(unsigned e) { edgesForExtendedLayout_ = e; }
    bool extendedLayoutIncludesOpaqueBars() const { return extendedLayoutIncludesOpaqueBars_; }
    void setExtendedLayoutIncludesOpaqueBars(bool e) { extendedLayoutIncludesOpaqueBars_ = e; }
    bool automaticallyAdjustsScrollViewInsets() const { return automaticallyAdjustsScrollViewInsets_; }
    void setAutomaticallyAdjustsScrollViewInsets(bool a) { automaticallyAdjustsScrollViewInsets_ = a; }
    // Subclasses override this to ask for another bar style; the base class always answers
    // Default.
    virtual UIStatusBarStyle preferredStatusBarStyle() const { return UIStatusBarStyleDefault; }
    UIModalTransitionStyle modalTransitionStyle() const { return modalTransitionStyle_; }
    void setModalTransitionStyle(UIModalTransitionStyle s) { modalTransitionStyle_ = s; }

    // Modal screens: the presented screen's view covers the window; completion runs on the next turn.
    void presentViewController(const std::shared_ptr<UIViewController>& controller, bool animated,
                               std::function<void()> completion = nullptr);
    // Dismisses what the receiver presented (or, when it presents nothing, the receiver itself).
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = nullptr);
    // What the receiver, or the container it is in, presents.
    std::shared_ptr<UIViewController> presentedViewController() const;
    std::shared_ptr<UIViewController> presentingViewController() const;
    // Older names the app may use.
    void presentModalViewController(const std::shared_ptr<UIViewController>& c, bool animated) {
        // Passes no completion, so nothing runs after the presentation.
        presentViewController(c, animated);
    }
    // Passes no completion, the same as the older present call.
    void dismissModalViewControllerAnimated(bool animated) { dismissViewControllerAnimated(animated); }

    UIResponder* nextResponder() const override;

    // The frame a screen's view gets in its container (or window).
    virtual void layoutContent() {}

private:
    // The cycle runs Disappeared, Appearing, Appeared, Disappearing, then back to Disappeared.
    enum AppearState { Disappeared, Appearing, Appeared, Disappearing };
    std::shared_ptr<UIView> view_;
    std::string title_;
    std::shared_ptr<UINavigationItem> navigationItem_;
    std::shared_ptr<UITabBarItem> tabBarItem_;
    // Weak so that the strong children_ list in the parent does not form an ownership cycle with
    // this link.
    std::weak_ptr<UIViewController> parent_;
    std::vector<std::shared_ptr<UIViewController>> children_;
    // The presenter owns the screen it presents; the presented screen points back through the weak
    // presenting_ link.
    std::shared_ptr<UIViewController> presented_;
    std::weak_ptr<UIViewController> presenting_;
    AppearState appearState_ = Disappeared;
    bool hidesBottomBarWhenPushed_ = false;
    unsigned edgesForExtendedLayout_ = UIRectEdgeAll;
    bool extendedLayoutIncludesOpaqueBars_ = false;
    bool automaticallyAdjustsScrollViewInsets_ = true;
    UIModalTransitionStyle modalTransitionStyle_ = UIModalTransitionStyleCoverVertical;
    bool loadingView_ = false;
};
