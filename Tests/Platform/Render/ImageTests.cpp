#include <gtest/gtest.h>

#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGImage.h"

namespace {

bool near(const CGColor& c, double r, double g, double b, double a = 1, double tol = 0.03) {
    return std::abs(c.r - r) < tol && std::abs(c.g - g) < tol && std::abs(c.b - b) < tol && std::abs(c.a - a) < tol;
}

CGImageRef quarters() {
    auto img = CGImage::create(40, 40);
    CGContext ctx(img, 1);
    ctx.setFillColor({1, 0, 0, 1});
    ctx.fillRect(CGRectMake(0, 0, 20, 20));
    ctx.setFillColor({0, 0, 1, 0.5});
    ctx.fillRect(CGRectMake(20, 20, 20, 20));
    return img;
}

TEST(ImageCodec, PngKeepsPixelsAndAlpha) {
    auto img = quarters();
    auto bytes = img->encodePNG();
    ASSERT_GT(bytes.size(), 8u);
    auto back = CGImage::decode(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 40);
    EXPECT_TRUE(near(back->pixelAt(5, 5), 1, 0, 0));
    EXPECT_TRUE(near(back->pixelAt(30, 30), 0, 0, 1, 0.5));
    EXPECT_EQ(back->pixelAt(30, 5).a, 0);
}

TEST(ImageCodec, JpegRoundTripIsCloseAndOpaque) {
    auto img = CGImage::create(64, 32);
    CGContext ctx(img, 1);
    ctx.setFillColor({0.2, 0.6, 0.4, 1});
    ctx.fillRect(CGRectMake(0, 0, 64, 32));
    auto high = img->encodeJPEG(0.9), low = img->encodeJPEG(0.1);
    ASSERT_FALSE(high.empty());
    EXPECT_LT(low.size(), high.size() + 1);
    auto back = CGImage::decode(high);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isOpaque());
    EXPECT_EQ(back->height(), 32);
    EXPECT_TRUE(near(back->pixelAt(10, 10), 0.2, 0.6, 0.4, 1, 0.04));
}

TEST(ImageCodec, DamagedOrForeignBytesGiveNothing) {
    EXPECT_EQ(CGImage::decode(""), nullptr);
    EXPECT_EQ(CGImage::decode("GIF89a......"), nullptr);
    auto png = quarters()->encodePNG();
    EXPECT_EQ(CGImage::decode(png.substr(0, png.size() / 2)), nullptr);
    auto jpeg = quarters()->encodeJPEG(0.8);
    EXPECT_EQ(CGImage::decode(jpeg.substr(0, 20)), nullptr);
    EXPECT_EQ(CGImage::create(0, 10), nullptr);
    EXPECT_EQ(CGImage::create(100000, 100000), nullptr);
}

struct FitCase {
    const char* name;
    CGImageFit fit;
    CGRect expected;
};

class FitTest : public ::testing::TestWithParam<FitCase> {};

// A 40x20 picture in a 100x100 box at (10, 10).
TEST_P(FitTest, PlacesThePicture) {
    EXPECT_EQ(CGImageFitRect({40, 20}, CGRectMake(10, 10, 100, 100), GetParam().fit), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, FitTest,
                         ::testing::Values(FitCase{"fill", CGImageFit::ScaleToFill, CGRectMake(10, 10, 100, 100)},
                                           FitCase{"aspectFit", CGImageFit::AspectFit, CGRectMake(10, 35, 100, 50)},
                                           FitCase{"aspectFill", CGImageFit::AspectFill, CGRectMake(-40, 10, 200, 100)},
                                           FitCase{"center", CGImageFit::Center, CGRectMake(40, 50, 40, 20)},
                                           FitCase{"topLeft", CGImageFit::TopLeft, CGRectMake(10, 10, 40, 20)},
                                           FitCase{"bottomRight", CGImageFit::BottomRight, CGRectMake(70, 90, 40, 20)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Drawing, StretchableCapsKeepTheirSize) {
    // 10x10 picture: a 3-pixel red frame around a white middle.
    auto pic = CGImage::create(10, 10);
    {
        CGContext ctx(pic, 1);
        ctx.setFillColor({1, 0, 0, 1});
        ctx.fillRect(CGRectMake(0, 0, 10, 10));
        ctx.setFillColor({1, 1, 1, 1});
        ctx.fillRect(CGRectMake(3, 3, 4, 4));
    }
    auto out = CGImage::create(100, 40);
    CGContext ctx(out, 1);
    ctx.drawImageCaps(pic, 1, {3, 3, 3, 3}, CGRectMake(0, 0, 100, 40));
    EXPECT_TRUE(near(out->pixelAt(1, 20), 1, 0, 0));    // left cap stays 3 wide
    EXPECT_TRUE(near(out->pixelAt(4, 20), 1, 1, 1));    // the middle starts right after it
    EXPECT_TRUE(near(out->pixelAt(95, 20), 1, 1, 1));
    EXPECT_TRUE(near(out->pixelAt(98, 20), 1, 0, 0));
    EXPECT_TRUE(near(out->pixelAt(50, 1), 1, 0, 0));    // top cap
}

TEST(Drawing, RoundedClipAndTransparencyLayer) {
    auto out = CGImage::create(40, 40);
    CGContext ctx(out, 2);  // 20x20 points
    ctx.saveGState();
    ctx.clipToRoundedRect(CGRectMake(0, 0, 20, 20), 10);
    ctx.setFillColor({0, 0, 0, 1});
    ctx.fillRect(CGRectMake(0, 0, 20, 20));
    ctx.restoreGState();
    EXPECT_EQ(out->pixelAt(0, 0).a, 0);                 // corner outside the circle
    EXPECT_TRUE(near(out->pixelAt(20, 20), 0, 0, 0));
    auto layered = CGImage::create(10, 10);
    CGContext lc(layered, 1);
    lc.beginTransparencyLayer();
    lc.setFillColor({0, 1, 0, 1});
    lc.fillRect(CGRectMake(0, 0, 10, 10));
    lc.fillRect(CGRectMake(0, 0, 10, 10));               // overlapping draws do not add up
    lc.endTransparencyLayer(0.5);
    EXPECT_NEAR(layered->pixelAt(5, 5).a, 0.5, 0.01);
}

}  // namespace
