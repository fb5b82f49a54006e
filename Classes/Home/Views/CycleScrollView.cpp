/*
 * The scroll view's content is three pages wide and rests on the middle page; the pages on either
 * side are the previous and next pages fetched from the owner's block. When a swipe or the timer
 * carries the offset to either edge, the current index moves by one with wraparound, the dots
 * update, and configContentViews fetches and lays out the three views again around the middle. The
 * timer starts paused and resumes after one period once more than one page is counted; dragging
 * pauses it. With a single page, the content is one page wide and the scroll callbacks return
 * early.
 */
#include "Home/Views/CycleScrollView.h"
#include <algorithm>
#include "Foundation/NSTimer.h"
#include "Common/Additions/NSTimer+Addition.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UITapGestureRecognizer.h"

CycleScrollView::CycleScrollView(CGRect frame) : UIView(frame) {
    setAutoresizesSubviews(true);
    CGRect b = bounds();

    scrollView = std::make_shared<UIScrollView>(b);
    scrollView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    scrollView->setBackgroundColor(UIColor::clearColor());
    scrollView->setContentMode(UIViewContentModeCenter);
    // Three widths of content, with the offset at one width, so the middle page is the one shown.
    scrollView->setContentSize(CGSizeMake(3 * b.size.width, b.size.height));
    scrollView->setContentOffset(CGPointMake(b.size.width, 0));
    scrollView->setPagingEnabled(true);
    addSubview(scrollView);

    page = std::make_shared<PageDots>();
    page->setBackgroundColor(UIColor::clearColor());
    // The dots sit at a fixed point whatever the frame.
    page->setCenter(CGPointMake(160, 177));
    page->setCurrentPage(0);
    page->setUserInteractionEnabled(false);
    // Deferred display: the dots change only when updateCurrentPageDisplay is called.
    page->setDefersCurrentPageDisplay(true);
    page->setStyle(PageDotsStyle::AllFilled);
    page->setCurrentDotColor(colorFromHexString("#e9395b"));
    page->setOtherDotColor(colorFromHexString("#dbd1cf"));
    page->setDotDiameter(4);
    page->setDotSpacing(4);
    addSubview(page);

    currentPageIndex = 0;
}

std::shared_ptr<CycleScrollView> CycleScrollView::initWithFrame(CGRect frame, double duration) {
    auto carousel = std::make_shared<CycleScrollView>(frame);
    carousel->scrollView->setDelegate(carousel);
    // A duration of 0 or less leaves the carousel without a timer.
    if (duration > 0 && carousel->totalPageCount != 1) {
        carousel->animationDuration = duration;
        // The timer holds the carousel weakly, so dropping the carousel ends it (see the destructor).
        std::weak_ptr<CycleScrollView> weak = carousel;
        carousel->animationTimer = NSTimer::scheduledTimerWithTimeInterval(
            duration, true, [weak](const std::shared_ptr<NSTimer>& timer) {
                if (auto self = weak.lock()) self->animationTimerDidFired(timer);
            });
        // Paused until setTotalPagesCount finds more than one page.
        pauseTimer(carousel->animationTimer);
    }
    return carousel;
}

CycleScrollView::~CycleScrollView() {
    if (animationTimer) animationTimer->invalidate();
}

void CycleScrollView::setTotalPagesCount(const PageCountBlock& block) {
    // A null block counts as 0 pages. The dots then show none, and the earlier views are left in
    // place because layout is skipped.
    totalPageCount = block ? block() : 0;
    page->setNumberOfPages(totalPageCount);
    if (totalPageCount < 1) return;
    configContentViews();
    if (totalPageCount == 1) {
        // One page: the content is exactly one frame wide, so it cannot scroll, and the timer is
        // not resumed.
        scrollView->setContentSize(CGSizeMake(scrollView->frame().size.width, scrollView->frame().size.height));
    } else if (animationTimer) {
        resumeTimerAfterTimeInterval(animationTimer, animationDuration);
    }
}

int64_t CycleScrollView::getValidNextPageIndexWithPageIndex(int64_t index) const {
    // Wraps one step past either end; with 5 pages, -1 gives 4 and 5 gives 0. Any other index is
    // returned unchanged.
    if (index == -1) return totalPageCount - 1;
    if (index == totalPageCount) return 0;
    return index;
}

void CycleScrollView::setScrollViewContentDataSource() {
    contentViews.clear();
    if (totalPageCount == 1) {
        if (fetchContentViewAtIndex) contentViews.push_back(fetchContentViewAtIndex(0));
        return;
    }
    if (!fetchContentViewAtIndex) return;
    // With 5 pages and current page 0, the views fetched are 4, 0 and 1. With 2 pages, the
    // previous and next index are the same page.
    int64_t previous = getValidNextPageIndexWithPageIndex(currentPageIndex - 1);
    int64_t next = getValidNextPageIndexWithPageIndex(currentPageIndex + 1);
    for (int64_t index : {previous, currentPageIndex, next}) contentViews.push_back(fetchContentViewAtIndex(index));
}

void CycleScrollView::configContentViews() {
    // Clears the scroll view before adding the new set, so earlier views do not pile up.
    auto old = scrollView->subviews();
    for (auto& view : old) view->removeFromSuperview();
    // The views come back on every layout; one tap recognizer of ours on each is enough.
    for (auto& [weakView, tap] : taps_)
        if (auto view = weakView.lock()) view->removeGestureRecognizer(tap);
    taps_.clear();

    setScrollViewContentDataSource();
    // shared_from_this needs the carousel to be owned by a shared_ptr, as initWithFrame makes it.
    auto self = std::static_pointer_cast<CycleScrollView>(shared_from_this());
    CGFloat width = scrollView->frame().size.width;
    for (size_t i = 0; i < contentViews.size(); ++i) {
        auto view = contentViews[i];
        // A null view is skipped and leaves its slot empty.
        if (!view) continue;
        view->setUserInteractionEnabled(true);
        // With two pages the same view stands before and after the current one.
        bool tapped = std::any_of(taps_.begin(), taps_.end(), [&](auto& t) { return t.first.lock() == view; });
        if (!tapped) {
            auto tap = std::make_shared<UITapGestureRecognizer>(self, &CycleScrollView::contentViewTapAction);
            view->addGestureRecognizer(tap);
            taps_.emplace_back(view, tap);
        }
        CGRect f = view->frame();
        // The i-th view goes at x = i × width and keeps its own size.
        view->setFrame(CGRectMake(static_cast<CGFloat>(i) * width, 0, f.size.width, f.size.height));
        scrollView->addSubview(view);
    }
    scrollView->setContentOffset(CGPointMake(totalPageCount == 1 ? 0 : width, 0));
}

void CycleScrollView::scrollViewWillBeginDragging(UIScrollView*) {
    if (totalPageCount == 1) return;
    pauseTimer(animationTimer);
}

void CycleScrollView::scrollViewDidEndDragging(UIScrollView*, bool) {
    if (totalPageCount == 1) return;
    resumeTimerAfterTimeInterval(animationTimer, animationDuration);
}

void CycleScrollView::scrollViewDidScroll(UIScrollView* sv) {
    if (totalPageCount == 1 || totalPageCount < 1) return;
    CGFloat width = sv->frame().size.width;
    CGFloat x = sv->contentOffset().x;
    // With a width of 320, reaching x = 640 advances the page. The offset is truncated, so any x
    // below 1 counts as the left edge and steps back.
    if (x >= 2 * width) {
        currentPageIndex = getValidNextPageIndexWithPageIndex(currentPageIndex + 1);
    } else if (static_cast<int64_t>(x) <= 0) {
        currentPageIndex = getValidNextPageIndexWithPageIndex(currentPageIndex - 1);
    } else {
        return;
    }
    page->setCurrentPage(currentPageIndex);
    page->updateCurrentPageDisplay();
    // Relaying out resets the offset to the middle, ready for the next step either way.
    configContentViews();
}

void CycleScrollView::scrollViewDidEndDecelerating(UIScrollView* sv) {
    if (totalPageCount == 1) return;
    // After a fling, scrolls back to the middle page with animation.
    sv->setContentOffset(CGPointMake(sv->frame().size.width, 0), true);
}

void CycleScrollView::animationTimerDidFired(const std::shared_ptr<NSTimer>&) {
    if (totalPageCount == 1) return;
    CGPoint o = scrollView->contentOffset();
    // Scrolls one width forward; reaching 2 × width is what scrollViewDidScroll takes as the next
    // page.
    scrollView->setContentOffset(CGPointMake(o.x + scrollView->frame().size.width, o.y), true);
}

void CycleScrollView::contentViewTapAction(const std::shared_ptr<UIGestureRecognizer>&) {
    // Reports the current page index rather than anything from the tapped view itself.
    if (TapActionBlock) TapActionBlock(currentPageIndex);
}
