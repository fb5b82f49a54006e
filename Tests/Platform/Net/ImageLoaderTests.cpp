#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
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
    EXPECT_EQ(readFile(file), *first.bytes);

    EXPECT_EQ(loadAndWait(url).bytes, first.bytes) << "the one copy the memory cache holds";
    ImageLoader::shared().clearMemory();
    ImageBytes fromDisk = loadAndWait(url).bytes;
    ASSERT_TRUE(fromDisk);
    EXPECT_EQ(*fromDisk, *first.bytes);
    EXPECT_EQ(server.requestCount(), 1u);
    ImageLoader::shared().clearMemory();
    ASSERT_TRUE(ImageLoader::shared().cachedBytes(url));
    EXPECT_EQ(*ImageLoader::shared().cachedBytes(url), *first.bytes);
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
        const std::string* bytes = nullptr;
    };
    auto seen = std::make_shared<Seen>();
    ImageLoader::shared().setDecoder([seen](const ImageBytes& bytes) {
        std::lock_guard<std::mutex> lock(seen->mutex);
        ++seen->decodes;
        seen->onMain = seen->onMain || NSRunLoop::mainRunLoop().isMainThread();
        seen->bytes = bytes.get();
        return ImageLoaderDecoded{std::make_shared<std::string>(*bytes)};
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
    // One copy of the bytes: the decoder was given the very bytes delivered, both times.
    EXPECT_EQ(seen->bytes, first.bytes.get());
    EXPECT_EQ(again.bytes, first.bytes);
    EXPECT_TRUE(waitWithoutRunning([&] { return std::filesystem::exists(ImageLoader::cachePathForURL(url)); }));
}

// Bytes the decoder makes nothing of (no picture, or one over the decode limit) are a failed
// download: an error, and nothing kept in memory or on disk, so the next load asks again.
TEST_F(ImageLoaderTest, BytesTheDecoderRefusesAreAFailedDownload) {
    ImageLoader::shared().setDecoder([](const ImageBytes& bytes) {
        if (bytes->find("refused") != std::string::npos) return ImageLoaderDecoded{};
        return ImageLoaderDecoded{std::make_shared<std::string>(*bytes)};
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
    ImageLoader::shared().setDecoder([decodes](const ImageBytes& bytes) {
        ++*decodes;
        return ImageLoaderDecoded{std::make_shared<std::string>(*bytes)};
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

// One connection answered with a scripted head and then a body of `bodyBytes` written as fast as the
// client takes it (chunked when the head says so), until it is all sent or the client hangs up;
// with `hold`, nothing follows the head until the client hangs up.
class StreamingServer {
public:
    StreamingServer(std::string head, size_t bodyBytes, bool chunked, bool hold)
        : head_(std::move(head)), bodyBytes_(bodyBytes), chunked_(chunked), hold_(hold) {
        fd_ = listenOnLoopback(1, port_);
        thread_ = std::thread([this] { serveOne(); });
    }
    ~StreamingServer() {
        ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    // Body bytes written into the connection, once the server is done with it.
    size_t sentWhenDone() {
        if (thread_.joinable()) thread_.join();
        return sent_;
    }

private:
    void serveOne() {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            request.append(buf, static_cast<size_t>(n));
        }
        bool open = sendAll(c, head_);
        if (hold_) {
            while (open && ::recv(c, buf, sizeof buf, 0) > 0) {
            }
        }
        const std::string piece(64 * 1024, 'x');
        while (open && !hold_ && sent_ < bodyBytes_) {
            const size_t n = std::min(piece.size(), bodyBytes_ - sent_);
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", n);
            open = (!chunked_ || sendAll(c, size)) && sendAll(c, piece.substr(0, n)) && (!chunked_ || sendAll(c, "\r\n"));
            if (open) sent_ += n;
        }
        if (open && chunked_) sendAll(c, "0\r\n\r\n");
        ::close(c);
    }
    static bool sendAll(int c, const std::string& data) {
        for (size_t at = 0; at < data.size();) {
            ssize_t n = ::send(c, data.data() + at, data.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return false;
            at += static_cast<size_t>(n);
        }
        return true;
    }

    std::string head_;
    size_t bodyBytes_;
    bool chunked_, hold_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    size_t sent_ = 0;
};

// The most memory the process has held since the mark, in bytes (the kernel's peak resident size).
struct PeakMemory {
    PeakMemory() {
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from the present
        start = read("VmRSS:");
    }
    long long growth() const { return read("VmHWM:") - start; }
    static long long read(const std::string& field) {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind(field, 0) == 0) return std::stoll(line.substr(field.size())) * 1024;
        return 0;
    }
    long long start = 0;
};

// A download is bounded: refused on a stated length over the bound, ended once a body without one
// passes it. Nothing of it is kept, and the memory it took stays near the bound, far below the body.
TEST_F(ImageLoaderTest, APictureLongerThanTheBoundIsRefusedAndNothingKept) {
    constexpr size_t kBound = 1u << 20;
    constexpr size_t kHuge = size_t{256} << 20;
    Settings::shared().set("images.max_download_bytes", static_cast<int64_t>(kBound));
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8);
    const struct {
        const char* name;
        std::string head;
        size_t body;
        bool chunked, hold, refused;
    } cases[] = {
        // Only the stated length can end this one: its body never comes.
        {"stated length", "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(kHuge) + "\r\n\r\n" + png,
         0, false, true, true},
        {"no length", "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nTransfer-Encoding: chunked\r\n\r\n", kHuge, true, false, true},
        {"exactly the bound", "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(kBound) + "\r\n\r\n",
         kBound, false, false, false},
    };
    int after = 0;
    for (const auto& c : cases) {
        StreamingServer remote(c.head, c.body, c.chunked, c.hold);
        const std::string url = remote.url("/big.png");
        PeakMemory memory;
        ImageLoadResult r = loadAndWait(url);
        const long long growth = memory.growth();
        const size_t sent = remote.sentWhenDone();
        if (!c.refused) {
            ASSERT_TRUE(r.bytes) << c.name << ": " << (r.error ? r.error->localizedDescription() : "");
            EXPECT_EQ(r.bytes->size(), kBound) << c.name;
            EXPECT_TRUE(waitWithoutRunning([&] { return std::filesystem::exists(ImageLoader::cachePathForURL(url)); }));
            continue;
        }
        EXPECT_FALSE(r.bytes) << c.name;
        EXPECT_FALSE(r.decoded) << c.name;
        ASSERT_TRUE(r.error) << c.name;
        EXPECT_EQ(r.error->code, ImageLoaderTooLargeErrorType) << c.name << ": " << r.error->localizedDescription();
        EXPECT_FALSE(ImageLoader::shared().memoryCachedBytes(url)) << c.name;
        EXPECT_LT(sent, kHuge) << c.name << ": the download went on to the end";
        // Socket buffers, the transfer's handle and the sanitizers' bookkeeping, but not the body.
        EXPECT_LT(growth, static_cast<long long>(kHuge / 8)) << c.name;
        // Disk copies are written in turn on the network thread: a later one there means none came of this.
        const std::string later = server.url("/after" + std::to_string(++after) + ".png");
        ASSERT_TRUE(loadAndWait(later).bytes);
        ASSERT_TRUE(waitWithoutRunning([&] { return std::filesystem::exists(ImageLoader::cachePathForURL(later)); }));
        EXPECT_FALSE(std::filesystem::exists(ImageLoader::cachePathForURL(url))) << c.name;
        EXPECT_FALSE(ImageLoader::shared().cachedBytes(url)) << c.name;
    }
    Settings::shared().set("images.max_download_bytes", nullptr);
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
