/*
 * Declares a one-finger tap recognizer driven by the four touch callbacks inherited from
 * UIGestureRecognizer. start_ keeps where the touch began.
 */
#pragma once
#include "UIKit/UIGestureRecognizer.h"

// Recognizes when a finger goes down and up (numberOfTapsRequired times) without wandering off.
class UITapGestureRecognizer : public UIGestureRecognizer {
public:
    using UIGestureRecognizer::UIGestureRecognizer;

    int numberOfTapsRequired() const { return tapsRequired_; }
    // Clamps the count: 0 or -3 becomes 1.
    void setNumberOfTapsRequired(int n) { tapsRequired_ = n < 1 ? 1 : n; }
    int numberOfTouchesRequired() const { return 1; }
    // The touch count is fixed at 1, so this setter ignores its argument.
    void setNumberOfTouchesRequired(int) {}

    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

private:
    int tapsRequired_ = 1;
    CGPoint start_;
};
