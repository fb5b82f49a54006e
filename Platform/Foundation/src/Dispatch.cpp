/*
 * Maps dispatch-style calls onto the main run loop, whichever queue is passed. dispatch_async
 * posts the block to the main run loop, and dispatch_after starts a one-shot timer there.
 * schedulePerform registers a timer under its target's address, so that
 * cancelPreviousPerformRequestsWithTarget can invalidate the ones still pending. The shared
 * performs list is guarded by performMutex, and an entry leaves it when its timer fires or when it
 * is cancelled.
 */
#include "Foundation/Dispatch.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSTimer.h"

#include <mutex>
#include <vector>

namespace {
// Only the addresses of these two objects are handed out; both queues end up on the main run loop.
dispatch_queue_s mainQueue{0};
dispatch_queue_s globalQueue{1};

struct PendingPerform {
    const NSObject* key;
    std::shared_ptr<NSTimer> timer;
};
std::mutex performMutex;
std::vector<PendingPerform> performs;
}  // namespace

dispatch_queue_t dispatch_get_main_queue() { return &mainQueue; }
dispatch_queue_t dispatch_get_global_queue(long, unsigned long) { return &globalQueue; }

// The queue argument is ignored, so even the global queue runs its blocks on the main thread, in
// the order they are posted.
void dispatch_async(dispatch_queue_t, std::function<void()> block) {
    NSRunLoop::mainRunLoop().post(std::move(block));
}

void dispatch_after(double delaySeconds, dispatch_queue_t, std::function<void()> block) {
    // The block is held through a shared_ptr, so the copies of the schedule lambda and the timer
    // callback all share one block.
    auto shared = std::make_shared<std::function<void()>>(std::move(block));
    auto schedule = [delaySeconds, shared] {
        NSTimer::scheduledTimerWithTimeInterval(delaySeconds, false, [shared](const std::shared_ptr<NSTimer>&) { (*shared)(); });
    };
    // Timers belong to the main thread; from elsewhere the scheduling itself is posted there.
    if (NSRunLoop::mainRunLoop().isMainThread()) schedule();
    else NSRunLoop::mainRunLoop().post(schedule);
}

namespace detail {
void schedulePerform(std::shared_ptr<NSObject> target, std::function<void()> call, double delay) {
    // The raw address is only compared against later, never dereferenced; the timer's captured
    // target keeps the object alive.
    const NSObject* key = target.get();
    // The timer holds the target until it fires, as a delayed perform keeps its receiver.
    auto timer = NSTimer::timerWithTimeInterval(delay, false, [target, call](const std::shared_ptr<NSTimer>& t) {
        {
            std::lock_guard<std::mutex> lock(performMutex);
            // The entry is removed before call runs, so a cancel made from inside call no longer
            // finds this timer.
            std::erase_if(performs, [&](const PendingPerform& p) { return p.timer.get() == t.get(); });
        }
        call();
    });
    {
        std::lock_guard<std::mutex> lock(performMutex);
        performs.push_back({key, timer});
    }
    timer->addToRunLoop();
}
}  // namespace detail

void cancelPreviousPerformRequestsWithTarget(const NSObject* target) {
    std::vector<std::shared_ptr<NSTimer>> cancelled;
    {
        std::lock_guard<std::mutex> lock(performMutex);
        for (auto it = performs.begin(); it != performs.end();) {
            if (it->key == target) {
                cancelled.push_back(it->timer);
                it = performs.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The timers are collected under the lock and invalidated after it is released.
    for (auto& t : cancelled) t->invalidate();
}
