/*
 * Turns a drag past the edge of a scroll view's content into a refresh, as a header above the
 * content or a footer just past its end. setScrollView attaches the view: it becomes a subview,
 * and a touch watcher feeds fingerMoved and fingerLifted. A content-size observer keeps the footer
 * at the end of the content. While refreshing, the scroll view's content inset grows by
 * addedInset_ so the view stays in sight, and restingInset_ keeps the inset from before.
 * endRefreshing takes that amount back off. Each state change redraws the status text and mark and
 * is reported to the delegate.
 */
#include "Kits/PullRefreshView.h"

#include <algorithm>
#include <cmath>
#include "CoreGraphics/CGContext.h"
#include "Render/TextLayoutCache.h"
#include "UIKit/UIGestureRecognizer.h"

namespace {

// Sees every touch on the scroll view after its own panning has moved the content, and never
// claims the touch, so the scroll view and its contents behave as without it.
class RefreshWatcher : public UIGestureRecognizer {
public:
    // The owner is held weakly, so each callback does nothing once the view is gone.
    explicit RefreshWatcher(std::weak_ptr<PullRefreshView> owner) : owner_(std::move(owner)) {
        // Touches still reach the scroll view's contents while the watcher sees them.
        setCancelsTouchesInView(false);
    }
    void touchesMoved(const UITouchSet&, UIEvent*) override {
        if (auto o = owner_.lock()) o->fingerMoved();
    }
    void touchesEnded(const UITouchSet&, UIEvent*) override {
        if (auto o = owner_.lock()) o->fingerLifted();
    }
    void touchesCancelled(const UITouchSet&, UIEvent*) override {
        if (auto o = owner_.lock()) o->fingerLifted();
    }
    bool yieldsToControls() const override { return false; }

private:
    std::weak_ptr<PullRefreshView> owner_;
};

// One height serves as the view's height, the pull needed to trigger a refresh, and a header's
// added inset.
constexpr CGFloat kHeight = PullRefreshView::kPullViewHeight;

// The largest offset the content rests at with these insets.
CGFloat maxRestingOffset(const UIScrollView& sv, const UIEdgeInsets& inset) {
    // Example: content 1000 tall, bottom inset 0, view 600 tall gives 400. With content 200 and
    // top inset 20, max(-400, -20) gives -20, so short content rests at its top.
    return std::max(sv.contentSize().height + inset.bottom - sv.bounds().size.height, -inset.top);
}

}  // namespace

// The width of 320 is replaced by the scroll view's width on placement, and the flexible width
// keeps the two matching.
PullRefreshView::PullRefreshView() : UIView(CGRectMake(0, 0, 320, kHeight)) {
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
}

PullRefreshView::~PullRefreshView() {
    if (auto sv = scrollView_.lock(); sv && watcher_) sv->removeGestureRecognizer(watcher_);
}

std::shared_ptr<PullRefreshHeader> PullRefreshHeader::make() { return std::make_shared<PullRefreshHeader>(); }
std::shared_ptr<PullRefreshFooter> PullRefreshFooter::make() { return std::make_shared<PullRefreshFooter>(); }

void PullRefreshView::setScrollView(const std::shared_ptr<UIScrollView>& scrollView) {
    // Passing the same scroll view again does nothing. Any other value, null included, first
    // detaches from the old one, which ends a running refresh.
    if (scrollView_.lock() == scrollView) return;
    detach();
    if (!scrollView) return;
    scrollView_ = scrollView;
    // A short list must still be pullable.
    scrollView->setAlwaysBounceVertical(true);
    // shared_from_this needs the view to be owned by a shared_ptr already, as the make factories
    // provide.
    scrollView->addSubview(std::static_pointer_cast<UIView>(shared_from_this()));
    // The watcher and the observer hold the view weakly, so the scroll view does not keep it alive
    // through them.
    watcher_ = std::make_shared<RefreshWatcher>(weakAs<PullRefreshView>());
    scrollView->addGestureRecognizer(watcher_);
    // The footer follows the end of the content as pages arrive.
    std::weak_ptr<PullRefreshView> weak = weakAs<PullRefreshView>();
    // The observer is keyed by this, which is the key detach removes it with.
    scrollView->addContentSizeObserver(this, [weak] {
        if (auto self = weak.lock()) self->placeInScrollView();
    });
    placeInScrollView();
}

void PullRefreshView::detach() {
    // The refresh ends first, while the scroll view is still known, so the added inset is taken
    // back off it.
    if (isRefreshing()) endRefreshing();
    auto sv = scrollView_.lock();
    if (sv && watcher_) sv->removeGestureRecognizer(watcher_);
    if (sv) sv->removeContentSizeObserver(this);
    watcher_.reset();
    scrollView_.reset();
    if (superviewRaw()) removeFromSuperview();
}

void PullRefreshView::placeInScrollView() {
    auto sv = scrollView_.lock();
    if (!sv) return;
    CGFloat width = sv->bounds().size.width;
    // A header sits just above the content origin and shows when the content is pulled down.
    if (!isFooter()) {
        setFrame(CGRectMake(0, -kHeight, width, kHeight));
        return;
    }
    // While refreshing, the footer uses the inset from before the refresh, since the live one
    // includes addedInset_. Example: view 600 tall, insets 0: content 200 puts the footer at 600,
    // and content 1000 puts it at 1000.
    UIEdgeInsets inset = isRefreshing() ? restingInset_ : sv->contentInset();
    CGFloat visible = sv->bounds().size.height - inset.top - inset.bottom;
    setFrame(CGRectMake(0, std::max(sv->contentSize().height, visible), width, kHeight));
}

CGFloat PullRefreshView::pulledDistance() const {
    auto sv = scrollView_.lock();
    if (!sv) return 0;
    UIEdgeInsets inset = sv->contentInset();
    CGFloat y = sv->contentOffset().y;
    // Example for a header: offset -80 with top inset 20 gives 60. A footer counts the distance
    // past maxRestingOffset. Pushing the other way clamps to 0.
    CGFloat pulled = isFooter() ? y - maxRestingOffset(*sv, inset) : -(y + inset.top);
    return std::max<CGFloat>(pulled, 0);
}

void PullRefreshView::fingerMoved() {
    auto sv = scrollView_.lock();
    // Changes happen only while the finger drags and no refresh runs, so deceleration after
    // release changes nothing.
    if (!sv || isRefreshing() || !sv->isDragging()) return;
    placeInScrollView();
    // The pull must be strictly more than kHeight. Moving back under it returns to Normal.
    setState(pulledDistance() > kHeight ? PullRefreshState::Pulling : PullRefreshState::Normal);
}

void PullRefreshView::fingerLifted() {
    // A finger lifted in Normal starts nothing.
    if (state_ == PullRefreshState::Pulling) startRefreshing(true);
}

void PullRefreshView::beginRefreshing() {
    // Without this guard, a second start would add the inset again.
    if (isRefreshing()) return;
    startRefreshing(true);
}

void PullRefreshView::startRefreshing(bool animated) {
    auto sv = scrollView_.lock();
    if (!sv) return;
    // A strong reference is held until return and is also handed to the delegate.
    auto self = sharedAs<PullRefreshView>();
    // Saved before the inset changes. placeInScrollView and later starts rely on it.
    restingInset_ = sv->contentInset();
    UIEdgeInsets inset = restingInset_;
    CGFloat target;
    if (isFooter()) {
        // Room for the footer right under the content, also when the content is shorter than the view.
        CGFloat visible = sv->bounds().size.height - inset.top - inset.bottom;
        // Example: view 600 tall, insets 0, content 200 gives added = kHeight + 400. The footer
        // then sits at 600, and the target offset 200 + kHeight + 400 - 600 = kHeight shows it at
        // the bottom of the view.
        addedInset_ = kHeight + std::max<CGFloat>(0, visible - sv->contentSize().height);
        inset.bottom += addedInset_;
        sv->setContentInset(inset);
        target = maxRestingOffset(*sv, inset);
    } else {
        addedInset_ = kHeight;
        inset.top += addedInset_;
        sv->setContentInset(inset);
        // The header's top edge is at -kHeight, which matches the new -inset.top.
        target = -inset.top;
    }
    placeInScrollView();
    // The view is shown while it refreshes; the call below may already end it.
    sv->setContentOffset(CGPointMake(sv->contentOffset().x, target), animated);
    setState(PullRefreshState::Refreshing);
    // The delegate's stateChange, called from setState, may already have ended the refresh. In
    // that case no begin notice is sent.
    if (state_ == PullRefreshState::Refreshing)
        if (auto d = delegate()) d->refreshViewBeginRefreshing(self);
}

void PullRefreshView::endRefreshing() {
    if (!isRefreshing()) return;
    auto self = sharedAs<PullRefreshView>();
    if (auto sv = scrollView_.lock()) {
        // The added amount is subtracted from the current inset instead of restoring
        // restingInset_, so inset changes made by others meanwhile survive.
        UIEdgeInsets inset = sv->contentInset();
        if (isFooter())
            inset.bottom -= addedInset_;
        else
            inset.top -= addedInset_;
        sv->setContentInset(inset);
        CGFloat y = sv->contentOffset().y;
        CGFloat top = -inset.top, bottom = maxRestingOffset(*sv, inset);
        // The offset is moved, animated, only when it falls outside the new resting range. clamp
        // is valid because maxRestingOffset is never below -inset.top.
        if (y < top || y > bottom) sv->setContentOffset(CGPointMake(sv->contentOffset().x, std::clamp(y, top, bottom)), true);
    }
    addedInset_ = 0;
    setState(PullRefreshState::Normal);
    // Placement comes after the state change, so a footer uses the live inset again.
    placeInScrollView();
    if (auto d = delegate()) d->refreshViewEndRefreshing(self);
}

void PullRefreshView::setState(PullRefreshState state) {
    // Repeats are dropped, so the delegate sees each change once and redraws happen only on
    // change.
    if (state == state_) return;
    state_ = state;
    setNeedsDisplay();
    if (auto d = delegate()) d->stateChange(sharedAs<PullRefreshView>(), state);
}

std::string PullRefreshView::statusText() const {
    switch (state_) {
    case PullRefreshState::Pulling:
        // Text depends on the state and on header or footer. WillRefresh shares the refreshing
        // text.
        return isFooter() ? "松开即可加载" : "松开即可刷新";
    case PullRefreshState::Refreshing:
    case PullRefreshState::WillRefresh:
        return isFooter() ? "正在加载..." : "正在刷新...";
    case PullRefreshState::Normal:
        break;
    }
    return isFooter() ? "上拉加载更多" : "下拉刷新";
}

void PullRefreshView::drawRect(CGContext& context, CGRect rect) {
    CGRect b = bounds();
    FontSpec font;
    font.size = 13;
    font.bold = true;
    auto layout = TextLayoutCache::shared().layout({statusText(), font});
    CGSize ts = layout->size();
    // The text is centred in the view's bounds, and the mark is placed 22 points left of it.
    CGFloat tx = (b.size.width - ts.width) / 2, ty = (b.size.height - ts.height) / 2;
    CGColor grey{0.45, 0.45, 0.47, 1};
    context.drawText(*layout, CGPointMake(tx, ty), grey);

    // The mark left of the text: an arrow while pulling, a partial ring while refreshing.
    CGFloat cx = tx - 22, cy = b.size.height / 2;
    context.setStrokeColor(grey);
    context.setLineWidth(1.5);
    context.beginPath();
    if (isRefreshing()) {
        // Three quarters of a circle of radius 8, from angle 0 to 1.5π.
        context.addArc(cx, cy, 8, 0, M_PI * 1.5, false);
        context.strokePath();
        return;
    }
    // Points the way the content will move on release.
    bool up = (state_ == PullRefreshState::Pulling) != isFooter();
    CGFloat dir = up ? -1 : 1;
    // The shaft is 18 long, centred on cy. The head's two strokes meet its tip at cy + 9*dir.
    context.moveToPoint(cx, cy - 9 * dir);
    context.addLineToPoint(cx, cy + 9 * dir);
    context.moveToPoint(cx - 5, cy + 4 * dir);
    context.addLineToPoint(cx, cy + 9 * dir);
    context.addLineToPoint(cx + 5, cy + 4 * dir);
    context.strokePath();
}
