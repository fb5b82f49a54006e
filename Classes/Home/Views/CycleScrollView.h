#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include "Kits/PageDots.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIView.h"

class NSTimer;
class UITapGestureRecognizer;

// The endless, self-advancing ads carousel: one page per promotion, swiped either way without end,
// advanced by a timer, with page dots. It holds at most three content views (previous, current,
// next), laid out again around the current page after every page change.
class CycleScrollView : public UIView, public UIScrollViewDelegate {
public:
    using PageCountBlock = std::function<int64_t()>;
    using ContentViewBlock = std::function<std::shared_ptr<UIView>(int64_t pageIndex)>;
    using TapBlock = std::function<void(int64_t pageIndex)>;

    // `animationDuration` above 0 starts the auto-advance timer, paused until there are pages.
    static std::shared_ptr<CycleScrollView> initWithFrame(CGRect frame, double animationDuration);
    static std::shared_ptr<CycleScrollView> initWithFrame(CGRect frame) { return initWithFrame(frame, 0); }
    // Views only; initWithFrame also becomes the scroll view's delegate and makes the timer.
    explicit CycleScrollView(CGRect frame);
    // The timer goes with the carousel.
    ~CycleScrollView() override;

    // Set before the page count.
    void setFetchContentViewAtIndex(ContentViewBlock block) { fetchContentViewAtIndex = std::move(block); }
    // Asks the block at once and keeps only the count; lays the pages out anew.
    void setTotalPagesCount(const PageCountBlock& block);
    void setTapActionBlock(TapBlock block) { TapActionBlock = std::move(block); }

    int64_t getValidNextPageIndexWithPageIndex(int64_t index) const;

    std::shared_ptr<PageDots> page;
    std::shared_ptr<UIScrollView> scrollView;
    ContentViewBlock fetchContentViewAtIndex;
    TapBlock TapActionBlock;
    int64_t currentPageIndex = 0;
    int64_t totalPageCount = 0;
    std::vector<std::shared_ptr<UIView>> contentViews;
    std::shared_ptr<NSTimer> animationTimer;
    double animationDuration = 0;

    void scrollViewWillBeginDragging(UIScrollView* scrollView) override;
    void scrollViewDidEndDragging(UIScrollView* scrollView, bool willDecelerate) override;
    void scrollViewDidScroll(UIScrollView* scrollView) override;
    void scrollViewDidEndDecelerating(UIScrollView* scrollView) override;
    void animationTimerDidFired(const std::shared_ptr<NSTimer>& timer);
    void contentViewTapAction(const std::shared_ptr<UIGestureRecognizer>& tap);

private:
    void configContentViews();
    void setScrollViewContentDataSource();
    // The tap recognizers this carousel put on content views, so a new layout replaces them.
    std::vector<std::pair<std::weak_ptr<UIView>, std::shared_ptr<UITapGestureRecognizer>>> taps_;
};
