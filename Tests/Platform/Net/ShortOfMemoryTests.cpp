// The network thread short of memory and of libcurl's handles. A program of its own: it replaces the
// allocator and two of libcurl's calls for every test in it.
#include <gtest/gtest.h>

#include <curl/curl.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <new>
#include <string>

#include "Foundation/NSRunLoop.h"
#include "HTTPClient.h"
#include "LoopbackServer.h"
#include "Net/HTTPExchange.h"
#include "Net/HTTPWorkUnderWay.h"

namespace {

// Allocations of kLarge bytes and more fail on a thread that has said so: memory running out as an
// answer grows, while the rest of the process goes on.
constexpr size_t kLarge = 4u << 20;
thread_local bool largeAllocationsFail = false;
std::atomic<size_t> largeAllocationsFailed{0};

void* allocate(size_t size) {
    if (largeAllocationsFail && size >= kLarge) {
        largeAllocationsFailed.fetch_add(1);
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

void* allocateOrNull(size_t size) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}

// libcurl's calls that make a handle and start its transfer, failing once when told to.
std::atomic<bool> failNextEasyInit{false};
std::atomic<bool> failNextAddHandle{false};

template <typename F>
F realCurl(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return allocateOrNull(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

extern "C" CURL* curl_easy_init() {
    if (failNextEasyInit.exchange(false)) return nullptr;
    static const auto real = realCurl<CURL* (*)()>("curl_easy_init");
    return real();
}

extern "C" CURLMcode curl_multi_add_handle(CURLM* multi, CURL* easy) {
    if (failNextAddHandle.exchange(false)) return CURLM_OUT_OF_MEMORY;
    static const auto real = realCurl<CURLMcode (*)(CURLM*, CURL*)>("curl_multi_add_handle");
    return real(multi, easy);
}

namespace {

struct Outcome : HTTPExchangeDelegate {
    int finished = 0;
    int failed = 0;
    void requestFinished(const std::shared_ptr<HTTPExchange>&) override { ++finished; }
    void requestFailed(const std::shared_ptr<HTTPExchange>&) override { ++failed; }
    bool over() const { return finished + failed > 0; }
};

class NetShortOfMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        NSRunLoop::mainRunLoop().reset();
        NSRunLoop::mainRunLoop().setClock(std::make_shared<ManualClock>());
        // Made now: libcurl makes a handle of its own for the connection cache as the client is made.
        HTTPClient::shared();
    }
    void TearDown() override {
        onNetworkThread([] { largeAllocationsFail = false; });
        NSRunLoop::mainRunLoop().reset();
    }

    // Runs `job` on the network thread and returns once it has.
    static void onNetworkThread(std::function<void()> job) {
        std::promise<void> ran;
        HTTPClient::shared().runOnNetworkThread([&ran, job] {
            job();
            ran.set_value();
        });
        ASSERT_EQ(ran.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    }

    // The exchange's outcome, once it has one.
    static std::shared_ptr<HTTPExchange> exchange(const std::string& url, const std::shared_ptr<Outcome>& outcome) {
        auto ex = HTTPExchange::requestWithURL(url);
        ex->setDelegate(outcome);
        ex->startAsynchronous();
        EXPECT_TRUE(runMainLoopUntil([&] { return outcome->over(); })) << "the exchange never ended";
        return ex;
    }
};

// First in the program: a handle is made only while none is left idle from an earlier exchange.
TEST_F(NetShortOfMemoryTest, AnExchangeLibcurlCannotStartFailsWithTheReasonAndTheNextOneRuns) {
    LoopbackServer server;
    const struct {
        std::atomic<bool>* failNext;
        const char* reason;
    } cases[] = {
        {&failNextEasyInit, "libcurl could not make a handle"},
        {&failNextAddHandle, "libcurl could not start the exchange"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        c.failNext->store(true);
        auto outcome = std::make_shared<Outcome>();
        auto ex = exchange(server.url("/refused"), outcome);
        EXPECT_EQ(outcome->failed, 1);
        ASSERT_TRUE(ex->error());
        EXPECT_NE(ex->error()->localizedDescription().find(c.reason), std::string::npos) << ex->error()->localizedDescription();
        EXPECT_FALSE(c.failNext->exchange(false)) << "libcurl was not asked (a handle left idle by an earlier exchange?)";
        EXPECT_TRUE(HTTPWorkUnderWay().empty());

        auto next = std::make_shared<Outcome>();
        exchange(server.url("/next"), next);
        EXPECT_EQ(next->finished, 1);
    }
    EXPECT_EQ(server.requestCount(), 2u);
}

// Memory that runs out as a large answer grows on the network thread fails that exchange with the
// reason; the process lives and the thread goes on with the next.
TEST_F(NetShortOfMemoryTest, ALargeAnswerThatRunsOutOfMemoryFailsItsExchangeAndTheThreadGoesOn) {
    LoopbackServer server;
    const std::string large(16u << 20, 'x');
    server.setHandler([&large](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.path == "/large" ? large : std::string("small"), "text/plain");
    });
    onNetworkThread([] { largeAllocationsFail = true; });

    auto outcome = std::make_shared<Outcome>();
    auto ex = exchange(server.url("/large"), outcome);
    EXPECT_GT(largeAllocationsFailed.load(), 0u);
    EXPECT_EQ(outcome->failed, 1);
    ASSERT_TRUE(ex->error());
    EXPECT_NE(ex->error()->localizedDescription().find(std::bad_alloc().what()), std::string::npos)
        << ex->error()->localizedDescription();
    EXPECT_LT(ex->responseData().size(), kLarge) << "the part read is let go";
    EXPECT_TRUE(HTTPWorkUnderWay().empty());

    auto next = std::make_shared<Outcome>();
    auto small = exchange(server.url("/small"), next);
    EXPECT_EQ(next->finished, 1);
    EXPECT_EQ(small->responseString(), "small");
}

}  // namespace
