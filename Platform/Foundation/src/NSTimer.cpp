/*
 * Provides timers that the main run loop fires. Scheduling sets the fire date to the loop's
 * current time plus the interval and adds the timer to the loop. The loop removes a due timer and
 * calls `runLoopFire`, which re-adds a repeating timer under its next date before running the
 * action, and invalidates a non-repeating one afterwards. `fire` runs the action without moving
 * the date. `invalidate` takes the timer out of the loop and drops its action and target.
 */
#include "Foundation/NSTimer.h"
#include "Foundation/NSRunLoop.h"
#include <cmath>

// `addToRunLoop` ignores the mode, and every timer uses the main run loop.
const char* const NSRunLoopCommonModes = "kCFRunLoopCommonModes";
const char* const NSDefaultRunLoopMode = "kCFRunLoopDefaultMode";

double NSDateDistantFuture() { return 64092211200.0; }  // 4001-01-01, as the platform's distantFuture

NSTimer::NSTimer(double interval, bool repeats, nlohmann::json userInfo)
    // The platform treats a non-positive interval as 0.1 ms.
    : interval_(interval <= 0 ? 0.0001 : interval), repeats_(repeats), userInfo_(std::move(userInfo)) {}

// Not scheduled: `addToRunLoop` or `schedule` puts it on the loop.
std::shared_ptr<NSTimer> NSTimer::timerWithTimeInterval(double interval, bool repeats, Action block) {
    auto t = std::shared_ptr<NSTimer>(new NSTimer(interval, repeats, nullptr));
    t->action_ = std::move(block);
    return t;
}

std::shared_ptr<NSTimer> NSTimer::scheduledTimerWithTimeInterval(double interval, bool repeats, Action block) {
    auto t = timerWithTimeInterval(interval, repeats, std::move(block));
    t->schedule();
    return t;
}

void NSTimer::schedule() {
    // An invalidated timer cannot be scheduled again.
    if (!valid_) return;
    fireDate_ = NSRunLoop::mainRunLoop().now() + interval_;
    scheduled_ = true;
    NSRunLoop::mainRunLoop().addTimer(std::static_pointer_cast<NSTimer>(shared_from_this()));
}

void NSTimer::addToRunLoop(const char*) {
    // Adding a timer that is already scheduled does not move its date.
    if (!scheduled_) schedule();
}

void NSTimer::invalidate() {
    if (!valid_) return;
    valid_ = false;
    // The target is released when this function returns, after the timer has left the loop.
    auto keepTarget = std::move(target_);  // the platform releases the target on invalidation
    action_ = nullptr;
    if (scheduled_) NSRunLoop::mainRunLoop().removeTimer(this);
    scheduled_ = false;
}

void NSTimer::setFireDate(double date) {
    fireDate_ = date;
    // An unscheduled timer keeps the date only until `schedule`, which overwrites it with the
    // current time plus the interval.
    if (valid_ && scheduled_) NSRunLoop::mainRunLoop().rescheduleTimer(std::static_pointer_cast<NSTimer>(shared_from_this()));
}

void NSTimer::fire() {
    if (!valid_) return;
    auto self = std::static_pointer_cast<NSTimer>(shared_from_this());
    auto target = target_;  // keep the target alive through its own callback
    if (action_) {
        auto action = action_;
        action(self);
    }
    // A repeating timer stays scheduled with its date unchanged.
    if (!repeats_) invalidate();
}

void NSTimer::runLoopFire() {
    if (!valid_) return;
    auto self = std::static_pointer_cast<NSTimer>(shared_from_this());
    const double due = fireDate_;
    if (repeats_) {
        // Next date from the planned one, skipping missed intervals, as the platform does.
        double next = due + interval_;
        const double now = NSRunLoop::mainRunLoop().now();
        // Keeps to the original schedule: due at 10 with an interval of 2 and the time now 15.5,
        // the next date is 15.5 + 2 − fmod(5.5, 2) = 16.
        if (next <= now) next = now + interval_ - std::fmod(now - due, interval_);
        fireDate_ = next;
        // Re-added before the action runs, so an action that invalidates the timer finds it on the
        // loop and removes it.
        NSRunLoop::mainRunLoop().addTimer(self);
    }
    // The copy keeps the target alive even if the action invalidates the timer.
    auto target = target_;
    if (action_) {
        auto action = action_;
        action(self);
    }
    if (!repeats_) invalidate();
}
