/*
 * Runs a queue of posted tasks and a set of timers ordered by fire date, reading the time from a
 * clock that is either the system clock or a manual one. `runOnce` runs the whole task queue, then
 * the due timers, and only if something ran does it call the turn-end observers and then the
 * display hook. `runUntil` repeats turns in real time, waiting on a condition variable between
 * them. `advance` moves a manual clock from one timer date to the next, and it can wait for a
 * counter of outside work, raised by `beginOutsideWork` and lowered by queued tasks, to fall back
 * to zero.
 */
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSTimer.h"

#include <chrono>
#include <limits>
#include <new>
#include <thread>

double SystemClock::now() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

double ManualClock::now() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return now_;
}

void ManualClock::set(double t) {
    std::lock_guard<std::mutex> lock(mutex_);
    now_ = t;
}

NSRunLoop& NSRunLoop::mainRunLoop() {
    static NSRunLoop* loop = new NSRunLoop();  // lives for the process, like the platform's
    return *loop;
}

// The constructing thread counts as the main thread until `runOnce`, `advance` or `reset` records
// the calling thread.
NSRunLoop::NSRunLoop() : clock_(std::make_shared<SystemClock>()), mainThread_(std::this_thread::get_id()) {}

bool NSRunLoop::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

void NSRunLoop::post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Set by `failNextPosts`: each of the next N posts throws `bad_alloc` and queues nothing.
        if (postsToFail_ > 0) {
            --postsToFail_;
            throw std::bad_alloc();
        }
        tasks_.push_back(std::move(task));
    }
    wake_.notify_all();
}

void NSRunLoop::failNextPosts(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    postsToFail_ = count;
}

void NSRunLoop::setClock(std::shared_ptr<Clock> clock) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A null clock means a fresh system clock.
    clock_ = clock ? std::move(clock) : std::make_shared<SystemClock>();
}

std::shared_ptr<Clock> NSRunLoop::clock() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return clock_;
}

// The clock is copied under the lock and read outside it.
double NSRunLoop::now() const { return clock()->now(); }

void NSRunLoop::setDisplayHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(mutex_);
    displayHook_ = std::move(hook);
}

void NSRunLoop::addTurnEndObserver(std::function<void()> observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    turnEndObservers_.push_back(std::move(observer));
}

size_t NSRunLoop::timerCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timers_.size();
}

size_t NSRunLoop::pendingTaskCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return tasks_.size();
}

void NSRunLoop::addTimer(const std::shared_ptr<NSTimer>& timer) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Adding a timer again replaces its old slot, so each timer sits in the map at most once. The
    // sequence number orders timers with equal dates by the order they were added.
    if (auto found = timerIndex_.find(timer.get()); found != timerIndex_.end()) timers_.erase(found->second);
    timerIndex_[timer.get()] = timers_.emplace(std::make_pair(timer->fireDate(), timerSeq_++), timer);
}

void NSRunLoop::rescheduleTimer(const std::shared_ptr<NSTimer>& timer) { addTimer(timer); }

void NSRunLoop::removeTimer(const NSTimer* timer) {
    std::shared_ptr<NSTimer> keep;  // released outside the lock: its target may post or remove in its destructor
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (auto found = timerIndex_.find(timer); found != timerIndex_.end()) {
            keep = found->second->second;
            timers_.erase(found->second);
            timerIndex_.erase(found);
        }
    }
}

double NSRunLoop::nextTimerDate() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Infinity means that no timer is waiting, and both `runUntil` and `advance` treat it that
    // way.
    if (timers_.empty()) return std::numeric_limits<double>::infinity();
    return timers_.begin()->first.first;
}

bool NSRunLoop::runTasks() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The whole queue is taken at once, so tasks posted by these tasks run in a later turn.
        batch.swap(tasks_);
    }
    for (auto& task : batch) task();
    return !batch.empty();
}

bool NSRunLoop::runDueTimers(double upTo) {
    bool ran = false;
    // Fire one at a time: a timer's callback may add, invalidate or reschedule others.
    for (int guard = 0; guard < 100000; ++guard) {
        std::shared_ptr<NSTimer> timer;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // A timer whose date equals `upTo` fires now.
            if (timers_.empty() || timers_.begin()->first.first > upTo) break;
            timer = timers_.begin()->second;
            // The timer leaves both maps before it fires, so `runLoopFire` can add a repeating
            // timer back under its new date.
            timerIndex_.erase(timer.get());
            timers_.erase(timers_.begin());
        }
        timer->runLoopFire();
        ran = true;
    }
    return ran;
}

bool NSRunLoop::runOnce() {
    mainThread_.store(std::this_thread::get_id());
    bool ran = runTasks();
    ran = runDueTimers(now()) || ran;
    // An idle turn calls neither the observers nor the hook; the observers run before the hook,
    // and both are copied so they run without the lock.
    if (ran) {
        std::function<void()> hook;
        std::vector<std::function<void()>> observers;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            hook = displayHook_;
            observers = turnEndObservers_;
        }
        for (auto& observer : observers) observer();
        if (hook) hook();
    }
    return ran;
}

void NSRunLoop::drain(int maxTurns) {
    for (int i = 0; i < maxTurns; ++i) {
        // Stops at the first turn that ran nothing while no task is queued, and otherwise after
        // `maxTurns` turns.
        if (!runOnce() && pendingTaskCount() == 0) break;
    }
}

bool NSRunLoop::runUntil(const std::function<bool()>& done, double timeoutSeconds) {
    using namespace std::chrono;
    // The timeout is real time on the steady clock even when the loop uses a manual clock.
    auto deadline = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(timeoutSeconds));
    for (;;) {
        runOnce();
        if (done && done()) return true;
        auto realNow = steady_clock::now();
        if (realNow >= deadline) return done ? done() : false;
        auto wait = deadline - realNow;
        auto c = clock();
        // Manual timer dates are not real times, so only a system clock's next timer shortens the
        // wait: a timer due in 0.01 s within a 2 s timeout cuts the wait to 10 ms.
        if (!c->isManual()) {
            double next = nextTimerDate();
            if (next != std::numeric_limits<double>::infinity()) {
                double until = std::max(0.0, next - c->now());
                auto timerWait = duration_cast<steady_clock::duration>(duration<double>(until));
                if (timerWait < wait) wait = timerWait;
            }
        }
        std::unique_lock<std::mutex> lock(mutex_);
        // The wait is skipped while tasks are queued and lasts at most 50 ms; `post` wakes it
        // early.
        if (tasks_.empty()) wake_.wait_for(lock, std::min(wait, duration_cast<steady_clock::duration>(milliseconds(50))));
    }
}

void NSRunLoop::runFor(double seconds) {
    auto c = clock();
    // With a manual clock, simulated time moves on instead of the thread sleeping.
    if (c->isManual()) {
        advance(seconds);
        return;
    }
    runUntil(nullptr, seconds);
}

void NSRunLoop::beginOutsideWork() { ++outsideWork_; }

void NSRunLoop::endOutsideWork() {
    // The count drops only when the loop runs this task, so the loop still has work until then.
    post([this] { settleOutsideWork(); });
}

// Ended before the report runs: a loop the report runs within itself sees the work as over, as it
// would have run the separate end task queued behind the report; the outer loop only looks between tasks.
void NSRunLoop::postLastReport(std::function<void()> report) {
    post([this, report = std::move(report)] {
        settleOutsideWork();
        report();
    });
}

void NSRunLoop::settleOutsideWork() {
    // reset() may have forgotten work that ends afterwards.
    size_t out = outsideWork_.load();
    // Lowers the count by one but not below zero: after `reset` sets it to 0, a late end leaves it
    // at 0 instead of wrapping around.
    while (out > 0 && !outsideWork_.compare_exchange_weak(out, out - 1)) {
    }
}

bool NSRunLoop::waitForOutsideWork(double realLimit) {
    // Runs turns while waiting, and returns true only once no outside work and no queued task
    // remain.
    return runUntil([this] { return outsideWork_.load() == 0 && pendingTaskCount() == 0; }, realLimit);
}

bool NSRunLoop::clockWaitsForOutsideWork() const {
    auto c = std::dynamic_pointer_cast<ManualClock>(clock());
    return c && c->waitsForOutsideWork();
}

void NSRunLoop::advance(double seconds) {
    auto c = std::dynamic_pointer_cast<ManualClock>(clock());
    if (!c) {
        runFor(seconds);
        return;
    }
    // Bounded, so work that never reports cannot hold the caller for ever; the clock itself does not
    // move on while that work is out (the caller sees it stand and may give up).
    constexpr double kQuietLimit = 30;
    const bool wait = c->waitsForOutsideWork();
    auto quiet = [&] { return !wait || waitForOutsideWork(kQuietLimit); };
    mainThread_.store(std::this_thread::get_id());
    runTasks();
    if (!quiet()) return;
    // Example: the clock at 10, `seconds` 5, timers at 11 and 13. The clock is set to 11 and that
    // timer fires, then to 13 and that one fires; it then ends at 15 with one full turn.
    const double end = c->now() + seconds;
    for (int guard = 0; guard < 1000000; ++guard) {
        double next = nextTimerDate();
        if (next > end) break;
        // Time only moves forward: an overdue timer fires at the current time.
        if (next > c->now()) c->set(next);
        runDueTimers(c->now());
        runTasks();
        if (!quiet()) return;
    }
    c->set(end);
    // Inside the loop, timers and tasks run without turn-end observers or the hook; this final
    // turn gives them one chance to run.
    runOnce();
    quiet();
}

void NSRunLoop::reset() {
    std::deque<std::function<void()>> tasks;
    TimerMap timers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        tasks.swap(tasks_);
        timers.swap(timers_);
        timerIndex_.clear();
        postsToFail_ = 0;
        clock_ = std::make_shared<SystemClock>();
        displayHook_ = nullptr;
        outsideWork_ = 0;
        mainThread_ = std::this_thread::get_id();
    }
    // Timers are invalidated after the lock is released, because `invalidate` calls `removeTimer`,
    // which takes the same mutex. Turn-end observers are kept, and the swapped-out tasks are
    // destroyed without running.
    for (auto& [key, timer] : timers) timer->invalidate();
    NSDateSetRealClock(nullptr);
}
