#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <atomic>
#include <functional>
#include <future>
#include <latch>
#include <mutex>
#include <thread>

#include "CoreGraphics/CGContext.h"
#include "CoreGraphics/CGImage.h"
#include "Render/ImageScaleCache.h"
#include "Render/PNGRowWriter.h"
#include "../../Support/PictureBombs.h"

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

// Cairo reads an opaque PNG as RGB24; the picture is the one that bitmap painted onto ARGB32 gives,
// and can be drawn into and freed like any other.
TEST(ImageCodec, OpaquePngGivesThePixelsOfItsBitmapPaintedOpaque) {
    cairo_surface_t* rgb = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 37, 23);
    cairo_surface_flush(rgb);
    for (int y = 0; y < 23; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(rgb) + y * cairo_image_surface_get_stride(rgb));
        // The alpha byte of RGB24 is undefined: leave rubbish there.
        for (int x = 0; x < 37; ++x) row[x] = static_cast<uint32_t>((x * 7 + y * 131) * 2654435761u);
    }
    cairo_surface_mark_dirty(rgb);
    std::string bytes;
    ASSERT_EQ(cairo_surface_write_to_png_stream(rgb, [](void* out, const unsigned char* data, unsigned int n) {
        static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), n);
        return CAIRO_STATUS_SUCCESS;
    }, &bytes), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(bytes[25], 2) << "written as an RGB PNG, without alpha";

    // What painting the reader's RGB24 bitmap onto ARGB32 gives.
    struct Source { const std::string* bytes; size_t at; } source{&bytes, 0};
    cairo_surface_t* read = cairo_image_surface_create_from_png_stream([](void* c, unsigned char* data, unsigned int n) {
        auto* s = static_cast<Source*>(c);
        if (s->bytes->size() - s->at < n) return CAIRO_STATUS_READ_ERROR;
        std::memcpy(data, s->bytes->data() + s->at, n);
        s->at += n;
        return CAIRO_STATUS_SUCCESS;
    }, &source);
    ASSERT_EQ(cairo_image_surface_get_format(read), CAIRO_FORMAT_RGB24);
    cairo_surface_t* expected = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 37, 23);
    cairo_t* cr = cairo_create(expected);
    cairo_set_source_surface(cr, read, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(expected);

    auto picture = CGImage::decode(bytes);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(picture->isOpaque());
    cairo_surface_t* pixels = picture->referencePixels();
    ASSERT_EQ(cairo_image_surface_get_format(pixels), CAIRO_FORMAT_ARGB32);
    cairo_surface_flush(pixels);
    for (int y = 0; y < 23; ++y)
        ASSERT_EQ(std::memcmp(cairo_image_surface_get_data(pixels) + y * cairo_image_surface_get_stride(pixels),
                              cairo_image_surface_get_data(expected) + y * cairo_image_surface_get_stride(expected), 37 * 4), 0)
            << "row " << y;
    cairo_surface_destroy(pixels);
    cairo_surface_destroy(expected);
    cairo_surface_destroy(read);
    cairo_surface_destroy(rgb);

    CGContext ctx(picture, 1);
    ctx.setFillColor({0, 1, 0, 1});
    ctx.fillRect(CGRectMake(0, 0, 5, 5));
    EXPECT_TRUE(near(picture->pixelAt(2, 2), 0, 1, 0));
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

// Every decode reads the size from the header first: a small file claiming more pixels than the
// limit is refused before its bitmap exists, PNG and JPEG alike.
TEST(ImageCodec, PicturesOverThePixelLimitAreRefusedFromTheirHeader) {
    using picture_bombs::blankPng;
    using picture_bombs::jpegClaiming;
    const std::string jpeg = quarters()->encodeJPEG(0.8);
    const auto rows = static_cast<uint32_t>(CGImage::kMaxDecodedPixels / 4096);  // of 4096 pixels within the limit
    const struct {
        const char* name;
        std::string bytes;
    } refused[] = {
        {"PNG of 16000 x 16000", blankPng(16000, 16000)},
        {"PNG one row over the limit", blankPng(4096, rows + 1)},
        {"JPEG claiming 16000 x 16000", jpegClaiming(jpeg, 16000, 16000)},
        {"JPEG claiming 4000 x 3000", jpegClaiming(jpeg, 4000, 3000)},
    };
    picture_bombs::PeakGrowth growth;
    for (const auto& c : refused) {
        int w = 0, h = 0;
        ASSERT_TRUE(CGImage::headerSize(c.bytes, w, h)) << c.name;
        EXPECT_GT(static_cast<long long>(w) * h, CGImage::kMaxDecodedPixels) << c.name;
        EXPECT_EQ(CGImage::decode(c.bytes), nullptr) << c.name;
    }
    EXPECT_LT(growth.megabytes(), 16);

    auto atLimit = CGImage::decode(blankPng(4096, rows));
    ASSERT_TRUE(atLimit);
    EXPECT_EQ(atLimit->width(), 4096);
    EXPECT_EQ(atLimit->height(), static_cast<int>(rows));
    auto small = CGImage::decode(jpegClaiming(jpeg, 40, 40));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width(), 40);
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

// ---- pictures drawn scaled are resampled once per size ----

// A picture with detail in every direction and some transparency, so any change of sampling shows.
CGImageRef detailed(int w, int h) {
    auto img = CGImage::create(w, h);
    CGContext ctx(img, 1);
    for (int y = 0; y < h; y += 3)
        for (int x = 0; x < w; x += 5) {
            ctx.setFillColor({(x * 7 % 255) / 255.0, (y * 13 % 255) / 255.0, ((x + y) % 255) / 255.0, (x + y) % 4 ? 1 : 0.4});
            ctx.fillRect(CGRectMake(x, y, 5, 3));
        }
    return img;
}

// The largest difference of any byte of two bitmaps of one size.
int maxByteDifference(const CGImageRef& a, const CGImageRef& b) {
    if (a->width() != b->width() || a->height() != b->height()) return 256;
    cairo_surface_flush(a->surface());
    cairo_surface_flush(b->surface());
    const unsigned char* pa = cairo_image_surface_get_data(a->surface());
    const unsigned char* pb = cairo_image_surface_get_data(b->surface());
    int most = 0;
    for (size_t i = 0, n = static_cast<size_t>(cairo_image_surface_get_stride(a->surface())) * a->height(); i < n; ++i)
        most = std::max(most, std::abs(pa[i] - pb[i]));
    return most;
}

// Cairo's shrinking filter rounds its sampling phase from the whole-pixel position, so a direct
// draw itself varies by up to two levels between positions; nothing else may differ.
constexpr int kPhaseRounding = 2;

class ScaleCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        cache.clear();
        limit = cache.byteLimit();
    }
    void TearDown() override {
        cache.setByteLimit(limit);
        cache.clear();
    }
    // A grey canvas so that drawing over something is compared too.
    static CGImageRef canvas(int w, int h, CGFloat scale) {
        auto out = CGImage::create(w, h);
        CGContext ctx(out, scale);
        ctx.setFillColor({0.5, 0.5, 0.5, 1});
        ctx.fillRect(CGRectMake(0, 0, w / scale, h / scale));
        return out;
    }
    ImageScaleCache& cache = ImageScaleCache::shared();
    size_t limit = 0;
};

struct ScaleCase {
    const char* name;
    int pictureWidth, pictureHeight;
    CGFloat scale;  // points to pixels of the canvas
    CGRect dest;    // points
    CGImageFit fit;
    CGFloat alpha;
};

class ScaleCacheCases : public ScaleCacheTest, public ::testing::WithParamInterface<ScaleCase> {};

// Cached and direct drawing give the same bytes; a second draw is served from the cache.
TEST_P(ScaleCacheCases, ServesTheSamePixelsAsADirectDraw) {
    const ScaleCase& c = GetParam();
    auto picture = detailed(c.pictureWidth, c.pictureHeight);
    auto draw = [&] {
        auto out = canvas(200, 160, c.scale);
        CGContext ctx(out, c.scale);
        ctx.drawImageFit(picture, 1, c.dest, c.fit, c.alpha);
        return out;
    };
    cache.setByteLimit(0);  // nothing may be kept: every draw resamples the picture itself
    auto direct = draw();
    EXPECT_EQ(cache.stats().entries, 0u);
    cache.setByteLimit(limit);
    auto first = draw();
    auto second = draw();
    EXPECT_LE(maxByteDifference(direct, first), kPhaseRounding);
    EXPECT_EQ(maxByteDifference(first, second), 0);
    EXPECT_EQ(cache.stats().entries, 1u);
    EXPECT_GE(cache.stats().hits, 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ScaleCacheCases,
    ::testing::Values(ScaleCase{"shrunk", 320, 187, 2, CGRectMake(10, 6, 72, 67.5), CGImageFit::ScaleToFill, 1},
                      ScaleCase{"shrunkHalfTransparent", 320, 187, 2, CGRectMake(10, 6, 72, 67.5), CGImageFit::ScaleToFill, 0.5},
                      ScaleCase{"enlarged", 30, 20, 1, CGRectMake(7, 3, 150, 100), CGImageFit::ScaleToFill, 1},
                      ScaleCase{"aspectFillOverflowing", 120, 60, 2, CGRectMake(20, 10, 40, 40), CGImageFit::AspectFill, 1},
                      ScaleCase{"aspectFit", 90, 60, 2, CGRectMake(5, 5, 60, 60), CGImageFit::AspectFit, 1},
                      ScaleCase{"oddScale", 64, 64, 3, CGRectMake(4, 4, 21, 21), CGImageFit::ScaleToFill, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A picture at a fractional pixel position lands on the nearest whole pixel, as glyphs do.
TEST_F(ScaleCacheTest, FractionalPositionsLandOnWholePixels) {
    auto picture = detailed(100, 60);
    auto draw = [&](CGRect dest) {
        auto out = canvas(120, 80, 2);
        CGContext ctx(out, 2);
        ctx.drawImage(picture, dest);
        return out;
    };
    for (size_t byteLimit : {limit, size_t{0}}) {  // kept or resampled on each draw
        cache.setByteLimit(byteLimit);
        EXPECT_EQ(maxByteDifference(draw(CGRectMake(3.2, 4.3, 25, 15)), draw(CGRectMake(3, 4.5, 25, 15))), 0);  // shrunk
        EXPECT_EQ(maxByteDifference(draw(CGRectMake(3.2, 4.3, 50, 30)), draw(CGRectMake(3, 4.5, 50, 30))), 0);  // one to one
    }
}

// An opaque picture's resampled copy is kept without alpha, so it is copied rather than blended,
// and shows exactly what the same bytes with alpha show: over a background, in a rounded clip,
// whole or half transparent. A picture with any transparency keeps its alpha.
TEST_F(ScaleCacheTest, OpaqueCopiesHaveNoAlphaAndDrawTheSamePixels) {
    auto opaque = CGImage::create(320, 187, true);
    {
        CGContext ctx(opaque, 1);
        ctx.setFillColor({1, 1, 1, 1});
        ctx.fillRect(CGRectMake(0, 0, 320, 187));
        ctx.drawImage(detailed(320, 187), CGRectMake(0, 0, 320, 187));
    }
    cairo_surface_t* seeThrough = cache.scaled(*detailed(320, 187), 0.45, 0.72, 144, 135);
    ASSERT_TRUE(seeThrough);
    EXPECT_EQ(cairo_image_surface_get_format(seeThrough), CAIRO_FORMAT_ARGB32);
    cairo_surface_destroy(seeThrough);
    cairo_surface_t* kept = cache.scaled(*opaque, 0.45, 0.72, 144, 135);
    ASSERT_TRUE(kept);
    ASSERT_EQ(cairo_image_surface_get_format(kept), CAIRO_FORMAT_RGB24);
    cairo_surface_t* withAlpha = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 144, 135);
    ASSERT_EQ(cairo_image_surface_get_stride(withAlpha), cairo_image_surface_get_stride(kept));
    std::memcpy(cairo_image_surface_get_data(withAlpha), cairo_image_surface_get_data(kept),
                static_cast<size_t>(cairo_image_surface_get_stride(kept)) * 135);
    cairo_surface_mark_dirty(withAlpha);
    for (double alpha : {1.0, 0.5})
        for (double radius : {0.0, 11.5}) {
            auto draw = [&](cairo_surface_t* source) {
                auto out = canvas(170, 160, 1);
                CGContext ctx(out, 1);
                ctx.clipToRoundedRect(CGRectMake(9, 7, 144, 135), radius);
                cairo_set_source_surface(ctx.cairo(), source, 9, 7);
                cairo_paint_with_alpha(ctx.cairo(), alpha);
                return out;
            };
            EXPECT_EQ(maxByteDifference(draw(kept), draw(withAlpha)), 0) << alpha << " " << radius;
        }
    cairo_surface_destroy(withAlpha);
    cairo_surface_destroy(kept);
}

TEST_F(ScaleCacheTest, EntriesGoWithThePicture) {
    auto picture = detailed(80, 80);
    auto out = canvas(100, 100, 1);
    {
        CGContext ctx(out, 1);
        ctx.drawImage(picture, CGRectMake(0, 0, 40, 40));
        ctx.drawImage(picture, CGRectMake(0, 0, 20, 20));
    }
    EXPECT_EQ(cache.stats().entries, 2u);
    EXPECT_GT(cache.stats().bytes, 0u);
    picture.reset();
    EXPECT_EQ(cache.stats().entries, 0u);
    EXPECT_EQ(cache.stats().bytes, 0u);
}

// Drawing into a picture drops its resampled copies, so the next draw shows the new pixels.
TEST_F(ScaleCacheTest, DrawingIntoAPictureRefreshesIt) {
    auto picture = CGImage::create(40, 40);
    auto paint = [&](CGColor color) {
        CGContext ctx(picture, 1);
        ctx.setFillColor(color);
        ctx.fillRect(CGRectMake(0, 0, 40, 40));
    };
    auto shown = [&] {
        auto out = CGImage::create(20, 20);
        CGContext ctx(out, 1);
        ctx.drawImage(picture, CGRectMake(0, 0, 20, 20));
        return out->pixelAt(10, 10);
    };
    paint({1, 0, 0, 1});
    EXPECT_TRUE(near(shown(), 1, 0, 0));
    {
        CGContext ctx(picture, 1);
        ctx.setFillColor({0, 0, 1, 1});
        ctx.fillRect(CGRectMake(0, 0, 40, 40));
        // While the picture is being drawn into, nothing of it is kept.
        EXPECT_TRUE(near(shown(), 0, 0, 1));
        EXPECT_EQ(cache.stats().entries, 0u);
    }
    EXPECT_TRUE(near(shown(), 0, 0, 1));
    paint({0, 1, 0, 1});
    EXPECT_TRUE(near(shown(), 0, 1, 0));
}

// Threads that ask at once for the same copy (the pictures' thread making it ahead, a frame drawing
// it) share one resampling: the others wait for it and get the kept copy, not one of their own.
TEST_F(ScaleCacheTest, ACopyBeingMadeIsWaitedForNotMadeTwice) {
    auto picture = detailed(1600, 1200);
    constexpr int kThreads = 4;
    std::latch start(kThreads);
    std::vector<cairo_surface_t*> got(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            got[i] = cache.scaled(*picture, 0.1, 0.1, 160, 120);
        });
    for (auto& t : threads) t.join();
    const auto stats = cache.stats();
    EXPECT_EQ(stats.misses, 1u);
    EXPECT_EQ(stats.hits, static_cast<size_t>(kThreads - 1));
    EXPECT_EQ(stats.entries, 1u);
    for (auto* surface : got) {
        EXPECT_EQ(surface, got[0]) << "every caller has the kept copy";
        if (surface) cairo_surface_destroy(surface);
    }
}

TEST_F(ScaleCacheTest, KeepsWithinItsByteLimitDroppingTheLeastRecentlyDrawn) {
    const size_t entryBytes = 50 * 4 * 50;  // one 50x50 copy
    cache.setByteLimit(entryBytes * 4);
    std::vector<CGImageRef> pictures;
    for (int i = 0; i < 5; ++i) pictures.push_back(detailed(100, 100));
    auto out = canvas(60, 60, 1);
    CGContext ctx(out, 1);
    auto draw = [&](int i, CGFloat side = 50) { ctx.drawImage(pictures[i], CGRectMake(0, 0, side, side)); };
    for (int i = 0; i < 4; ++i) draw(i);
    draw(0);  // now the most recently drawn
    draw(4);  // pushes out picture 1
    auto stats = cache.stats();
    EXPECT_EQ(stats.entries, 4u);
    EXPECT_LE(stats.bytes, entryBytes * 4);
    EXPECT_EQ(stats.hits, 1u);
    draw(0);
    EXPECT_EQ(cache.stats().hits, 2u);
    draw(1);
    EXPECT_EQ(cache.stats().hits, 2u);
    EXPECT_EQ(cache.stats().misses, stats.misses + 1);
    // A copy larger than a quarter of the limit is drawn but not kept.
    draw(2, 60);
    EXPECT_EQ(cache.stats().entries, 4u);
    EXPECT_LE(cache.stats().bytes, entryBytes * 4);
}

}  // namespace

namespace {

// A picture that keeps its bytes lets its pixels go once the copy drawn is kept, and what it draws
// afterwards, at the kept size or another one, is what a picture decoded once for good draws.
TEST_F(ScaleCacheTest, APictureKeepingItsBytesDrawsTheSameWithoutItsPixels) {
    const std::string bytes = detailed(120, 90)->encodePNG();
    auto kept = CGImage::decodeKeepingBytes(std::make_shared<const std::string>(bytes));
    auto plain = CGImage::decode(bytes);
    ASSERT_TRUE(kept && plain);
    auto drawAt = [&](const CGImageRef& picture, CGRect dest) {
        auto out = canvas(200, 160, 2);
        CGContext ctx(out, 2);
        ctx.drawImageFit(picture, 1, dest, CGImageFit::AspectFill);
        return out;
    };
    const CGRect small = CGRectMake(10, 6, 40, 30), large = CGRectMake(3, 5, 90, 70);
    EXPECT_TRUE(kept->hasPixels());
    const auto first = drawAt(kept, small);
    EXPECT_FALSE(kept->hasPixels()) << "the kept copy is what is drawn";
    EXPECT_EQ(maxByteDifference(first, drawAt(plain, small)), 0);
    EXPECT_EQ(maxByteDifference(drawAt(kept, small), first), 0);
    EXPECT_FALSE(kept->hasPixels()) << "drawn again from the kept copy, not decoded again";
    // Another size needs the pixels again; they are the bytes' own.
    EXPECT_EQ(maxByteDifference(drawAt(kept, large), drawAt(plain, large)), 0);
    EXPECT_EQ(kept->pixelAt(7, 9), plain->pixelAt(7, 9));
    EXPECT_EQ(kept->encodePNG(), plain->encodePNG());
    // Its surface is not handed out; drawing into it keeps its pixels from then on.
    EXPECT_EQ(kept->surface(), nullptr);
    { CGContext into(kept, 1); }
    drawAt(kept, CGRectMake(1, 1, 50, 20));
    EXPECT_TRUE(kept->hasPixels());
    // A picture decoded for good never lets them go.
    drawAt(plain, CGRectMake(2, 2, 33, 33));
    EXPECT_TRUE(plain->hasPixels());
}

// Pixels taken for a draw stay valid for it even when the picture lets them go meanwhile.
TEST_F(ScaleCacheTest, PixelsHeldForADrawOutliveTheirRelease) {
    auto kept = CGImage::decodeKeepingBytes(std::make_shared<const std::string>(detailed(40, 30)->encodePNG()));
    ASSERT_TRUE(kept);
    cairo_surface_t* held = kept->referencePixels();
    kept->releasePixels();
    EXPECT_FALSE(kept->hasPixels());
    EXPECT_EQ(cairo_image_surface_get_width(held), 40);
    cairo_surface_t* again = kept->referencePixels();
    EXPECT_NE(again, held) << "decoded anew";
    cairo_surface_flush(held);
    cairo_surface_flush(again);
    EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(held), cairo_image_surface_get_data(again),
                          static_cast<size_t>(cairo_image_surface_get_stride(held)) * 30),
              0);
    cairo_surface_destroy(held);
    cairo_surface_destroy(again);
}

// Drawn 9-sliced or tiled, a picture that keeps its bytes holds its pixels for that drawing only:
// afterwards it can let them go, and what it drew is what the picture decoded for good draws.
TEST_F(ScaleCacheTest, APictureDrawnNineSlicedOrTiledLetsItsPixelsGoAfterwards) {
    const std::string bytes = detailed(30, 24)->encodePNG();
    const struct {
        const char* name;
        std::function<void(CGContext&, const CGImageRef&)> draw;
    } cases[] = {
        {"9-sliced", [](CGContext& ctx, const CGImageRef& picture) {
             ctx.drawImageCaps(picture, 1, CGImageCaps{6, 7, 5, 8}, CGRectMake(4, 3, 90, 70));
         }},
        {"tiled", [](CGContext& ctx, const CGImageRef& picture) { ctx.drawImageTiled(picture, 2, CGRectMake(2, 5, 80, 60)); }},
    };
    for (const auto& c : cases) {
        auto kept = CGImage::decodeKeepingBytes(std::make_shared<const std::string>(bytes));
        auto plain = CGImage::decode(bytes);
        ASSERT_TRUE(kept && plain) << c.name;
        auto drawn = [&](const CGImageRef& picture) {
            auto out = canvas(200, 160, 2);
            CGContext ctx(out, 2);
            c.draw(ctx, picture);
            return out;
        };
        kept->releasePixels();
        ASSERT_FALSE(kept->hasPixels()) << c.name;
        EXPECT_EQ(maxByteDifference(drawn(kept), drawn(plain)), 0) << c.name;
        kept->releasePixels();
        EXPECT_FALSE(kept->hasPixels()) << c.name << ": the pixels stayed after the drawing";
    }
}

// A picture the clip wholly hides (a carousel's pages beside the one shown) is neither decoded nor
// resampled, by any way of drawing it; one the clip shows by a single pixel is drawn as ever.
TEST_F(ScaleCacheTest, APictureTheClipHidesIsNotDecoded) {
    const std::string bytes = detailed(30, 24)->encodePNG();
    // The clip is the canvas's left half (50 points of 100); `x` places the picture's left edge.
    const struct {
        const char* name;
        std::function<void(CGContext&, const CGImageRef&, CGFloat x)> draw;
    } cases[] = {
        {"at its own size", [](CGContext& ctx, const CGImageRef& p, CGFloat x) { ctx.drawImage(p, CGRectMake(x, 4, 15, 12)); }},
        {"resampled", [](CGContext& ctx, const CGImageRef& p, CGFloat x) { ctx.drawImage(p, CGRectMake(x, 4, 10, 8)); }},
        {"off the pixel grid", [](CGContext& ctx, const CGImageRef& p, CGFloat x) { ctx.drawImage(p, CGRectMake(x, 4, 10.3, 8.1)); }},
        {"9-sliced", [](CGContext& ctx, const CGImageRef& p, CGFloat x) {
             ctx.drawImageCaps(p, 1, CGImageCaps{6, 7, 5, 8}, CGRectMake(x, 3, 40, 30));
         }},
        {"tiled", [](CGContext& ctx, const CGImageRef& p, CGFloat x) { ctx.drawImageTiled(p, 2, CGRectMake(x, 5, 30, 20)); }},
    };
    for (const auto& c : cases) {
        auto kept = CGImage::decodeKeepingBytes(std::make_shared<const std::string>(bytes));
        auto plain = CGImage::decode(bytes);
        ASSERT_TRUE(kept && plain) << c.name;
        auto drawn = [&](const CGImageRef& picture, CGFloat x) {
            auto out = canvas(200, 80, 2);
            CGContext ctx(out, 2);
            ctx.clipToRect(CGRectMake(0, 0, 50, 40));
            c.draw(ctx, picture, x);
            return out;
        };
        kept->releasePixels();
        ASSERT_FALSE(kept->hasPixels()) << c.name;
        const size_t misses = cache.stats().misses;
        EXPECT_EQ(maxByteDifference(drawn(kept, 50), canvas(200, 80, 2)), 0) << c.name;
        EXPECT_FALSE(kept->hasPixels()) << c.name << ": decoded while hidden";
        EXPECT_EQ(cache.stats().misses, misses) << c.name << ": resampled while hidden";
        const auto shown = drawn(plain, 49.5);
        EXPECT_GT(maxByteDifference(shown, canvas(200, 80, 2)), 0) << c.name << ": its last column shows";
        EXPECT_EQ(maxByteDifference(drawn(kept, 49.5), shown), 0) << c.name;
    }
}

// A drawing into the picture and a held reader against a release from another thread, many times
// over: what they get is the whole picture, and the pixels stay while held. Run under the sanitizers.
TEST(ImagePixels, HandedOutPixelsSurviveAConcurrentRelease) {
    const auto source = detailed(24, 18);
    const auto bytes = std::make_shared<const std::string>(source->encodePNG());
    const CGColor expected = CGImage::decode(*bytes)->pixelAt(11, 7);
    std::mutex mutex;
    CGImageRef current;
    std::atomic<bool> stop{false};
    std::thread releaser([&] {
        while (!stop) {
            CGImageRef picture;
            {
                std::lock_guard lock(mutex);
                picture = current;
            }
            if (picture) picture->releasePixels();
        }
    });
    for (int i = 0; i < 2000; ++i) {
        auto picture = CGImage::decodeKeepingBytes(bytes);
        ASSERT_TRUE(picture);
        {
            std::lock_guard lock(mutex);
            current = picture;
        }
        {
            CGImage::HeldPixels held(*picture);
            ASSERT_NE(held.surface, nullptr) << i;
            EXPECT_EQ(cairo_image_surface_get_width(held.surface), 24) << i;
            EXPECT_TRUE(picture->hasPixels()) << i << ": let go while held";
            EXPECT_EQ(picture->pixelAt(11, 7), expected) << i;
        }
        {
            CGContext into(picture, 1);
            EXPECT_EQ(cairo_image_surface_get_height(cairo_get_target(into.cairo())), 18) << i;
        }
        picture->releasePixels();
        EXPECT_TRUE(picture->hasPixels()) << i << ": the pixels drawn into went";
    }
    stop = true;
    releaser.join();
}

// A picture decoding its bytes again (on a worker, for a draw) does it outside its lock: a release
// from another thread (a view letting the picture go) is not kept waiting for a slow decode.
TEST(ImagePixels, AReleaseIsNotKeptWaitingByADecodeUnderWay) {
    const auto bytes = std::make_shared<const std::string>(detailed(24, 18)->encodePNG());
    auto picture = CGImage::decodeKeepingBytes(bytes);
    ASSERT_TRUE(picture);
    picture->releasePixels();
    ASSERT_FALSE(picture->hasPixels());

    std::promise<void> decoding;
    std::promise<void> go;
    std::shared_future<void> goSeen = go.get_future().share();
    std::atomic<bool> held{false};
    CGImage::setDecodeHook([&](const std::string& decoded) {
        if (decoded.data() != bytes->data() || held.exchange(true)) return;
        decoding.set_value();
        goSeen.wait();
    });
    std::thread drawer([&] { cairo_surface_destroy(picture->referencePixels()); });
    const bool decodeHeld = decoding.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    std::future<void> released;
    bool releasedWhileDecoding = false;
    if (decodeHeld) {
        released = std::async(std::launch::async, [&] { picture->releasePixels(); });
        releasedWhileDecoding = released.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    }
    go.set_value();
    drawer.join();
    if (released.valid()) released.wait();
    CGImage::setDecodeHook(nullptr);
    ASSERT_TRUE(decodeHeld) << "the draw did not decode the picture again";
    EXPECT_TRUE(releasedWhileDecoding) << "the release waited for the decode";
    EXPECT_TRUE(picture->hasPixels()) << "the decode under way is installed";
}

// A picture kept as its bytes whose pixels cannot come back for want of memory: what stands in for
// them is never smaller than the picture says, or there is none, so its readers stay inside it.
TEST(ImagePixels, PixelsThatCannotComeBackLeaveNothingSmallerThanThePicture) {
    const std::string jpeg = detailed(50, 40)->encodeJPEG(0.9);
    const auto bytes = std::make_shared<const std::string>(jpeg);
    const struct {
        const char* name;
        std::function<CGImageRef()> make;
        bool standIn;  // only the decode fails, and a transparent bitmap stands in; else every bitmap fails
    } cases[] = {
        {"kept, stand-in", [&] { return CGImage::decodeKeepingBytes(bytes); }, true},
        {"kept, none", [&] { return CGImage::decodeKeepingBytes(bytes); }, false},
        {"region, stand-in", [&] { return CGImage::deferJPEG(jpeg)->deferredCrop(10, 5, 33, 27); }, true},
        {"region, none", [&] { return CGImage::deferJPEG(jpeg)->deferredCrop(10, 5, 33, 27); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto picture = c.make();
        ASSERT_TRUE(picture);
        const int w = picture->width(), h = picture->height();
        const CGColor corner = picture->pixelAt(w - 1, h - 1);
        ASSERT_GT(corner.a, 0);
        picture->releasePixels();
        ASSERT_FALSE(picture->hasPixels());

        CGImage::failNextCreates(c.standIn ? 1 : 1000);
        {
            CGImage::HeldPixels held(*picture);
            ASSERT_EQ(held.surface != nullptr, c.standIn);
            if (held.surface) {
                EXPECT_GE(cairo_image_surface_get_width(held.surface), w);
                EXPECT_GE(cairo_image_surface_get_height(held.surface), h);
            }
        }
        // Read at the far corner: transparent, or nothing, and never past the bitmap.
        EXPECT_EQ(picture->pixelAt(w - 1, h - 1), CGColor{});
        const std::string encoded = picture->encodeJPEG(0.9);
        int ew = 0, eh = 0;
        EXPECT_EQ(CGImage::headerSize(encoded, ew, eh), c.standIn);
        if (c.standIn) {
            EXPECT_EQ(ew, w);
            EXPECT_EQ(eh, h);
        }
        CGImage::failNextCreates(0);

        // With memory again, the picture's own pixels come back once the stand-in goes.
        picture->releasePixels();
        EXPECT_EQ(picture->pixelAt(w - 1, h - 1), corner);
    }
}

// A picture drawn scaled while its pixels cannot come back (only a transparent stand-in, or none)
// leaves no copy at that size: drawn again with memory back, it shows its own pixels, not a blank.
TEST_F(ScaleCacheTest, PixelsThatCannotComeBackLeaveNoBlankCopy) {
    const std::string png = detailed(120, 90)->encodePNG();
    const auto plain = CGImage::decode(png);
    const CGRect dest = CGRectMake(10, 6, 40, 30);
    auto drawAt = [&](const CGImageRef& picture) {
        auto out = canvas(200, 160, 2);
        CGContext ctx(out, 2);
        ctx.drawImageFit(picture, 1, dest, CGImageFit::AspectFill);
        return out;
    };
    const auto expected = drawAt(plain);
    const struct {
        const char* name;
        int failing;  // bitmaps that fail: the decode only (a stand-in), or every one (none)
    } cases[] = {{"stand-in", 1}, {"none", 1000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cache.clear();
        auto kept = CGImage::decodeKeepingBytes(std::make_shared<const std::string>(png));
        ASSERT_TRUE(kept);
        kept->releasePixels();
        auto out = canvas(200, 160, 2);
        CGImage::failNextCreates(c.failing);
        {
            CGContext ctx(out, 2);
            ctx.drawImageFit(kept, 1, dest, CGImageFit::AspectFill);
        }
        CGImage::failNextCreates(0);
        EXPECT_EQ(cache.stats().bytes, 0u) << "a copy was kept";
        kept->releasePixels();
        EXPECT_EQ(maxByteDifference(drawAt(kept), expected), 0);
    }
}

}  // namespace

namespace {

// A JPEG kept as its bytes, whole or a region of it, draws what the decoded picture (or the same
// region cut from it) draws, byte for byte, at sizes that take one band of rows or several, and
// is never decoded whole for it.
TEST_F(ScaleCacheTest, AJpegKeptAsBytesDrawsItsRowsAsTheDecodedPictureDoes) {
    const std::string bytes = detailed(1200, 900)->encodeJPEG(0.9);
    auto decoded = CGImage::decode(bytes);
    auto deferred = CGImage::deferJPEG(bytes);
    ASSERT_TRUE(decoded && deferred);
    EXPECT_FALSE(deferred->hasPixels());
    struct Case {
        const char* name;
        int x, y, w, h;  // the region; the whole picture when w is 0
        CGRect dest;
        CGFloat scale;
    } cases[] = {
        {"whole, small", 0, 0, 0, 0, CGRectMake(3, 2, 100, 75), 2},
        {"whole, tiny: few rows a band", 0, 0, 0, 0, CGRectMake(0, 0, 20, 15), 1},
        {"centred square", 150, 0, 900, 900, CGRectMake(10, 10, 72, 72), 2},
        {"odd region, enlarged", 301, 17, 33, 29, CGRectMake(5, 5, 90, 70), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto plain = c.w ? decoded->crop(c.x, c.y, c.w, c.h) : decoded;
        auto kept = c.w ? deferred->deferredCrop(c.x, c.y, c.w, c.h) : deferred;
        ASSERT_TRUE(plain && kept);
        EXPECT_EQ(kept->width(), plain->width());
        EXPECT_EQ(kept->height(), plain->height());
        auto drawAt = [&](const CGImageRef& picture) {
            auto out = canvas(240, 200, c.scale);
            CGContext ctx(out, c.scale);
            ctx.drawImageFit(picture, 1, c.dest, CGImageFit::ScaleToFill);
            return out;
        };
        cache.clear();
        const auto expected = drawAt(plain);
        cache.clear();
        EXPECT_EQ(maxByteDifference(drawAt(kept), expected), 0);
        EXPECT_FALSE(kept->hasPixels()) << "drawn from its rows";
        EXPECT_EQ(kept->pixelAt(c.w ? c.w / 2 : 7, c.h ? c.h - 1 : 899), plain->pixelAt(c.w ? c.w / 2 : 7, c.h ? c.h - 1 : 899));
        EXPECT_EQ(kept->encodePNG(), plain->encodePNG());
    }
}

// A long JPEG kept as its bytes and drawn at its own size, of which only a part shows (a page
// scrolled in a window, a band of a picture drawn a band at a time), draws what the decoded picture
// draws there, byte for byte, without being decoded whole.
TEST_F(ScaleCacheTest, ALongJpegDrawnAtItsSizeDecodesOnlyWhatShows) {
    const std::string bytes = detailed(640, 1800)->encodeJPEG(0.9);
    auto decoded = CGImage::decode(bytes);
    ASSERT_TRUE(decoded);
    struct Case {
        const char* name;
        CGFloat top;     // where the picture's top lies, in points of a 2x canvas 320 x 400 points
        CGRect clip;     // points; none when empty
        CGFloat alpha;
        bool decodedWhole;
    } cases[] = {
        {"scrolled into the window", -700.5, CGRectZero, 1, false},
        {"its top, one band clipped", 0, CGRectMake(0, 64, 320, 64), 1, false},
        {"its end, half transparent", -500, CGRectMake(13, 37, 101, 301), 0.5, false},
        {"nothing of it shows", 450, CGRectZero, 1, false},
        {"all of it shows in a tall canvas", 0, CGRectZero, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto deferred = CGImage::deferJPEG(bytes);
        ASSERT_TRUE(deferred);
        const int height = c.decodedWhole ? 1900 : 800;
        auto drawAt = [&](const CGImageRef& picture) {
            auto out = canvas(640, height, 2);
            CGContext ctx(out, 2);
            if (!CGRectIsEmpty(c.clip)) ctx.clipToRect(c.clip);
            ctx.drawImage(picture, CGRectMake(0, c.top, 320, 900), c.alpha);
            return out;
        };
        const auto expected = drawAt(decoded);
        EXPECT_EQ(maxByteDifference(drawAt(deferred), expected), 0);
        EXPECT_EQ(deferred->hasPixels(), c.decodedWhole);
    }
}

// Rows of a long JPEG are decoded with some more either way and kept: rows asked for nearby come
// from them, rows further off are decoded anew, and the kept rows go with the picture's pixels.
TEST(ImageCodec, RowsOfALongJpegAreKeptForRowsNearby) {
    const std::string bytes = detailed(64, 2000)->encodeJPEG(0.9);
    auto decoded = CGImage::decode(bytes);
    auto page = CGImage::deferJPEG(bytes);
    ASSERT_TRUE(decoded && page);
    auto rowsOf = [&](int top, int bottom, int& first) {
        cairo_surface_t* rows = page->referenceRows(top, bottom, first);
        EXPECT_TRUE(rows);
        if (rows) {
            EXPECT_LE(first, top);
            EXPECT_GE(first + cairo_image_surface_get_height(rows), bottom);
            EXPECT_EQ(cairo_image_surface_get_width(rows), 64);
        }
        return rows;
    };
    int first = -1, nearby = -1, far = -1;
    cairo_surface_t* rows = rowsOf(1000, 1100, first);
    ASSERT_TRUE(rows);
    // The same pixels as the decoded picture's rows.
    cairo_surface_flush(rows);
    cairo_surface_flush(decoded->surface());
    const int stride = cairo_image_surface_get_stride(rows);
    for (int y = 1000; y < 1100; y += 33)
        EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(rows) + static_cast<ptrdiff_t>(y - first) * stride,
                              cairo_image_surface_get_data(decoded->surface()) + static_cast<ptrdiff_t>(y) * stride, 64 * 4),
                  0) << "row " << y;
    cairo_surface_t* again = rowsOf(1050, 1150, nearby);
    EXPECT_EQ(again, rows) << "rows nearby come from the kept ones";
    EXPECT_EQ(nearby, first);
    cairo_surface_t* other = rowsOf(0, 100, far);
    EXPECT_NE(far, first) << "rows far off are decoded anew";
    EXPECT_FALSE(page->hasPixels());
    cairo_surface_destroy(rows);
    cairo_surface_destroy(again);
    // Out of the picture, or once it is decoded whole: none.
    EXPECT_EQ(page->referenceRows(1990, 2001, first), nullptr);
    EXPECT_EQ(page->referenceRows(50, 50, first), nullptr);
    EXPECT_EQ(decoded->referenceRows(0, 10, first), nullptr) << "a picture without bytes";
    page->releasePixels();
    // (`other` is still referenced here, so a new bitmap cannot take its address.)
    cairo_surface_t* fresh = rowsOf(10, 20, far);
    EXPECT_NE(fresh, other) << "let go with the pixels";
    cairo_surface_destroy(fresh);
    cairo_surface_destroy(other);
    cairo_surface_destroy(page->referencePixels());
    EXPECT_EQ(page->referenceRows(0, 10, first), nullptr) << "decoded whole: drawn from its pixels";
}

TEST(ImageCodec, OnlyWholeJpegsAreKeptAsBytesAndOnlyRegionsInsideThem) {
    const std::string jpeg = detailed(64, 48)->encodeJPEG(0.8);
    EXPECT_EQ(CGImage::deferJPEG(detailed(64, 48)->encodePNG()), nullptr);
    // Damage refuses it exactly where a whole decode refuses it (a cut-short JPEG decodes, greyed).
    std::string noFrame = jpeg;
    noFrame[noFrame.find("\xff\xc0") + 1] = '\x01';
    for (const std::string& damaged : {jpeg.substr(0, jpeg.size() / 2), jpeg.substr(0, 200), noFrame}) {
        EXPECT_EQ(CGImage::deferJPEG(damaged) == nullptr, CGImage::decode(damaged) == nullptr);
    }
    EXPECT_EQ(CGImage::deferJPEG(noFrame), nullptr);
    EXPECT_EQ(CGImage::deferJPEG("not a picture"), nullptr);
    EXPECT_EQ(CGImage::deferJPEG(picture_bombs::jpegClaiming(jpeg, 16000, 16000)), nullptr) << "over the decode limit";
    auto kept = CGImage::deferJPEG(jpeg);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->width(), 64);
    EXPECT_EQ(kept->height(), 48);
    EXPECT_EQ(kept->deferredCrop(10, 10, 55, 10), nullptr);
    EXPECT_EQ(kept->deferredCrop(-1, 0, 10, 10), nullptr);
    EXPECT_EQ(kept->deferredCrop(0, 0, 0, 10), nullptr);
    EXPECT_EQ(CGImage::decode(jpeg)->deferredCrop(0, 0, 10, 10), nullptr) << "a decoded picture has no bytes to cut from";
    auto inner = kept->deferredCrop(8, 4, 40, 40);
    ASSERT_TRUE(inner);
    auto innermost = inner->deferredCrop(5, 6, 10, 10);
    ASSERT_TRUE(innermost);
    EXPECT_EQ(innermost->encodePNG(), CGImage::decode(jpeg)->crop(13, 10, 10, 10)->encodePNG());
}

}  // namespace

namespace {

// Rows of `img` fed to a PNGRowWriter in bands of the given heights, in turn.
std::string writtenInBands(const CGImageRef& img, bool withAlpha, std::vector<int> bands) {
    CGImage::HeldPixels pixels(*img);
    cairo_surface_flush(pixels.surface);
    const unsigned char* data = cairo_image_surface_get_data(pixels.surface);
    const int stride = cairo_image_surface_get_stride(pixels.surface);
    PNGRowWriter writer(img->width(), img->height(), withAlpha);
    int row = 0;
    for (size_t i = 0; row < img->height(); ++i) {
        const int count = std::min(bands[i % bands.size()], img->height() - row);
        if (!writer.write(data + static_cast<ptrdiff_t>(row) * stride, stride, count)) return {};
        row += count;
    }
    return writer.finish();
}

}  // namespace

// Written a few rows at a time, a picture is the same file Cairo writes from the whole bitmap: RGB
// when every pixel is opaque, RGBA (straight colours) otherwise.
TEST(PNGRowWriter, WritesTheFileCairoWritesFromTheWholeBitmap) {
    auto opaque = CGImage::create(37, 29);
    {
        CGContext ctx(opaque, 1);
        ctx.setFillColor({0.1, 0.7, 0.3, 1});
        ctx.fillRect(CGRectMake(0, 0, 37, 29));
        ctx.setFillColor({0.9, 0.2, 0.5, 0.6});
        ctx.fillEllipseInRect(CGRectMake(3, 4, 25, 20));
    }
    const struct {
        const char* name;
        CGImageRef image;
    } cases[] = {{"opaque", opaque}, {"translucent", quarters()}};
    for (const auto& c : cases) {
        const bool withAlpha = !PNGRowWriter::opaqueRows(
            cairo_image_surface_get_data(c.image->surface()), cairo_image_surface_get_stride(c.image->surface()),
            c.image->width(), c.image->height());
        EXPECT_EQ(withAlpha, c.image == cases[1].image) << c.name;
        const std::string whole = c.image->encodePNG();
        ASSERT_FALSE(whole.empty()) << c.name;
        EXPECT_EQ(writtenInBands(c.image, withAlpha, {1000}), whole) << c.name;
        EXPECT_EQ(writtenInBands(c.image, withAlpha, {3, 1, 7}), whole) << c.name;
    }
}

TEST(PNGRowWriter, GivesNothingForTooFewOrTooManyRows) {
    auto img = quarters();
    cairo_surface_t* s = img->surface();
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    PNGRowWriter short_(40, 40, true);
    ASSERT_TRUE(short_.write(data, stride, 39));
    EXPECT_EQ(short_.finish(), "");
    PNGRowWriter over(40, 39, true);
    EXPECT_FALSE(over.write(data, stride, 40));
    EXPECT_EQ(over.finish(), "");
    PNGRowWriter none(0, 40, true);
    EXPECT_FALSE(none.write(data, stride, 1));
}
