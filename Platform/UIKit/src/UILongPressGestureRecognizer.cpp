/*
 * Recognises a press held in place. A touch arms a one-shot timer; when it fires and no other
 * recogniser has claimed the touch, the gesture begins. It then reports changes on movement and
 * ends or cancels with the touch. Moving too far, lifting early or losing to another recogniser
 * fails it instead.
 */
#include "UIKit/UILongPressGestureRecognizer.h"

#include <cmath>

#include "Foundation/NSTimer.h"
#include "UIGestureRecognizerExclusion.h"

UILongPressGestureRecognizer::~UILongPressGestureRecognizer() { stopTimer(); }

void UILongPressGestureRecognizer::stopTimer() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

// Only the first touch, and only while in the possible state, starts tracking.
void UILongPressGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent*) {
    auto t = anyObject(touches);
    if (!t || state() != UIGestureRecognizerStatePossible) return;
    start_ = t->windowLocation();
    touch_ = t;
    stopTimer();
    // The timer holds the recogniser weakly, so one destroyed before the timer fires is never
    // called back.
    std::weak_ptr<UILongPressGestureRecognizer> weak =
        std::static_pointer_cast<UILongPressGestureRecognizer>(shared_from_this());
    timer_ = NSTimer::scheduledTimerWithTimeInterval(minimumPressDuration_, false, [weak](const std::shared_ptr<NSTimer>&) {
        if (auto self = weak.lock()) self->pressed();
    });
}

void UILongPressGestureRecognizer::pressed() {
    // The fired timer is dropped, so a later stopTimer has nothing to invalidate.
    timer_.reset();
    if (state() != UIGestureRecognizerStatePossible) return;
    auto touch = touch_.lock();
    // Checked when the timer fires rather than at touch-down, so a recogniser that won during the
    // wait keeps the touch.
    if (touch && otherRecognizerHasRecognized(this, *touch)) {
        setState(UIGestureRecognizerStateFailed);
        return;
    }
    setState(UIGestureRecognizerStateBegan);
}

void UILongPressGestureRecognizer::touchesMoved(const UITouchSet& touches, UIEvent*) {
    auto t = anyObject(touches);
    if (!t) return;
    CGPoint p = t->windowLocation();
    if (state() == UIGestureRecognizerStatePossible) {
        // Straight-line distance in window coordinates from the touch-down point.
        if (std::hypot(p.x - start_.x, p.y - start_.y) > allowableMovement_) {
            stopTimer();
            setState(UIGestureRecognizerStateFailed);
        }
    } else if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged) {
        // Once begun, any movement, however large, is reported as a change.
        setState(UIGestureRecognizerStateChanged);
    }
}

void UILongPressGestureRecognizer::touchesEnded(const UITouchSet&, UIEvent*) {
    stopTimer();
    // Lifting before the timer fires fails the gesture.
    if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged)
        setState(UIGestureRecognizerStateEnded);
    else if (state() == UIGestureRecognizerStatePossible)
        setState(UIGestureRecognizerStateFailed);
}

void UILongPressGestureRecognizer::touchesCancelled(const UITouchSet&, UIEvent*) {
    stopTimer();
    if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged)
        setState(UIGestureRecognizerStateCancelled);
    else if (state() == UIGestureRecognizerStatePossible)
        setState(UIGestureRecognizerStateFailed);
}

// Stops the timer and forgets the touch before the base reset, so a pending timer cannot begin the
// next gesture.
void UILongPressGestureRecognizer::reset() {
    stopTimer();
    touch_.reset();
    UIGestureRecognizer::reset();
}
