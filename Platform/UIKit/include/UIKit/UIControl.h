/*
 * A view that turns touches into control events and hands them to target-action pairs. Each
 * registration is stored as a type-erased closure together with the raw target pointer, so
 * removeTarget can find a target's entries without knowing its type. The enabled, selected and
 * highlighted flags are bit flags that can be combined into a UIControlState, and subclasses
 * restyle through the stateDidChange hook.
 */
#pragma once
#include <functional>
#include <memory>
#include <vector>
#include "UIKit/UIView.h"

// States are bit flags, so a combination such as Highlighted|Selected (value 5) fits in one value.
// Normal is zero, meaning no flag is set.
enum UIControlState : unsigned {
    UIControlStateNormal = 0,
    UIControlStateHighlighted = 1 << 0,
    UIControlStateDisabled = 1 << 1,
    UIControlStateSelected = 1 << 2,
};
// Without this overload, | on two enumerators yields unsigned, which does not convert back to
// UIControlState implicitly.
inline UIControlState operator|(UIControlState a, UIControlState b) {
    return static_cast<UIControlState>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

// Touch events sit in bits 0 to 8 and the value change in bit 12. Editing events sit in bits 16 to
// 19, so AllEditingEvents, 0x000F0000, is exactly those four. AllTouchEvents, 0xFFF, covers bits 0
// to 11 and so leaves out ValueChanged.
enum UIControlEvents : unsigned {
    UIControlEventTouchDown = 1 << 0,
    UIControlEventTouchDownRepeat = 1 << 1,
    UIControlEventTouchDragInside = 1 << 2,
    UIControlEventTouchDragOutside = 1 << 3,
    UIControlEventTouchDragEnter = 1 << 4,
    UIControlEventTouchDragExit = 1 << 5,
    UIControlEventTouchUpInside = 1 << 6,
    UIControlEventTouchUpOutside = 1 << 7,
    UIControlEventTouchCancel = 1 << 8,
    UIControlEventValueChanged = 1 << 12,
    UIControlEventEditingDidBegin = 1 << 16,
    UIControlEventEditingChanged = 1 << 17,
    UIControlEventEditingDidEnd = 1 << 18,
    UIControlEventEditingDidEndOnExit = 1 << 19,
    UIControlEventAllTouchEvents = 0x00000FFF,
    UIControlEventAllEditingEvents = 0x000F0000,
    UIControlEventAllEvents = 0xFFFFFFFF,
};
inline UIControlEvents operator|(UIControlEvents a, UIControlEvents b) {
    return static_cast<UIControlEvents>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

enum UIControlContentHorizontalAlignment {
    UIControlContentHorizontalAlignmentCenter,
    UIControlContentHorizontalAlignmentLeft,
    UIControlContentHorizontalAlignmentRight,
    UIControlContentHorizontalAlignmentFill,
};
enum UIControlContentVerticalAlignment {
    UIControlContentVerticalAlignmentCenter,
    UIControlContentVerticalAlignmentTop,
    UIControlContentVerticalAlignmentBottom,
    UIControlContentVerticalAlignmentFill,
};

// Target-action: the target is held weakly; a gone target is not called.
class UIControl : public UIView {
public:
    explicit UIControl(CGRect frame = CGRectZero);

    // The raw target pointer becomes the key that removeTarget matches. The closure keeps only the
    // weak reference, so the control never extends the target's life.
    template <class T>
    void addTarget(const std::shared_ptr<T>& target, void (T::*action)(), UIControlEvents events) {
        std::weak_ptr<T> weak = target;
        addAction(target.get(), events, [weak, action](UIControl*) {
            if (auto strong = weak.lock()) ((*strong).*action)();
        });
    }
    // The sender is passed when it is of the type the method takes (else nullptr, as a mistyped id would be).
    template <class T, class S>
    void addTarget(const std::shared_ptr<T>& target, void (T::*action)(const std::shared_ptr<S>&), UIControlEvents events) {
        std::weak_ptr<T> weak = target;
        addAction(target.get(), events, [weak, action](UIControl* sender) {
            auto strong = weak.lock();
            if (!strong) return;
            // The sender is recovered through shared_from_this, so the control must be owned by a
            // shared_ptr when the action fires. A sender that is not an S arrives as nullptr.
            std::shared_ptr<S> typed = std::dynamic_pointer_cast<S>(sender->shared_from_this());
            ((*strong).*action)(typed);
        });
    }
    // Removes the target's actions for these events (nullptr target: every target).
    void removeTarget(const void* target, UIControlEvents events = UIControlEventAllEvents);
    size_t actionCount(UIControlEvents events = UIControlEventAllEvents) const;
    void sendActionsForControlEvents(UIControlEvents events);

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted);
    UIControlState state() const;
    bool isTracking() const { return tracking_; }
    bool isTouchInside() const { return touchInside_; }

    UIControlContentHorizontalAlignment contentHorizontalAlignment() const { return hAlign_; }
    // Changing the alignment only schedules layout; content is placed when layout next runs.
    void setContentHorizontalAlignment(UIControlContentHorizontalAlignment a) { hAlign_ = a; setNeedsLayout(); }
    UIControlContentVerticalAlignment contentVerticalAlignment() const { return vAlign_; }
    void setContentVerticalAlignment(UIControlContentVerticalAlignment a) { vAlign_ = a; setNeedsLayout(); }

    // A disabled control lets touches through to what lies behind it.
    std::shared_ptr<UIView> hitTest(CGPoint point, UIEvent* event) override;
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;

protected:
    // After enabled, selected or highlighted changes (buttons restyle here).
    virtual void stateDidChange() {}

private:
    // One registration. The target pointer serves only as an identity for removal; the call itself
    // goes through the closure.
    struct Action {
        const void* target;
        UIControlEvents events;
        std::function<void(UIControl*)> call;
    };
    void addAction(const void* target, UIControlEvents events, std::function<void(UIControl*)> call);
    std::vector<Action> actions_;
    // A new control starts enabled, not selected and not highlighted.
    bool enabled_ = true, selected_ = false, highlighted_ = false;
    // These have no setter, so only UIControl's own members, such as its touch handlers, change
    // them.
    bool tracking_ = false, touchInside_ = false;
    UIControlContentHorizontalAlignment hAlign_ = UIControlContentHorizontalAlignmentCenter;
    UIControlContentVerticalAlignment vAlign_ = UIControlContentVerticalAlignmentCenter;
};
