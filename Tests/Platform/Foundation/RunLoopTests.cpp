/*
 * Drives the shared main run loop on a ManualClock that starts each test at 1000, so timer,
 * dispatch_after and performSelectorAfterDelay dates can be checked exactly. Tasks posted from any
 * thread run on whichever thread runs the loop. advance(n) moves the clock forward and fires each
 * timer at its own date, running tasks posted along the way. The notification centre holds its
 * observers weakly. Outside-work counters let a waiting clock hold back until replies from other
 * threads arrive. SerialWorker runs jobs in order on its own thread.
 */
#include <Foundation/Dispatch.h>
#include <Foundation/NSNotificationCenter.h>
#include <Foundation/NSRunLoop.h>
#include <Foundation/NSTimer.h>
#include <Foundation/NSLog.h>
#include <Foundation/SerialWorker.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every test gets a freshly reset loop and its own manual clock, and tear-down clears the loop and
// the notification centre, so no timer, task or observer reaches the next test.
class RunLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset comes first: clearing afterwards would also drop the clock just installed, as
        // the test that resets from a worker shows by setting it again.
        NSRunLoop::mainRunLoop().reset();
        clock = std::make_shared<ManualClock>(1000.0);
        NSRunLoop::mainRunLoop().setClock(clock);
    }
    void TearDown() override {
        NSRunLoop::mainRunLoop().reset();
        NSNotificationCenter::defaultCenter().reset();
    }
    NSRunLoop& loop() { return NSRunLoop::mainRunLoop(); }
    std::shared_ptr<ManualClock> clock;
};

// Serves as timer target, delayed-perform target and notification observer. It counts calls and
// records the loop time of each tick; last keeps the most recent notification.
struct Counter : NSObject {
    int calls = 0;
    std::vector<double> at;
    void tick() {
        ++calls;
        at.push_back(NSRunLoop::mainRunLoop().now());
    }
    void onTimer(const std::shared_ptr<NSTimer>&) { tick(); }
    void onNote(const NSNotification& n) {
        ++calls;
        last = n;
    }
    NSNotification last;
};

TEST_F(RunLoopTest, TasksRunInPostingOrderAndTasksPostedByATaskWaitForTheNextTurn) {
    std::vector<std::string> order;
    loop().post([&] {
        order.push_back("a");
        loop().post([&] { order.push_back("c"); });
    });
    loop().post([&] { order.push_back("b"); });
    // A turn runs only the tasks queued when it began: "c", posted during the turn, waits for the
    // next one, and a turn with nothing to run returns false.
    EXPECT_TRUE(loop().runOnce());
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(loop().runOnce());
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(loop().runOnce());
}

TEST_F(RunLoopTest, TimersFireInDateOrderEachAtItsOwnDate) {
    std::vector<std::pair<std::string, double>> fired;
    auto record = [&](const std::string& name) {
        return [&fired, name](const std::shared_ptr<NSTimer>&) { fired.emplace_back(name, NSRunLoop::mainRunLoop().now()); };
    };
    NSTimer::scheduledTimerWithTimeInterval(3.0, false, record("three"));
    NSTimer::scheduledTimerWithTimeInterval(1.0, false, record("one"));
    NSTimer::scheduledTimerWithTimeInterval(2.0, false, record("two-a"));
    NSTimer::scheduledTimerWithTimeInterval(2.0, false, record("two-b"));
    // Starting from 1000, timers fire at 1001 and 1002, and the two due at 1002 fire in the order
    // they were scheduled. The 3.0 timer is still ahead when the clock stops at 1002.5.
    loop().advance(2.5);
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0], std::make_pair(std::string("one"), 1001.0));
    EXPECT_EQ(fired[1], std::make_pair(std::string("two-a"), 1002.0));
    EXPECT_EQ(fired[2], std::make_pair(std::string("two-b"), 1002.0));
    // The clock ends at the advance target, not at the last firing.
    EXPECT_DOUBLE_EQ(clock->now(), 1002.5);
    loop().advance(1.0);
    ASSERT_EQ(fired.size(), 4u);
    EXPECT_EQ(fired[3].first, "three");
    // One-shot timers leave the loop once they have fired.
    EXPECT_EQ(loop().timerCount(), 0u);
}

TEST_F(RunLoopTest, TaskPostedByATimerRunsBeforeALaterTimer) {
    std::vector<std::string> order;
    NSTimer::scheduledTimerWithTimeInterval(1.0, false, [&](const std::shared_ptr<NSTimer>&) {
        order.push_back("timer1");
        loop().post([&] { order.push_back("task"); });
    });
    NSTimer::scheduledTimerWithTimeInterval(2.0, false, [&](const std::shared_ptr<NSTimer>&) { order.push_back("timer2"); });
    loop().advance(5);
    // advance runs tasks posted by a timer before it moves on to the next timer's date.
    EXPECT_EQ(order, (std::vector<std::string>{"timer1", "task", "timer2"}));
}

TEST_F(RunLoopTest, RepeatingTimerFiresEveryIntervalUntilInvalidatedInItsOwnCallback) {
    auto counter = std::make_shared<Counter>();
    auto timer = NSTimer::scheduledTimerWithTimeInterval(1.0, counter, &Counter::onTimer, nullptr, true);
    loop().advance(3.5);
    EXPECT_EQ(counter->at, (std::vector<double>{1001, 1002, 1003}));
    // After firing at 1001, 1002 and 1003 within 3.5 seconds, the repeating timer's next date is
    // 1004.
    EXPECT_DOUBLE_EQ(timer->fireDate(), 1004);

    int calls = 0;
    auto selfStopping = NSTimer::scheduledTimerWithTimeInterval(1.0, true, [&](const std::shared_ptr<NSTimer>& t) {
        // Invalidating inside its own callback stops a repeating timer; over ten seconds it is
        // called only twice.
        if (++calls == 2) t->invalidate();
    });
    loop().advance(10);
    EXPECT_EQ(calls, 2);
    EXPECT_FALSE(selfStopping->isValid());
    timer->invalidate();
    // A repeating timer stays counted until it is invalidated.
    EXPECT_EQ(loop().timerCount(), 0u);
}

TEST_F(RunLoopTest, ScheduledTimerKeepsItsTargetUntilInvalidated) {
    auto counter = std::make_shared<Counter>();
    std::weak_ptr<Counter> weak = counter;
    auto timer = NSTimer::scheduledTimerWithTimeInterval(1.0, counter, &Counter::onTimer, nullptr, true);
    counter.reset();
    loop().advance(2);
    // The scheduled timer alone keeps the target alive through its ticks at 1001 and 1002;
    // invalidating it drops that last reference.
    ASSERT_FALSE(weak.expired());
    EXPECT_EQ(weak.lock()->calls, 2);
    timer->invalidate();
    EXPECT_TRUE(weak.expired());
}

TEST_F(RunLoopTest, OneShotTimerReleasesItsTargetAfterFiring) {
    auto counter = std::make_shared<Counter>();
    std::weak_ptr<Counter> weak = counter;
    auto timer = NSTimer::scheduledTimerWithTimeInterval(1.0, counter, &Counter::onTimer, nullptr, false);
    counter.reset();
    loop().advance(1);
    // A one-shot timer lets go of its target once it has fired, and is then invalid.
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(timer->isValid());
}

TEST_F(RunLoopTest, InvalidatingAnotherTimerFromACallbackStopsIt) {
    int laterCalls = 0;
    auto later = NSTimer::scheduledTimerWithTimeInterval(2.0, false, [&](const std::shared_ptr<NSTimer>&) { ++laterCalls; });
    NSTimer::scheduledTimerWithTimeInterval(1.0, false, [&](const std::shared_ptr<NSTimer>&) { later->invalidate(); });
    // The later timer, invalidated by the earlier timer's callback at 1001, never fires at 1002.
    loop().advance(5);
    EXPECT_EQ(laterCalls, 0);
}

TEST_F(RunLoopTest, SetFireDateMovesAScheduledTimer) {
    auto counter = std::make_shared<Counter>();
    auto timer = NSTimer::scheduledTimerWithTimeInterval(1.0, counter, &Counter::onTimer, nullptr, true);
    timer->setFireDate(NSDateDistantFuture());
    loop().advance(100);
    EXPECT_EQ(counter->calls, 0);
    // Parked at the distant future, the timer stays silent while the clock reaches 1100; moved to
    // 1105, it fires once, exactly then.
    timer->setFireDate(clock->now() + 5);
    loop().advance(5);
    EXPECT_EQ(counter->at, (std::vector<double>{1105}));
    timer->invalidate();
}

TEST_F(RunLoopTest, TaskPostedFromAnotherThreadRunsOnTheMainThread) {
    std::thread::id ranOn;
    std::thread worker([&] { loop().post([&] { ranOn = std::this_thread::get_id(); }); });
    worker.join();
    // A post from another thread only queues the task; it runs on the thread that turns the loop.
    EXPECT_EQ(loop().pendingTaskCount(), 1u);
    loop().runOnce();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(RunLoopTest, RunUntilWakesForAPostFromAnotherThread) {
    bool done = false;
    std::thread worker([&] { loop().post([&] { done = true; }); });
    // runUntil must wake for the worker's post instead of sleeping out its bound, and returns true
    // once the predicate holds.
    EXPECT_TRUE(loop().runUntil([&] { return done; }, 30.0));
    worker.join();
}

TEST_F(RunLoopTest, DispatchKeepsOrderAcrossQueuesAndDispatchAfterUsesTheClock) {
    std::vector<std::string> order;
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] { order.push_back("global"); });
    dispatch_async(dispatch_get_main_queue(), [&] { order.push_back("main"); });
    dispatch_after(2.0, dispatch_get_main_queue(), [&] { order.push_back("after"); });
    EXPECT_TRUE(order.empty());
    // A block for the global queue lands on the main loop too, so one turn runs both blocks in
    // posting order.
    loop().runOnce();
    EXPECT_EQ(order, (std::vector<std::string>{"global", "main"}));
    // dispatch_after counts on the manual clock: nothing runs at 1001.9, and the block runs at
    // 1002.
    loop().advance(1.9);
    EXPECT_EQ(order.size(), 2u);
    loop().advance(0.1);
    EXPECT_EQ(order, (std::vector<std::string>{"global", "main", "after"}));
}

TEST_F(RunLoopTest, DispatchAfterFromAnotherThreadCountsFromTheMainLoop) {
    bool ran = false;
    std::thread worker([&] { dispatch_after(1.0, dispatch_get_main_queue(), [&] { ran = true; }); });
    worker.join();
    // A worker's dispatch_after arrives as a posted task, and the delay starts when that task runs
    // at 1000; half a second later nothing has run yet.
    loop().runOnce();  // the scheduling itself
    loop().advance(0.5);
    EXPECT_FALSE(ran);
    loop().advance(0.5);
    EXPECT_TRUE(ran);
}

TEST_F(RunLoopTest, TheThreadRunningTheLoopIsTheMainThread) {
    // A worker resetting the loop does not make itself main: the main thread is whichever thread
    // runs a turn next, and the reset has forgotten the previous one.
    std::thread([&] { loop().reset(); }).join();  // a worker touched the loop first
    loop().setClock(clock);
    EXPECT_FALSE(loop().isMainThread());
    loop().runOnce();
    EXPECT_TRUE(loop().isMainThread());
    bool workerIsMain = true;
    std::thread([&] {
        workerIsMain = loop().isMainThread();
        dispatch_after(1.0, dispatch_get_main_queue(), [] {});
    }).join();
    EXPECT_FALSE(workerIsMain);
    // The worker did not touch the timers itself: it handed the scheduling to the main thread.
    EXPECT_EQ(loop().timerCount(), 0u);
    // The worker's dispatch_after becomes one pending task for the main thread, not a timer it
    // added itself.
    EXPECT_EQ(loop().pendingTaskCount(), 1u);
}

TEST_F(RunLoopTest, PerformSelectorAfterDelayRetainsTargetAndCanBeCancelled) {
    auto kept = std::make_shared<Counter>();
    std::weak_ptr<Counter> weak = kept;
    performSelectorAfterDelay(kept, &Counter::tick, 2.0);
    kept.reset();
    ASSERT_FALSE(weak.expired());
    loop().advance(2.0);
    // The delayed perform keeps its target until it has run at 1002, then releases it.
    EXPECT_TRUE(weak.expired());  // ran, then released

    auto cancelled = std::make_shared<Counter>();
    auto other = std::make_shared<Counter>();
    performSelectorAfterDelay(cancelled, &Counter::tick, 1.0);
    performSelectorAfterDelay(cancelled, &Counter::tick, 3.0);
    performSelectorAfterDelay(other, &Counter::tick, 1.0);
    // Cancelling drops every pending request for that target, both the one at 1.0 and the one at
    // 3.0, while the other target's request still runs at 1003.
    cancelPreviousPerformRequestsWithTarget(cancelled.get());
    loop().advance(5);
    EXPECT_EQ(cancelled->calls, 0);
    EXPECT_EQ(other->at, (std::vector<double>{1003}));
    // use_count 1 shows the cancelled requests gave up their references.
    EXPECT_EQ(cancelled.use_count(), 1);
}

TEST_F(RunLoopTest, DisplayHookRunsAfterATurnThatRanSomething) {
    int passes = 0;
    loop().setDisplayHook([&] { ++passes; });
    loop().runOnce();
    // A turn that ran nothing does not call the display hook.
    EXPECT_EQ(passes, 0);
    loop().post([] {});
    loop().runOnce();
    EXPECT_EQ(passes, 1);
}

TEST_F(RunLoopTest, NotificationsReachObserversWithTheirObjectUntilRemoved) {
    auto& center = NSNotificationCenter::defaultCenter();
    auto first = std::make_shared<Counter>();
    auto second = std::make_shared<Counter>();
    center.addObserver(first, &Counter::onNote, "changed");
    center.addObserver(second, &Counter::onNote, "changed");
    center.addObserver(second, &Counter::onNote, "other");

    center.postNotificationName("changed", "1", {{"k", "v"}});
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(second->calls, 1);
    EXPECT_EQ(first->last.object, "1");
    EXPECT_EQ(first->last.userInfo["k"], "v");

    // Removing without a name removes the observer from every name it was registered for.
    center.removeObserver(first.get());
    center.postNotificationName("changed", "0");
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(second->calls, 2);
    EXPECT_EQ(second->last.object, "0");

    // Removing with a name removes only that registration, so "other" still reaches second,
    // bringing its count to 3.
    center.removeObserver(second.get(), "changed");
    center.postNotificationName("changed");
    center.postNotificationName("other");
    EXPECT_EQ(second->calls, 3);
    EXPECT_EQ(second->last.name, "other");
}

TEST_F(RunLoopTest, GoneObserverIsNotCalledAndIsDropped) {
    auto& center = NSNotificationCenter::defaultCenter();
    auto observer = std::make_shared<Counter>();
    std::weak_ptr<Counter> weak = observer;
    center.addObserver(observer, &Counter::onNote, "ping");
    EXPECT_EQ(center.observerCount("ping"), 1u);
    observer.reset();
    EXPECT_TRUE(weak.expired());  // the centre does not retain its observers
    // An observer that has gone no longer counts, and a later post calls nothing.
    EXPECT_EQ(center.observerCount("ping"), 0u);
    auto stranger = std::make_shared<Counter>();
    center.postNotificationName("ping");
    EXPECT_EQ(stranger->calls, 0);
}

TEST_F(RunLoopTest, ObserverRemovedDuringAPostIsNotCalledAfterwards) {
    auto& center = NSNotificationCenter::defaultCenter();
    int blockCalls = 0;
    auto victim = std::make_shared<Counter>();
    center.addObserverBlock(this, "go", [&](const NSNotification&) {
        ++blockCalls;
        center.removeObserver(victim.get());
    });
    center.addObserver(victim, &Counter::onNote, "go");
    // The block, registered first, removes victim during the post, and victim is not called even
    // though it was registered when the post began.
    center.postNotificationName("go");
    EXPECT_EQ(blockCalls, 1);
    EXPECT_EQ(victim->calls, 0);
    // The block was registered under this, so removing this removes it as well.
    center.removeObserver(this);
    center.postNotificationName("go");
    EXPECT_EQ(blockCalls, 1);
}

}  // namespace

// A clock that waits for outside work moves only once the reports of work under way are in: a reply
// that takes a while in real time still comes before a timer due later on that clock.
TEST_F(RunLoopTest, AClockThatWaitsForOutsideWorkMovesOnlyOnceItsReportsAreIn) {
    // Three runs: a waiting clock whose report and end are separate steps, a plain manual clock,
    // and a waiting clock where report and end are one task.
    for (const auto& c : {std::pair{true, false}, std::pair{false, false}, std::pair{true, true}}) {
        const bool waits = c.first, oneTask = c.second;
        SCOPED_TRACE(std::string(waits ? "waiting clock" : "plain manual clock") + (oneTask ? ", report and end as one task" : ""));
        loop().reset();
        clock = std::make_shared<ManualClock>(1000.0);
        // With waiting on, advance(1.0) holds the clock at 1000 until the outside work is reported
        // over, so the reply, which arrives about 150 ms later in real time, still comes before
        // the timer due at 1000.5.
        clock->setWaitsForOutsideWork(waits);
        loop().setClock(clock);
        std::vector<std::pair<std::string, double>> seen;
        NSTimer::scheduledTimerWithTimeInterval(0.5, false, [&](const std::shared_ptr<NSTimer>&) { seen.emplace_back("timer", loop().now()); });
        loop().beginOutsideWork();
        EXPECT_EQ(loop().outsideWorkCount(), 1u);
        std::thread worker([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            auto reply = [&] { seen.emplace_back("reply", loop().now()); };
            if (oneTask) {
                // postLastReport queues the reply and the end of the work as a single task.
                loop().postLastReport(reply);
                return;
            }
            loop().post(reply);
            loop().endOutsideWork();
        });
        loop().advance(1.0);
        worker.join();
        // Runs whatever the worker posted; on the plain clock the reply only runs here, after the
        // clock has already reached 1001.
        loop().waitForOutsideWork(5);
        EXPECT_EQ(loop().outsideWorkCount(), 0u);
        ASSERT_EQ(seen.size(), 2u);
        if (waits) {
            EXPECT_EQ(seen[0], std::make_pair(std::string("reply"), 1000.0));
            EXPECT_EQ(seen[1], std::make_pair(std::string("timer"), 1000.5));
        } else {
            // The plain clock does not wait: the timer has fired long before the reply comes.
            EXPECT_EQ(seen[0].first, "timer");
            EXPECT_EQ(seen[1], std::make_pair(std::string("reply"), 1001.0));
        }
    }
}

// The last report and the end of its work are one task: nothing else is queued for the main thread,
// and a loop the report runs within itself finds the work over.
TEST_F(RunLoopTest, ALastReportEndsItsWorkAsItRuns) {
    // Two units of work are begun; each last report ends one of them as it runs.
    loop().beginOutsideWork();
    loop().beginOutsideWork();
    size_t countInReport = 99;
    bool quietInReport = false;
    std::thread worker([&] {
        loop().postLastReport([&] {
            countInReport = loop().outsideWorkCount();
            loop().postLastReport([] {});
            quietInReport = loop().waitForOutsideWork(5);
        });
    });
    worker.join();
    // Until the report runs, it is the only queued task and both units still count.
    EXPECT_EQ(loop().pendingTaskCount(), 1u);
    EXPECT_EQ(loop().outsideWorkCount(), 2u);
    EXPECT_TRUE(loop().runOnce());
    // Inside the report its own end has already been counted, leaving 1. The nested report posted
    // there is run by waitForOutsideWork within the report, which brings the count to 0 and
    // reports the work over.
    EXPECT_EQ(countInReport, 1u);
    EXPECT_TRUE(quietInReport);
    EXPECT_EQ(loop().outsideWorkCount(), 0u);
    EXPECT_EQ(loop().pendingTaskCount(), 0u);
}

TEST_F(RunLoopTest, OutsideWorkForgottenByAResetNeverCountsBelowNothing) {
    loop().beginOutsideWork();
    // A reset forgets work that was begun, so the later end must not push the unsigned count below
    // zero.
    loop().reset();
    EXPECT_EQ(loop().outsideWorkCount(), 0u);
    loop().endOutsideWork();
    // drain runs whatever the end posted before the count is read.
    loop().drain();
    EXPECT_EQ(loop().outsideWorkCount(), 0u);
    loop().beginOutsideWork();
    EXPECT_EQ(loop().outsideWorkCount(), 1u);
}

// The background worker behind picture preparation and reading: jobs in the order posted, off the
// caller's thread, and a worker that goes waits for the job under way instead of pulling it from under it.
TEST(SerialWorkerTest, RunsJobsInOrderOffTheCallersThreadAndFinishesTheRunningOneWhenDestroyed) {
    // Fifty numbered jobs check their order and thread, then a 100 ms job is started. The worker
    // is destroyed while that job runs, and finished being true afterwards shows the destructor
    // waited for it.
    std::mutex m;
    std::vector<int> seen;
    std::atomic<bool> offThread{true};
    std::atomic<bool> started{false}, finished{false};
    const auto caller = std::this_thread::get_id();
    {
        SerialWorker worker;
        for (int i = 0; i < 50; ++i)
            worker.post([&, i] {
                if (std::this_thread::get_id() == caller) offThread = false;
                // seen is written on the worker's thread and read by the test thread, so it is
                // guarded.
                std::lock_guard lock(m);
                seen.push_back(i);
            });
        worker.post([&] {
            started = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            finished = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!started && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        ASSERT_TRUE(started);
    }
    EXPECT_TRUE(finished) << "the running job was cut short";
    EXPECT_TRUE(offThread);
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i) expected[i] = i;
    EXPECT_EQ(seen, expected);
}

// A job that throws (memory ran out in a decode, say) is dropped: its owner is told what it threw,
// on the worker's thread, the log says so, and the jobs after it run; a job that throws something
// not an exception type is caught too. A failing report does not stop the worker either.
TEST(SerialWorkerTest, AJobThatThrowsIsReportedToItsOwnerAndTheJobsAfterItRun) {
    // The sink is a lambda without captures, so its state must be static.
    static std::mutex logMutex;
    static std::vector<std::string> logged;
    setLogSink([](const std::string& line) {
        std::lock_guard lock(logMutex);
        logged.push_back(line);
    });
    std::promise<std::string> badAlloc, unknown;
    std::promise<void> after;
    {
        SerialWorker worker;
        worker.post([] { throw std::bad_alloc(); }, [&](const JobFailure& f) { badAlloc.set_value(f.what); });
        // An int thrown from a job is reported as an exception of unknown type, and this report
        // itself throws to show a failing report does not stop the worker either.
        worker.post([] { throw 42; }, [&](const JobFailure& f) {
            unknown.set_value(f.what);
            throw std::runtime_error("the report failed too");
        });
        worker.post([&] { after.set_value(); });
        auto ran = after.get_future();
        // after runs only if the worker survived both throws; the 60-second bound turns a stopped
        // worker into a failure instead of a hang.
        ASSERT_EQ(ran.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the worker stopped";
    }
    setLogSink(nullptr);
    EXPECT_EQ(badAlloc.get_future().get(), std::bad_alloc().what());
    EXPECT_EQ(unknown.get_future().get(), "an exception of an unknown type");
    std::lock_guard lock(logMutex);
    // Three log lines: the bad_alloc, the unknown throw, and the failed report.
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_NE(logged[0].find(std::bad_alloc().what()), std::string::npos) << logged[0];
    EXPECT_NE(logged[2].find("the report failed too"), std::string::npos) << logged[2];
}

// A job's captured state is freed outside the worker's lock: its destructor may post the next job.
TEST(SerialWorkerTest, AJobsCapturedStateMayPostAgainWhenFreed) {
    // Left to leak if the worker hangs, so a failure ends the test instead of blocking its exit.
    auto* worker = new SerialWorker;
    std::promise<void> followUp;
    auto done = followUp.get_future();
    // The deleter runs when the last reference goes, and it posts another job to the same worker.
    auto poster = std::shared_ptr<int>(new int(0), [worker, &followUp](int* p) {
        delete p;
        worker->post([&followUp] { followUp.set_value(); });
    });
    // The job's capture holds the only reference, so freeing the job after it has run triggers the
    // post from the worker's own thread.
    worker->post([poster = std::move(poster)] {});
    ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the worker held its lock while freeing the job";
    delete worker;
}
