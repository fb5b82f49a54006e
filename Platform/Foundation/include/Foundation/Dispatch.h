#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include "Foundation/NSObject.h"

// Queues. The global queue is serialised onto the main run loop: blocks the app starts there
// touch screen state, so they run on a later turn of the main thread, in order.
struct dispatch_queue_s { int kind; };
using dispatch_queue_t = dispatch_queue_s*;
constexpr long DISPATCH_QUEUE_PRIORITY_DEFAULT = 0;

dispatch_queue_t dispatch_get_main_queue();
dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long flags);
void dispatch_async(dispatch_queue_t queue, std::function<void()> block);
// `delaySeconds` on the run loop's clock.
void dispatch_after(double delaySeconds, dispatch_queue_t queue, std::function<void()> block);

// performSelector:withObject:afterDelay: — the target is retained until the call runs or is cancelled.
template <class T>
void performSelectorAfterDelay(const std::shared_ptr<T>& target, void (T::*selector)(), double delay);
void cancelPreviousPerformRequestsWithTarget(const NSObject* target);

namespace detail {
void schedulePerform(std::shared_ptr<NSObject> target, std::function<void()> call, double delay);
}

template <class T>
void performSelectorAfterDelay(const std::shared_ptr<T>& target, void (T::*selector)(), double delay) {
    T* raw = target.get();
    detail::schedulePerform(target, [raw, selector] { (raw->*selector)(); }, delay);
}
