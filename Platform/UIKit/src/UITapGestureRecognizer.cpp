/*
 * Recognizes one or more taps from a single touch. touchesBegan records where the finger went down
 * in window coordinates, and moving or lifting more than kTapSlop from there fails the gesture. On
 * lift it fires when the window's tap count completes a multiple of tapsRequired_ and no other
 * recognizer has claimed the touch.
 */
#include "UIKit/UITapGestureRecognizer.h"

#include <cmath>

#include "UIGestureRecognizerExclusion.h"

namespace {
// How far a finger may wander and still tap, as on the phone.
constexpr CGFloat kTapSlop = 10;
}

void UITapGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent*) {
    auto t = anyObject(touches);
    if (!t) return;
    start_ = t->windowLocation();
}

void UITapGestureRecognizer::touchesMoved(const UITouchSet& touches, UIEvent*) {
    auto t = anyObject(touches);
    if (!t || state() != UIGestureRecognizerStatePossible) return;
    CGPoint p = t->windowLocation();
    // A move of (6, 8) is exactly 10 and still counts as a tap.
    if (std::hypot(p.x - start_.x, p.y - start_.y) > kTapSlop) setState(UIGestureRecognizerStateFailed);
}

void UITapGestureRecognizer::touchesEnded(const UITouchSet& touches, UIEvent*) {
    auto t = anyObject(touches);
    if (!t || state() != UIGestureRecognizerStatePossible) return;
    CGPoint p = t->windowLocation();
    if (std::hypot(p.x - start_.x, p.y - start_.y) > kTapSlop) {
        setState(UIGestureRecognizerStateFailed);
        return;
    }
    // Losing to a recognizer that already fired on this touch fails this one. Otherwise, with
    // tapsRequired_ 2, a count of 2 fires, 3 does not, and 4 does again.
    if (otherRecognizerHasRecognized(this, *t)) {
        setState(UIGestureRecognizerStateFailed);
        return;
    }
    // The window counts taps in quick succession at one place; each full count fires.
    if (t->tapCount() % tapsRequired_ == 0) setState(UIGestureRecognizerStateRecognized);
}

// A cancelled touch fails any tap that is still possible.
void UITapGestureRecognizer::touchesCancelled(const UITouchSet&, UIEvent*) {
    if (state() == UIGestureRecognizerStatePossible) setState(UIGestureRecognizerStateFailed);
}
