#pragma once
#include <memory>
#include <vector>
#include "UIKit/UINavigationBar.h"
#include "UIKit/UIViewController.h"

class UINavigationController;

class UINavigationControllerDelegate {
public:
    virtual ~UINavigationControllerDelegate() = default;
    virtual void willShowViewController(const std::shared_ptr<UINavigationController>& navigationController,
                                        const std::shared_ptr<UIViewController>& viewController, bool animated) {}
    virtual void didShowViewController(const std::shared_ptr<UINavigationController>& navigationController,
                                       const std::shared_ptr<UIViewController>& viewController, bool animated) {}
};

// A stack of screens under a 44-point bar that sits below the 20-point status bar.
class UINavigationController : public UIViewController {
public:
    UINavigationController();
    // The root is adopted once the controller is held by a shared_ptr (first use).
    explicit UINavigationController(const std::shared_ptr<UIViewController>& rootViewController);
    static std::shared_ptr<UINavigationController> initWithRootViewController(const std::shared_ptr<UIViewController>& root);

    virtual void pushViewController(const std::shared_ptr<UIViewController>& controller, bool animated);
    virtual std::shared_ptr<UIViewController> popViewControllerAnimated(bool animated);
    virtual std::vector<std::shared_ptr<UIViewController>> popToRootViewControllerAnimated(bool animated);
    virtual std::vector<std::shared_ptr<UIViewController>> popToViewController(const std::shared_ptr<UIViewController>& c,
                                                                               bool animated);
    void setViewControllers(const std::vector<std::shared_ptr<UIViewController>>& controllers, bool animated = false);
    const std::vector<std::shared_ptr<UIViewController>>& viewControllers();
    std::shared_ptr<UIViewController> topViewController();
    std::shared_ptr<UIViewController> visibleViewController();

    std::shared_ptr<UINavigationBar> navigationBar();
    bool isNavigationBarHidden() const { return navigationBarHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    void setDelegate(const std::shared_ptr<UINavigationControllerDelegate>& d) { delegate_ = d; }
    std::shared_ptr<UINavigationControllerDelegate> delegate() const { return delegate_.lock(); }

    // Where the top screen's view goes: below the bar when the bar is opaque or the screen does not
    // extend under it; above the tab bar when that shows and the screen does not extend under it.
    CGRect contentFrameFor(const std::shared_ptr<UIViewController>& controller);
    // Re-places the bar and the top screen's view (after the bar or the tab bar changed).
    void layoutContent() override;

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    class ContainerView;
    void adoptPending();
    void transition(const std::shared_ptr<UIViewController>& from, const std::shared_ptr<UIViewController>& to,
                    bool animated, const std::vector<std::shared_ptr<UIViewController>>& leaving);
    void updateBar();
    void tellTabBar();
    std::shared_ptr<UIViewController> pendingRoot_;
    std::vector<std::shared_ptr<UIViewController>> stack_;
    std::shared_ptr<UINavigationBar> bar_;
    bool navigationBarHidden_ = false;
    bool shownOnce_ = false;
    std::weak_ptr<UINavigationControllerDelegate> delegate_;
};
