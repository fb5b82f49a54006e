#pragma once
#include <functional>
#include <utility>
#include <vector>
#include <memory>
#include "UIKit/UIGestureRecognizer.h"
#include "UIKit/UIView.h"

class UIScrollView;
class NSTimer;

class UIScrollViewDelegate {
public:
    virtual ~UIScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(UIScrollView* scrollView) {}
    virtual void scrollViewWillBeginDragging(UIScrollView* scrollView) {}
    virtual void scrollViewDidEndDragging(UIScrollView* scrollView, bool willDecelerate) {}
    virtual void scrollViewWillBeginDecelerating(UIScrollView* scrollView) {}
    virtual void scrollViewDidEndDecelerating(UIScrollView* scrollView) {}
    virtual void scrollViewDidEndScrollingAnimation(UIScrollView* scrollView) {}
    virtual bool scrollViewShouldScrollToTop(UIScrollView* scrollView) { return true; }
    virtual void scrollViewDidScrollToTop(UIScrollView* scrollView) {}
};

// How fast a released drag slows down (per millisecond), as the platform names them.
inline constexpr CGFloat UIScrollViewDecelerationRateNormal = 0.998;
inline constexpr CGFloat UIScrollViewDecelerationRateFast = 0.99;

// The scroll view's own panning. It keeps seeing a touch that lands on a button inside, so a drag
// that starts on a button still scrolls (and takes the touch from the button).
class UIScrollViewPanGestureRecognizer : public UIGestureRecognizer {
public:
    explicit UIScrollViewPanGestureRecognizer(UIScrollView* owner) : owner_(owner) {}
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override;
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override;
    bool yieldsToControls() const override { return false; }

private:
    UIScrollView* owner_;
    CGPoint start_;
};

// Scrolling content: bounds.origin is the content offset, so subviews move with it. A drag moves
// the offset; a release with speed decelerates on the run loop's clock; paging ends on a page.
class UIScrollView : public UIView {
public:
    explicit UIScrollView(CGRect frame = CGRectZero);
    ~UIScrollView() override;

    CGSize contentSize() const { return contentSize_; }
    virtual void setContentSize(CGSize size);
    // Key-value observing of contentSize, as views that follow the end of the content need it.
    void addContentSizeObserver(const void* key, std::function<void()> onChange);
    void removeContentSizeObserver(const void* key);
    CGPoint contentOffset() const { return bounds().origin; }
    void setContentOffset(CGPoint offset);
    // Animated: the final offset is set at once (with scrollViewDidScroll); the animation's end is
    // reported by scrollViewDidEndScrollingAnimation after its duration on the run loop's clock.
    void setContentOffset(CGPoint offset, bool animated);
    UIEdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(UIEdgeInsets inset);
    UIEdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
    void setScrollIndicatorInsets(UIEdgeInsets inset) { indicatorInsets_ = inset; }
    void scrollRectToVisible(CGRect rect, bool animated);

    bool isPagingEnabled() const { return pagingEnabled_; }
    void setPagingEnabled(bool p) { pagingEnabled_ = p; }
    bool bounces() const { return bounces_; }
    void setBounces(bool b) { bounces_ = b; }
    bool alwaysBounceVertical() const { return alwaysBounceVertical_; }
    void setAlwaysBounceVertical(bool b) { alwaysBounceVertical_ = b; }
    bool alwaysBounceHorizontal() const { return alwaysBounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool b) { alwaysBounceHorizontal_ = b; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool e);
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool s) { scrollsToTop_ = s; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool s) { showsHorizontal_ = s; }
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool s) { showsVertical_ = s; }
    // Shows the vertical indicator, within scrollIndicatorInsets, when the content scrolls that way:
    // a screen's way of saying, as it appears, that there is more. It goes when the content next moves.
    void flashScrollIndicators();
    bool delaysContentTouches() const { return delaysContentTouches_; }
    void setDelaysContentTouches(bool d) { delaysContentTouches_ = d; }
    bool canCancelContentTouches() const { return canCancelContentTouches_; }
    void setCanCancelContentTouches(bool c) { canCancelContentTouches_ = c; }
    CGFloat decelerationRate() const { return decelerationRate_; }
    void setDecelerationRate(CGFloat r) { decelerationRate_ = r; }

    // Held weakly.
    void setDelegate(const std::shared_ptr<UIScrollViewDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<UIScrollViewDelegate> delegate() const { return delegate_.lock(); }

    bool isTracking() const { return tracking_; }
    bool isDragging() const { return dragging_; }
    bool isDecelerating() const { return decelerating_; }
    UIGestureRecognizer* panGestureRecognizer() const { return pan_.get(); }

    // The status bar tap: back to the top when scrollsToTop and the delegate agree.
    bool scrollToTop();

    // Offsets the content may rest at (insets included).
    CGPoint minimumContentOffset() const;
    CGPoint maximumContentOffset() const;
    bool canScrollHorizontally() const;
    bool canScrollVertically() const;

    // Seconds of the animated setContentOffset and of paging settles.
    static constexpr double kScrollAnimationDuration = 0.3;

protected:
    // After every change of the content offset, before the delegate hears of it.
    virtual void contentOffsetDidChange() {}

private:
    friend class UIScrollViewPanGestureRecognizer;
    // Drag handling, fed by the pan recognizer.
    void panTrackingBegan(CGPoint windowPoint, double time);
    bool panShouldBegin(CGPoint translation) const;
    void panDragBegan(CGPoint touchDown, CGPoint windowPoint, double time);
    void panDragMoved(CGPoint windowPoint, double time);
    void panEnded(CGPoint windowPoint, double time, bool cancelled);

    void applyOffset(CGPoint offset);
    CGPoint clampedOffset(CGPoint offset) const;
    CGPoint rubberBanded(CGPoint offset) const;
    CGPoint pagingTarget(CGPoint velocity) const;

    // One motion on the run loop's clock: deceleration, a settle to a page or edge, or an animated offset.
    enum class Motion { None, Decelerate, Settle, Animate };
    void startMotion(Motion kind, CGPoint target, CGPoint velocity);
    void stopMotion();
    void motionTick();
    void finishMotion(bool notify);

    CGSize contentSize_;
    std::vector<std::pair<const void*, std::function<void()>>> contentSizeObservers_;
    UIEdgeInsets contentInset_;
    UIEdgeInsets indicatorInsets_;
    bool pagingEnabled_ = false;
    bool bounces_ = true;
    bool alwaysBounceVertical_ = false;
    bool alwaysBounceHorizontal_ = false;
    bool scrollEnabled_ = true;
    bool scrollsToTop_ = true;
    bool showsHorizontal_ = true;
    bool showsVertical_ = true;
    bool delaysContentTouches_ = true;
    bool canCancelContentTouches_ = true;
    CGFloat decelerationRate_ = UIScrollViewDecelerationRateNormal;
    std::weak_ptr<UIScrollViewDelegate> delegate_;
    std::shared_ptr<UIScrollViewPanGestureRecognizer> pan_;

    bool tracking_ = false, dragging_ = false, decelerating_ = false;
    bool interrupted_ = false;  // a touch stopped a glide; the release settles again
    CGPoint dragStartOffset_, dragStartPoint_;
    // Recent touch samples for the release speed.
    struct Sample { CGPoint point; double time; };
    Sample samples_[4]{};
    int sampleCount_ = 0;

    Motion motion_ = Motion::None;
    std::shared_ptr<NSTimer> timer_;
    double motionStart_ = 0;
    CGPoint motionFrom_, motionTo_, motionVelocity_;
    CGPoint lastApplied_;  // the offset the drag or motion set last
    std::shared_ptr<UIView> indicator_;  // while flashed
    double motionDuration_ = 0;
};
