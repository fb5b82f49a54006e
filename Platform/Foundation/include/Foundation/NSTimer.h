#pragma once
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include "Foundation/NSObject.h"

extern const char* const NSRunLoopCommonModes;
extern const char* const NSDefaultRunLoopMode;

// A timer of the main run loop. Like the platform's, a scheduled timer keeps its target alive
// until it is invalidated (or, when not repeating, has fired).
class NSTimer : public NSObject {
public:
    using Action = std::function<void(const std::shared_ptr<NSTimer>&)>;

    // Target-action form: the timer retains `target` and calls (target->*selector)(timer).
    template <class T>
    static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval(double interval, const std::shared_ptr<T>& target,
                                                                   void (T::*selector)(const std::shared_ptr<NSTimer>&),
                                                                   nlohmann::json userInfo, bool repeats) {
        auto t = timerWithTimeInterval(interval, target, selector, std::move(userInfo), repeats);
        t->schedule();
        return t;
    }
    template <class T>
    static std::shared_ptr<NSTimer> timerWithTimeInterval(double interval, const std::shared_ptr<T>& target,
                                                          void (T::*selector)(const std::shared_ptr<NSTimer>&),
                                                          nlohmann::json userInfo, bool repeats) {
        std::shared_ptr<NSObject> keep = target;
        T* raw = target.get();
        auto t = std::shared_ptr<NSTimer>(new NSTimer(interval, repeats, std::move(userInfo)));
        t->target_ = keep;
        t->action_ = [raw, selector](const std::shared_ptr<NSTimer>& timer) { (raw->*selector)(timer); };
        return t;
    }
    // Block form.
    static std::shared_ptr<NSTimer> scheduledTimerWithTimeInterval(double interval, bool repeats, Action block);
    static std::shared_ptr<NSTimer> timerWithTimeInterval(double interval, bool repeats, Action block);

    // Adds the timer to the main run loop (any mode name is accepted; there is one mode here).
    void addToRunLoop(const char* mode = NSDefaultRunLoopMode);

    void invalidate();
    bool isValid() const { return valid_; }
    void fire();
    double fireDate() const { return fireDate_; }
    void setFireDate(double date);
    double timeInterval() const { return interval_; }
    bool repeats() const { return repeats_; }
    const nlohmann::json& userInfo() const { return userInfo_; }

    // Called by the run loop when the timer is due.
    void runLoopFire();

private:
    NSTimer(double interval, bool repeats, nlohmann::json userInfo);
    void schedule();

    double interval_;
    bool repeats_;
    bool valid_ = true;
    bool scheduled_ = false;
    double fireDate_ = 0;
    nlohmann::json userInfo_;
    std::shared_ptr<NSObject> target_;
    Action action_;
};

// The far future, for pausing a timer.
double NSDateDistantFuture();
