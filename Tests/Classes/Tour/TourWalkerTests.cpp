// A reply can end the session while a walk waits (every screen sends the app back to the login page
// on code 40105): the walk then stops with its reason instead of going on with screens that have gone.
// A step waits for work under way however long it takes on the clock, within its real time, and
// when that is over it names the work it waited for.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include "../AppShell/AppShellFixture.h"
#include "StopSignalsPutBack.h"
#include "../../Support/CapturedLog.h"
#include "Foundation/NSTimer.h"
#include "Tour/TourWalker.h"
#include "Common/Service/NetWebServiceRequest.h"
#include "Common/Service/SoapEnvelope.h"
namespace {

class TourWalkerTest : public AppShellFixture {
protected:
    // What a screen does with an answer of 40105, `seconds` from now on the app's clock.
    void sessionEndsIn(double seconds) {
        auto app = delegate_;
        NSTimer::scheduledTimerWithTimeInterval(seconds, false, [app](const std::shared_ptr<NSTimer>&) { app->backToLoginPage(); });
    }
    // Logged in, on the tour's clock: it moves only while no outside work is under way.
    void loggedInOnTheToursClock() {
        loggedInBefore();
        clock_->setWaitsForOutsideWork(true);
    }
    struct SlowAnswer;
    // A GetStore that the service holds until the test releases it and then answers two seconds of
    // real time later, as a slow service would. Sent once the start's own replies are read, so that
    // the scripted answer is its own.
    SlowAnswer sendHeldAndSlowGetStore();
};

class PushedScreen : public UIViewController {};

// A request of the app's own kind, whose answer (or failure) is noted with the clock's time then.
struct Answered : NetWebServiceRequestDelegate {
    std::shared_ptr<ManualClock> clock;
    bool answered = false;
    double at = 0;
    explicit Answered(std::shared_ptr<ManualClock> c) : clock(std::move(c)) {}
    void netRequestFinished(const std::shared_ptr<NetWebServiceRequest>&, const std::string&, const std::string&) override { note(); }
    void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>&, const NetError&) override { note(); }
    void note() {
        answered = true;
        at = clock->now();
    }
};

std::shared_ptr<NetWebServiceRequest> sendGetStore(const std::shared_ptr<Answered>& delegate) {
    auto r = NetWebServiceRequest::serviceRequestUrl(SoapEnvelope::serviceURL(), SoapEnvelope::soapAction("GetStore"),
                                                     "GetStore", SoapEnvelope::none("GetStore"));
    r->setUserInfo(nullptr);
    r->setDelegate(delegate);
    r->startAsynchronous();
    return r;
}

struct TourWalkerTest::SlowAnswer {
    std::shared_ptr<Answered> delegate;
    double asked = 0;  // the clock's time when it was sent
    std::shared_ptr<NetWebServiceRequest> request;
};

TourWalkerTest::SlowAnswer TourWalkerTest::sendHeldAndSlowGetStore() {
    EXPECT_TRUE(waitFor([] { return repliesRead(); }));
    ScriptedAnswer slow = ScriptedAnswer::delayed(2);
    slow.hold = true;
    service_->scriptNext("GetStore", slow);
    SlowAnswer answer{std::make_shared<Answered>(clock_), clock_->now(), nullptr};
    answer.request = sendGetStore(answer.delegate);
    return answer;
}

TEST_F(TourWalkerTest, TabRootIsNotReachedWhenTheTabBarGoesMeanwhile) {
    loggedInBefore();
    TourWalker w(home_ + "/tour", 60, 1);
    ASSERT_TRUE(w.toTabRoot(0)) << w.result().error;
    sessionEndsIn(0.2);
    EXPECT_FALSE(w.toTabRoot(2));
    EXPECT_EQ(w.result().error, "the tab bar has gone (waited 1 s on the app's clock with nothing under way)");
    EXPECT_TRUE(onLoginPage());
    EXPECT_FALSE(w.tabs());
    EXPECT_FALSE(w.selectedStack());
}

TEST_F(TourWalkerTest, AScreenWaitedForMustStillBeThereWhenTheWaitEnds) {
    loggedInBefore();
    TourWalker w(home_ + "/tour", 60, 1);
    ASSERT_TRUE(w.toTabRoot(0)) << w.result().error;
    auto stack = w.selectedStack();
    ASSERT_TRUE(stack);
    stack->pushViewController(std::make_shared<PushedScreen>(), true);
    sessionEndsIn(0.2);
    EXPECT_FALSE(w.waitForTop<PushedScreen>("pushed screen"));
    EXPECT_EQ(w.result().error.rfind("no pushed screen (", 0), 0u) << w.result().error;
    EXPECT_FALSE(w.topAs<PushedScreen>());
    EXPECT_TRUE(onLoginPage());
}

// An answer slow in real time holds the tour's clock where it is, so the wait outlasts its clock
// limit many times over; the answer is read at the time it was asked for.
TEST_F(TourWalkerTest, AWaitOutlastsItsClockLimitWhileAnAnswerIsOnItsWay) {
    loggedInOnTheToursClock();
    TourWalker w(home_ + "/tour", 60, 0.2);
    // Its two seconds of real time once released are ten times the wait's clock limit.
    const auto slow = sendHeldAndSlowGetStore();
    std::atomic<bool> wasHeld{false};
    std::thread slowService([&] {
        wasHeld = service_->waitForHeld(1, std::chrono::seconds(30)) && service_->heldAnswers() == 1;
        service_->releaseHeld("GetStore");
    });
    const bool waited = w.waitFor([&] { return slow.delegate->answered; });
    slowService.join();
    EXPECT_TRUE(wasHeld);
    EXPECT_TRUE(waited) << w.result().error;
    EXPECT_EQ(slow.delegate->at, slow.asked);
}

// A step over its real time gives up even while work is under way, and names that work; the clock
// has not moved meanwhile.
TEST_F(TourWalkerTest, AStepOverItsRealTimeNamesTheWorkStillUnderWay) {
    loggedInOnTheToursClock();
    TourWalker w(home_ + "/tour", 1, 15);
    // Held past the step's one second of real time: released only after the step has given up.
    const auto slow = sendHeldAndSlowGetStore();
    EXPECT_FALSE(w.waitFor([&] { return slow.delegate->answered; }));
    w.fail("no store record");
    EXPECT_EQ(clock_->now(), slow.asked);
    const std::string& error = w.result().error;
    EXPECT_EQ(error.rfind("no store record (the step took ", 0), 0u) << error;
    EXPECT_NE(error.find(" s of real time, over its limit of 1 s; still under way: "), std::string::npos) << error;
    EXPECT_NE(error.find("the exchange GetStore"), std::string::npos) << error;
    service_->releaseHeld("GetStore");
    EXPECT_TRUE(NSRunLoop::mainRunLoop().waitForOutsideWork(30));
    EXPECT_TRUE(slow.delegate->answered);
}

// Turns of the main run loop that ran a task or a timer, counted from the first wait below on.
std::atomic<unsigned long> turnsThatRan{0};

// The main run loop, with nothing queued and nothing else posting to it, runs a task within a
// generous limit of real time: true when one came. It sleeps until a post wakes it.
bool aTaskArrives(NSRunLoop& loop) {
    static const bool counting = (loop.addTurnEndObserver([] { ++turnsThatRan; }), true);
    (void)counting;
    const unsigned long before = turnsThatRan.load();
    return loop.runUntil([&] { return turnsThatRan.load() > before; }, 60);
}

struct StopCase {
    const char* name;
    int signal;
    bool fromAnotherThread;   // kill() from another thread: the handler runs on whichever thread takes it
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class TourStopSignalTest : public ::testing::TestWithParam<StopCase> {
protected:
    StopSignalsPutBack putBack_;
    void SetUp() override { NSRunLoop::mainRunLoop().reset(); }
    void TearDown() override { NSRunLoop::mainRunLoop().reset(); }
    static void send(const StopCase& c) {
        if (!c.fromAnotherThread) {
            ASSERT_EQ(::raise(c.signal), 0);
            return;
        }
        std::thread([&c] { ::kill(::getpid(), c.signal); }).join();
    }
};

// A signal to stop sets the flag the walk reads and wakes the main run loop, wherever it lands: a
// wait on work under way sleeps between its looks at the flag. Nothing else posts to the loop here,
// so only the handler's wake can bring it a task.
TEST_P(TourStopSignalTest, SetsTheFlagAndWakesTheMainRunLoop) {
    const StopCase& c = GetParam();
    auto& loop = NSRunLoop::mainRunLoop();
    {
        TourStopSignals signals;
        loop.drain();
        ASSERT_EQ(tourStopSignal(), 0);
        send(c);
        EXPECT_EQ(tourStopSignal(), c.signal);
        EXPECT_TRUE(aTaskArrives(loop)) << "the main run loop was not woken";
    }
    EXPECT_EQ(loop.pendingTaskCount(), 0u) << "one signal, one wake";
}

INSTANTIATE_TEST_SUITE_P(Signals, TourStopSignalTest,
                         ::testing::Values(StopCase{"SIGINT_raised", SIGINT, false}, StopCase{"SIGTERM_killed", SIGTERM, true},
                                           StopCase{"SIGHUP_killed", SIGHUP, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Once a signal stopped the tour, a second one, after the walk is over (a terminal's Ctrl-C reaches
// the app and scripts/run, which passes it on), does not end the process before it has said where
// the tour stopped: it only sets the flag again. (Ended by it, this test program would end here.)
// What the stop leaves the process is put back when the test ends.
TEST(TourStopSignals, ASecondSignalAfterTheStopDoesNotEndTheProcess) {
    StopSignalsPutBack putBack;
    auto& loop = NSRunLoop::mainRunLoop();
    loop.reset();
    {
        TourStopSignals signals;
        ASSERT_EQ(::raise(SIGINT), 0);
        ASSERT_EQ(tourStopSignal(), SIGINT);
    }
    for (const int second : {SIGINT, SIGTERM, SIGHUP}) {
        ASSERT_EQ(::raise(second), 0);
        EXPECT_EQ(tourStopSignal(), second);
    }
    loop.reset();
}

// A wake that cannot be posted (memory running out) is logged; the flag is set all the same, and the
// waker goes on to wake the loop for the next signal.
TEST(TourStopSignals, AWakeThatCannotBePostedIsLoggedAndTheWakerGoesOn) {
    StopSignalsPutBack putBack;
    auto& loop = NSRunLoop::mainRunLoop();
    loop.reset();
    CapturedLog::start();
    {
        TourStopSignals signals;
        // The waker's post is the only one meanwhile.
        loop.failNextPosts(1);
        ASSERT_EQ(::raise(SIGTERM), 0);
        EXPECT_EQ(tourStopSignal(), SIGTERM);
        CapturedLog::waitForMention("the wake of the tour's walk after a signal to stop failed", std::chrono::seconds(60));
        EXPECT_TRUE(CapturedLog::logMentions("the wake of the tour's walk after a signal to stop failed: std::bad_alloc"));
        ASSERT_EQ(::raise(SIGINT), 0);
        EXPECT_EQ(tourStopSignal(), SIGINT);
        EXPECT_TRUE(aTaskArrives(loop)) << "the waker did not go on";
    }
    loop.failNextPosts(0);
    CapturedLog::stop();
    loop.reset();
}

}  // namespace
