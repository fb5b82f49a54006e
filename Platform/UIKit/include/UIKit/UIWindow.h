#pragma once
#include <map>
#include <memory>
#include "UIKit/UIView.h"

class UIViewController;

using UIWindowLevel = CGFloat;
inline constexpr UIWindowLevel UIWindowLevelNormal = 0;
inline constexpr UIWindowLevel UIWindowLevelAlert = 2000;
inline constexpr UIWindowLevel UIWindowLevelStatusBar = 1000;

class UIWindow : public UIView {
public:
    explicit UIWindow(CGRect frame = CGRectZero);
    ~UIWindow() override;

    std::shared_ptr<UIViewController> rootViewController() const { return rootViewController_; }
    // The new root's view fills the window, under any views already over the old root.
    void setRootViewController(const std::shared_ptr<UIViewController>& controller);
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    UIWindowLevel windowLevel() const { return windowLevel_; }
    void setWindowLevel(UIWindowLevel l) { windowLevel_ = l; }

    // Touch delivery: hit view first found at touch-down; the gesture recognizers of that view and
    // its ancestors see each touch before the view does.
    virtual void sendEvent(UIEvent* event);
    // Drives one finger (the hosts and tests): location in window coordinates. Returns the touch.
    std::shared_ptr<UITouch> sendTouch(UITouchPhase phase, CGPoint location, int finger = 0);
    // A full tap (down and up at one point).
    void tapAt(CGPoint location);
    bool hasActiveTouches() const { return !touches_.empty(); }

    // Lays out every view that asked for it, top down, then gives each view marked for display
    // its display call; repeats while those calls change the layout.
    void layoutPass();
    void scheduleLayout();
    // A view of this window wants its display call on the next pass.
    void scheduleDisplay(UIView* view);
    bool hasPendingDisplay() const { return !displayQueue_.empty(); }

    static std::shared_ptr<UIWindow> keyWindow();

private:
    struct Tracked {
        std::shared_ptr<UITouch> touch;
        std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers;
        bool viewCancelled = false;
        bool viewTold = false;
    };
    void deliver(Tracked& t, UITouchPhase phase, UIEvent* event);
    std::shared_ptr<UIViewController> rootViewController_;
    UIWindowLevel windowLevel_ = UIWindowLevelNormal;
    std::map<int, Tracked> touches_;
    bool layoutScheduled_ = false;
    std::vector<std::weak_ptr<UIView>> displayQueue_;
    double lastTapTime_ = -1;
    CGPoint lastTapPoint_;
    int lastTapCount_ = 0;
};
