#pragma once
#include <functional>
#include <memory>
#include <vector>
#include "Foundation/NSObject.h"
#include "UIKit/UIEvent.h"

class UIView;
class UIGestureRecognizer;

enum UIGestureRecognizerState {
    UIGestureRecognizerStatePossible,
    UIGestureRecognizerStateBegan,
    UIGestureRecognizerStateChanged,
    UIGestureRecognizerStateEnded,
    UIGestureRecognizerStateCancelled,
    UIGestureRecognizerStateFailed,
    UIGestureRecognizerStateRecognized = UIGestureRecognizerStateEnded
};

class UIGestureRecognizerDelegate {
public:
    virtual ~UIGestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer* recognizer) { return true; }
    virtual bool shouldReceiveTouch(UIGestureRecognizer* recognizer, UITouch* touch) { return true; }
    virtual bool shouldRecognizeSimultaneouslyWithGestureRecognizer(UIGestureRecognizer* recognizer,
                                                                    UIGestureRecognizer* other) { return false; }
};

// Base of the recognizers. The window hands it the touches of views at or under its view before
// the hit view gets them; a subclass moves `state` along, and setting Began, Changed, Ended or
// Cancelled sends the actions.
class UIGestureRecognizer : public NSObject {
public:
    UIGestureRecognizer() = default;
    template <class T>
    UIGestureRecognizer(const std::shared_ptr<T>& target, void (T::*action)(const std::shared_ptr<UIGestureRecognizer>&)) {
        addTarget(target, action);
    }
    template <class T>
    UIGestureRecognizer(const std::shared_ptr<T>& target, void (T::*action)()) {
        addTarget(target, action);
    }

    template <class T, class R>
    void addTarget(const std::shared_ptr<T>& target, void (T::*action)(const std::shared_ptr<R>&)) {
        std::weak_ptr<T> weak = target;
        actions_.push_back({target.get(), [weak, action](UIGestureRecognizer* self) {
            auto strong = weak.lock();
            if (!strong) return;
            auto sender = std::dynamic_pointer_cast<R>(self->shared_from_this());
            ((*strong).*action)(sender);
        }});
    }
    template <class T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*action)()) {
        std::weak_ptr<T> weak = target;
        actions_.push_back({target.get(), [weak, action](UIGestureRecognizer*) {
            if (auto strong = weak.lock()) ((*strong).*action)();
        }});
    }
    void removeTarget(const void* target);

    virtual void touchesBegan(const UITouchSet& touches, UIEvent* event) {}
    virtual void touchesMoved(const UITouchSet& touches, UIEvent* event) {}
    virtual void touchesEnded(const UITouchSet& touches, UIEvent* event) {}
    virtual void touchesCancelled(const UITouchSet& touches, UIEvent* event) {}
    // Back to Possible once the gesture is over (called by the window).
    virtual void reset();

    UIGestureRecognizerState state() const { return state_; }
    void setState(UIGestureRecognizerState s);

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e);
    bool cancelsTouchesInView() const { return cancelsTouchesInView_; }
    void setCancelsTouchesInView(bool c) { cancelsTouchesInView_ = c; }
    bool delaysTouchesBegan() const { return delaysTouchesBegan_; }
    void setDelaysTouchesBegan(bool d) { delaysTouchesBegan_ = d; }
    // A touch that lands on a control (a button) is the control's: recognizers of the views
    // above it do not see it. A scroll view's own panning overrides this to keep scrolling.
    virtual bool yieldsToControls() const { return true; }

    std::shared_ptr<UIView> view() const;
    UIView* viewRaw() const { return view_; }
    void setDelegate(const std::shared_ptr<UIGestureRecognizerDelegate>& d) { delegate_ = d; }
    std::shared_ptr<UIGestureRecognizerDelegate> delegate() const { return delegate_.lock(); }
    // Of the last touch this recognizer was given; nullptr view = window coordinates.
    CGPoint locationInView(const UIView* view) const;
    CGPoint locationInView(const std::shared_ptr<UIView>& view) const { return locationInView(view.get()); }
    size_t numberOfTouches() const { return touches_.size(); }

    // Called by UIView::addGestureRecognizer / removeGestureRecognizer.
    void attachToView(UIView* view) { view_ = view; }
    // Called by the window with each touch this recognizer tracks.
    void trackTouches(const UITouchSet& touches, UITouchPhase phase);

protected:
    void sendActions();

private:
    struct Action {
        const void* target;
        std::function<void(UIGestureRecognizer*)> call;
    };
    std::vector<Action> actions_;
    UIGestureRecognizerState state_ = UIGestureRecognizerStatePossible;
    bool enabled_ = true;
    bool cancelsTouchesInView_ = true;
    bool delaysTouchesBegan_ = false;
    UIView* view_ = nullptr;
    std::weak_ptr<UIGestureRecognizerDelegate> delegate_;
    UITouchSet touches_;
    CGPoint lastWindowLocation_;
};
