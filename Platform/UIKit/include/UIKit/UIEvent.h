/*
 * The touch and event objects that the window fills in as it dispatches. A UITouch keeps its
 * current and previous points in window coordinates, along with its view, phase, timestamp, tap
 * count and the recognizers following it. UIEvent wraps a list of such touches and a timestamp.
 * The mutable setters serve the dispatcher, while views and recognizers read through the const
 * accessors.
 */
#pragma once
#include <memory>
#include <vector>
#include "Foundation/NSObject.h"
#include "UIKit/CGGeometry.h"

class UIView;
class UIWindow;
class UIGestureRecognizer;

enum UITouchPhase { UITouchPhaseBegan, UITouchPhaseMoved, UITouchPhaseStationary, UITouchPhaseEnded, UITouchPhaseCancelled };

class UITouch : public NSObject {
public:
    // The view the touch began in (it stays that view while the finger moves).
    std::shared_ptr<UIView> view() const { return view_; }
    // The window is held weakly, so this returns nullptr once the window is gone. The view, by
    // contrast, is held strongly for as long as the touch lives.
    std::shared_ptr<UIWindow> window() const { return window_.lock(); }
    // In `view`'s coordinates; nullptr means the window's.
    CGPoint locationInView(const UIView* view) const;
    CGPoint previousLocationInView(const UIView* view) const;
    CGPoint locationInView(const std::shared_ptr<UIView>& view) const { return locationInView(view.get()); }
    CGPoint previousLocationInView(const std::shared_ptr<UIView>& view) const { return previousLocationInView(view.get()); }
    UITouchPhase phase() const { return phase_; }
    double timestamp() const { return timestamp_; }
    int tapCount() const { return tapCount_; }
    const std::vector<std::weak_ptr<UIGestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

    // Set by the window as it dispatches.
    void setView(std::shared_ptr<UIView> v) { view_ = std::move(v); }
    void setWindow(const std::shared_ptr<UIWindow>& w) { window_ = w; }
    void setPhase(UITouchPhase p) { phase_ = p; }
    void setTimestamp(double t) { timestamp_ = t; }
    void setTapCount(int n) { tapCount_ = n; }
    // The current point moves into previous_, so previousLocationInView reports the last step. For
    // example, a move from (10, 20) to (15, 20) leaves previous at (10, 20).
    void moveTo(CGPoint windowPoint) { previous_ = location_; location_ = windowPoint; }
    // Both points are set to the same value, so a fresh touch shows no movement between its
    // previous and current location.
    void setLocation(CGPoint windowPoint) { previous_ = location_ = windowPoint; }
    CGPoint windowLocation() const { return location_; }
    std::vector<std::weak_ptr<UIGestureRecognizer>>& mutableRecognizers() { return recognizers_; }

private:
    std::shared_ptr<UIView> view_;
    std::weak_ptr<UIWindow> window_;
    CGPoint location_, previous_;
    UITouchPhase phase_ = UITouchPhaseBegan;
    double timestamp_ = 0;
    // Starts at 1, so a touch counts as a single tap until the dispatcher sets a higher count.
    int tapCount_ = 1;
    // Held weakly, so a touch never keeps a recognizer alive. Entries may have expired and must be
    // locked before use.
    std::vector<std::weak_ptr<UIGestureRecognizer>> recognizers_;
};

// The platform passes an NSSet; here it is a list (one finger in practice).
using UITouchSet = std::vector<std::shared_ptr<UITouch>>;
// Gives the first touch, or nullptr for an empty set, which callers must check.
inline std::shared_ptr<UITouch> anyObject(const UITouchSet& touches) { return touches.empty() ? nullptr : touches.front(); }

enum UIEventType { UIEventTypeTouches, UIEventTypeMotion, UIEventTypeRemoteControl };

class UIEvent : public NSObject {
public:
    // Always reports touches; this class never produces the motion or remote-control types.
    UIEventType type() const { return UIEventTypeTouches; }
    double timestamp() const { return timestamp_; }
    const UITouchSet& allTouches() const { return touches_; }
    UITouchSet touchesForView(const UIView* view) const;
    UITouchSet touchesForWindow(const UIWindow* window) const;

    void setTimestamp(double t) { timestamp_ = t; }
    UITouchSet& mutableTouches() { return touches_; }

private:
    double timestamp_ = 0;
    UITouchSet touches_;
};
