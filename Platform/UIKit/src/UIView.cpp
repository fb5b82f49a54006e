/*
 * Implements the view tree. Each view stores its geometry as center, bounds and transform, and
 * derives its frame from them. Points are converted between coordinate spaces by walking raw
 * superview pointers. Inserting and removing keep the subview lists, superview back-pointers and
 * cached window pointer consistent, sending will/did hooks in order and pushing a window change
 * down the subtree. Size changes drive autoresizing of subviews. Display and layout requests are
 * marked on the view and scheduled on its window, then run top-down by displayIfNeeded and
 * layoutIfNeeded. A small CALayer forwards most properties to its owning view, and animation calls
 * apply changes at once, deferring only the completion.
 */
#include "UIKit/UIView.h"

#include <algorithm>

#include "Foundation/Dispatch.h"
#include "Foundation/NSRunLoop.h"
#include "UIKit/UIGestureRecognizer.h"
#include "UIKit/UIViewController.h"
#include "UIKit/UIWindow.h"

// ---- CALayer ----

void CALayer::setCornerRadius(CGFloat r) { cornerRadius_ = std::max<CGFloat>(0, r); owner_->setNeedsDisplay(); }
// Negative widths clamp to 0, and each change asks the owner view to redraw.
void CALayer::setBorderWidth(CGFloat w) { borderWidth_ = std::max<CGFloat>(0, w); owner_->setNeedsDisplay(); }
void CALayer::setBorderColor(::CGColor c) { borderColor_ = c; owner_->setNeedsDisplay(); }
// Clipping, opacity and geometry are stored only on the owning view; the layer forwards to it, so
// layer and view always report the same values.
bool CALayer::masksToBounds() const { return owner_->clipsToBounds(); }
void CALayer::setMasksToBounds(bool m) { owner_->setClipsToBounds(m); }
float CALayer::opacity() const { return static_cast<float>(owner_->alpha()); }
void CALayer::setOpacity(float o) { owner_->setAlpha(o); }
CGRect CALayer::frame() const { return owner_->frame(); }
CGRect CALayer::bounds() const { return owner_->bounds(); }

// ---- UIView ----

UIView::UIView(CGRect frame) : UIView(frame, nullptr) {}

UIView::UIView(CGRect frame, CALayerClass layerClass)
    : layer_(layerClass ? layerClass(this) : std::make_unique<CALayer>(this)) {
    // Standardizing first makes negative sizes positive: frame (10,10,-4,6) becomes (6,10,4,6),
    // giving center (8,13).
    frame = CGRectStandardize(frame);
    bounds_ = CGRectMake(0, 0, frame.size.width, frame.size.height);
    center_ = CGPointMake(frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2);
}

UIView::~UIView() {
    // Recognizers and subviews are detached so none of them keeps a pointer to this view; subviews
    // that are still in a window also lose that window.
    for (auto& r : recognizers_) r->attachToView(nullptr);
    for (auto& v : subviews_) {
        v->superview_ = nullptr;
        if (v->window_) v->propagateWindow(nullptr);
    }
}

// The size is centered on the origin, transformed about that point, then moved to center. For
// example, size 100x50 scaled by 2 at center (200,100) gives frame (100,50,200,100).
CGRect UIView::frameFrom(CGPoint center, CGSize size, const CGAffineTransform& t) const {
    CGRect local = CGRectMake(-size.width / 2, -size.height / 2, size.width, size.height);
    CGRect r = CGAffineTransformIsIdentity(t) ? local : CGRectApplyAffineTransform(local, t);
    return CGRectOffset(r, center.x, center.y);
}

CGRect UIView::frame() const { return frameFrom(center_, bounds_.size, transform_); }

void UIView::setFrame(CGRect frame) {
    frame = CGRectStandardize(frame);
    CGSize size = frame.size;
    CGPoint mid{frame.origin.x + frame.size.width / 2, frame.origin.y + frame.size.height / 2};
    // Under a transform, the translation is taken off the center because frame() adds it back.
    if (!CGAffineTransformIsIdentity(transform_)) {
        // Only scale and translation have a defined frame; keep the scale out of the bounds.
        mid.x -= transform_.tx;
        mid.y -= transform_.ty;
        // Example: a frame 200 wide under a = 2 stores a bounds width of 100. A rotation or skew
        // keeps the old bounds size and only moves the center.
        if (transform_.b == 0 && transform_.c == 0 && transform_.a != 0 && transform_.d != 0)
            size = {size.width / std::abs(transform_.a), size.height / std::abs(transform_.d)};
        else
            size = bounds_.size;
    }
    center_ = mid;
    // Subviews are autoresized only when the size really changes; a pure move does nothing more.
    if (size != bounds_.size) {
        CGSize old = bounds_.size;
        bounds_.size = size;
        resizeSubviews(old);
    }
}

void UIView::setBounds(CGRect bounds) {
    bounds = CGRectStandardize(bounds);
    CGSize old = bounds_.size;
    // Unlike setFrame, this also replaces the origin, which moves where subviews appear (see
    // pointToSuperview) without resizing them.
    bounds_ = bounds;
    if (old != bounds.size) resizeSubviews(old);
}

// Neither a center nor a transform change requests layout or display.
void UIView::setCenter(CGPoint center) { center_ = center; }

void UIView::setTransform(CGAffineTransform t) { transform_ = t; }

void UIView::resizeSubviews(CGSize oldSize) {
    if (autoresizesSubviews_) {
        // A copy of the list is walked so that a subview changing the list during autoresize
        // cannot break the loop.
        auto subs = subviews_;
        for (auto& v : subs) v->autoresize(oldSize, bounds_.size);
    }
    // Layout and display are requested even when autoresizing is off.
    setNeedsLayout();
    setNeedsDisplay();
}

namespace {

// Spreads `delta` over the flexible parts in proportion to their sizes (evenly when they are all zero).
void distribute(CGFloat delta, bool flex[3], CGFloat parts[3]) {
    CGFloat sum = 0;
    int count = 0;
    for (int i = 0; i < 3; ++i)
        if (flex[i]) { sum += std::max<CGFloat>(0, parts[i]); ++count; }
    if (count == 0) return;
    // With delta 30 over flexible parts 10 and 20, the parts grow to 20 and 40. A negative part
    // weighs as 0 and gets nothing, unless every weight is 0 and the delta is split evenly.
    for (int i = 0; i < 3; ++i) {
        if (!flex[i]) continue;
        parts[i] += sum > 0 ? delta * std::max<CGFloat>(0, parts[i]) / sum : delta / count;
    }
}

}  // namespace

void UIView::autoresize(CGSize oldSuper, CGSize newSuper) {
    unsigned m = autoresizingMask_;
    if (m == UIViewAutoresizingNone) return;
    CGRect f = frame();
    // Each axis is split into leading margin, size and trailing margin within the old superview
    // size. Example: x 50 and width 100 in a 300-wide superview with only FlexibleWidth, and the
    // superview grows to 400: h = {50,100,150} and the width becomes 200.
    CGFloat h[3] = {f.origin.x, f.size.width, oldSuper.width - f.origin.x - f.size.width};
    bool hf[3] = {(m & UIViewAutoresizingFlexibleLeftMargin) != 0, (m & UIViewAutoresizingFlexibleWidth) != 0,
                  (m & UIViewAutoresizingFlexibleRightMargin) != 0};
    CGFloat v[3] = {f.origin.y, f.size.height, oldSuper.height - f.origin.y - f.size.height};
    bool vf[3] = {(m & UIViewAutoresizingFlexibleTopMargin) != 0, (m & UIViewAutoresizingFlexibleHeight) != 0,
                  (m & UIViewAutoresizingFlexibleBottomMargin) != 0};
    distribute(newSuper.width - oldSuper.width, hf, h);
    distribute(newSuper.height - oldSuper.height, vf, v);
    // Sizes clamp at 0 when the superview shrinks past them. The trailing margins only weigh the
    // split; they are not applied.
    setFrame(CGRectMake(h[0], v[0], std::max<CGFloat>(0, h[1]), std::max<CGFloat>(0, v[1])));
}

std::shared_ptr<UIView> UIView::superview() const {
    if (!superview_) return nullptr;
    // superview_ is a raw back-pointer. The shared pointer comes from the parent's weak
    // self-reference, so it is null if the parent is not owned by a shared_ptr.
    return std::dynamic_pointer_cast<UIView>(superview_->weak_from_this().lock());
}

UIWindow* UIView::windowRaw() const { return window_; }

std::shared_ptr<UIWindow> UIView::window() const {
    if (!window_) return nullptr;
    return std::dynamic_pointer_cast<UIWindow>(static_cast<UIView*>(window_)->weak_from_this().lock());
}

bool UIView::isDescendantOfView(const UIView* view) const {
    // The view counts as its own descendant.
    for (const UIView* v = this; v; v = v->superview_)
        if (v == view) return true;
    return false;
}

void UIView::propagateWindow(UIWindow* window) {
    // A view that is already in this window is skipped together with its whole subtree.
    if (window_ == window) return;
    willMoveToWindow(window);
    if (!window) {
        // A first responder leaving the screen gives up its status, as on the platform.
        if (auto fr = UIResponder::currentFirstResponder(); fr && fr.get() == this) resignFirstResponder();
    }
    window_ = window;
    // A view marked while off screen gets its display call in its new window.
    if (window && displayPending_) window->scheduleDisplay(this);
    // A copy of the list is walked because window hooks may add or remove subviews.
    for (auto& v : std::vector<std::shared_ptr<UIView>>(subviews_)) v->propagateWindow(window);
    didMoveToWindow();
    // Arriving in a window requests layout, which the window can now schedule.
    if (window) setNeedsLayout();
}

void UIView::detachFromSuperview(bool notify) {
    // With notify false, only the list and the back-pointer change: no hooks run and window_ stays
    // as it was.
    UIView* parent = superview_;
    if (!parent) return;
    // self keeps this view alive while it is erased from the parent's list, which may hold the
    // last reference to it.
    auto self = std::static_pointer_cast<UIView>(shared_from_this());
    if (notify) {
        parent->willRemoveSubview(self);
        willMoveToSuperview(nullptr);
    }
    auto& list = parent->subviews_;
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    superview_ = nullptr;
    if (notify) {
        propagateWindow(nullptr);
        didMoveToSuperview();
    }
}

void UIView::insertAt(const std::shared_ptr<UIView>& view, size_t index) {
    // Nil, the view itself, or one of this view's ancestors is ignored, which keeps the tree free
    // of cycles.
    if (!view || view.get() == this || isDescendantOfView(view.get())) return;
    // keep holds the view while it is erased from an old list, in case the caller's pointer is an
    // element of that list.
    auto keep = view;
    if (view->superview_ == this) {
        // Re-adding only changes the order.
        auto it = std::find(subviews_.begin(), subviews_.end(), view);
        size_t old = static_cast<size_t>(it - subviews_.begin());
        subviews_.erase(it);
        // Erasing shifts later slots down by one. Moving A in [A,B,C,D] to index 3 gives index 2
        // and [B,C,A,D], so A lands just before what was at slot 3.
        if (index > old) --index;
        subviews_.insert(subviews_.begin() + static_cast<long>(std::min(index, subviews_.size())), view);
        return;
    }
    // The old window is read before the move, so the window is propagated only when it actually
    // changes.
    UIWindow* oldWindow = view->window_;
    if (view->superview_) {
        UIView* parent = view->superview_;
        // Moving from another parent notifies that parent through willRemoveSubview. The view
        // itself gets no willMoveToSuperview(nullptr) and does not pass through a null window.
        parent->willRemoveSubview(view);
        auto& list = parent->subviews_;
        list.erase(std::remove(list.begin(), list.end(), view), list.end());
        view->superview_ = nullptr;
    }
    view->willMoveToSuperview(this);
    // An out-of-range index clamps to the end.
    subviews_.insert(subviews_.begin() + static_cast<long>(std::min(index, subviews_.size())), view);
    view->superview_ = this;
    if (oldWindow != window_) view->propagateWindow(window_);
    view->didMoveToSuperview();
    didAddSubview(view);
    view->setNeedsLayout();
    setNeedsLayout();
}

void UIView::addSubview(const std::shared_ptr<UIView>& view) {
    if (view && view->superview_ == this) return insertAt(view, subviews_.size());
    insertAt(view, subviews_.size());
}

void UIView::insertSubview(const std::shared_ptr<UIView>& view, size_t index) { insertAt(view, index); }

void UIView::insertSubviewBelow(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    // An unknown sibling falls back to adding the view on top.
    if (it == subviews_.end()) return addSubview(view);
    insertAt(view, static_cast<size_t>(it - subviews_.begin()));
}

void UIView::insertSubviewAbove(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling) {
    auto it = std::find(subviews_.begin(), subviews_.end(), sibling);
    if (it == subviews_.end()) return addSubview(view);
    // Adding 1 places the view just above the sibling; hitTest treats later entries as being on
    // top.
    insertAt(view, static_cast<size_t>(it - subviews_.begin()) + 1);
}

void UIView::exchangeSubviewAtIndex(size_t i, size_t j) {
    // Out-of-range indexes do nothing.
    if (i < subviews_.size() && j < subviews_.size()) std::swap(subviews_[i], subviews_[j]);
}

void UIView::removeFromSuperview() {
    if (!superview_) return;
    // keep holds this view while detachFromSuperview erases the parent's reference to it.
    auto keep = shared_from_this();
    detachFromSuperview(true);
}

void UIView::bringSubviewToFront(const std::shared_ptr<UIView>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    // Rotating moves the view to the end and shifts the views after it down one slot, keeping
    // their order.
    std::rotate(it, it + 1, subviews_.end());
}

void UIView::sendSubviewToBack(const std::shared_ptr<UIView>& view) {
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end()) return;
    std::rotate(subviews_.begin(), it, it + 1);
}

std::shared_ptr<UIView> UIView::viewWithTag(long tag) {
    // The search is depth-first: the receiver is checked before its subviews, in list order, and
    // the first match wins.
    if (tag_ == tag) return std::static_pointer_cast<UIView>(shared_from_this());
    for (auto& v : subviews_)
        if (auto found = v->viewWithTag(tag)) return found;
    return nullptr;
}

void UIView::setHidden(bool hidden) {
    // Only a change from visible to hidden starts the hide pass; hiding again or unhiding does
    // nothing more.
    const bool hiding = hidden && !hidden_;
    hidden_ = hidden;
    // A window hidden again after being drawn for a picture still holds its screens.
    if (hiding && window_ && static_cast<UIView*>(window_) != this) propagateHidden();
}

void UIView::propagateHidden() {
    didHideOnScreen();
    for (auto& v : std::vector<std::shared_ptr<UIView>>(subviews_))
        if (!v->hidden_) v->propagateHidden();
}
// Alpha is clamped to the range 0 to 1.
void UIView::setAlpha(CGFloat alpha) { alpha_ = std::clamp<CGFloat>(alpha, 0, 1); }
void UIView::setBackgroundColor(const std::shared_ptr<UIColor>& color) { backgroundColor_ = color; setNeedsDisplay(); }
void UIView::setContentMode(UIViewContentMode m) { contentMode_ = m; setNeedsDisplay(); }

std::shared_ptr<UIColor> UIView::tintColor() const {
    // Returns the first tint set on this view or an ancestor; with none, it falls back to a fixed
    // default color.
    for (const UIView* v = this; v; v = v->superview_)
        if (v->tintColor_) return v->tintColor_;
    return UIColor::colorWithRed(0, 122 / 255.0, 1, 1);
}

std::shared_ptr<UIView> UIView::hitTest(CGPoint point, UIEvent* event) {
    // Hidden, non-interactive or nearly transparent views (alpha below 0.01) take no touches, and
    // their subviews are not tested either.
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01) return nullptr;
    if (!pointInside(point, event)) return nullptr;
    // Subviews are tried last to first so the topmost gets the touch, each with the point in its
    // own coordinates. The receiver answers only when no subview does, and points outside its
    // bounds never reach its subviews.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        auto sub = *it;
        if (auto hit = sub->hitTest(sub->pointFromSuperview(point), event)) return hit;
    }
    return std::static_pointer_cast<UIView>(shared_from_this());
}

bool UIView::pointInside(CGPoint point, UIEvent*) const { return CGRectContainsPoint(bounds_, point); }

UIResponder* UIView::nextResponder() const {
    // A view managed by a controller passes events to the controller before its superview.
    if (auto c = controller_.lock()) return c.get();
    return superview_;
}

CGPoint UIView::pointToSuperview(CGPoint p) const {
    // Works relative to the center: subtract the bounds midpoint, apply the transform, add center.
    // With bounds (0,0,100,50), center (200,100) and no transform, (0,0) maps to (150,75).
    CGPoint q{p.x - bounds_.origin.x - bounds_.size.width / 2, p.y - bounds_.origin.y - bounds_.size.height / 2};
    if (!CGAffineTransformIsIdentity(transform_)) q = CGPointApplyAffineTransform(q, transform_);
    return {q.x + center_.x, q.y + center_.y};
}

CGPoint UIView::pointFromSuperview(CGPoint p) const {
    // Exact inverse of pointToSuperview, using the inverted transform.
    CGPoint q{p.x - center_.x, p.y - center_.y};
    if (!CGAffineTransformIsIdentity(transform_)) q = CGPointApplyAffineTransform(q, CGAffineTransformInvert(transform_));
    return {q.x + bounds_.origin.x + bounds_.size.width / 2, q.y + bounds_.origin.y + bounds_.size.height / 2};
}

namespace {

// Root coordinates: those of the topmost ancestor (the window when there is one).
CGPoint toRoot(const UIView* v, CGPoint p) {
    // Applies each upward step, from this view to the view just below the root.
    for (; v->superviewRaw(); v = v->superviewRaw()) p = v->pointToSuperview(p);
    return p;
}

CGPoint fromRoot(const UIView* v, CGPoint p) {
    std::vector<const UIView*> chain;
    // The path is collected first, then converted from the root down, since each step needs its
    // parent's space.
    for (; v->superviewRaw(); v = v->superviewRaw()) chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->pointFromSuperview(p);
    return p;
}

}  // namespace

CGPoint UIView::convertPointToView(CGPoint point, const UIView* view) const {
    // Both views meet in root space; a null view stands for root space itself.
    CGPoint root = toRoot(this, point);
    return view ? fromRoot(view, root) : root;
}

CGPoint UIView::convertPointFromView(CGPoint point, const UIView* view) const {
    CGPoint root = view ? toRoot(view, point) : point;
    return fromRoot(this, root);
}

CGRect UIView::convertRectToView(CGRect rect, const UIView* view) const {
    rect = CGRectStandardize(rect);
    // The result is the rectangle spanned by the converted top-left and bottom-right corners.
    // Standardizing keeps its size positive when a transform flips them.
    CGPoint a = convertPointToView(rect.origin, view);
    CGPoint b = convertPointToView({rect.origin.x + rect.size.width, rect.origin.y + rect.size.height}, view);
    return CGRectStandardize(CGRectMake(a.x, a.y, b.x - a.x, b.y - a.y));
}

CGRect UIView::convertRectFromView(CGRect rect, const UIView* view) const {
    rect = CGRectStandardize(rect);
    CGPoint a = convertPointFromView(rect.origin, view);
    CGPoint b = convertPointFromView({rect.origin.x + rect.size.width, rect.origin.y + rect.size.height}, view);
    return CGRectStandardize(CGRectMake(a.x, a.y, b.x - a.x, b.y - a.y));
}

void UIView::setNeedsDisplay() {
    // needsDisplay_ is always set. The view is queued only when takesDisplayPass_ is set, and only
    // once until runDisplay clears displayPending_. Off screen it stays pending, and
    // propagateWindow queues it when a window arrives.
    needsDisplay_ = true;
    if (!takesDisplayPass_ || displayPending_) return;
    displayPending_ = true;
    if (window_) window_->scheduleDisplay(this);
}

void UIView::runDisplay() {
    if (!displayPending_) return;
    // The flag is cleared before display(), so a redraw requested while drawing gets queued again.
    displayPending_ = false;
    display();
}

void UIView::displayIfNeeded() {
    // keep holds the view, when it is shared-owned, so a display call that removes it from its
    // parent cannot free it mid-walk.
    auto keep = weak_from_this().lock();
    runDisplay();
    for (auto& v : std::vector<std::shared_ptr<UIView>>(subviews_))
        if (v->superview_ == this) v->displayIfNeeded();
}

void UIView::setNeedsLayout() {
    needsLayout_ = true;
    // Off screen only the flag is set; propagateWindow requests layout again when a window
    // arrives.
    if (window_) window_->scheduleLayout();
}

void UIView::layoutIfNeeded() {
    auto keep = weak_from_this().lock();
    if (needsLayout_) {
        // The flag is cleared before layoutSubviews, so a layout that asks for layout again is
        // handled in a later pass rather than looping here.
        needsLayout_ = false;
        layoutSubviews();
    }
    for (auto& v : std::vector<std::shared_ptr<UIView>>(subviews_))
        if (v->superview_ == this) v->layoutIfNeeded();
}

// By default this is the current size, so sizeToFit keeps the size.
CGSize UIView::sizeThatFits(CGSize) const { return bounds_.size; }

void UIView::sizeToFit() {
    CGSize s = sizeThatFits(bounds_.size);
    CGRect f = frame();
    // The frame's origin, not its center, is kept when the size changes.
    f.size = s;
    setFrame(f);
}

void UIView::addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    if (!recognizer) return;
    // A recognizer moves: it is taken off its old view's list before joining this one. Adding it
    // twice keeps a single entry.
    if (UIView* old = recognizer->viewRaw(); old && old != this) {
        auto& list = old->recognizers_;
        list.erase(std::remove(list.begin(), list.end(), recognizer), list.end());
    }
    if (std::find(recognizers_.begin(), recognizers_.end(), recognizer) == recognizers_.end())
        recognizers_.push_back(recognizer);
    recognizer->attachToView(this);
}

void UIView::removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer) {
    auto it = std::find(recognizers_.begin(), recognizers_.end(), recognizer);
    if (it == recognizers_.end()) return;
    (*it)->attachToView(nullptr);
    recognizers_.erase(it);
}

bool UIView::endEditing(bool force) {
    auto fr = UIResponder::currentFirstResponder();
    auto view = std::dynamic_pointer_cast<UIView>(fr);
    // Returns true when no first responder is inside this view; otherwise returns the result of
    // its resign.
    if (!view || !view->isDescendantOfView(this)) return true;
    // Forcing skips the view's own say (a text field's delegate) and just resigns.
    if (force) return view->UIResponder::resignFirstResponder();
    return view->resignFirstResponder();
}

bool UIView::isVisibleOnScreen() const {
    const UIView* v = this;
    // Visible means no hidden or nearly transparent view on the way up, and a top ancestor that is
    // a UIWindow.
    for (; v; v = v->superview_) {
        if (v->hidden_ || v->alpha_ < 0.01) return false;
        if (!v->superview_) break;
    }
    return v && dynamic_cast<const UIWindow*>(v) != nullptr;
}

// ---- animations ----

namespace {
// Shared by all views. When false, completions are posted to run as soon as possible.
bool gAnimationsEnabled = true;
}  // namespace

void UIView::animateWithDuration(double duration, const std::function<void()>& animations) {
    animateWithDuration(duration, 0, UIViewAnimationOptionCurveEaseInOut, animations, nullptr);
}

void UIView::animateWithDuration(double duration, const std::function<void()>& animations,
                                 std::function<void(bool)> completion) {
    animateWithDuration(duration, 0, UIViewAnimationOptionCurveEaseInOut, animations, std::move(completion));
}

void UIView::animateWithDuration(double duration, double delay, UIViewAnimationOptions,
                                 const std::function<void()>& animations, std::function<void(bool)> completion) {
    // The changes are applied at once without animation; duration and delay only decide when the
    // completion fires.
    if (animations) animations();
    if (!completion) return;
    // Like the platform, completion never runs inside the call, even for a zero duration.
    double wait = gAnimationsEnabled ? std::max(0.0, delay) + std::max(0.0, duration) : 0;
    // A zero wait posts to the main run loop, so the completion still runs after the caller
    // returns.
    if (wait <= 0) NSRunLoop::mainRunLoop().post([completion = std::move(completion)] { completion(true); });
    else dispatch_after(wait, dispatch_get_main_queue(), [completion = std::move(completion)] { completion(true); });
}

void UIView::transitionWithView(const std::shared_ptr<UIView>&, double duration, UIViewAnimationOptions options,
                                const std::function<void()>& animations, std::function<void(bool)> completion) {
    // The view argument plays no part; this is a plain animateWithDuration.
    animateWithDuration(duration, 0, options, animations, std::move(completion));
}

void UIView::setAnimationsEnabled(bool enabled) { gAnimationsEnabled = enabled; }
bool UIView::areAnimationsEnabled() { return gAnimationsEnabled; }
// The old style: values set between begin and commit are already final, so nothing is left to do.
void UIView::beginAnimations(const std::string&, void*) {}
void UIView::setAnimationDuration(double) {}
void UIView::commitAnimations() {}
