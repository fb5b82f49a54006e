/*
 * A page indicator that draws one dot per page in a centred row, using diameter_ and space_. The
 * setters clamp their inputs, keep currentPage_ within the page count and resize the control
 * around its centre. displayedPage_ is the dot that is drawn. While defers_ is set it keeps its
 * old value until updateCurrentPageDisplay copies currentPage_.
 */
#include "Kits/PageDots.h"

#include <algorithm>
#include "CoreGraphics/CGContext.h"

PageDots::PageDots(CGRect frame) : UIControl(frame) {
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
    currentDotColor_ = UIColor::colorWithWhite(1, 1);
    otherDotColor_ = UIColor::colorWithWhite(0.7, 1);
}

void PageDots::setNumberOfPages(long n) {
    // A negative count becomes 0. With 5 pages on page 4, setting 3 pages moves to page 2.
    numberOfPages_ = std::max(0L, n);
    if (currentPage_ >= numberOfPages_) currentPage_ = std::max(0L, numberOfPages_ - 1);
    displayedPage_ = std::min(displayedPage_, std::max(0L, numberOfPages_ - 1));
    resize();
    applyHiding();
}

void PageDots::setCurrentPage(long page) {
    // With 3 pages, asking for page 7 gives 2 and asking for -1 gives 0.
    currentPage_ = numberOfPages_ == 0 ? 0 : std::clamp(page, 0L, numberOfPages_ - 1);
    if (!defers_) updateCurrentPageDisplay();
}

void PageDots::updateCurrentPageDisplay() {
    displayedPage_ = currentPage_;
    setNeedsDisplay();
}

void PageDots::setHidesForSinglePage(bool h) {
    hidesForSinglePage_ = h;
    applyHiding();
}

void PageDots::applyHiding() {
    // This acts only while the flag is set. Turning the flag off leaves the hidden state as it is.
    if (hidesForSinglePage_) setHidden(numberOfPages_ <= 1);
}

void PageDots::setDotDiameter(CGFloat d) {
    diameter_ = std::max<CGFloat>(0, d);
    resize();
}

void PageDots::setDotSpacing(CGFloat s) {
    space_ = std::max<CGFloat>(0, s);
    resize();
}

CGSize PageDots::sizeForNumberOfPages(long pages) const {
    if (pages <= 0) return CGSizeMake(0, diameter_);
    // 3 pages with diameter 7 and spacing 10 give 3*7 + 2*10 = 41 wide and 7 high.
    return CGSizeMake(pages * diameter_ + (pages - 1) * space_, diameter_);
}

void PageDots::resize() {
    // Grows and shrinks around the centre the owner placed it at.
    CGPoint c = center();
    CGSize s = sizeForNumberOfPages(numberOfPages_);
    CGRect b = bounds();
    b.size = s;
    setBounds(b);
    setCenter(c);
    setNeedsDisplay();
}

CGRect PageDots::dotRect(long index) const {
    CGSize total = sizeForNumberOfPages(numberOfPages_);
    CGRect b = bounds();
    // Centres the row in the bounds, so bounds wider or taller than the dots leave equal margins.
    CGFloat x0 = (b.size.width - total.width) / 2, y0 = (b.size.height - diameter_) / 2;
    return CGRectMake(x0 + index * (diameter_ + space_), y0, diameter_, diameter_);
}

void PageDots::drawRect(CGContext& context, CGRect rect) {
    for (long i = 0; i < numberOfPages_; ++i) {
        bool on = i == displayedPage_;
        const auto& colour = on ? currentDotColor_ : otherDotColor_;
        // A dot whose colour is null is not drawn.
        if (!colour) continue;
        // AllFilled fills every dot. CurrentFilled fills only the current dot, CurrentHollow fills
        // only the others, and dots left unfilled are outlined.
        bool full = on ? (style_ == PageDotsStyle::AllFilled || style_ == PageDotsStyle::CurrentFilled)
                       : (style_ == PageDotsStyle::AllFilled || style_ == PageDotsStyle::CurrentHollow);
        CGRect r = dotRect(i);
        if (full) {
            context.setFillColor(colour->CGColor());
            context.fillEllipseInRect(r);
        } else {
            context.setStrokeColor(colour->CGColor());
            context.setLineWidth(1);
            context.beginPath();
            // Inset by half the 1-point line so the outline stays inside the dot's rect.
            context.addEllipseInRect(CGRectInset(r, 0.5, 0.5));
            context.strokePath();
        }
    }
}
