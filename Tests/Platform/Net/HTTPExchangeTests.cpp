/*
 * Tests for HTTPExchange, run against loopback servers. Each test starts one or more exchanges on
 * a main run loop that SetUp has reset and given a ManualClock. It then either pumps that loop
 * until the recorder sees a finished or failed report, or waits without running it so that reports
 * stay queued. Checks cover the answer, the order and thread of delegate calls, the network
 * thread's wake-up counter and the loop's pending-task and outside-work counts. The network thread
 * and its client are shared across tests, so any hook or blocking job a test installs must be
 * undone before it ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <new>
#include <mutex>
#include <thread>

#include "Foundation/NSRunLoop.h"
#include "HTTPClient.h"
#include "LoopbackServer.h"
#include "Net/HTTPExchange.h"
#include "Net/HTTPWorkUnderWay.h"

namespace {

// Collects delegate reports in the order they arrive, together with whether each came on the main
// thread. The fixture makes a fresh one per test; a test that needs a second exchange's reports
// kept apart makes its own.
struct Recorder : HTTPExchangeDelegate {
    std::vector<std::string> events;
    std::vector<bool> onMainThread;
    // Both vectors are pushed together, so index i of onMainThread belongs to event i.
    void note(const std::string& e) {
        events.push_back(e);
        onMainThread.push_back(NSRunLoop::mainRunLoop().isMainThread());
    }
    void requestStarted(const std::shared_ptr<HTTPExchange>&) override { note("started"); }
    void requestFinished(const std::shared_ptr<HTTPExchange>&) override { note("finished"); }
    void requestFailed(const std::shared_ptr<HTTPExchange>&) override { note("failed"); }
    // A cancelled exchange that reports nothing never becomes done, which is why the cancel tests
    // wait on a second exchange instead.
    bool done() const { return !events.empty() && events.back() != "started"; }
};

class HTTPExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Resetting before the clock is set keeps queued tasks from an earlier test from running
        // in this one.
        NSRunLoop::mainRunLoop().reset();
        NSRunLoop::mainRunLoop().setClock(std::make_shared<ManualClock>());
        recorder = std::make_shared<Recorder>();
    }
    void TearDown() override { NSRunLoop::mainRunLoop().reset(); }

    // An empty body appends no post data at all. The delegate is set before the start, so the
    // start report reaches the recorder.
    std::shared_ptr<HTTPExchange> start(const std::string& url, const std::string& body = "") {
        auto ex = HTTPExchange::requestWithURL(url);
        if (!body.empty()) ex->appendPostData(body);
        ex->setDelegate(recorder);
        ex->startAsynchronous();
        return ex;
    }

    std::shared_ptr<Recorder> recorder;
};

TEST_F(HTTPExchangeTest, PostReportsStartThenFinishOnTheMainThreadWithTheAnswer) {
    LoopbackServer server;
    server.setHandler([](const httplib::Request& req, httplib::Response& res) {
        res.set_header("X-Echo-Length", std::to_string(req.body.size()));
        res.set_content("答案:" + req.body, "text/plain; charset=utf-8");
    });
    auto ex = HTTPExchange::requestWithURL(server.url("/echo"));
    ex->addRequestHeader("X-One", "1");
    // "héllo" is five characters but six UTF-8 bytes, since é takes two; both the echoed length
    // and Content-Length check that count.
    ex->appendPostData("héllo");
    ex->setDelegate(recorder);
    ex->startAsynchronous();
    ASSERT_TRUE(runMainLoopUntil([&] { return recorder->done(); }));

    EXPECT_EQ(recorder->events, (std::vector<std::string>{"started", "finished"}));
    EXPECT_EQ(recorder->onMainThread, (std::vector<bool>{true, true}));
    EXPECT_EQ(ex->responseStatusCode(), 200);
    EXPECT_EQ(ex->responseStatusMessage(), "HTTP/1.1 200 OK");
    EXPECT_EQ(ex->responseString(), "答案:héllo");
    EXPECT_EQ(ex->responseHeader("x-echo-length"), "6");  // bytes of the UTF-8 body
    EXPECT_FALSE(ex->error());
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].header("X-One"), "1");
    EXPECT_EQ(seen[0].header("Content-Length"), "6");
}

TEST_F(HTTPExchangeTest, ALaterHeaderValueReplacesTheEarlierInItsPlace) {
    // The raw server answers with these fixed bytes and records the request's header lines as
    // sent. Any header the client added on its own would therefore show up in headerLines.
    RawLoopbackServer raw("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    auto ex = HTTPExchange::requestWithURL(raw.url("/order"));
    ex->addRequestHeader("Host", "example.test");
    ex->addRequestHeader("B-Second", "old");
    ex->addRequestHeader("A-Third", "3");
    // The name differs from "B-Second" only in case. The expected lines show that the value is
    // replaced where the header first stood and that the first spelling is kept.
    ex->addRequestHeader("b-second", "new");
    ex->setRequestMethod("POST");
    ex->appendPostData("xy");
    ex->setDelegate(recorder);
    ex->startAsynchronous();
    ASSERT_TRUE(runMainLoopUntil([&] { return recorder->done(); }));
    // Exactly the caller's headers, in the order first added, and nothing of the client's own.
    EXPECT_EQ(raw.headerLines(),
              (std::vector<std::string>{"Host: example.test", "B-Second: new", "A-Third: 3", "Content-Length: 2"}));
}

// An HTTP error status still ends in "finished"; the failure tests below fail only on connection,
// time-out or request-creation errors.
TEST_F(HTTPExchangeTest, NonSuccessStatusFinishesWithItsStatusLine) {
    LoopbackServer server;
    server.setHandler([](const httplib::Request&, httplib::Response& res) {
        res.status = 500;
        res.set_content("<fault/>", "text/xml");
    });
    auto ex = start(server.url("/fault"), "x");
    ASSERT_TRUE(runMainLoopUntil([&] { return recorder->done(); }));
    EXPECT_EQ(recorder->events.back(), "finished");
    EXPECT_EQ(ex->responseStatusCode(), 500);
    EXPECT_EQ(ex->responseStatusMessage(), "HTTP/1.1 500 Internal Server Error");
}

TEST_F(HTTPExchangeTest, AnswerInAnotherCharsetIsReadAsUTF8) {
    LoopbackServer server;
    server.setHandler([](const httplib::Request& req, httplib::Response& res) {
        // The body is the same single byte "\xe9" on both paths; only the /latin path names its
        // charset.
        if (req.path == "/latin") res.set_content("caf\xe9", "text/plain; charset=ISO-8859-1");
        else res.set_content("caf\xe9", "text/plain");
    });
    auto named = start(server.url("/latin"));
    ASSERT_TRUE(runMainLoopUntil([&] { return recorder->done(); }));
    // responseString converts to UTF-8, while responseData, checked next, keeps the byte as it
    // came.
    EXPECT_EQ(named->responseString(), "café");
    EXPECT_EQ(named->responseData(), "caf\xe9");

    // Clearing lets done() wait for the second exchange instead of seeing the first one's
    // "finished".
    recorder->events.clear();
    auto unnamed = HTTPExchange::requestWithURL(server.url("/plain"));
    // With no charset in the Content-Type, this default decides how the bytes are read, giving the
    // same "café" as the named case.
    unnamed->setDefaultResponseEncoding("ISO-8859-1");
    unnamed->setDelegate(recorder);
    unnamed->startAsynchronous();
    ASSERT_TRUE(runMainLoopUntil([&] { return recorder->done(); }));
    EXPECT_EQ(unnamed->responseString(), "café");
}

// What an answer reader saw, made where it ran.
struct ReaderSaw {
    bool onMainThread = true;
    int status = 0;
    std::string text, bytes;
};

TEST_F(HTTPExchangeTest, TheAnswerReaderRunsOffTheMainThreadAndTheReportCarriesWhatItMade) {
    LoopbackServer server;
    server.setHandler([](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/latin") res.set_content("caf\xe9", "text/plain; charset=ISO-8859-1");
        else res.set_content("答案", "text/plain; charset=utf-8");
    });
    for (const char* path : {"/latin", "/utf8"}) {
        SCOPED_TRACE(path);
        recorder->events.clear();
        auto ex = HTTPExchange::requestWithURL(server.url(path));
        // The reader returns an untyped pointer. The static_pointer_cast below is sound only
        // because this lambda always makes a ReaderSaw.
        ex->setAnswerReader([](int status, const std::string& text, const std::string& bytes) -> std::shared_ptr<void> {
            return std::make_shared<ReaderSaw>(ReaderSaw{NSRunLoop::mainRunLoop().isMainThread(), status, text, bytes});
        });
        ex->setDelegate(recorder);
        ex->startAsynchronous();
        ASSERT_TRUE(runMainLoopUntil([&] { return recorder->done(); }));
        EXPECT_EQ(recorder->events.back(), "finished");
        auto saw = std::static_pointer_cast<ReaderSaw>(ex->answerRead());
        ASSERT_TRUE(saw);
        // The reader ran on another thread, yet its results are read here on the main thread after
        // the report.
        EXPECT_FALSE(saw->onMainThread);
        EXPECT_EQ(saw->status, 200);
        // The text the main thread would have made, and the bytes as they came.
        EXPECT_EQ(saw->text, ex->responseString());
        EXPECT_EQ(saw->bytes, ex->responseData());
    }
}

TEST_F(HTTPExchangeTest, NoAnswerReaderRunsForAFailedExchange) {
    // closedLoopbackPort gives a port nothing listens on, so the connection is refused before any
    // answer exists for a reader.
    auto ex = HTTPExchange::requestWithURL("http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/");
    bool ran = false;
    ex->setAnswerReader([&ran](int, const std::string&, const std::string&) -> std::shared_ptr<void> {
        ran = true;
        return std::make_shared<int>(1);
    });
    ex->setDelegate(recorder);
    ex->startAsynchronous();
    ASSERT_TRUE(runMainLoopUntil([&] { return recorder->done(); }));
    EXPECT_EQ(recorder->events.back(), "failed");
    EXPECT_FALSE(ran);
    EXPECT_FALSE(ex->answerRead());
}

// What runs on the network thread for an exchange or as a job and throws (memory ran out while an
// answer was read, say) fails that exchange or is reported to the job's owner; the thread goes on
// with the next exchange.
TEST_F(HTTPExchangeTest, WhatThrowsOnTheNetworkThreadFailsItsExchangeOrJobAndTheThreadGoesOn) {
    LoopbackServer server;
    auto ex = HTTPExchange::requestWithURL(server.url("/read"));
    // The reader throws instead of returning; the checks below show the exchange fails with the
    // exception's what() text inside its error description.
    ex->setAnswerReader([](int, const std::string&, const std::string&) -> std::shared_ptr<void> { throw std::bad_alloc(); });
    ex->setDelegate(recorder);
    ex->startAsynchronous();
    ASSERT_TRUE(runMainLoopUntil([&] { return recorder->done(); }));
    EXPECT_EQ(recorder->events.back(), "failed");
    ASSERT_TRUE(ex->error());
    EXPECT_NE(ex->error()->localizedDescription().find(std::bad_alloc().what()), std::string::npos);
    EXPECT_FALSE(ex->answerRead());

    std::promise<std::string> told;
    // The failure callback is awaited through a future while the main loop is not run, so the
    // job's failure reaches its owner without the main thread.
    HTTPClient::shared().runOnNetworkThread([] { throw std::bad_alloc(); }, [&told](const JobFailure& f) { told.set_value(f.what); });
    auto failure = told.get_future();
    ASSERT_EQ(failure.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(failure.get(), std::bad_alloc().what());

    recorder->events.clear();
    auto next = start(server.url("/next"));
    ASSERT_TRUE(runMainLoopUntil([&] { return recorder->done(); }));
    EXPECT_EQ(recorder->events.back(), "finished");
    // Neither the failed exchange nor the thrown job may stay counted as outside work once
    // everything has reported.
    EXPECT_TRUE(runMainLoopUntil([] { return NSRunLoop::mainRunLoop().outsideWorkCount() == 0; }));
}

struct FailureCase {
    const char* name;
    int64_t code;
};

class HTTPExchangeFailureTest : public HTTPExchangeTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(HTTPExchangeFailureTest, FailureCarriesTheClientCode) {
    const FailureCase& c = GetParam();
    LoopbackServer server;
    std::string url;
    double timeOut = 10;
    // The case name picks the setup; "badurl" falls to the last branch with a scheme the client
    // cannot use.
    if (std::string(c.name) == "refused") {
        url = "http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/";
    } else if (std::string(c.name) == "timeout") {
        server.holdAnswers();
        url = server.url("/slow");
        // The server holds its answer, so only this short time-out can end the exchange.
        timeOut = 0.3;
    } else {
        url = "nope://what";
    }
    auto ex = HTTPExchange::requestWithURL(url);
    ex->setTimeOutSeconds(timeOut);
    ex->setDelegate(recorder);
    ex->startAsynchronous();
    ASSERT_TRUE(runMainLoopUntil([&] { return recorder->done(); }));
    EXPECT_EQ(recorder->events.back(), "failed");
    ASSERT_TRUE(ex->error());
    EXPECT_EQ(ex->error()->domain, HTTPExchangeErrorDomain);
    EXPECT_EQ(ex->error()->code, c.code);
    EXPECT_FALSE(ex->error()->localizedDescription().empty());
}

INSTANTIATE_TEST_SUITE_P(Failures, HTTPExchangeFailureTest,
                         ::testing::Values(FailureCase{"refused", HTTPConnectionFailureErrorType},
                                           FailureCase{"timeout", HTTPRequestTimedOutErrorType},
                                           FailureCase{"badurl", HTTPUnableToCreateRequestErrorType}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HTTPExchangeTest, CancelWhileRunningReportsNothing) {
    LoopbackServer server;
    server.holdAnswers();
    auto ex = start(server.url("/held"));
    // Waiting without running the loop keeps the start report queued; a request count of one means
    // the transfer is live on the network thread.
    ASSERT_TRUE(waitWithoutRunning([&] { return server.requestCount() == 1; }));
    const uint64_t wakeups = HTTPClient::shared().wakeups();
    ex->clearDelegatesAndCancel();
    // Cancelling a live transfer costs exactly one wake-up of the network thread.
    EXPECT_EQ(HTTPClient::shared().wakeups(), wakeups + 1) << "the network thread stops the transfer";
    server.release();
    // A later exchange on the same thread and server: by its end the first would have reported.
    auto later = std::make_shared<Recorder>();
    auto second = HTTPExchange::requestWithURL(server.url("/after"));
    second->setDelegate(later);
    second->startAsynchronous();
    ASSERT_TRUE(runMainLoopUntil([&] { return later->done(); }));
    // Drains whatever the network thread posted, so a late report from the first exchange would
    // land in `recorder` before the counts are checked.
    NSRunLoop::mainRunLoop().drain();
    EXPECT_EQ(std::count(recorder->events.begin(), recorder->events.end(), "finished"), 0);
    EXPECT_EQ(std::count(recorder->events.begin(), recorder->events.end(), "failed"), 0);
    EXPECT_TRUE(ex->isCancelled());
}

// A list's rows ask for their pictures one after another: what is handed to the network thread
// before it takes it is one wake-up, not one each, and none of it is lost, whatever its kind.
TEST_F(HTTPExchangeTest, WorkHandedOverTogetherWakesTheNetworkThreadOnce) {
    LoopbackServer server;
    std::mutex mutex;
    std::condition_variable changed;
    bool busy = false, go = false;
    int ran = 0;
    // The job holds the network thread until `go` is set. The test first waits on `busy`, so
    // everything handed over afterwards piles up while the thread is taken.
    HTTPClient::shared().runOnNetworkThread([&] {
        std::unique_lock lock(mutex);
        busy = true;
        changed.notify_all();
        changed.wait(lock, [&] { return go; });
    });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return busy; }));
    }
    // Baseline taken after the blocking job was taken, so only the later hand-overs are counted.
    const uint64_t wakeups = HTTPClient::shared().wakeups();
    for (int i = 0; i < 3; ++i)
        HTTPClient::shared().runOnNetworkThread([&] {
            std::lock_guard lock(mutex);
            ++ran;
        });
    auto ex = start(server.url("/along"));
    // This exchange is started and cancelled while the thread is still blocked. Its start and its
    // cancel join the same batch as the three jobs and `ex`.
    auto dropped = HTTPExchange::requestWithURL(server.url("/dropped"));
    dropped->setDelegate(std::make_shared<Recorder>());
    dropped->startAsynchronous();
    dropped->clearDelegatesAndCancel();
    // Three jobs, two starts and a cancel together must raise the counter by one.
    EXPECT_EQ(HTTPClient::shared().wakeups(), wakeups + 1);
    {
        std::lock_guard lock(mutex);
        go = true;
    }
    changed.notify_all();
    ASSERT_TRUE(runMainLoopUntil([&] { return recorder->done(); }));
    EXPECT_EQ(recorder->events.back(), "finished");
    // The jobs write `ran` under this mutex, so it is read under it too.
    std::lock_guard lock(mutex);
    EXPECT_EQ(ran, 3);
}

// What a wait that gives up names: each exchange out, by its service operation or its address, until
// it has ended, however it ended.
TEST_F(HTTPExchangeTest, WorkUnderWayNamesEachExchangeUntilItEnds) {
    LoopbackServer server;
    server.holdAnswers();
    auto soap = HTTPExchange::requestWithURL(server.url("/tools/AppService.asmx"));
    // With this SOAPAction header the exchange is named by its operation, as the expected string
    // below shows; a plain GET is named by method and URL instead.
    soap->addRequestHeader("SOAPAction", "http://ns.test/GetOrderList");
    soap->appendPostData("<x/>");
    soap->setDelegate(recorder);
    soap->startAsynchronous();
    auto other = std::make_shared<Recorder>();
    auto picture = HTTPExchange::requestWithURL(server.url("/p/1.jpg"));
    picture->setDelegate(other);
    picture->startAsynchronous();
    auto named = [](const std::string& name) {
        auto work = HTTPWorkUnderWay();
        return std::find(work.begin(), work.end(), name) != work.end();
    };
    // The names are listed right after startAsynchronous, before the server has seen either
    // request.
    EXPECT_TRUE(named("the exchange GetOrderList"));
    EXPECT_TRUE(named("the exchange GET " + server.url("/p/1.jpg")));
    ASSERT_TRUE(waitWithoutRunning([&] { return server.requestCount() == 2; }));
    picture->clearDelegatesAndCancel();
    // The cancelled picture drops out of the list without the main loop running.
    ASSERT_TRUE(waitWithoutRunning([&] { return !named("the exchange GET " + server.url("/p/1.jpg")); }));
    EXPECT_TRUE(named("the exchange GetOrderList"));
    server.release();
    ASSERT_TRUE(runMainLoopUntil([&] { return recorder->done(); }));
    // The list is read after the report has run, so an exchange that ended normally is gone too.
    EXPECT_FALSE(named("the exchange GetOrderList"));
}

TEST_F(HTTPExchangeTest, CancelAfterTheTransferCompletedReportsNothing) {
    LoopbackServer server;
    auto ex = start(server.url("/quick"));
    // The answer is in and its report queued for the main thread, which has not run yet.
    ASSERT_TRUE(waitWithoutRunning([&] { return ex->isFinished() && NSRunLoop::mainRunLoop().pendingTaskCount() >= 2; }));
    const uint64_t wakeups = HTTPClient::shared().wakeups();
    ex->cancel();
    // The transfer already ended, so the cancel asks nothing of the network thread.
    EXPECT_EQ(HTTPClient::shared().wakeups(), wakeups) << "nothing is left for the network thread to stop";
    NSRunLoop::mainRunLoop().drain();
    EXPECT_TRUE(recorder->events.empty());
    // Cancelling before the report has run leaves no status visible, even though the answer
    // arrived.
    EXPECT_EQ(ex->responseStatusCode(), 0);
}

// The answer reaches the main thread as one task that also ends the exchange's outside work: one
// wake-up of the main thread per answer, and the exchange counts as over once it is reported.
TEST_F(HTTPExchangeTest, TheResultAndTheEndOfTheExchangeAreOneTask) {
    LoopbackServer server;
    auto& loop = NSRunLoop::mainRunLoop();
    auto ex = start(server.url("/one"));
    ASSERT_TRUE(waitWithoutRunning([&] { return ex->isFinished(); }));
    // The network thread's round that finished it is over: it has posted all it would for it.
    ASSERT_TRUE(waitForTheNetworkRoundToEnd());
    EXPECT_EQ(loop.pendingTaskCount(), 2u) << "the start and the result, nothing more";
    EXPECT_EQ(loop.outsideWorkCount(), 1u);
    // One runOnce delivers both queued tasks and empties the queue; the result and the end of the
    // outside work run as one task.
    EXPECT_TRUE(loop.runOnce());
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"started", "finished"}));
    EXPECT_EQ(loop.outsideWorkCount(), 0u);
    EXPECT_EQ(loop.pendingTaskCount(), 0u);
}

// A busy machine may stop the network thread between posting a result and marking its transfer
// done. Once the report has run, nothing is under way and the exchange must read as finished:
// whoever waits for it has nothing else left to wait for.
TEST_F(HTTPExchangeTest, AReportedExchangeIsFinishedWhereverTheNetworkThreadIs) {
    LoopbackServer server;
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false;
        bool open = false;
    };
    auto gate = std::make_shared<Gate>();
    // The hook runs on the network thread just after it posts a result and holds it there. The
    // 30-second limit frees it if an assertion ends the test before `open` is set.
    HTTPClient::shared().setResultPostedHook([gate] {
        std::unique_lock<std::mutex> lock(gate->mutex);
        gate->held = true;
        gate->changed.notify_all();
        gate->changed.wait_for(lock, std::chrono::seconds(30), [&] { return gate->open; });
    });
    auto ex = start(server.url("/held"));
    // The report is awaited while the network thread may still be stuck inside the hook.
    ASSERT_TRUE(runMainLoopUntil([&] { return recorder->done(); }));
    {
        std::unique_lock<std::mutex> lock(gate->mutex);
        // Waiting for `held` ensures the checks below run while the network thread is stopped
        // between posting and marking the transfer done.
        ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(30), [&] { return gate->held; }));
    }
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"started", "finished"}));
    EXPECT_EQ(NSRunLoop::mainRunLoop().outsideWorkCount(), 0u);
    EXPECT_TRUE(ex->isFinished());
    EXPECT_FALSE(ex->isExecuting());
    {
        // The gate is opened before the hook is cleared, so the network thread is not left waiting
        // on it.
        std::lock_guard<std::mutex> lock(gate->mutex);
        gate->open = true;
    }
    gate->changed.notify_all();
    // The shared client keeps the hook across tests unless it is removed here.
    HTTPClient::shared().setResultPostedHook(nullptr);
}

// The app's request object cancels its exchange when it is released, reported or not: for one
// already reported that is no work for the network thread, and the next exchange still goes.
TEST_F(HTTPExchangeTest, ReleasingAReportedExchangeLeavesTheNetworkThreadAsleep) {
    LoopbackServer server;
    auto ex = start(server.url("/done"));
    ASSERT_TRUE(runMainLoopUntil([&] { return recorder->done(); }));
    const uint64_t wakeups = HTTPClient::shared().wakeups();
    ex->clearDelegatesAndCancel();
    // Dropping the last reference after the cancel must not wake the network thread either, since
    // the exchange already reported.
    ex.reset();
    EXPECT_EQ(HTTPClient::shared().wakeups(), wakeups);
    EXPECT_EQ(recorder->events, (std::vector<std::string>{"started", "finished"}));

    auto next = std::make_shared<Recorder>();
    auto again = HTTPExchange::requestWithURL(server.url("/next"));
    again->setDelegate(next);
    again->startAsynchronous();
    ASSERT_TRUE(runMainLoopUntil([&] { return next->done(); }));
    EXPECT_EQ(next->events.back(), "finished");
}

TEST_F(HTTPExchangeTest, FetchDeliversEvenWhenTheCallerDropsTheExchange) {
    LoopbackServer server;
    server.setHandler([](const httplib::Request& req, httplib::Response& res) {
        // The body echoes the request header, so a page of "1" shows the header was sent.
        res.set_content(req.get_header_value("installedWechat"), "text/html");
    });
    std::string page;
    int calls = 0;
    // The exchange is not kept by the caller. The callback must still run once, and the drain
    // below would surface a second call.
    HTTPExchange::fetch(server.url("/page.html"), {{"installedWechat", "1"}},
                        [&](const std::shared_ptr<HTTPExchange>& ex) {
                            ++calls;
                            page = ex->responseString();
                        });
    ASSERT_TRUE(runMainLoopUntil([&] { return calls > 0; }));
    NSRunLoop::mainRunLoop().drain();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(page, "1");
    EXPECT_EQ(server.requests().at(0).method, "GET");
}

TEST_F(HTTPExchangeTest, HostIsTheNameWithoutPort) {
    EXPECT_EQ(HTTPExchange::requestWithURL("http://127.0.0.1:8080/tools/AppService.asmx")->host(), "127.0.0.1");
    EXPECT_EQ(HTTPExchange::requestWithURL("http://svc.example.test/a")->host(), "svc.example.test");
    // Text that does not parse as a URL gives an empty host rather than failing.
    EXPECT_EQ(HTTPExchange::requestWithURL("not a url")->host(), "");
}

}  // namespace

namespace {

TEST(HTTPClientShutdownTest, ExitWithAnExchangeInFlightEndsCleanly) {
    // The threadsafe style runs the test afresh in the child process instead of forking the
    // running one, which matters because the client keeps a network thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child leaves the process while the network thread waits on an answer: stopping that
    // thread at exit must neither hang nor crash.
    EXPECT_EXIT(
        {
            LoopbackServer server;
            server.holdAnswers();
            HTTPExchange::requestWithURL(server.url("/never"))->startAsynchronous();  // held by the client alone
            waitWithoutRunning([&] { return server.requestCount() == 1; });
            NSRunLoop::mainRunLoop().drain();  // the start report no longer holds the exchange
            std::exit(server.requestCount() == 1 ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
