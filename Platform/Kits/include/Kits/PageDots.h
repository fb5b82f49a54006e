#pragma once
#include <memory>
#include "UIKit/UIControl.h"

enum class PageDotsStyle {
    AllFilled = 0,
    CurrentFilled,
    CurrentHollow,
    AllHollow,
};

// Page dots with settable colours, diameter and spacing. With deferred display the dots show the
// new current page only after updateCurrentPageDisplay. The control keeps its centre and sizes
// itself to its dots.
class PageDots : public UIControl {
public:
    explicit PageDots(CGRect frame = CGRectZero);

    long numberOfPages() const { return numberOfPages_; }
    void setNumberOfPages(long n);
    long currentPage() const { return currentPage_; }
    // Clamped to the pages; shown at once unless the display is deferred.
    void setCurrentPage(long page);
    bool defersCurrentPageDisplay() const { return defers_; }
    void setDefersCurrentPageDisplay(bool d) { defers_ = d; }
    void updateCurrentPageDisplay();
    // The page the dots show.
    long displayedPage() const { return displayedPage_; }
    bool hidesForSinglePage() const { return hidesForSinglePage_; }
    void setHidesForSinglePage(bool h);

    PageDotsStyle style() const { return style_; }
    void setStyle(PageDotsStyle s) { style_ = s; setNeedsDisplay(); }
    std::shared_ptr<UIColor> currentDotColor() const { return currentDotColor_; }
    void setCurrentDotColor(const std::shared_ptr<UIColor>& c) { currentDotColor_ = c; setNeedsDisplay(); }
    std::shared_ptr<UIColor> otherDotColor() const { return otherDotColor_; }
    void setOtherDotColor(const std::shared_ptr<UIColor>& c) { otherDotColor_ = c; setNeedsDisplay(); }
    CGFloat dotDiameter() const { return diameter_; }
    void setDotDiameter(CGFloat d);
    CGFloat dotSpacing() const { return space_; }
    void setDotSpacing(CGFloat s);

    CGSize sizeForNumberOfPages(long pages) const;
    // The rectangle of dot i in the control's coordinates.
    CGRect dotRect(long index) const;
    void drawRect(CGContext& context, CGRect rect) override;

private:
    void resize();
    void applyHiding();
    long numberOfPages_ = 0;
    long currentPage_ = 0;
    long displayedPage_ = 0;
    bool defers_ = false;
    bool hidesForSinglePage_ = false;
    PageDotsStyle style_ = PageDotsStyle::CurrentFilled;
    std::shared_ptr<UIColor> currentDotColor_;
    std::shared_ptr<UIColor> otherDotColor_;
    CGFloat diameter_ = 4;
    CGFloat space_ = 12;
};
