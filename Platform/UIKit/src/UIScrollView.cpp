/*
 * A scroll view stores its content offset as its bounds origin and moves it in response to a pan
 * recognizer that relays each touch phase to it. During a drag it keeps up to four recent finger
 * samples. On release it works out a velocity and chooses to settle onto a page or back inside the
 * edges, to glide to a stop, or to do nothing. Glides and settles advance on a repeating
 * 60-per-second timer, while animated offset changes use one timer that only signals the end.
 * Delegate callbacks run in between, and each step allows for the delegate having moved the
 * content or destroyed the view.
 */
#include "UIKit/UIScrollView.h"

#include <algorithm>
#include <cmath>

#include "Foundation/NSRunLoop.h"
#include "Foundation/NSTimer.h"
#include "UIGestureRecognizerExclusion.h"

namespace {
// Movement before a touch counts as a drag, as on the phone.
constexpr CGFloat kDragThreshold = 10;
// Speed below which a released drag just stops (points per second).
constexpr CGFloat kMinimumFlingSpeed = 20;
// Speed above which a paging release goes on to the next page.
constexpr CGFloat kPagingFlingSpeed = 100;
constexpr double kTickInterval = 1.0 / 60;
// A finger that rested this long before lifting has no speed left.
constexpr double kRestedTime = 0.1;

// Touch samples and motions read the same main run loop clock, so their times can be compared.
double now() { return NSRunLoop::mainRunLoop().now(); }

// This is a cubic ease-out. For example, halfway through (u = 0.5) the content has covered 1 -
// 0.125 = 0.875 of the distance.
CGFloat easeOut(CGFloat u) { return 1 - std::pow(1 - u, 3); }
}  // namespace

// ---- Pan recognizer --------------------------------------------------------------------------

void UIScrollViewPanGestureRecognizer::touchesBegan(const UITouchSet& touches, UIEvent*) {
    if (!viewRaw()) return;  // the scroll view has gone
    auto t = anyObject(touches);
    // With no touch or scrolling off, the recognizer fails before the scroll view hears of the
    // touch.
    if (!t || !owner_->isScrollEnabled()) {
        setState(UIGestureRecognizerStateFailed);
        return;
    }
    // Points are in window coordinates, so content moving under the finger does not shift them.
    start_ = t->windowLocation();
    owner_->panTrackingBegan(start_, now());
}

void UIScrollViewPanGestureRecognizer::touchesMoved(const UITouchSet& touches, UIEvent*) {
    if (!viewRaw()) return;  // the scroll view has gone
    auto t = anyObject(touches);
    if (!t) return;
    CGPoint p = t->windowLocation();
    // While undecided, a move in a scrollable dominant direction begins the pan. Otherwise the pan
    // fails once the finger has gone past the threshold. For example, (8, 8) is 11.3 points away,
    // but neither axis passes 10, so the pan fails.
    if (state() == UIGestureRecognizerStatePossible) {
        CGPoint translation{p.x - start_.x, p.y - start_.y};
        if (owner_->panShouldBegin(translation)) {
            // The first gesture to take a finger keeps it: an inner scroll view that moved
            // already, or a long press that began.
            if (otherRecognizerHasRecognized(this, *t)) {
                setState(UIGestureRecognizerStateFailed);
                // Reporting a cancelled end lets a glide stopped by this touch still settle.
                owner_->panEnded(p, now(), true);
                return;
            }
            owner_->panDragBegan(start_, p, now());
            setState(UIGestureRecognizerStateBegan);
            // If the state did not become Began, the drag just begun is ended as cancelled.
            if (state() != UIGestureRecognizerStateBegan) owner_->panEnded(p, now(), true);
        } else if (std::hypot(translation.x, translation.y) > kDragThreshold) {
            setState(UIGestureRecognizerStateFailed);
            owner_->panEnded(p, now(), true);
        }
        return;
    }
    if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged) {
        owner_->panDragMoved(p, now());
        setState(UIGestureRecognizerStateChanged);
    }
}

void UIScrollViewPanGestureRecognizer::touchesEnded(const UITouchSet& touches, UIEvent*) {
    if (!viewRaw()) return;  // the scroll view has gone
    auto t = anyObject(touches);
    CGPoint p = t ? t->windowLocation() : start_;
    if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged) {
        // The lift point is taken as a last sample before the velocity is worked out.
        owner_->panDragMoved(p, now());
        owner_->panEnded(p, now(), false);
        setState(UIGestureRecognizerStateEnded);
    } else {
        // A touch that never became a drag still ends tracking, so an interrupted glide can
        // settle.
        if (state() == UIGestureRecognizerStatePossible) owner_->panEnded(p, now(), true);
        setState(UIGestureRecognizerStateFailed);
    }
}

void UIScrollViewPanGestureRecognizer::touchesCancelled(const UITouchSet& touches, UIEvent*) {
    if (!viewRaw()) return;  // the scroll view has gone
    auto t = anyObject(touches);
    CGPoint p = t ? t->windowLocation() : start_;
    if (state() == UIGestureRecognizerStateBegan || state() == UIGestureRecognizerStateChanged) {
        owner_->panEnded(p, now(), true);
        setState(UIGestureRecognizerStateCancelled);
    } else {
        if (state() == UIGestureRecognizerStatePossible) owner_->panEnded(p, now(), true);
        setState(UIGestureRecognizerStateFailed);
    }
}

// ---- Scroll view -----------------------------------------------------------------------------

UIScrollView::UIScrollView(CGRect frame) : UIView(frame) {
    setClipsToBounds(true);
    // The recognizer keeps a raw pointer to this view.
    pan_ = std::make_shared<UIScrollViewPanGestureRecognizer>(this);
    pan_->setCancelsTouchesInView(true);
    addGestureRecognizer(pan_);
}

UIScrollView::~UIScrollView() {
    // A running timer would otherwise keep firing after the view is gone.
    if (timer_) timer_->invalidate();
}

// Observers run only on a real change. keep holds the view alive while they run, and stays empty
// if no shared_ptr owns it.
void UIScrollView::setContentSize(CGSize size) {
    bool changed = size.width != contentSize_.width || size.height != contentSize_.height;
    contentSize_ = size;
    if (!changed) return;
    auto keep = weak_from_this().lock();
    auto observers = contentSizeObservers_;  // an observer may remove itself
    for (auto& [key, onChange] : observers) onChange();
}

// There is one entry per key. Adding again replaces the old callback and moves it to the end.
void UIScrollView::addContentSizeObserver(const void* key, std::function<void()> onChange) {
    removeContentSizeObserver(key);
    contentSizeObservers_.emplace_back(key, std::move(onChange));
}

void UIScrollView::removeContentSizeObserver(const void* key) {
    std::erase_if(contentSizeObservers_, [key](const auto& entry) { return entry.first == key; });
}

// A new inset neither moves the offset nor clamps it.
void UIScrollView::setContentInset(UIEdgeInsets inset) { contentInset_ = inset; }

void UIScrollView::setScrollEnabled(bool e) {
    scrollEnabled_ = e;
    // Turning scrolling off also disables the pan recognizer, so no drag starts.
    pan_->setEnabled(e);
}

void UIScrollView::applyOffset(CGPoint offset) {
    // An unchanged offset does nothing, so the delegate is not told of a scroll.
    if (offset == contentOffset()) return;
    CGRect b = bounds();
    b.origin = offset;
    setBounds(b);
    // Any move removes a flashed indicator, because its position is fixed in content coordinates.
    if (indicator_) {
        indicator_->removeFromSuperview();
        indicator_.reset();
    }
    contentOffsetDidChange();
    if (auto d = delegate()) d->scrollViewDidScroll(this);
}

void UIScrollView::setContentOffset(CGPoint offset) { applyOffset(offset); }

void UIScrollView::setContentOffset(CGPoint offset, bool animated) {
    if (!animated) {
        applyOffset(offset);
        return;
    }
    // An animation replaces a glide under way: the glide is over, whoever asks.
    stopMotion();
    decelerating_ = false;
    // The offset jumps at once. The animation motion only times the end, so
    // scrollViewDidEndScrollingAnimation comes after kScrollAnimationDuration.
    applyOffset(offset);
    startMotion(Motion::Animate, offset, {});
}

// The smallest move that shows the rect is chosen, then clamped. For example, with bounds y 0 and
// height 100, a rect at y 150 with height 30 gives y 80.
void UIScrollView::scrollRectToVisible(CGRect rect, bool animated) {
    CGRect b = bounds();
    CGPoint o = b.origin;
    if (rect.origin.x < o.x) o.x = rect.origin.x;
    else if (CGRectGetMaxX(rect) > o.x + b.size.width) o.x = CGRectGetMaxX(rect) - b.size.width;
    if (rect.origin.y < o.y) o.y = rect.origin.y;
    else if (CGRectGetMaxY(rect) > o.y + b.size.height) o.y = CGRectGetMaxY(rect) - b.size.height;
    o = clampedOffset(o);
    if (o != contentOffset()) setContentOffset(o, animated);
}

bool UIScrollView::scrollToTop() {
    if (!scrollsToTop_) return false;
    auto d = delegate();
    if (d && !d->scrollViewShouldScrollToTop(this)) return false;
    // Only y goes to the top inset. The delegate hears of the scroll to the top when the animation
    // starts, not when it ends.
    setContentOffset({contentOffset().x, -contentInset_.top}, true);
    if (d) d->scrollViewDidScrollToTop(this);
    return true;
}

void UIScrollView::flashScrollIndicators() {
    // The phone's look: a thin dark bar, as long against its track as the view against the content.
    constexpr CGFloat kWidth = 2.5, kMargin = 2.5, kShortest = 36;
    if (indicator_) indicator_->removeFromSuperview();
    indicator_.reset();
    const CGRect b = bounds();
    const CGFloat track = b.size.height - indicatorInsets_.top - indicatorInsets_.bottom;
    const CGFloat lo = minimumContentOffset().y, hi = maximumContentOffset().y;
    // Only a vertical bar is drawn, and only when there is vertical range to show.
    if (!showsVertical_ || hi <= lo || track <= 0) return;
    // For example, a 400-point track with 400 points of scroll range gives max(36, 400 * 400 /
    // 800) = 200, and halfway through that range the bar sits 100 points down.
    const CGFloat length = std::min(track, std::max(kShortest, track * b.size.height / (b.size.height + hi - lo)));
    const CGFloat along = std::clamp((b.origin.y - lo) / (hi - lo), CGFloat(0), CGFloat(1)) * (track - length);
    indicator_ = std::make_shared<UIView>(CGRectMake(b.origin.x + b.size.width - indicatorInsets_.right - kMargin - kWidth,
                                                     b.origin.y + indicatorInsets_.top + along, kWidth, length));
    indicator_->setBackgroundColor(UIColor::colorWithWhite(0, 0.35));
    indicator_->layer()->setCornerRadius(kWidth / 2);
    indicator_->setUserInteractionEnabled(false);
    addSubview(indicator_);
}

CGPoint UIScrollView::minimumContentOffset() const { return {-contentInset_.left, -contentInset_.top}; }

CGPoint UIScrollView::maximumContentOffset() const {
    CGSize size = bounds().size;
    CGPoint lo = minimumContentOffset();
    // The maximum never falls below the minimum, so content smaller than the view cannot scroll on
    // that axis.
    return {std::max(lo.x, contentSize_.width + contentInset_.right - size.width),
            std::max(lo.y, contentSize_.height + contentInset_.bottom - size.height)};
}

bool UIScrollView::canScrollHorizontally() const {
    // alwaysBounce counts only while bouncing is on.
    return maximumContentOffset().x > minimumContentOffset().x || (bounces_ && alwaysBounceHorizontal_);
}

bool UIScrollView::canScrollVertically() const {
    return maximumContentOffset().y > minimumContentOffset().y || (bounces_ && alwaysBounceVertical_);
}

CGPoint UIScrollView::clampedOffset(CGPoint o) const {
    CGPoint lo = minimumContentOffset(), hi = maximumContentOffset();
    return {std::clamp(o.x, lo.x, hi.x), std::clamp(o.y, lo.y, hi.y)};
}

// Beyond an edge the content follows the finger at half speed.
CGPoint UIScrollView::rubberBanded(CGPoint o) const {
    // For example, y -40 with a minimum of 0 shows at -20. Without bouncing it stops at 0.
    CGPoint c = clampedOffset(o);
    if (!bounces_) return c;
    return {c.x + (o.x - c.x) / 2, c.y + (o.y - c.y) / 2};
}

// ---- Dragging --------------------------------------------------------------------------------

void UIScrollView::panTrackingBegan(CGPoint windowPoint, double time) {
    tracking_ = true;
    interrupted_ = false;
    // A finger on moving content stops it where it is.
    if (motion_ == Motion::Decelerate || motion_ == Motion::Settle) {
        stopMotion();
        interrupted_ = true;
    }
    dragStartOffset_ = contentOffset();
    samples_[0] = {windowPoint, time};
    sampleCount_ = 1;
}

bool UIScrollView::panShouldBegin(CGPoint t) const {
    bool h = canScrollHorizontally(), v = canScrollVertically();
    // The dominant axis decides, and a tie goes to horizontal. For example, (12, 5) begins only if
    // the view can scroll horizontally.
    if (std::fabs(t.x) > kDragThreshold && std::fabs(t.x) >= std::fabs(t.y)) return h;
    if (std::fabs(t.y) > kDragThreshold && std::fabs(t.y) >= std::fabs(t.x)) return v;
    return false;
}

void UIScrollView::panDragBegan(CGPoint touchDown, CGPoint windowPoint, double time) {
    dragging_ = true;
    decelerating_ = false;
    dragStartOffset_ = contentOffset();
    // The content keeps under the finger from where it went down, slop included.
    dragStartPoint_ = touchDown;
    // lastApplied_ lets panDragMoved tell a delegate's move from its own.
    lastApplied_ = dragStartOffset_;
    samples_[0] = {windowPoint, time};
    sampleCount_ = 1;
    auto self = weak_from_this();
    if (auto d = delegate()) d->scrollViewWillBeginDragging(this);
    // The delegate may destroy the view or end the drag. Otherwise the current point is applied at
    // once, catching up the slop.
    if (!self.expired() && dragging_) panDragMoved(windowPoint, time);
}

void UIScrollView::panDragMoved(CGPoint windowPoint, double time) {
    if (!dragging_) return;
    // The delegate may move the content under the finger (a carousel re-centres its pages):
    // the drag carries on from there instead of jumping back.
    CGPoint current = contentOffset();
    if (current != lastApplied_) {
        dragStartOffset_.x += current.x - lastApplied_.x;
        dragStartOffset_.y += current.y - lastApplied_.y;
    }
    CGPoint o = dragStartOffset_;
    if (canScrollHorizontally()) o.x -= windowPoint.x - dragStartPoint_.x;
    if (canScrollVertically()) o.y -= windowPoint.y - dragStartPoint_.y;
    CGPoint banded = rubberBanded(o);
    // A finger that rests adds no sample, so its rest shows at the release.
    if (sampleCount_ > 0 && samples_[sampleCount_ - 1].point == windowPoint) {
        applyOffset(banded);
        lastApplied_ = banded;
        return;
    }
    // Only the four latest samples are kept, and the oldest is dropped first.
    if (sampleCount_ == 4) {
        std::rotate(samples_, samples_ + 1, samples_ + 4);
        sampleCount_ = 3;
    }
    samples_[sampleCount_++] = {windowPoint, time};
    applyOffset(banded);
    lastApplied_ = banded;
}

void UIScrollView::panEnded(CGPoint windowPoint, double time, bool cancelled) {
    tracking_ = false;
    if (!dragging_) {
        if (!interrupted_) return;
        interrupted_ = false;
        // Let go without a drag: the stopped glide still ends on a page or inside the edges.
        CGPoint o = contentOffset();
        CGPoint target = pagingEnabled_ ? pagingTarget({}) : clampedOffset(o);
        if (target != o) {
            startMotion(Motion::Settle, target, {});
            return;
        }
        decelerating_ = false;
        if (auto d = delegate()) d->scrollViewDidEndDecelerating(this);
        return;
    }
    dragging_ = false;
    interrupted_ = false;

    // Content moves against the finger.
    CGPoint velocity{};
    // The velocity spans up to four samples and is in points per second. For example, x going from
    // 100 to 40 over 0.05 seconds gives a velocity.x of 1200.
    if (!cancelled && sampleCount_ >= 2) {
        const Sample& first = samples_[0];
        const Sample& last = samples_[sampleCount_ - 1];
        double dt = last.time - first.time;
        // A finger held still for kRestedTime before lifting releases with no speed.
        if (dt > 0 && time - last.time < kRestedTime) {
            velocity = {-(last.point.x - first.point.x) / dt, -(last.point.y - first.point.y) / dt};
        }
    }
    if (!canScrollHorizontally()) velocity.x = 0;
    if (!canScrollVertically()) velocity.y = 0;

    CGPoint offset = contentOffset();
    Motion kind = Motion::None;
    CGPoint target = offset;
    // Paging always settles onto a page, an offset past an edge settles back, and a fast enough
    // release glides. Anything else just stops.
    if (pagingEnabled_) {
        target = pagingTarget(velocity);
        if (target != offset) kind = Motion::Settle;
    } else if (clampedOffset(offset) != offset) {
        target = clampedOffset(offset);
        kind = Motion::Settle;
    } else if (std::hypot(velocity.x, velocity.y) > kMinimumFlingSpeed) {
        kind = Motion::Decelerate;
    }

    auto self = weak_from_this();
    // The delegate learns whether a motion follows. It may destroy the view, or cancel the glide
    // by setting an animated offset, which clears decelerating_.
    if (auto d = delegate()) d->scrollViewDidEndDragging(this, kind != Motion::None);
    if (self.expired() || kind == Motion::None) return;
    decelerating_ = true;
    if (auto d = delegate()) d->scrollViewWillBeginDecelerating(this);
    if (self.expired() || !decelerating_) return;
    startMotion(kind, target, velocity);
}

// For example, with a width of 320 and an offset of 500 (page 1.5625), a slow release rounds to
// page 2. A speed over 100 gives floor + 1 = 2, and under -100 gives ceil - 1 = 1. Then the result
// is held within one page of where the drag started.
CGPoint UIScrollView::pagingTarget(CGPoint velocity) const {
    CGSize page = bounds().size;
    CGPoint o = contentOffset();
    auto axis = [](CGFloat offset, CGFloat start, CGFloat size, CGFloat speed, CGFloat lo, CGFloat hi) {
        if (size <= 0) return offset;
        CGFloat pos = offset / size;
        CGFloat p;
        if (speed > kPagingFlingSpeed) p = std::floor(pos) + 1;
        else if (speed < -kPagingFlingSpeed) p = std::ceil(pos) - 1;
        else p = std::round(pos);
        // One swipe turns at most one page.
        CGFloat from = std::round(start / size);
        p = std::clamp(p, from - 1, from + 1);
        // The epsilon lets an edge that lies a whole number of pages away count as a page.
        CGFloat hiPage = std::floor(hi / size + 1e-9), loPage = std::ceil(lo / size - 1e-9);
        // Taking the max keeps the bounds ordered when the range is narrower than a page.
        p = std::clamp(p, loPage, std::max(loPage, hiPage));
        return std::clamp(p * size, lo, hi);
    };
    CGPoint lo = minimumContentOffset(), hi = maximumContentOffset();
    CGPoint t = o;
    if (canScrollHorizontally()) t.x = axis(o.x, dragStartOffset_.x, page.width, velocity.x, lo.x, hi.x);
    if (canScrollVertically()) t.y = axis(o.y, dragStartOffset_.y, page.height, velocity.y, lo.y, hi.y);
    return t;
}

// ---- Motion on the clock ---------------------------------------------------------------------

void UIScrollView::startMotion(Motion kind, CGPoint target, CGPoint velocity) {
    // Only one motion runs at a time, and a new one replaces the old one's timer.
    if (timer_) timer_->invalidate();
    motion_ = kind;
    motionStart_ = now();
    motionFrom_ = contentOffset();
    motionTo_ = target;
    motionVelocity_ = velocity;
    lastApplied_ = motionFrom_;
    // This needs the view to be owned by a shared_ptr. The timers hold it weakly, so they never
    // keep it alive.
    std::weak_ptr<UIScrollView> weak = std::static_pointer_cast<UIScrollView>(shared_from_this());
    if (kind == Motion::Animate) {
        timer_ = NSTimer::scheduledTimerWithTimeInterval(kScrollAnimationDuration, false, [weak](const std::shared_ptr<NSTimer>&) {
            if (auto self = weak.lock()) self->finishMotion(true);
        });
        return;
    }
    if (kind == Motion::Decelerate) {
        // Each axis runs until its speed falls under a point per second.
        double lnRate = std::log(decelerationRate_) * 1000;
        double longest = 0;
        for (CGFloat v : {velocity.x, velocity.y}) {
            if (std::fabs(v) > 1) longest = std::max(longest, std::log(1 / std::fabs(v)) / lnRate);
        }
        motionDuration_ = longest;
        motionTo_ = {motionFrom_.x - velocity.x / lnRate, motionFrom_.y - velocity.y / lnRate};
    } else {
        motionDuration_ = kScrollAnimationDuration;
    }
    timer_ = NSTimer::scheduledTimerWithTimeInterval(kTickInterval, true, [weak](const std::shared_ptr<NSTimer>&) {
        if (auto self = weak.lock()) self->motionTick();
    });
}

// Each tick recomputes the position from the elapsed time rather than adding steps, so late ticks
// do not drift.
void UIScrollView::motionTick() {
    // The delegate may move the content under a running motion (a carousel re-centres its
    // pages); the motion carries on from there.
    CGPoint current = contentOffset();
    if (current != lastApplied_) {
        CGPoint d{current.x - lastApplied_.x, current.y - lastApplied_.y};
        motionFrom_ = {motionFrom_.x + d.x, motionFrom_.y + d.y};
        motionTo_ = {motionTo_.x + d.x, motionTo_.y + d.y};
        lastApplied_ = current;
    }
    double t = now() - motionStart_;
    bool done = t >= motionDuration_;
    CGPoint o;
    if (motion_ == Motion::Decelerate) {
        double lnRate = std::log(decelerationRate_) * 1000;
        // k grows from 0 towards -1 / lnRate, the glide's total distance per unit of velocity.
        double k = (std::pow(decelerationRate_, 1000 * std::min(t, motionDuration_)) - 1) / lnRate;
        o = {motionFrom_.x + motionVelocity_.x * k, motionFrom_.y + motionVelocity_.y * k};
        CGPoint c = clampedOffset(o);
        // Running into an edge ends the glide there.
        if (c != o) {
            o = c;
            done = true;
        }
    } else {
        CGFloat u = done ? 1 : easeOut(static_cast<CGFloat>(t / motionDuration_));
        o = {motionFrom_.x + (motionTo_.x - motionFrom_.x) * u, motionFrom_.y + (motionTo_.y - motionFrom_.y) * u};
        if (done) o = motionTo_;
    }
    // keep holds the view alive through applyOffset's delegate call, which may drop its last
    // owner.
    auto keep = shared_from_this();
    applyOffset(o);
    // What the motion asked for; a change by the delegate shows against it on the next tick.
    lastApplied_ = o;
    // If a callback during applyOffset stopped the motion, it is not finished a second time.
    if (done && motion_ != Motion::None) finishMotion(true);
}

// Stopping sends no delegate call and leaves decelerating_ as it is.
void UIScrollView::stopMotion() {
    if (timer_) timer_->invalidate();
    timer_.reset();
    motion_ = Motion::None;
}

void UIScrollView::finishMotion(bool notify) {
    Motion kind = motion_;
    stopMotion();
    // Glides and settles end with didEndDecelerating, and animated offset changes with
    // didEndScrollingAnimation.
    if (kind == Motion::Decelerate || kind == Motion::Settle) {
        decelerating_ = false;
        if (notify)
            if (auto d = delegate()) d->scrollViewDidEndDecelerating(this);
    } else if (kind == Motion::Animate) {
        if (notify)
            if (auto d = delegate()) d->scrollViewDidEndScrollingAnimation(this);
    }
}
