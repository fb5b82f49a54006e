/*
 * Checks helper functions for views and pictures: reading and setting single frame components, a
 * solid-colour picture, redrawing for each image orientation, cropping, fitting, filling, tinting
 * through a shape, and blurring. Each picture test builds tiny images by filling rectangles into a
 * CGContext, then reads single pixels back and compares them with near, so small rounding in
 * drawing does not fail a check.
 */
#include <gtest/gtest.h>

#include "Common/Additions/UIKit/UIImage+KQLibraries.h"
#include "Common/Additions/UIKit/UIView+Frame.h"
#include "UIKitFixture.h"

namespace {

TEST_F(UIKitTest, FrameCategoryReplacesOneComponentAndKeepsTheOthers) {
    auto v = std::make_shared<UIView>(CGRectMake(1, 2, 3, 4));
    EXPECT_EQ(x(v), 1);
    EXPECT_EQ(y(v), 2);
    EXPECT_EQ(width(v), 3);
    EXPECT_EQ(height(v), 4);
    setX(v, 10);
    setY(v, 20);
    setWidth(v, 30);
    setHeight(v, 40);
    EXPECT_EQ(v->frame(), CGRectMake(10, 20, 30, 40));
    // Setting the width a second time shows that the setter rewrites only that component: x, y and
    // height keep 10, 20 and 40.
    setWidth(v, 5);
    EXPECT_EQ(v->frame(), CGRectMake(10, 20, 5, 40));
}

// Each channel, alpha included, must lie within 0.02 of the expected value, and alpha defaults to
// 1, so leaving it out also demands an opaque pixel.
bool near(const CGColor& c, double r, double g, double b, double a = 1) {
    return std::abs(c.r - r) < 0.02 && std::abs(c.g - g) < 0.02 && std::abs(c.b - b) < 0.02 && std::abs(c.a - a) < 0.02;
}

TEST_F(UIKitTest, SolidColourPictureIsAtScreenScaleAndNotOpaque) {
    // The last argument acts as the alpha, as the 0.5 call below shows. The size is in points, and
    // the picture comes back at scale 2, so 320 points become 640 pixels.
    auto image = imageWithSolidColor(UIColor::colorWithHexString("#e9395b"), CGSizeMake(320, 64), 1);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), CGSizeMake(320, 64));
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->CGImage()->width(), 640);
    EXPECT_FALSE(image->CGImage()->isOpaque());
    // Pixel (639, 127) is the last one at 2× scale, so the colour must reach the bottom-right
    // corner, with channels of 233, 57 and 91 out of 255.
    EXPECT_TRUE(near(image->CGImage()->pixelAt(639, 127), 233 / 255.0, 57 / 255.0, 91 / 255.0));
    auto faint = imageWithSolidColor(UIColor::blackColor(), CGSizeMake(2, 2), 0.5);
    EXPECT_NEAR(faint->CGImage()->pixelAt(0, 0).a, 0.5, 0.01);
}

// Two pixels: red on the left, blue on the right.
std::shared_ptr<UIImage> redBlue() {
    auto cg = CGImage::create(2, 1);
    CGContext ctx(cg, 1);
    ctx.setFillColor({1, 0, 0, 1});
    ctx.fillRect(CGRectMake(0, 0, 1, 1));
    ctx.setFillColor({0, 0, 1, 1});
    ctx.fillRect(CGRectMake(1, 0, 1, 1));
    return std::make_shared<UIImage>(cg, 1);
}

// For the 2×1 redBlue picture, each case gives the expected pixel size after redrawing: a quarter
// turn swaps width and height. It also gives which colour lands at (0, 0): down and upMirrored
// bring blue there, and downMirrored, which combines both, brings red back.
struct RotateCase {
    const char* name;
    int orientation;
    int w, h;
    bool firstIsRed;  // the pixel at (0, 0)
};

class RotateTest : public UIKitTest, public ::testing::WithParamInterface<RotateCase> {};

TEST_P(RotateTest, RedrawsForTheOrientation) {
    auto out = rotate(redBlue(), GetParam().orientation);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->CGImage()->width(), GetParam().w);
    EXPECT_EQ(out->CGImage()->height(), GetParam().h);
    auto first = out->CGImage()->pixelAt(0, 0);
    EXPECT_TRUE(GetParam().firstIsRed ? near(first, 1, 0, 0) : near(first, 0, 0, 1));
}

INSTANTIATE_TEST_SUITE_P(Orientations, RotateTest,
                         ::testing::Values(RotateCase{"up", UIImageOrientationUp, 2, 1, true},
                                           RotateCase{"down", UIImageOrientationDown, 2, 1, false},
                                           RotateCase{"left", UIImageOrientationLeft, 1, 2, false},
                                           RotateCase{"right", UIImageOrientationRight, 1, 2, true},
                                           RotateCase{"upMirrored", UIImageOrientationUpMirrored, 2, 1, false},
                                           RotateCase{"downMirrored", UIImageOrientationDownMirrored, 2, 1, true},
                                           RotateCase{"leftMirrored", UIImageOrientationLeftMirrored, 1, 2, false},
                                           RotateCase{"rightMirrored", UIImageOrientationRightMirrored, 1, 2, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UIKitTest, RotateRefusesAnUnknownOrientation) {
    // 8 and -1 are refused as unknown orientations and give nullptr instead of a picture.
    EXPECT_EQ(rotate(redBlue(), 8), nullptr);
    EXPECT_EQ(rotate(redBlue(), -1), nullptr);
}

TEST_F(UIKitTest, CropFitFillAndMaskPictures) {
    auto image = UIImage::imageWithColor(UIColor::greenColor(), CGSizeMake(40, 20), 2);
    // A rect with zero width gives no picture at all.
    EXPECT_EQ(imageInRect(image, CGRectMake(0, 0, 0, 10)), nullptr);
    auto part = imageInRect(image, CGRectMake(10, 5, 10, 10));
    ASSERT_TRUE(part);
    EXPECT_EQ(part->size(), CGSizeMake(10, 10));
    // Fitting 40×20 into 20×20 scales by the smaller ratio, min(0.5, 1) = 0.5, giving 20×10.
    // Filling scales by the larger, max(0.5, 1) = 1, leaving 40×20.
    EXPECT_EQ(imageFitInSize(image, CGSizeMake(20, 20))->size(), CGSizeMake(20, 10));
    EXPECT_EQ(imageFillInSize(image, CGSizeMake(20, 20))->size(), CGSizeMake(40, 20));
    auto shape = CGImage::create(2, 1);
    CGContext ctx(shape, 1);
    ctx.setFillColor({0, 0, 0, 1});
    ctx.fillRect(CGRectMake(0, 0, 1, 1));
    // Only the shape's alpha counts: the opaque black pixel turns red and the clear pixel stays
    // clear.
    auto tinted = imageWithColor(std::make_shared<UIImage>(shape, 1), UIColor::redColor());
    EXPECT_TRUE(near(tinted->CGImage()->pixelAt(0, 0), 1, 0, 0));
    EXPECT_EQ(tinted->CGImage()->pixelAt(1, 0).a, 0);
}

TEST_F(UIKitTest, GlassBlurSpreadsAnEdgeAndTints) {
    auto cg = CGImage::create(20, 1);
    CGContext ctx(cg, 1);
    ctx.setFillColor({0, 0, 0, 1});
    ctx.fillRect(CGRectMake(0, 0, 10, 1));
    ctx.setFillColor({1, 1, 1, 1});
    ctx.fillRect(CGRectMake(10, 0, 10, 1));
    // Black fills pixels 0–9 and white fills 10–19. With radius 5 the two pixels at the edge move
    // towards each other, while pixel 0, ten pixels from the edge, stays black.
    auto blurred = glassBlurWithRadius(std::make_shared<UIImage>(cg, 1), 5, 1, UIColor::clearColor());
    ASSERT_TRUE(blurred);
    double left = blurred->CGImage()->pixelAt(9, 0).r, right = blurred->CGImage()->pixelAt(10, 0).r;
    EXPECT_GT(left, 0.2);
    EXPECT_LT(right, 0.8);
    EXPECT_NEAR(blurred->CGImage()->pixelAt(0, 0).r, 0, 0.01);
}

}  // namespace
