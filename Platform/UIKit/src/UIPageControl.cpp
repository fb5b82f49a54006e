/*
 * Draws a horizontal row of equal dots, one per page, centred in the control, and steps the page
 * by one on a tap in the left or right half. Two page values are kept: currentPage_ is the
 * selected page and displayedPage_ is the dot drawn highlighted. Setting the page in code moves
 * both at once. When display is deferred, a tap moves only currentPage_, and the highlight waits
 * for updateCurrentPageDisplay().
 */
#include "UIKit/UIPageControl.h"

#include <algorithm>

UIPageControl::UIPageControl(CGRect frame) : UIControl(frame) {
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
    // Other pages get a faint white dot and the current page a solid white one over a transparent
    // background.
    pageTint_ = UIColor::colorWithWhite(1, 0.2);
    currentTint_ = UIColor::whiteColor();
}

void UIPageControl::setNumberOfPages(long n) {
    // A negative count is treated as zero. The current page is then re-clamped, so shrinking the
    // count pulls it back to the last page.
    numberOfPages_ = std::max(0L, n);
    setCurrentPage(currentPage_);
    displayedPage_ = currentPage_;
    setNeedsDisplay();
}

void UIPageControl::setCurrentPage(long page) {
    // The upper bound never goes below 0. With no pages the current page stays 0 rather than -1.
    currentPage_ = std::clamp(page, 0L, std::max(0L, numberOfPages_ - 1));
    // Setting the page in code always shows it; only taps wait when deferred.
    displayedPage_ = currentPage_;
    setNeedsDisplay();
}

void UIPageControl::updateCurrentPageDisplay() {
    displayedPage_ = currentPage_;
    setNeedsDisplay();
}

// The row's width ends at the last dot's edge, not its pitch. For example, 3 pages span 2 *
// kDotPitch + kDotDiameter. The height is a fixed 37 for any count.
CGSize UIPageControl::sizeForNumberOfPages(long pages) const {
    if (pages <= 0) return {0, 37};
    return {static_cast<CGFloat>(pages) * kDotPitch - (kDotPitch - kDotDiameter), 37};
}

CGRect UIPageControl::rectForDot(long page) const {
    CGRect b = bounds();
    CGFloat width = sizeForNumberOfPages(numberOfPages_).width;
    // x0 centres the whole row horizontally in the bounds, and y centres one dot vertically.
    CGFloat x0 = b.origin.x + (b.size.width - width) / 2;
    CGFloat y = b.origin.y + (b.size.height - kDotDiameter) / 2;
    return CGRectMake(x0 + static_cast<CGFloat>(page) * kDotPitch, y, kDotDiameter, kDotDiameter);
}

void UIPageControl::drawRect(CGContext& c, CGRect) {
    if (!drawsDots()) return;
    for (long i = 0; i < numberOfPages_; ++i) {
        auto color = i == displayedPage_ ? currentTint_ : pageTint_;
        // A page whose tint is null gets no dot, but its slot still takes space.
        if (!color) continue;
        c.setFillColor(color->CGColor());
        c.fillEllipseInRect(rectForDot(i));
    }
}

void UIPageControl::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    auto t = anyObject(touches);
    if (t && isEnabled() && numberOfPages_ > 0) {
        CGPoint p = t->locationInView(this);
        if (pointInside(p, event)) {
            // A tap left of the centre line goes back one page, and anywhere else goes forward
            // one. It is then clamped, so a tap past either end changes nothing and sends no
            // event.
            long page = currentPage_ + (p.x < CGRectGetMidX(bounds()) ? -1 : 1);
            page = std::clamp(page, 0L, numberOfPages_ - 1);
            if (page != currentPage_) {
                currentPage_ = page;
                if (!defersCurrentPageDisplay_) displayedPage_ = page;
                setNeedsDisplay();
                sendActionsForControlEvents(UIControlEventValueChanged);
            }
        }
    }
    // The touch is always passed on to UIControl, whether or not the page changed.
    UIControl::touchesEnded(touches, event);
}
