#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "DemoScreen.h"
#include "../../Support/ThreadNames.h"
#include "Foundation/NSRunLoop.h"
#include "UIKit/UIRender.h"

namespace {

class DemoScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        NSRunLoop::mainRunLoop().reset();
        NSRunLoop::mainRunLoop().setClock(std::make_shared<ManualClock>());
    }
    void TearDown() override {
        UIAlertView::dismissAll();
        UINavigationBar::appearance() = {};
        UIScreen::mainScreen().resetToSettings();
        NSRunLoop::mainRunLoop().reset();
    }
};

bool near(const CGColor& c, double r, double g, double b, double tol = 0.03) {
    return std::abs(c.r - r) < tol && std::abs(c.g - g) < tol && std::abs(c.b - b) < tol;
}

// Darkest pixel in a rectangle given in points.
double darkest(const CGImageRef& img, CGRect pts) {
    double best = 1;
    for (int y = static_cast<int>(pts.origin.y * 2); y < static_cast<int>(CGRectGetMaxY(pts) * 2); ++y)
        for (int x = static_cast<int>(pts.origin.x * 2); x < static_cast<int>(CGRectGetMaxX(pts) * 2); ++x) {
            auto c = img->pixelAt(x, y);
            best = std::min(best, (c.r + c.g + c.b) / 3);
        }
    return best;
}

TEST_F(DemoScreenTest, DrawsBarLabelsPictureAndAlertAtScaleTwo) {
    DemoScreen demo;
    auto plain = UIWindowRenderImage(demo.window);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->width(), 640);
    EXPECT_EQ(plain->height(), 1136);
    // The bar's colour reaches up under the status bar.
    EXPECT_TRUE(near(plain->pixelAt(4, 4), 233 / 255.0, 57 / 255.0, 91 / 255.0));
    EXPECT_TRUE(near(plain->pixelAt(600, 120), 233 / 255.0, 57 / 255.0, 91 / 255.0));
    // The white bold title is centred on the bar: white ink in the middle, none at the sides.
    CGRect titleFrame = demo.nav->navigationBar()->titleLabel()->convertRect(demo.nav->navigationBar()->titleLabel()->bounds(), nullptr);
    EXPECT_NEAR(CGRectGetMidX(titleFrame), 160, 1);
    // The screen starts below the bar, in its own grey.
    EXPECT_TRUE(near(plain->pixelAt(300, 64 * 2 + 4), 0xf2 / 255.0, 0xf2 / 255.0, 0xf2 / 255.0));
    // Label ink: dark pixels inside the title label, none in its empty right end.
    CGRect label = demo.title->convertRect(demo.title->bounds(), nullptr);
    EXPECT_LT(darkest(plain, label), 0.35);
    EXPECT_GT(darkest(plain, CGRectMake(CGRectGetMaxX(label) - 4, label.origin.y, 4, label.size.height)), 0.9);
    // The picture with rounded corners: its corner pixel shows the background.
    CGRect pic = demo.picture->convertRect(demo.picture->bounds(), nullptr);
    EXPECT_TRUE(near(plain->pixelAt(static_cast<int>(pic.origin.x * 2), static_cast<int>(pic.origin.y * 2)), 0xf2 / 255.0,
                     0xf2 / 255.0, 0xf2 / 255.0, 0.05));
    EXPECT_FALSE(near(plain->pixelAt(static_cast<int>(CGRectGetMidX(pic) * 2), static_cast<int>(CGRectGetMidY(pic) * 2)),
                      0xf2 / 255.0, 0xf2 / 255.0, 0xf2 / 255.0));

    demo.showAlert();
    auto withAlert = UIWindowRenderImage(demo.window);
    CGRect box = demo.alert->boxFrame();
    // The box is white; the rest of the screen is dimmed.
    EXPECT_TRUE(near(withAlert->pixelAt(static_cast<int>(box.origin.x * 2 + 12), static_cast<int>(box.origin.y * 2 + 8)), 1, 1, 1));
    auto dimmed = withAlert->pixelAt(4, 4);
    EXPECT_TRUE(near(dimmed, 0.6 * 233 / 255.0, 0.6 * 57 / 255.0, 0.6 * 91 / 255.0));
    std::string path = std::string(PLUMET_TEST_OUTPUT_DIR) + "/uikit-demo-screen.png";
    ASSERT_TRUE(withAlert->writePNG(path));
    auto back = CGImage::load(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), 640);
    EXPECT_TRUE(near(back->pixelAt(static_cast<int>(box.origin.x * 2 + 12), static_cast<int>(box.origin.y * 2 + 8)), 1, 1, 1));
}

// A frame drawn into the last frame's bitmap is that bitmap, cleared: the same pixels as a frame
// drawn into a new one, with nothing of the earlier frame left (the alert, its dimming).
TEST_F(DemoScreenTest, AFrameDrawnIntoTheLastOneIsTheSameAsANewOne) {
    DemoScreen demo;
    CGImageRef frame;
    demo.showAlert();
    ASSERT_TRUE(UIWindowRenderInto(demo.window, 2, frame));
    const CGImage* bitmap = frame.get();
    UIAlertView::dismissAll();
    NSRunLoop::mainRunLoop().advance(1);
    ASSERT_TRUE(UIWindowRenderInto(demo.window, 2, frame));
    EXPECT_EQ(frame.get(), bitmap) << "the same bitmap again";
    EXPECT_EQ(frame->encodePNG(), UIWindowRenderImage(demo.window)->encodePNG());
    // Another size takes a new bitmap of that size.
    demo.window->setFrame(CGRectMake(0, 0, 320, 480));
    ASSERT_TRUE(UIWindowRenderInto(demo.window, 2, frame));
    EXPECT_EQ(frame->height(), 960);
    EXPECT_EQ(frame->encodePNG(), UIWindowRenderImage(demo.window)->encodePNG());
}

// A window shown has the bitmap of its first frame made on another thread: that frame, at the
// screen's scale or another, is the window's size at that scale and the same pixels as a frame drawn
// into a new bitmap, whether the bitmap was ready or not.
TEST_F(DemoScreenTest, TheFirstFrameOfAWindowJustShownIsTheSameAsANewOne) {
    for (bool wait : {false, true}) {
        for (CGFloat scale : {2.0, 1.0}) {
            DemoScreen demo;
            if (wait) {
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (!UIWindowPreparedFrameReady() && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ASSERT_TRUE(UIWindowPreparedFrameReady());
            }
            CGImageRef frame;
            ASSERT_TRUE(UIWindowRenderInto(demo.window, scale, frame));
            EXPECT_EQ(frame->width(), static_cast<int>(320 * scale));
            EXPECT_EQ(frame->height(), static_cast<int>(568 * scale));
            EXPECT_EQ(frame->encodePNG(), UIViewRenderImage(demo.window, scale)->encodePNG()) << scale << " " << wait;
        }
    }
}

// The thread that makes a shown window's first bitmap is named, for the lists of threads.
TEST_F(DemoScreenTest, TheFrameMakersThreadIsNamed) {
    DemoScreen demo;
    EXPECT_TRUE(threadNamed("frame-maker"));
}

TEST_F(DemoScreenTest, ShortScreenIs960PixelsHigh) {
    DemoScreen demo(480);
    auto img = UIWindowRenderImage(demo.window);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->height(), 960);
}

}  // namespace

namespace {

std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// A window's picture file is drawn and written a band of rows at a time: it is the file of the
// whole window drawn into one bitmap, whatever crosses the bands' edges (text, a dimmed screen under
// an alert or a sheet, a picture), on both screens; and RGBA as that one is when something is not
// opaque. (A sheet's cancel button on the short screen lies across a band's edge.)
TEST_F(DemoScreenTest, AWindowsPictureFileIsThatOfTheWholeBitmap) {
    const std::string path = std::string(PLUMET_TEST_OUTPUT_DIR) + "/uikit-demo-bands.png";
    for (CGFloat height : {568.0, 480.0}) {
        for (const std::string over : {"", "alert", "sheet"}) {
            for (bool clear : {false, true}) {
                DemoScreen demo(height);
                // Text at every band edge of 64 points (128 rows at scale 2) and around it.
                auto view = demo.root->view();
                for (int i = 0; i < 8; ++i) {
                    auto label = std::make_shared<UILabel>(CGRectMake(10 + i * 3, 236 + i * 16.25, 300, 22));
                    label->setFont(UIFont::systemFontOfSize(15 + i));
                    label->setText("返利积分 Plumet " + std::to_string(i));
                    view->addSubview(label);
                }
                if (clear) {
                    demo.window->setBackgroundColor(UIColor::clearColor());
                    demo.nav->view()->setAlpha(0.7);
                }
                if (over == "alert") demo.showAlert();
                if (over == "sheet") {
                    auto sheet = std::make_shared<UIActionSheet>("请选择图片来源", nullptr, "取消", "", std::vector<std::string>{"本地相册"});
                    sheet->showInView(view);
                    NSRunLoop::mainRunLoop().advance(1);
                }
                ASSERT_TRUE(UIWindowWritePNG(demo.window, path));
                const std::string whole = UIWindowRenderImage(demo.window)->encodePNG();
                ASSERT_GT(whole.size(), 26u);
                EXPECT_EQ(whole[25], clear ? 6 : 2) << "colour type";
                EXPECT_TRUE(fileBytes(path) == whole) << height << " " << over << " clear " << clear;
                UIAlertView::dismissAll();
                UIActionSheet::dismissAll();
            }
        }
    }
}

// A picture drawn at its own size keeps its pixels while shown. Off the screen, one that can decode
// them again (a remote picture, kept as its bytes) lets them go, and is drawn the same when shown
// again; one that cannot keeps them.
TEST_F(DemoScreenTest, APictureOffTheScreenLetsGoPixelsItCanDecodeAgain) {
    DemoScreen demo;
    auto drawn = DemoScreen::gradient({20, 15})->CGImage();
    auto kept = CGImage::decodeKeepingBytes(std::make_shared<const std::string>(drawn->encodePNG()));
    ASSERT_TRUE(kept);
    const struct {
        const char* name;
        CGImageRef image;
        bool decodesAgain;
    } cases[] = {{"kept as bytes", kept, true}, {"drawn in memory", drawn, false}};
    for (const auto& c : cases) {
        auto view = std::make_shared<UIImageView>(std::make_shared<UIImage>(c.image, 2));
        view->setFrame(CGRectMake(200, 300, 20, 15));
        demo.root->view()->addSubview(view);
        const std::string shown = UIWindowRenderImage(demo.window)->encodePNG();
        EXPECT_TRUE(c.image->hasPixels()) << c.name;
        view->removeFromSuperview();
        EXPECT_EQ(c.image->hasPixels(), !c.decodesAgain) << c.name;
        demo.root->view()->addSubview(view);
        EXPECT_EQ(UIWindowRenderImage(demo.window)->encodePNG(), shown) << c.name;
        EXPECT_TRUE(c.image->hasPixels()) << c.name;
        view->removeFromSuperview();
    }
}
