/*
 * Root view that owns the key-window pointer, the root view controller, coalesced layout and
 * display passes, and touch dispatch. sendTouch turns a finger's phase and point into a UITouch.
 * On touch-down it hit-tests and collects recognizers from the hit view upward, then passes a
 * one-touch event to sendEvent and deliver. deliver feeds the recognizers first and then the view,
 * until a recognizer that cancels touches in its view has recognized. touches_ keeps each finger's
 * Tracked state until it ends or is cancelled, and lastTap* carry tap counting from one touch to
 * the next.
 */
#include "UIKit/UIWindow.h"

#include <algorithm>
#include <cmath>

#include "Foundation/NSRunLoop.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIGestureRecognizer.h"
#include "UIKit/UIRender.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIViewController.h"

namespace {
// Held weakly, so the key window is not kept alive by being key, and keyWindow() returns null once
// it is gone.
std::weak_ptr<UIWindow>& keyWindowSlot() {
    static std::weak_ptr<UIWindow> slot;
    return slot;
}

// The states in which a recognizer has claimed its gesture; deliver uses them to decide whether to
// cancel the view's touches.
bool recognized(const UIGestureRecognizer& r) {
    auto s = r.state();
    return s == UIGestureRecognizerStateBegan || s == UIGestureRecognizerStateChanged || s == UIGestureRecognizerStateEnded;
}

// Time and distance within which a second touch-down counts as a double tap.
constexpr double kMultiTapInterval = 0.35;
// Time runs from the previous touch end to the new touch-down, and distance from the point where
// that touch ended.
constexpr CGFloat kMultiTapDistance = 20;
}  // namespace

// The window is its own window_ and starts hidden until makeKeyAndVisible.
UIWindow::UIWindow(CGRect frame) : UIView(frame) {
    window_ = this;
    setHidden(true);
}

UIWindow::~UIWindow() {
    // Views outliving the window must not point at it. They leave it while it is still whole: a
    // first responder giving up its status lays itself out through its window.
    for (auto& v : std::vector<std::shared_ptr<UIView>>(subviews())) v->propagateWindow(nullptr);
    window_ = nullptr;
}

std::shared_ptr<UIWindow> UIWindow::keyWindow() { return keyWindowSlot().lock(); }

void UIWindow::makeKeyWindow() { keyWindowSlot() = std::static_pointer_cast<UIWindow>(shared_from_this()); }

bool UIWindow::isKeyWindow() const { return keyWindowSlot().lock().get() == this; }

// Lays out at once so the window is ready before the first event or frame.
void UIWindow::makeKeyAndVisible() {
    makeKeyWindow();
    setHidden(false);
    UIWindowPrepareFrame(std::static_pointer_cast<UIWindow>(shared_from_this()), UIScreen::mainScreen().scale());
    layoutPass();
}

// Loads the new view before any appearance calls. It then begins both transitions, swaps the views
// and ends both transitions, so each controller sees begin and end around the change. The old view
// is removed only if it is still directly in this window. The new one goes in at index 0, below
// anything else the window holds.
void UIWindow::setRootViewController(const std::shared_ptr<UIViewController>& controller) {
    if (controller == rootViewController_) return;
    auto old = rootViewController_;
    rootViewController_ = controller;
    // The old root's modal screens go with it.
    if (old && old->presentedViewController()) {
        auto p = old->presentedViewController();
        if (p->isViewLoaded()) p->view()->removeFromSuperview();
    }
    if (controller) controller->view();
    if (old) old->beginAppearanceTransition(false, false);
    if (controller) controller->beginAppearanceTransition(true, false);
    if (old && old->isViewLoaded() && old->view()->superviewRaw() == this) old->view()->removeFromSuperview();
    if (controller) {
        auto v = controller->view();
        v->setFrame(bounds());
        v->setHidden(false);
        insertSubview(v, 0);
    }
    if (old) old->endAppearanceTransition();
    if (controller) controller->endAppearanceTransition();
    layoutPass();
}

// The flag coalesces calls into one posted pass. The post holds a weak pointer, so a window
// destroyed before the run loop gets to it does nothing.
void UIWindow::scheduleLayout() {
    if (layoutScheduled_) return;
    layoutScheduled_ = true;
    std::weak_ptr<NSObject> weak = weak_from_this();
    NSRunLoop::mainRunLoop().post([weak] {
        if (auto self = std::dynamic_pointer_cast<UIWindow>(weak.lock())) self->layoutPass();
    });
}

// Only views owned by a shared_ptr can be queued; a view without an owner is ignored.
void UIWindow::scheduleDisplay(UIView* view) {
    if (!view) return;
    auto owned = view->weak_from_this().lock();
    if (!owned) return;
    displayQueue_.push_back(std::static_pointer_cast<UIView>(owned));
    scheduleLayout();
}

// Each round lays out and then runs the queued displays of views still in this window. Another
// round runs only if that work scheduled layout or queued more displays, so the queue is moved out
// first and new entries collect for the next round. The loop stops after 8 rounds.
void UIWindow::layoutPass() {
    layoutScheduled_ = false;
    // A layoutSubviews or a display call may mark others; a few rounds settle any sane tree.
    for (int round = 0; round < 8; ++round) {
        layoutIfNeeded();
        auto pending = std::move(displayQueue_);
        displayQueue_.clear();
        for (auto& weak : pending)
            if (auto view = weak.lock(); view && view->windowRaw() == this) view->runDisplay();
        bool again = layoutScheduled_ || !displayQueue_.empty();
        layoutScheduled_ = false;
        if (!again) break;
    }
}

// Recognizers are served over a copy of their list, and a disabled, detached, failed or cancelled
// one is skipped. One that has already ended hears only the end or cancel, and stationary counts
// as moved. After that, the view gets the phase unless an enabled recognizer that cancels touches
// in its view has recognized. In that case the view gets one touchesCancelled, sent only if it was
// told of the touch-down, and nothing more for this touch.
void UIWindow::deliver(Tracked& t, UITouchPhase phase, UIEvent* event) {
    auto& touch = t.touch;
    touch->setPhase(phase);
    UITouchSet set{touch};
    for (auto& r : std::vector<std::shared_ptr<UIGestureRecognizer>>(t.recognizers)) {
        if (!r->isEnabled() || r->viewRaw() == nullptr) continue;
        auto s = r->state();
        if (s == UIGestureRecognizerStateFailed || s == UIGestureRecognizerStateCancelled) continue;
        if (s == UIGestureRecognizerStateEnded && phase != UITouchPhaseEnded && phase != UITouchPhaseCancelled) continue;
        r->trackTouches(set, phase);
        switch (phase) {
            case UITouchPhaseBegan: r->touchesBegan(set, event); break;
            case UITouchPhaseMoved:
            case UITouchPhaseStationary: r->touchesMoved(set, event); break;
            case UITouchPhaseEnded: r->touchesEnded(set, event); break;
            case UITouchPhaseCancelled: r->touchesCancelled(set, event); break;
        }
    }
    auto view = touch->view();
    if (!view) return;
    if (!t.viewCancelled) {
        bool taken = std::any_of(t.recognizers.begin(), t.recognizers.end(), [](const auto& r) {
            return r->isEnabled() && r->cancelsTouchesInView() && recognized(*r);
        });
        if (taken) {
            t.viewCancelled = true;
            if (t.viewTold) view->touchesCancelled(set, event);
            return;
        }
        switch (phase) {
            case UITouchPhaseBegan: t.viewTold = true; view->touchesBegan(set, event); break;
            case UITouchPhaseMoved:
            case UITouchPhaseStationary: view->touchesMoved(set, event); break;
            case UITouchPhaseEnded: view->touchesEnded(set, event); break;
            case UITouchPhaseCancelled: view->touchesCancelled(set, event); break;
        }
    }
}

// Only touches present in touches_ are delivered. When a touch ends or is cancelled, each of its
// recognizers that no other live touch still uses is reset, and its Tracked entry is erased. self
// keeps the window alive while callbacks run.
void UIWindow::sendEvent(UIEvent* event) {
    if (!event) return;
    auto self = std::static_pointer_cast<UIWindow>(shared_from_this());
    for (auto& touch : UITouchSet(event->allTouches())) {
        Tracked* tracked = nullptr;
        for (auto& [id, t] : touches_)
            if (t.touch == touch) tracked = &t;
        if (!tracked) continue;
        UITouchPhase phase = touch->phase();
        deliver(*tracked, phase, event);
        if (phase == UITouchPhaseEnded || phase == UITouchPhaseCancelled) {
            // The gesture is over for every recognizer that watched this touch.
            for (auto& r : tracked->recognizers) {
                bool shared = false;
                for (auto& [id, other] : touches_)
                    if (&other != tracked && std::find(other.recognizers.begin(), other.recognizers.end(), r) != other.recognizers.end())
                        shared = true;
                if (!shared) r->reset();
            }
            for (auto it = touches_.begin(); it != touches_.end(); ++it)
                if (&it->second == tracked) { touches_.erase(it); break; }
        }
    }
}

// Returns the touch, or null when a touch-down is refused (interaction ignored, window hidden,
// exclusive touch) or a later phase names a finger that is not down. As an example of tap
// counting, a previous end at t=1.00 at (100,100) with count 1, followed by a down at t=1.20 at
// (110,105), is 0.20 s and about 11.2 points away. Both are within the limits, so tapCount becomes
// 2. A negative lastTapTime_ means no earlier tap.
std::shared_ptr<UITouch> UIWindow::sendTouch(UITouchPhase phase, CGPoint location, int finger) {
    auto self = std::static_pointer_cast<UIWindow>(shared_from_this());
    double now = NSRunLoop::mainRunLoop().now();
    auto it = touches_.find(finger);
    if (phase == UITouchPhaseBegan) {
        if (it != touches_.end()) {
            // A finger that goes down again without lifting: end the old touch first.
            sendTouch(UITouchPhaseCancelled, it->second.touch->windowLocation(), finger);
        }
        if (UIApplication::sharedApplication().isIgnoringInteractionEvents() || isHidden()) return nullptr;
        // Pending layout is settled before hit testing so frames are current.
        layoutPass();
        auto touch = std::make_shared<UITouch>();
        touch->setLocation(location);
        touch->setWindow(self);
        touch->setTimestamp(now);
        bool repeat = lastTapTime_ >= 0 && now - lastTapTime_ <= kMultiTapInterval &&
                      std::hypot(location.x - lastTapPoint_.x, location.y - lastTapPoint_.y) <= kMultiTapDistance;
        touch->setTapCount(repeat ? lastTapCount_ + 1 : 1);
        auto hit = hitTest(pointFromSuperview(location), nullptr);
        // An exclusive-touch view takes no second finger, and no other view takes one while it tracks.
        bool exclusive = hit && hit->isExclusiveTouch() && !touches_.empty();
        for (auto& [id, t] : touches_)
            if (t.touch->view() && t.touch->view()->isExclusiveTouch()) exclusive = true;
        if (exclusive) return nullptr;
        touch->setView(hit);
        Tracked t;
        t.touch = touch;
        // Recognizers of the hit view and its ancestors, nearest first; a control between the
        // hit point and a recognizer's view keeps the touch for itself.
        bool controlBelow = false;
        // A control's own recognizers are still gathered, because controlBelow is set only after
        // its list is read. Recognizers above it that yield to controls are skipped.
        for (UIView* v = hit.get(); v; v = v->superviewRaw()) {
            for (auto& r : v->gestureRecognizers()) {
                if (!r->isEnabled()) continue;
                if (controlBelow && r->yieldsToControls()) continue;
                if (auto d = r->delegate(); d && !d->shouldReceiveTouch(r.get(), touch.get())) continue;
                t.recognizers.push_back(r);
                touch->mutableRecognizers().push_back(r);
            }
            if (dynamic_cast<UIControl*>(v)) controlBelow = true;
        }
        it = touches_.emplace(finger, std::move(t)).first;
    } else {
        if (it == touches_.end()) return nullptr;
        auto& touch = it->second.touch;
        touch->moveTo(location);
        touch->setTimestamp(now);
    }
    auto touch = it->second.touch;
    touch->setPhase(phase);
    if (phase == UITouchPhaseEnded) {
        lastTapTime_ = now;
        lastTapPoint_ = location;
        lastTapCount_ = touch->tapCount();
    }
    // Only the finger that changed is delivered; the others are stationary.
    UIEvent single;
    single.setTimestamp(now);
    single.mutableTouches().push_back(touch);
    // Layout runs after delivery so changes made by handlers are applied before returning.
    sendEvent(&single);
    layoutPass();
    return touch;
}

// The finger goes up only if the touch-down was accepted. Repeated calls close enough in time and
// place build up the tap count.
void UIWindow::tapAt(CGPoint location) {
    if (!sendTouch(UITouchPhaseBegan, location)) return;
    sendTouch(UITouchPhaseEnded, location);
}
