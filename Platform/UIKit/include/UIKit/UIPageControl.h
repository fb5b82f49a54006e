#pragma once
#include <memory>
#include "UIKit/UIControl.h"

// A row of dots, one per page, the current one marked. A tap left or right of the middle moves
// one page that way and sends UIControlEventValueChanged.
class UIPageControl : public UIControl {
public:
    explicit UIPageControl(CGRect frame = CGRectZero);

    long numberOfPages() const { return numberOfPages_; }
    void setNumberOfPages(long n);
    // Kept within 0 ..< numberOfPages.
    long currentPage() const { return currentPage_; }
    void setCurrentPage(long page);
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool h) { hidesForSinglePage_ = h; setNeedsDisplay(); }
    // With deferred display a tap changes currentPage but the dots wait for updateCurrentPageDisplay.
    bool defersCurrentPageDisplay() const { return defersCurrentPageDisplay_; }
    void setDefersCurrentPageDisplay(bool d) { defersCurrentPageDisplay_ = d; }
    void updateCurrentPageDisplay();
    // The page the dots mark now.
    long displayedPage() const { return displayedPage_; }

    std::shared_ptr<UIColor> pageIndicatorTintColor() const { return pageTint_; }
    void setPageIndicatorTintColor(const std::shared_ptr<UIColor>& c) { pageTint_ = c; setNeedsDisplay(); }
    std::shared_ptr<UIColor> currentPageIndicatorTintColor() const { return currentTint_; }
    void setCurrentPageIndicatorTintColor(const std::shared_ptr<UIColor>& c) { currentTint_ = c; setNeedsDisplay(); }

    CGSize sizeForNumberOfPages(long pages) const;
    CGSize sizeThatFits(CGSize size) const override { return sizeForNumberOfPages(numberOfPages_); }
    // Where dot `page` is drawn, in the control's coordinates.
    CGRect rectForDot(long page) const;
    bool drawsDots() const { return numberOfPages_ > 0 && !(hidesForSinglePage_ && numberOfPages_ == 1); }

    void drawRect(CGContext& context, CGRect rect) override;
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;

    static constexpr CGFloat kDotDiameter = 7;
    static constexpr CGFloat kDotPitch = 16;

private:
    long numberOfPages_ = 0;
    long currentPage_ = 0;
    long displayedPage_ = 0;
    bool hidesForSinglePage_ = false;
    bool defersCurrentPageDisplay_ = false;
    std::shared_ptr<UIColor> pageTint_, currentTint_;
};
