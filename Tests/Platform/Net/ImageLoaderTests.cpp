#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>

#include "Foundation/NSBundle.h"
#include "Foundation/NSCrypto.h"
#include "LoopbackServer.h"
#include "Net/ImageLoader.h"
#include "Net/NetworkProbe.h"

namespace {

class ImageLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        NSRunLoop::mainRunLoop().reset();
        NSRunLoop::mainRunLoop().setClock(std::make_shared<ManualClock>());
        Sandbox::setHome(Sandbox::makeTemporaryHome("netimg"));
        ImageLoader::shared().clearMemory();
        server.setHandler([](const httplib::Request& req, httplib::Response& res) {
            if (req.path == "/missing.png") {
                res.status = 404;
                return;
            }
            res.set_content(std::string("\x89PNG\r\n\x1a\n", 8) + req.path, "image/png");
        });
    }
    void TearDown() override {
        NSRunLoop::mainRunLoop().reset();
        std::error_code ec;
        std::filesystem::remove_all(Sandbox::home(), ec);
    }

    ImageLoadResult loadAndWait(const std::string& url) {
        ImageLoadResult got;
        bool done = false;
        ImageLoader::shared().load(url, [&](const ImageLoadResult& r) {
            got = r;
            done = true;
        });
        EXPECT_TRUE(runMainLoopUntil([&] { return done; }));
        return got;
    }

    LoopbackServer server;
};

TEST_F(ImageLoaderTest, DownloadsOnceThenServesFromMemoryAndDisk) {
    const std::string url = server.url("/pic/1.png");
    ImageLoadResult first = loadAndWait(url);
    ASSERT_TRUE(first.bytes) << (first.error ? first.error->localizedDescription() : "");
    EXPECT_EQ(first.bytes->substr(8), "/pic/1.png");

    // The disk copy is written off the main thread; it is named after the URL's MD5.
    const std::string file = Sandbox::caches() + "/ImageCache/" + MD5Hex(url);
    ASSERT_TRUE(waitWithoutRunning([&] { return std::filesystem::exists(file); }));
    EXPECT_EQ(readFile(file), first.bytes);

    EXPECT_EQ(loadAndWait(url).bytes, first.bytes);  // memory
    ImageLoader::shared().clearMemory();
    EXPECT_EQ(loadAndWait(url).bytes, first.bytes);  // disk
    EXPECT_EQ(server.requestCount(), 1u);
    ImageLoader::shared().clearMemory();
    EXPECT_EQ(ImageLoader::shared().cachedBytes(url), first.bytes);
}

TEST_F(ImageLoaderTest, FailuresReportAnErrorAndCacheNothing) {
    struct Case {
        std::string url;
        int64_t code;
    };
    const std::vector<Case> cases = {
        {server.url("/missing.png"), 404},
        {"http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/x.png", HTTPConnectionFailureErrorType},
        {"", HTTPUnableToCreateRequestErrorType},
    };
    for (const auto& c : cases) {
        ImageLoadResult r = loadAndWait(c.url);
        EXPECT_FALSE(r.bytes) << c.url;
        ASSERT_TRUE(r.error) << c.url;
        EXPECT_EQ(r.error->code, c.code) << c.url;
        EXPECT_FALSE(ImageLoader::shared().cachedBytes(c.url)) << c.url;
    }
}

TEST_F(ImageLoaderTest, NoCallbackOnceTheOwnerIsGone) {
    auto owner = std::make_shared<int>(1);
    int ownedCalls = 0;
    bool otherDone = false;
    ImageLoader::shared().load(server.url("/a.png"), owner, [&](const ImageLoadResult&) { ++ownedCalls; });
    owner.reset();
    // A second load of the same picture tells when the first one's answer has come back.
    ImageLoader::shared().load(server.url("/a.png"), [&](const ImageLoadResult&) { otherDone = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return otherDone && ImageLoader::shared().memoryCachedBytes(server.url("/a.png")); }));
    NSRunLoop::mainRunLoop().drain();
    EXPECT_EQ(ownedCalls, 0);
    // Lets the disk write finish before the sandbox goes.
    EXPECT_TRUE(waitWithoutRunning([&] { return std::filesystem::exists(ImageLoader::cachePathForURL(server.url("/a.png"))); }));
}

TEST_F(ImageLoaderTest, ADownloadedPictureIsDecodedOffTheMainThreadOnce) {
    struct Seen {
        std::mutex mutex;
        int decodes = 0;
        bool onMain = false;
    };
    auto seen = std::make_shared<Seen>();
    ImageLoader::shared().setDecoder([seen](const std::string& bytes) {
        std::lock_guard<std::mutex> lock(seen->mutex);
        ++seen->decodes;
        seen->onMain = seen->onMain || NSRunLoop::mainRunLoop().isMainThread();
        return ImageLoaderDecoded{std::make_shared<std::string>(bytes), bytes.size()};
    });
    const std::string url = server.url("/pic/decoded.png");
    ImageLoadResult first = loadAndWait(url);
    ImageLoadResult again = loadAndWait(url);
    ImageLoader::shared().setDecoder(nullptr);
    ASSERT_TRUE(first.decoded);
    EXPECT_EQ(*std::static_pointer_cast<std::string>(first.decoded), *first.bytes);
    EXPECT_EQ(again.decoded, first.decoded);
    std::lock_guard<std::mutex> lock(seen->mutex);
    EXPECT_EQ(seen->decodes, 1);
    EXPECT_FALSE(seen->onMain);
    EXPECT_TRUE(waitWithoutRunning([&] { return std::filesystem::exists(ImageLoader::cachePathForURL(url)); }));
}

// Bytes the decoder makes nothing of (no picture, or one over the decode limit) are a failed
// download: an error, and nothing kept in memory or on disk, so the next load asks again.
TEST_F(ImageLoaderTest, BytesTheDecoderRefusesAreAFailedDownload) {
    ImageLoader::shared().setDecoder([](const std::string& bytes) {
        if (bytes.find("refused") != std::string::npos) return ImageLoaderDecoded{};
        return ImageLoaderDecoded{std::make_shared<std::string>(bytes), bytes.size()};
    });
    const std::string refused = server.url("/pic/refused.png"), fine = server.url("/pic/fine.png");
    ImageLoadResult r = loadAndWait(refused);
    EXPECT_FALSE(r.bytes);
    EXPECT_FALSE(r.decoded);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code, ImageLoaderUndecodableErrorType);
    EXPECT_FALSE(ImageLoader::shared().memoryCachedBytes(refused));
    ASSERT_TRUE(loadAndWait(fine).decoded);
    // Disk copies are written in turn on the network thread: once the later one is there, the
    // refused one would be too.
    ASSERT_TRUE(waitWithoutRunning([&] { return std::filesystem::exists(ImageLoader::cachePathForURL(fine)); }));
    EXPECT_FALSE(std::filesystem::exists(ImageLoader::cachePathForURL(refused)));
    EXPECT_TRUE(loadAndWait(refused).error);
    ImageLoader::shared().setDecoder(nullptr);
    EXPECT_EQ(server.requestCount(), 3u);
}

// The memory cache is bounded in bytes; when full it lets go of the picture used longest ago, not of all.
TEST_F(ImageLoaderTest, MemoryCacheLetsTheLeastRecentlyUsedGo) {
    server.setHandler([](const httplib::Request& req, httplib::Response& res) {
        res.set_content(std::string("\x89PNG\r\n\x1a\n", 8) + req.path + std::string(size_t{5} << 20, 'x'), "image/png");
    });
    const std::string a = server.url("/pic/a.png"), b = server.url("/pic/b.png"), c = server.url("/pic/c.png"),
                      d = server.url("/pic/d.png");
    for (const auto& url : {a, b, c}) ASSERT_TRUE(loadAndWait(url).bytes);
    ASSERT_TRUE(loadAndWait(a).bytes);  // a used again: b is now the oldest
    ASSERT_TRUE(loadAndWait(d).bytes);
    auto& loader = ImageLoader::shared();
    EXPECT_TRUE(loader.memoryCachedBytes(a));
    EXPECT_FALSE(loader.memoryCachedBytes(b));
    EXPECT_TRUE(loader.memoryCachedBytes(c));
    EXPECT_TRUE(loader.memoryCachedBytes(d));
    EXPECT_EQ(server.requestCount(), 4u);
}

// The cache keeps a picture's bytes, not what was decoded of them: that is shared only while someone
// holds it; once nobody does, the next load decodes the kept bytes again, without a download.
TEST_F(ImageLoaderTest, DecodedPicturesStayOnlyWhileSomeoneHoldsThem) {
    auto decodes = std::make_shared<std::atomic<int>>(0);
    ImageLoader::shared().setDecoder([decodes](const std::string& bytes) {
        ++*decodes;
        return ImageLoaderDecoded{std::make_shared<std::string>(bytes), bytes.size()};
    });
    auto& loader = ImageLoader::shared();
    const std::string url = server.url("/pic/held.png");
    ImageLoadResult first = loadAndWait(url);
    ASSERT_TRUE(first.decoded);
    EXPECT_EQ(loader.memoryCachedDecoded(url), first.decoded);
    EXPECT_EQ(loadAndWait(url).decoded, first.decoded);
    std::weak_ptr<void> held = first.decoded;
    first = {};
    ASSERT_TRUE(held.expired()) << "the cache itself holds no decoded picture";
    EXPECT_FALSE(loader.memoryCachedDecoded(url));
    EXPECT_TRUE(loader.memoryCachedBytes(url));
    const ImageLoadResult again = loadAndWait(url);
    ImageLoader::shared().setDecoder(nullptr);
    ASSERT_TRUE(again.decoded);
    EXPECT_EQ(*std::static_pointer_cast<std::string>(again.decoded), *again.bytes);
    EXPECT_EQ(decodes->load(), 2);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST(NetworkProbeTest, StatusFollowsTheDeviceProfile) {
    const struct {
        Json setting;
        NetworkKind status;
    } cases[] = {{"WIFI", NetworkKind::WiFi}, {"WWAN", NetworkKind::Cellular}, {"NONE", NetworkKind::None}};
    for (const auto& c : cases) {
        Settings::shared().set("device.network", c.setting);
        EXPECT_EQ(NetworkProbe::forHost("www.example.test").status(), c.status)
            << c.setting;
    }
    Settings::shared().set("device.network", "WIFI");
}

}  // namespace
