#pragma once
#include <memory>
#include "UIKit/UIControl.h"

enum DDPageControlType {
    DDPageControlTypeOnFullOffFull = 0,
    DDPageControlTypeOnFullOffEmpty,
    DDPageControlTypeOnEmptyOffFull,
    DDPageControlTypeOnEmptyOffEmpty,
};

// Page dots with settable colours, diameter and spacing. With deferred display the dots show the
// new current page only after updateCurrentPageDisplay. The control keeps its centre and sizes
// itself to its dots.
class DDPageControl : public UIControl {
public:
    explicit DDPageControl(CGRect frame = CGRectZero);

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

    DDPageControlType type() const { return type_; }
    void setType(DDPageControlType t) { type_ = t; setNeedsDisplay(); }
    std::shared_ptr<UIColor> onColor() const { return onColor_; }
    void setOnColor(const std::shared_ptr<UIColor>& c) { onColor_ = c; setNeedsDisplay(); }
    std::shared_ptr<UIColor> offColor() const { return offColor_; }
    void setOffColor(const std::shared_ptr<UIColor>& c) { offColor_ = c; setNeedsDisplay(); }
    CGFloat indicatorDiameter() const { return diameter_; }
    void setIndicatorDiameter(CGFloat d);
    CGFloat indicatorSpace() const { return space_; }
    void setIndicatorSpace(CGFloat s);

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
    DDPageControlType type_ = DDPageControlTypeOnFullOffEmpty;
    std::shared_ptr<UIColor> onColor_;
    std::shared_ptr<UIColor> offColor_;
    CGFloat diameter_ = 4;
    CGFloat space_ = 12;
};
