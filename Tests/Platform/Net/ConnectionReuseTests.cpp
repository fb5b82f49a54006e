#include <gtest/gtest.h>

#include <algorithm>

#include "Foundation/NSRunLoop.h"
#include "KeepAliveServer.h"
#include "LoopbackServer.h"
#include "Net/HTTPExchange.h"

namespace {

struct Outcome {
    std::vector<std::string> events;
    std::shared_ptr<HTTPExchange> exchange;
    bool done() const { return !events.empty() && events.back() != "started"; }
};

struct Recorder : HTTPExchangeDelegate {
    Outcome* outcome;
    explicit Recorder(Outcome* o) : outcome(o) {}
    void requestStarted(const std::shared_ptr<HTTPExchange>&) override { outcome->events.push_back("started"); }
    void requestFinished(const std::shared_ptr<HTTPExchange>&) override { outcome->events.push_back("finished"); }
    void requestFailed(const std::shared_ptr<HTTPExchange>&) override { outcome->events.push_back("failed"); }
};

class ConnectionReuseTest : public ::testing::Test {
protected:
    void SetUp() override {
        NSRunLoop::mainRunLoop().reset();
        NSRunLoop::mainRunLoop().setClock(std::make_shared<ManualClock>());
    }
    void TearDown() override { NSRunLoop::mainRunLoop().reset(); }

    // Starts an exchange; `post` makes it a POST with a body, as a service request is.
    std::shared_ptr<HTTPExchange> start(const std::string& url, Outcome& outcome, bool post = false,
                                        double timeOut = 10, size_t maxBytes = 0) {
        auto ex = HTTPExchange::requestWithURL(url);
        if (post) {
            ex->addRequestHeader("Content-Type", "text/xml; charset=utf-8");
            ex->appendPostData("<soap:Envelope/>");
        }
        ex->setTimeOutSeconds(timeOut);
        ex->setMaxResponseBytes(maxBytes);
        ex->setFollowsRedirects(false);
        auto recorder = std::make_shared<Recorder>(&outcome);
        recorders_.push_back(recorder);
        ex->setDelegate(recorder);
        outcome.exchange = ex;
        ex->startAsynchronous();
        return ex;
    }
    Outcome runOne(const std::string& url, bool post = false) {
        Outcome o;
        start(url, o, post);
        EXPECT_TRUE(runMainLoopUntil([&] { return o.done(); }));
        return o;
    }

    std::vector<std::shared_ptr<Recorder>> recorders_;
};

TEST_F(ConnectionReuseTest, ExchangesWithOneHostShareOneConnection) {
    KeepAliveServer server;
    for (const char* path : {"/one", "/two", "/three"}) {
        Outcome o = runOne(server.url(path), true);
        ASSERT_EQ(o.events, (std::vector<std::string>{"started", "finished"})) << path;
        EXPECT_EQ(o.exchange->responseData(), KeepAliveServer::bodyFor(path, 1));
    }
    EXPECT_EQ(server.connections(), 1);
    EXPECT_EQ(server.requests(), 3);
}

TEST_F(ConnectionReuseTest, AServerThatClosesAfterEachAnswerIsAnsweredOnAFreshConnection) {
    KeepAliveServer server;
    server.closeAfterEachAnswer(true);
    int n = 0;
    for (bool post : {true, false, true}) {
        ++n;
        const std::string path = "/call-" + std::to_string(n);
        Outcome o = runOne(server.url(path), post);
        ASSERT_EQ(o.events.back(), "finished") << path;
        EXPECT_EQ(o.exchange->responseData(), KeepAliveServer::bodyFor(path, n));
    }
    EXPECT_EQ(server.connections(), 3);
    EXPECT_EQ(server.methods(), (std::vector<std::string>{"POST", "GET", "POST"}));
}

// A connection that dies when reused is retried by libcurl a few times, each time on another idle
// one if there is any; however many exchanges ran side by side before, the retry reaches a fresh
// connection and the answer.
TEST_F(ConnectionReuseTest, ARequestRefusedOnEveryReusedConnectionIsAnsweredOnAFreshOne) {
    KeepAliveServer server;
    server.delayAnswers(100);
    std::vector<Outcome> together(12);
    for (size_t i = 0; i < together.size(); ++i) start(server.url("/picture-" + std::to_string(i)), together[i]);
    ASSERT_TRUE(runMainLoopUntil([&] {
        return std::all_of(together.begin(), together.end(), [](const Outcome& o) { return o.done(); });
    }));
    ASSERT_GE(server.connections(), 8) << "the exchanges ran side by side";
    server.delayAnswers(0);
    server.freshConnectionsOnly("/save");
    const int before = server.connections();

    Outcome o = runOne(server.url("/save"), true);
    ASSERT_EQ(o.events.back(), "finished");
    EXPECT_EQ(o.exchange->responseData(), KeepAliveServer::bodyFor("/save", before + 1));
}

// However a POST ends, the next exchange (a GET, on the handle it leaves behind) gets its own whole
// answer: a connection left halfway through an answer is never used again, and nothing of the
// earlier exchange's options (body, method, limit, time-out) carries over.
struct EndCase {
    const char* name;
    bool holdHalfway;                  // the server stops halfway through the first answer
    bool cancel;                       // the first exchange is cancelled there
    double timeOut;                    // of the first exchange, in seconds
    size_t maxBytes;                   // the first answer's limit (0: none)
    std::vector<std::string> events;   // of the first exchange
    int nextConnection;               // the connection the next exchange is answered on
};

class ConnectionReuseEndTest : public ConnectionReuseTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ConnectionReuseEndTest, TheNextExchangeGetsItsOwnWholeAnswer) {
    const EndCase& c = GetParam();
    KeepAliveServer server;
    Outcome first;
    if (c.holdHalfway) server.holdHalfway("/first");
    auto ex = start(server.url("/first"), first, true, c.timeOut, c.maxBytes);
    if (c.cancel) {
        ASSERT_TRUE(waitWithoutRunning([&] { return server.isHolding(); }));
        ex->cancel();
    } else {
        ASSERT_TRUE(runMainLoopUntil([&] { return first.done(); }));
    }

    Outcome next = runOne(server.url("/next"));
    server.release();
    NSRunLoop::mainRunLoop().drain();
    EXPECT_EQ(first.events, c.events);
    ASSERT_EQ(next.events, (std::vector<std::string>{"started", "finished"}));
    EXPECT_EQ(next.exchange->responseStatusCode(), 200);
    EXPECT_EQ(next.exchange->responseData(), KeepAliveServer::bodyFor("/next", c.nextConnection));
    EXPECT_EQ(server.methods(), (std::vector<std::string>{"POST", "GET"}));

    // And the connection it used serves the one after.
    Outcome third = runOne(server.url("/third"));
    EXPECT_EQ(third.exchange->responseData(), KeepAliveServer::bodyFor("/third", c.nextConnection));
    EXPECT_EQ(server.connections(), c.nextConnection);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, ConnectionReuseEndTest,
    ::testing::Values(EndCase{"finished", false, false, 10, 0, {"started", "finished"}, 1},
                      EndCase{"cancelled", true, true, 10, 0, {}, 2},
                      EndCase{"timedout", true, false, 0.3, 0, {"started", "failed"}, 2},
                      EndCase{"toolong", false, false, 10, 100, {"started", "failed"}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
