#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <deque>
#include <thread>
#include <unordered_map>
#include <vector>

// Seconds since 1970, read by the main run loop. Tests replace the system clock with a manual one.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
    virtual bool isManual() const { return false; }
};

class SystemClock : public Clock {
public:
    double now() const override;
};

class ManualClock : public Clock {
public:
    explicit ManualClock(double start = 1765500000.0) : now_(start) {}
    double now() const override;
    bool isManual() const override { return true; }
    void set(double t);
    // On: the run loop moves this clock only while no outside work is out (see beginOutsideWork),
    // so how long a reply takes in real time cannot change what the app shows at a given moment.
    void setWaitsForOutsideWork(bool on) { waits_ = on; }
    bool waitsForOutsideWork() const { return waits_; }
private:
    mutable std::mutex mutex_;
    double now_;
    std::atomic<bool> waits_{false};
};

class NSTimer;

// The one main run loop: a task queue any thread may post to, timers ordered by fire date,
// and a display pass after each turn that ran something.
class NSRunLoop {
public:
    static NSRunLoop& mainRunLoop();
    static NSRunLoop& currentRunLoop() { return mainRunLoop(); }

    // Thread-safe: queue a task for a later turn of the main run loop.
    void post(std::function<void()> task);
    // Tests: the next `count` posts, from whichever thread, throw std::bad_alloc, as the queueing of a
    // task does when memory runs out; 0 ends it (so does reset()).
    void failNextPosts(int count);

    void setClock(std::shared_ptr<Clock> clock);
    std::shared_ptr<Clock> clock() const;
    double now() const;

    // Runs the tasks queued so far and the timers that are due; true if anything ran.
    bool runOnce();
    // Runs until `done` holds or `timeoutSeconds` of real time pass; true if `done` held.
    // With the system clock it also waits for timers; with a manual clock time moves only by advance().
    bool runUntil(const std::function<bool()>& done, double timeoutSeconds);
    // Runs for a span of real time (system clock) or advances a manual clock by it, firing timers in order.
    void runFor(double seconds);
    // Manual clock only: moves time forward, firing each due timer at its own fire date, in order.
    void advance(double seconds);
    // Runs pending tasks until the queue is empty (bounded so a task that re-posts itself cannot spin forever).
    void drain(int maxTurns = 1000);

    // Work under way on another thread that reports back by posting to this loop (an exchange, a
    // disk read, a picture being prepared). Thread-safe. endOutsideWork() is called after the work
    // has posted its reports; it is itself queued behind them, so they run first.
    void beginOutsideWork();
    void endOutsideWork();
    // Posts the last report of a piece of outside work and its end as one task: the main thread is
    // woken once, and the work counts as ended when the report runs, as if ended behind it.
    void postLastReport(std::function<void()> report);
    size_t outsideWorkCount() const { return outsideWork_.load(); }
    // Runs queued tasks (and timers due now) until no outside work is out and nothing is queued, or
    // `realLimit` seconds of real time pass; true when all is quiet.
    bool waitForOutsideWork(double realLimit);
    // A manual clock that waits for outside work: the loop is then quiet before and after each step of advance().
    bool clockWaitsForOutsideWork() const;

    void addTimer(const std::shared_ptr<NSTimer>& timer);
    void removeTimer(const NSTimer* timer);
    void rescheduleTimer(const std::shared_ptr<NSTimer>& timer);
    size_t timerCount() const;
    size_t pendingTaskCount() const;

    // Called after each turn that ran a task or timer (the window host draws here).
    void setDisplayHook(std::function<void()> hook);
    // Called at the end of each turn that ran a task or timer, before the display hook, for the
    // life of the process (reset() keeps them): work that several changes of one turn share.
    void addTurnEndObserver(std::function<void()> observer);

    // Drops every task and timer and restores the system clock (tests start fresh).
    void reset();

    bool isMainThread() const;
    // Running the loop (runOnce, runUntil, advance, drain) also makes the calling thread the main thread.

private:
    NSRunLoop();
    bool runDueTimers(double upTo);
    double nextTimerDate() const;
    void settleOutsideWork();
    bool runTasks();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    int postsToFail_ = 0;
    using TimerMap = std::multimap<std::pair<double, uint64_t>, std::shared_ptr<NSTimer>>;
    TimerMap timers_;
    // Where each scheduled timer sits in timers_, so rescheduling and removal need no scan.
    std::unordered_map<const NSTimer*, TimerMap::iterator> timerIndex_;
    uint64_t timerSeq_ = 0;
    std::shared_ptr<Clock> clock_;
    std::atomic<size_t> outsideWork_{0};
    std::function<void()> displayHook_;
    std::vector<std::function<void()>> turnEndObservers_;
    // The thread that runs the loop is the main thread, whichever thread first touched the loop.
    std::atomic<std::thread::id> mainThread_;
};
