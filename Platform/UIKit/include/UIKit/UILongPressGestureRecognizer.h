#pragma once
#include <memory>
#include "UIKit/UIGestureRecognizer.h"

class NSTimer;

// Began once a finger has rested for minimumPressDuration (on the run loop's clock), then Changed
// as it moves and Ended when it lifts. Lifting or wandering off earlier fails it.
class UILongPressGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;
    ~UILongPressGestureRecognizer() override;

    double minimumPressDuration() const { return minimumPressDuration_; }
    void setMinimumPressDuration(double d) { minimumPressDuration_ = d; }
    CGFloat allowableMovement() const { return allowableMovement_; }
    void setAllowableMovement(CGFloat m) { allowableMovement_ = m; }

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;
    void reset() override;

private:
    void pressed();
    void stopTimer();
    double minimumPressDuration_ = 0.5;
    CGFloat allowableMovement_ = 10;
    CGPoint start_;
    std::shared_ptr<NSTimer> timer_;
    std::weak_ptr<UITouch> touch_;
};
