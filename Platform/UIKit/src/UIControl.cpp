/*
 * Keeps a list of target-action entries, each a callback with a bitmask of control events, and
 * turns touch callbacks into those events while tracking enabled, selected and highlighted flags.
 * A touch-down starts tracking. Later moves and the touch-up report drag and up events by whether
 * the touch is inside the bounds, and an end or cancel clears highlighting. Each flag setter calls
 * stateDidChange only on a real change, and state() combines the flags into one bitmask.
 */
#include "UIKit/UIControl.h"

#include <algorithm>

UIControl::UIControl(CGRect frame) : UIView(frame) {}

void UIControl::addAction(const void* target, UIControlEvents events, std::function<void(UIControl*)> call) {
    actions_.push_back({target, events, std::move(call)});
}

// Clears only the given event bits from each matching entry, then drops entries left with no
// events, and a null target matches every entry. Example: an entry for TouchDown|TouchUpInside,
// removed for TouchDown, keeps firing on TouchUpInside.
void UIControl::removeTarget(const void* target, UIControlEvents events) {
    for (auto& a : actions_)
        if (target == nullptr || a.target == target) a.events = static_cast<UIControlEvents>(a.events & ~events);
    actions_.erase(std::remove_if(actions_.begin(), actions_.end(), [](const Action& a) { return a.events == 0; }),
                   actions_.end());
}

size_t UIControl::actionCount(UIControlEvents events) const {
    return static_cast<size_t>(std::count_if(actions_.begin(), actions_.end(),
                                             [events](const Action& a) { return (a.events & events) != 0; }));
}

void UIControl::sendActionsForControlEvents(UIControlEvents events) {
    // When the control is owned by a shared_ptr, this reference keeps it alive through an action
    // that drops the last outside reference.
    auto keep = weak_from_this().lock();
    // Copied: an action may add or remove targets, or release the control's owner.
    auto actions = actions_;
    for (auto& a : actions)
        if (a.events & events) a.call(this);
}

void UIControl::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // A disabled control is never highlighted, and clearing the flag here keeps stateDidChange to
    // a single call.
    if (!enabled) highlighted_ = false;
    stateDidChange();
}

void UIControl::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    stateDidChange();
}

void UIControl::setHighlighted(bool highlighted) {
    if (highlighted_ == highlighted) return;
    highlighted_ = highlighted;
    stateDidChange();
}

UIControlState UIControl::state() const {
    unsigned s = UIControlStateNormal;
    if (highlighted_) s |= UIControlStateHighlighted;
    if (!enabled_) s |= UIControlStateDisabled;
    if (selected_) s |= UIControlStateSelected;
    return static_cast<UIControlState>(s);
}

std::shared_ptr<UIView> UIControl::hitTest(CGPoint point, UIEvent* event) {
    // A disabled control reports no hit, so it receives no touches.
    if (!enabled_) return nullptr;
    return UIView::hitTest(point, event);
}

void UIControl::touchesBegan(const UITouchSet& touches, UIEvent*) {
    if (!enabled_) return;
    tracking_ = true;
    touchInside_ = true;
    setHighlighted(true);
    sendActionsForControlEvents(UIControlEventTouchDown);
}

void UIControl::touchesMoved(const UITouchSet& touches, UIEvent*) {
    auto touch = anyObject(touches);
    if (!tracking_ || !touch) return;
    bool inside = pointInside(touch->locationInView(this), nullptr);
    bool was = touchInside_;
    touchInside_ = inside;
    setHighlighted(inside);
    // Enter and exit fire only when the touch crosses the bounds, and before the inside or outside
    // event that fires on every move.
    if (inside != was) sendActionsForControlEvents(inside ? UIControlEventTouchDragEnter : UIControlEventTouchDragExit);
    sendActionsForControlEvents(inside ? UIControlEventTouchDragInside : UIControlEventTouchDragOutside);
}

void UIControl::touchesEnded(const UITouchSet& touches, UIEvent*) {
    auto touch = anyObject(touches);
    if (!tracking_ || !touch) return;
    tracking_ = false;
    bool inside = pointInside(touch->locationInView(this), nullptr);
    touchInside_ = inside;
    setHighlighted(false);
    sendActionsForControlEvents(inside ? UIControlEventTouchUpInside : UIControlEventTouchUpOutside);
}

void UIControl::touchesCancelled(const UITouchSet&, UIEvent*) {
    if (!tracking_) return;
    tracking_ = false;
    touchInside_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(UIControlEventTouchCancel);
}
