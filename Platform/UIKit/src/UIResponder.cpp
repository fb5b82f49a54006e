/*
 * Keeps a single process-wide first responder and forwards touch phases up the responder chain.
 * The slot holds the responder only weakly, so a destroyed responder simply stops being first.
 */
#include "UIKit/UIResponder.h"

namespace {
std::weak_ptr<UIResponder>& firstResponderSlot() {
    static std::weak_ptr<UIResponder> slot;
    return slot;
}
}  // namespace

UIResponder::~UIResponder() = default;

std::shared_ptr<UIResponder> UIResponder::currentFirstResponder() { return firstResponderSlot().lock(); }

bool UIResponder::isFirstResponder() const {
    auto current = firstResponderSlot().lock();
    return current && current.get() == this;
}

// Taking over asks the current holder to resign first. If it refuses, this call fails and the
// holder keeps the slot.
bool UIResponder::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    if (auto current = firstResponderSlot().lock()) {
        if (!current->resignFirstResponder()) return false;
    }
    // This needs the object to be owned by a shared_ptr.
    auto self = std::dynamic_pointer_cast<UIResponder>(shared_from_this());
    // The slot is set before the hook runs, so isFirstResponder() already reports true inside
    // didBecomeFirstResponder().
    firstResponderSlot() = self;
    didBecomeFirstResponder();
    return true;
}

bool UIResponder::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    if (!canResignFirstResponder()) return false;
    // The slot is emptied before the hook, so inside didResignFirstResponder() this responder is
    // no longer first.
    firstResponderSlot().reset();
    didResignFirstResponder();
    return true;
}

// By default each touch phase goes unchanged to the next responder, and stops where there is none.
void UIResponder::touchesBegan(const UITouchSet& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesBegan(touches, event);
}
void UIResponder::touchesMoved(const UITouchSet& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesMoved(touches, event);
}
void UIResponder::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesEnded(touches, event);
}
void UIResponder::touchesCancelled(const UITouchSet& touches, UIEvent* event) {
    if (auto next = nextResponder()) next->touchesCancelled(touches, event);
}
