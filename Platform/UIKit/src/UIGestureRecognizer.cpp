/*
 * Holds a recognizer's state machine, its target actions and the touches it is following. The
 * state moves through setState, which asks the delegate before a gesture may begin and fires every
 * action for each active or final state. trackTouches keeps the list of followed touches and the
 * last window location that locationInView converts, and reset returns to Possible and forgets
 * those touches.
 */
#include "UIKit/UIGestureRecognizer.h"

#include <algorithm>

#include "UIKit/UIView.h"

void UIGestureRecognizer::removeTarget(const void* target) {
    actions_.erase(std::remove_if(actions_.begin(), actions_.end(),
                                  [target](const Action& a) { return target == nullptr || a.target == target; }),
                   actions_.end());
}

void UIGestureRecognizer::reset() {
    state_ = UIGestureRecognizerStatePossible;
    touches_.clear();
}

void UIGestureRecognizer::setState(UIGestureRecognizerState s) {
    // The delegate may veto on Began, or on Ended straight from Possible, which is the path a
    // one-shot gesture takes. A veto leaves the recognizer Failed with no actions sent.
    if (s == UIGestureRecognizerStateBegan || (s == UIGestureRecognizerStateEnded && state_ == UIGestureRecognizerStatePossible)) {
        auto d = delegate_.lock();
        if (d && !d->gestureRecognizerShouldBegin(this)) {
            state_ = UIGestureRecognizerStateFailed;
            return;
        }
    }
    state_ = s;
    if (s == UIGestureRecognizerStateBegan || s == UIGestureRecognizerStateChanged || s == UIGestureRecognizerStateEnded ||
        s == UIGestureRecognizerStateCancelled)
        sendActions();
}

void UIGestureRecognizer::setEnabled(bool e) {
    enabled_ = e;
    // Disabling mid-gesture cancels it so that targets see a Cancelled, while a gesture still
    // Possible is left as it is.
    if (!e && (state_ == UIGestureRecognizerStateBegan || state_ == UIGestureRecognizerStateChanged))
        setState(UIGestureRecognizerStateCancelled);
}

std::shared_ptr<UIView> UIGestureRecognizer::view() const {
    if (!view_) return nullptr;
    return std::dynamic_pointer_cast<UIView>(view_->weak_from_this().lock());
}

CGPoint UIGestureRecognizer::locationInView(const UIView* view) const {
    return view ? view->convertPointFromView(lastWindowLocation_, nullptr) : lastWindowLocation_;
}

void UIGestureRecognizer::trackTouches(const UITouchSet& touches, UITouchPhase phase) {
    for (auto& t : touches) {
        lastWindowLocation_ = t->windowLocation();
        auto it = std::find(touches_.begin(), touches_.end(), t);
        if (phase == UITouchPhaseEnded || phase == UITouchPhaseCancelled) {
            if (it != touches_.end()) touches_.erase(it);
        } else if (it == touches_.end()) {
            touches_.push_back(t);
        }
    }
}

void UIGestureRecognizer::sendActions() {
    auto keep = weak_from_this().lock();
    auto actions = actions_;
    for (auto& a : actions) a.call(this);
}
