#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>
#include "Foundation/NSBundle.h"
#include "Foundation/NSRunLoop.h"
#include "Kits/RemoteImage.h"
#include "Render/ImagePreparation.h"
#include "Net/ImageLoader.h"
#include "Render/ImageScaleCache.h"
#include "UIKit/UIRender.h"
#include "UIKit/UIScreen.h"
#include "../../Support/PictureBombs.h"
#include "../../Support/TempDir.h"

namespace {

// A picture server on loopback: /pic/<w>x<h>.png answers a PNG of that size, /missing 404,
// /garbage bytes that are no picture, /bomb a 31 KB PNG of 16,000 x 16,000 pixels.
class PictureServer {
public:
    PictureServer() {
        server_.Get(R"(/pic/(\d+)x(\d+)\.png)", [this](const httplib::Request& req, httplib::Response& res) {
            ++hits;
            res.set_content(png(std::stoi(req.matches[1]), std::stoi(req.matches[2])), "image/png");
        });
        server_.Get("/missing", [this](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.status = 404;
        });
        server_.Get("/garbage", [this](const httplib::Request&, httplib::Response& res) {
            ++hits;
            res.set_content("this is not a picture", "image/png");
        });
        server_.Get("/bomb", [this](const httplib::Request&, httplib::Response& res) {
            ++hits;
            static const std::string bomb = picture_bombs::blankPng(16000, 16000);
            res.set_content(bomb, "image/png");
        });
        // One request per connection, so stopping never waits on an idle kept-alive one.
        server_.set_keep_alive_max_count(1);
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!server_.is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!server_.is_running()) ADD_FAILURE() << "the picture server did not start";
    }
    ~PictureServer() {
        server_.stop();
        thread_.join();
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    static std::string png(int w, int h) {
        return UIImagePNGRepresentation(UIImage::imageWithColor(UIColor::colorWithHexString("#e9395b"), CGSizeMake(w, h), 1));
    }
    std::atomic<int> hits{0};

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

class WebImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        NSRunLoop::mainRunLoop().reset();
        Sandbox::setHome(sandbox.create("kits-webimage"));
        ImageLoader::shared().clearMemory();
        placeholder = UIImage::imageWithColor(UIColor::grayColor(), CGSizeMake(10, 10), 1);
    }
    void TearDown() override {
        NSRunLoop::mainRunLoop().drain();
        NSRunLoop::mainRunLoop().reset();
        sandbox.remove();
    }
    TempDir sandbox;
    // Loads through the view and waits for the request to be over.
    bool loadAndWait(const std::shared_ptr<UIImageView>& view, const std::string& url, bool& failed) {
        bool done = false;
        setRemoteImage(view, url, placeholder, [&](const std::shared_ptr<UIImage>&, bool f) {
            done = true;
            failed = f;
        });
        EXPECT_EQ(view->image(), placeholder) << "the placeholder shows at once";
        return NSRunLoop::mainRunLoop().runUntil([&] { return done; }, 60);
    }

    PictureServer server;
    std::shared_ptr<UIImage> placeholder;
};

TEST_F(WebImageTest, PlaceholderFirstThenThePictureFromTheLoader) {
    auto view = std::make_shared<UIImageView>(CGRectMake(0, 0, 63, 63));
    bool failed = true;
    ASSERT_TRUE(loadAndWait(view, server.url("/pic/24x18.png"), failed));
    EXPECT_FALSE(failed);
    ASSERT_NE(view->image(), placeholder);
    ASSERT_TRUE(view->image());
    EXPECT_EQ(view->image()->size().width, 24);
    EXPECT_EQ(view->image()->size().height, 18);
}

// An arrived picture is resampled to the size its view draws it at before it shows, away from the
// main thread: the view's first draw finds the copy ready. So is the placeholder shown meanwhile,
// ahead of the picture on the same thread.
TEST_F(WebImageTest, ArrivedPictureIsResampledForItsViewBeforeItShows) {
    ImageScaleCache::shared().clear();
    auto view = std::make_shared<UIImageView>(CGRectMake(0, 0, 30, 20));
    bool failed = true;
    ASSERT_TRUE(loadAndWait(view, server.url("/pic/24x18.png"), failed));
    ASSERT_FALSE(failed);
    const auto ready = ImageScaleCache::shared().stats();
    EXPECT_EQ(ready.entries, 2u) << "the placeholder's copy and the picture's";
    ASSERT_TRUE(UIViewRenderImage(view, UIScreen::mainScreen().scale()));
    view->setImage(placeholder);
    ASSERT_TRUE(UIViewRenderImage(view, UIScreen::mainScreen().scale()));
    const auto drawn = ImageScaleCache::shared().stats();
    EXPECT_EQ(drawn.misses, ready.misses);
    EXPECT_EQ(drawn.hits, ready.hits + 2);
}

// A picture asked ahead for a view's size is made on the pictures' thread; the view's draw then
// uses that copy, which is the very copy the draw would have made itself. A picture already in
// memory, shown at once in a view of another size, is made ready for that size the same way.
TEST_F(WebImageTest, PicturesPreparedAheadAreTheCopiesTheDrawUses) {
    ImageScaleCache::shared().clear();
    auto cacheHolds = [](size_t entries) {
        return NSRunLoop::mainRunLoop().runUntil([&] { return ImageScaleCache::shared().stats().entries == entries; }, 20);
    };
    const CGFloat scale = UIScreen::mainScreen().scale();
    auto view = std::make_shared<UIImageView>(CGRectMake(0, 0, 36, 22));
    view->setImage(placeholder);
    prepareImageForView(placeholder, view->bounds(), view->contentMode());
    ASSERT_TRUE(cacheHolds(1));
    const auto ready = ImageScaleCache::shared().stats();
    EXPECT_EQ(ready.misses, 1u);
    auto prepared = UIViewRenderImage(view, scale);
    ASSERT_TRUE(prepared);
    EXPECT_EQ(ImageScaleCache::shared().stats().hits, ready.hits + 1);
    EXPECT_EQ(ImageScaleCache::shared().stats().misses, ready.misses);
    ImageScaleCache::shared().clear();
    auto madeInTheDraw = UIViewRenderImage(view, scale);
    ASSERT_TRUE(madeInTheDraw);
    EXPECT_EQ(ImageScaleCache::shared().stats().misses, 1u);
    EXPECT_EQ(prepared->encodePNG(), madeInTheDraw->encodePNG());

    bool failed = true;
    auto first = std::make_shared<UIImageView>(CGRectMake(0, 0, 30, 20));
    ASSERT_TRUE(loadAndWait(first, server.url("/pic/40x30.png"), failed));
    ASSERT_FALSE(failed);
    const size_t before = ImageScaleCache::shared().stats().entries;
    auto second = std::make_shared<UIImageView>(CGRectMake(0, 0, 16, 12));
    setRemoteImage(second, server.url("/pic/40x30.png"), placeholder);
    ASSERT_EQ(second->image(), first->image()) << "shown at once from memory";
    ASSERT_TRUE(cacheHolds(before + 1));
    const auto shown = ImageScaleCache::shared().stats();
    ASSERT_TRUE(UIViewRenderImage(second, scale));
    EXPECT_EQ(ImageScaleCache::shared().stats().misses, shown.misses);
}

// Rows sharing a placeholder already made ready for their size hand the pictures' thread nothing
// more; a picture whose pixels went since it was made ready is made ready again.
TEST_F(WebImageTest, APictureAlreadyReadyForItsViewIsNotPreparedAgain) {
    ImageScaleCache::shared().clear();
    auto cacheHolds = [](size_t entries) {
        return NSRunLoop::mainRunLoop().runUntil([&] { return ImageScaleCache::shared().stats().entries == entries; }, 20);
    };
    const CGRect row = CGRectMake(0, 0, 36, 22);
    prepareImageForView(placeholder, row);
    ASSERT_TRUE(cacheHolds(1));
    const auto ready = ImageScaleCache::shared().stats();
    for (int i = 0; i < 5; ++i) prepareImageForView(placeholder, row);
    // The pictures' thread works in order: once this is made, anything asked before it was done.
    prepareImageForView(placeholder, CGRectMake(0, 0, 18, 11));
    ASSERT_TRUE(cacheHolds(2));
    EXPECT_EQ(ImageScaleCache::shared().stats().hits, ready.hits) << "the rows' copy was looked for again there";

    const CGFloat scale = UIScreen::mainScreen().scale();
    auto kept = std::make_shared<UIImage>(CGImage::decodeKeepingBytes(std::make_shared<const std::string>(PictureServer::png(20, 10))), scale);
    const CGRect ownSize = CGRectMake(0, 0, 20 / scale, 10 / scale);
    kept->CGImage()->releasePixels();
    prepareImageForView(kept, ownSize);
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntil([&] { return kept->CGImage()->hasPixels(); }, 20));
    kept->CGImage()->releasePixels();
    prepareImageForView(kept, ownSize);
    EXPECT_TRUE(NSRunLoop::mainRunLoop().runUntil([&] { return kept->CGImage()->hasPixels(); }, 20))
        << "decoded again for its view";
}

// An arrived picture waits for its turn on the pictures' thread as its bytes alone, not whole in
// memory; there it is decoded for its view, and drawn as the picture decoded at once would be. One
// shown at its own size keeps the pixels decoded there, so its view's frame does not decode them.
TEST_F(WebImageTest, ArrivedPicturesWaitAsTheirBytesAndAreDecodedForTheirViews) {
    ImageScaleCache::shared().clear();
    const CGFloat scale = UIScreen::mainScreen().scale();
    setRemoteImage(std::make_shared<UIImageView>(CGRectMake(0, 0, 5, 5)), "", placeholder);  // the app's decoder
    bool arrived = false, waitedAsBytes = false;
    ImageLoader::shared().load(server.url("/pic/44x30.png"), [&](const ImageLoadResult& result) {
        auto picture = std::static_pointer_cast<UIImage>(result.decoded);
        waitedAsBytes = picture && picture->CGImage() && !picture->CGImage()->hasPixels();
        arrived = true;
    });
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntil([&] { return arrived; }, 60));
    EXPECT_TRUE(waitedAsBytes);

    auto reference = UIImage::imageWithData(PictureServer::png(44, 30), 1);
    int address = 0;
    for (CGSize size : {CGSizeMake(30, 20), CGSizeMake(44 / scale, 30 / scale)}) {
        SCOPED_TRACE(NSStringFromCGSize(size));
        auto view = std::make_shared<UIImageView>(CGRectMake(0, 0, size.width, size.height));
        bool failed = true;
        // An address of its own, so the picture arrives again rather than showing from memory.
        ASSERT_TRUE(loadAndWait(view, server.url("/pic/44x30.png?" + std::to_string(++address)), failed));
        ASSERT_FALSE(failed);
        const bool ownSize = size.width * scale == 44;
        EXPECT_EQ(view->image()->CGImage()->hasPixels(), ownSize) << "kept whole only where drawn whole";
        auto drawn = UIViewRenderImage(view, scale);
        auto plain = std::make_shared<UIImageView>(view->bounds());
        plain->setImage(reference);
        ASSERT_TRUE(drawn);
        EXPECT_EQ(drawn->encodePNG(), UIViewRenderImage(plain, scale)->encodePNG());
    }
}

// A picture over the decode limit is a failed download like any other, kept nowhere.
TEST_F(WebImageTest, FailuresKeepThePlaceholder) {
    for (const char* path : {"/missing", "/garbage", "/bomb"}) {
        auto view = std::make_shared<UIImageView>(CGRectMake(0, 0, 63, 63));
        bool failed = false;
        picture_bombs::PeakGrowth growth;
        ASSERT_TRUE(loadAndWait(view, server.url(path), failed)) << path;
        EXPECT_LT(growth.megabytes(), 32) << path;
        EXPECT_TRUE(failed) << path;
        EXPECT_EQ(view->image(), placeholder) << path;
        EXPECT_FALSE(ImageLoader::shared().memoryCachedBytes(server.url(path))) << path;
    }
    auto view = std::make_shared<UIImageView>(CGRectMake(0, 0, 63, 63));
    bool failed = false;
    setRemoteImage(view, "", placeholder, [&](const std::shared_ptr<UIImage>&, bool f) { failed = f; });
    EXPECT_TRUE(failed);
    EXPECT_EQ(view->image(), placeholder);
}

// A preparation that throws (memory running out in its decode, say) is the failure of that picture: the
// view keeps its placeholder, the caller is told, and the preparer goes on to the next picture.
TEST_F(WebImageTest, APreparationThatThrowsKeepsThePlaceholderAndThePreparerGoesOn) {
    ImageScaleCache::shared().clear();
    // The placeholder made ready for this size first, so that the preparation that throws is the picture's.
    auto warm = std::make_shared<UIImageView>(CGRectMake(0, 0, 30, 20));
    bool warmFailed = true;
    ASSERT_TRUE(loadAndWait(warm, server.url("/pic/12x9.png"), warmFailed));
    ASSERT_FALSE(warmFailed);
    auto view = std::make_shared<UIImageView>(CGRectMake(0, 0, 30, 20));
    bool failed = false;
    CGImageFailNextPreparations(1);
    ASSERT_TRUE(loadAndWait(view, server.url("/pic/24x18.png"), failed));
    CGImageFailNextPreparations(0);
    EXPECT_TRUE(failed);
    EXPECT_EQ(view->image(), placeholder);

    auto next = std::make_shared<UIImageView>(CGRectMake(0, 0, 30, 20));
    bool nextFailed = true;
    ASSERT_TRUE(loadAndWait(next, server.url("/pic/36x27.png"), nextFailed));
    EXPECT_FALSE(nextFailed);
    EXPECT_NE(next->image(), placeholder);
}

// An arrived picture that cannot be handed to the preparer (memory running out as the job is queued)
// fails as a preparation that throws does, and leaves no work counted that the clock would wait for.
TEST_F(WebImageTest, AHandOverToThePreparerThatThrowsKeepsThePlaceholderAndLeavesNoWorkOut) {
    auto view = std::make_shared<UIImageView>(CGRectMake(0, 0, 30, 20));
    bool failed = false;
    RemoteImageFailNextHandOvers(1);
    ASSERT_TRUE(loadAndWait(view, server.url("/pic/24x18.png"), failed));
    RemoteImageFailNextHandOvers(0);
    EXPECT_TRUE(failed);
    EXPECT_EQ(view->image(), placeholder);
    EXPECT_TRUE(NSRunLoop::mainRunLoop().waitForOutsideWork(60));
    EXPECT_EQ(NSRunLoop::mainRunLoop().outsideWorkCount(), 0u);

    auto next = std::make_shared<UIImageView>(CGRectMake(0, 0, 30, 20));
    bool nextFailed = true;
    ASSERT_TRUE(loadAndWait(next, server.url("/pic/36x27.png"), nextFailed));
    EXPECT_FALSE(nextFailed);
    EXPECT_NE(next->image(), placeholder);
}

TEST_F(WebImageTest, CachedPictureShowsAtOnce) {
    auto first = std::make_shared<UIImageView>(CGRectMake(0, 0, 63, 63));
    bool failed = true;
    ASSERT_TRUE(loadAndWait(first, server.url("/pic/8x8.png"), failed));
    int hits = server.hits;
    auto second = std::make_shared<UIImageView>(CGRectMake(0, 0, 63, 63));
    setRemoteImage(second, server.url("/pic/8x8.png"), placeholder);
    ASSERT_NE(second->image(), placeholder);
    EXPECT_EQ(second->image(), first->image()) << "decoded once: the same picture object again";
    EXPECT_EQ(server.hits, hits);
}

TEST_F(WebImageTest, ViewsWaitingForOneAddressGetOnePicture) {
    // Both ask before the picture is anywhere; the disk copy made by the first is not there yet either.
    auto a = std::make_shared<UIImageView>(CGRectMake(0, 0, 63, 63));
    auto b = std::make_shared<UIImageView>(CGRectMake(0, 0, 63, 63));
    int done = 0;
    auto count = [&](const std::shared_ptr<UIImage>&, bool) { ++done; };
    setRemoteImage(a, server.url("/pic/20x20.png"), placeholder, count);
    setRemoteImage(b, server.url("/pic/20x20.png"), placeholder, count);
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntil([&] { return done == 2; }, 60));
    ASSERT_NE(a->image(), placeholder);
    EXPECT_EQ(a->image(), b->image());
    EXPECT_EQ(ImageLoader::shared().memoryCachedDecoded(server.url("/pic/20x20.png")), a->image());
}

TEST_F(WebImageTest, NewerRequestWinsOverAnOlderOne) {
    auto view = std::make_shared<UIImageView>(CGRectMake(0, 0, 63, 63));
    bool oldDone = false;
    setRemoteImage(view, server.url("/pic/30x30.png"), placeholder, [&](const std::shared_ptr<UIImage>&, bool) { oldDone = true; });
    bool failed = true;
    ASSERT_TRUE(loadAndWait(view, server.url("/pic/12x12.png"), failed));
    // Let the older answer arrive too.
    bool other = false;
    ImageLoader::shared().load(server.url("/pic/30x30.png"), [&](const ImageLoadResult&) { other = true; });
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntil([&] { return other; }, 60));
    NSRunLoop::mainRunLoop().drain();
    EXPECT_FALSE(oldDone);
    EXPECT_EQ(view->image()->size().width, 12);
}

TEST_F(WebImageTest, GoneViewIsLeftAlone) {
    bool called = false;
    {
        auto view = std::make_shared<UIImageView>(CGRectMake(0, 0, 63, 63));
        setRemoteImage(view, server.url("/pic/16x16.png"), placeholder, [&](const std::shared_ptr<UIImage>&, bool) { called = true; });
    }
    bool loaded = false;
    ImageLoader::shared().load(server.url("/pic/16x16.png"), [&](const ImageLoadResult&) { loaded = true; });
    ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntil([&] { return loaded && server.hits >= 1; }, 60));
    NSRunLoop::mainRunLoop().drain();
    EXPECT_FALSE(called);
}

}  // namespace
