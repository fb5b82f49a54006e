/*
 * Tests a five-page page control at window (60, 400), 200 by 37 points, whose ValueChanged action
 * counts into Target. Taps go through the window, so the side of a tap is judged in the control's
 * own coordinates. The tests also check clamping of the current page, deferred display, and the
 * colour drawn at each dot's centre.
 */
#include <gtest/gtest.h>

#include "CoreGraphics/CGContext.h"
#include "ScrollTestSupport.h"
#include "UIKit/UIPageControl.h"

namespace {

class PageControlTest : public ScrollFixture {
protected:
    void SetUp() override {
        ScrollFixture::SetUp();
        // Window x 250 is local x 190 and window x 70 is local x 10, the right and left sides of
        // the 200-point width.
        dots = std::make_shared<UIPageControl>(CGRectMake(60, 400, 200, 37));
        dots->setNumberOfPages(5);
        dots->addTarget(target, &Target::changed, UIControlEventValueChanged);
        window->addSubview(dots);
    }
    struct Target : NSObject {
        int changes = 0;
        void changed() { ++changes; }
    };
    std::shared_ptr<Target> target = std::make_shared<Target>();
    std::shared_ptr<UIPageControl> dots;
};

TEST_F(PageControlTest, TapsEitherSideMoveOnePageWithinTheEnds) {
    window->tapAt({250, 418});
    EXPECT_EQ(dots->currentPage(), 1);
    EXPECT_EQ(target->changes, 1);
    advance(1);
    window->tapAt({70, 418});
    EXPECT_EQ(dots->currentPage(), 0);
    advance(1);
    window->tapAt({70, 418});  // no page before the first
    EXPECT_EQ(dots->currentPage(), 0);
    // A tap that changes no page sends no ValueChanged, so only two changes are counted.
    EXPECT_EQ(target->changes, 2);
}

TEST_F(PageControlTest, DeferredDisplayWaitsForTheUpdate) {
    dots->setDefersCurrentPageDisplay(true);
    window->tapAt({250, 418});
    // With deferred display the current page moves at once while displayedPage keeps the old value
    // until updateCurrentPageDisplay.
    EXPECT_EQ(dots->currentPage(), 1);
    EXPECT_EQ(dots->displayedPage(), 0);
    dots->updateCurrentPageDisplay();
    EXPECT_EQ(dots->displayedPage(), 1);
}

TEST_F(PageControlTest, CurrentPageStaysInRange) {
    // Out-of-range pages clamp to 0 and numberOfPages - 1; shrinking to two pages then pulls page
    // 4 down to 1.
    dots->setCurrentPage(9);
    EXPECT_EQ(dots->currentPage(), 4);
    dots->setNumberOfPages(2);
    EXPECT_EQ(dots->currentPage(), 1);
    dots->setCurrentPage(-3);
    EXPECT_EQ(dots->currentPage(), 0);
}

TEST_F(PageControlTest, DrawsTheCurrentDotInItsOwnColour) {
    dots->setNumberOfPages(3);
    dots->setCurrentPage(1);
    dots->setCurrentPageIndicatorTintColor(UIColor::colorWithHexString("#e9395b"));
    dots->setPageIndicatorTintColor(UIColor::colorWithHexString("#dbd1cf"));
    // The image matches the control's bounds, so dot rects can be read directly as pixel
    // coordinates.
    auto image = CGImage::create(200, 37);
    ASSERT_TRUE(image);
    {
        CGContext c(image, 1);
        dots->drawRect(c, dots->bounds());
    }
    // Samples the pixel at the dot's centre, truncating the midpoints to whole pixels.
    auto center = [&](long page) {
        CGRect r = dots->rectForDot(page);
        return image->pixelAt(static_cast<int>(CGRectGetMidX(r)), static_cast<int>(CGRectGetMidY(r)));
    };
    // Each channel is compared as a fraction of 255, within 0.02, against the matching byte of the
    // colours set above.
    EXPECT_NEAR(center(1).r, 0xe9 / 255.0, 0.02);
    EXPECT_NEAR(center(1).g, 0x39 / 255.0, 0.02);
    EXPECT_NEAR(center(0).r, 0xdb / 255.0, 0.02);
    EXPECT_NEAR(center(2).b, 0xcf / 255.0, 0.02);
    EXPECT_EQ(image->pixelAt(2, 2).a, 0);  // nothing outside the dots

    dots->setNumberOfPages(1);
    dots->setHidesForSinglePage(true);
    // One page with hidesForSinglePage set means no dots are drawn.
    EXPECT_FALSE(dots->drawsDots());
}

}  // namespace
