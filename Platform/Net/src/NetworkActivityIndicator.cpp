/*
 * Keeps one process-wide visible flag and one observer. setVisible stores the flag, copies the
 * observer under the lock and calls it outside the lock with the new value, so an observer may
 * call setObserver without deadlock.
 */
#include "Net/NetworkActivityIndicator.h"

#include <atomic>
#include <mutex>

namespace {
std::atomic<bool> visibleFlag{false};
std::mutex observerMutex;
std::function<void(bool)>& observerSlot() {
    static std::function<void(bool)> slot;
    return slot;
}
}  // namespace

void NetworkActivityIndicator::setVisible(bool visible) {
    visibleFlag = visible;
    std::function<void(bool)> observer;
    {
        std::lock_guard<std::mutex> lock(observerMutex);
        observer = observerSlot();
    }
    if (observer) observer(visible);
}

bool NetworkActivityIndicator::isVisible() { return visibleFlag; }

void NetworkActivityIndicator::setObserver(std::function<void(bool)> observer) {
    std::lock_guard<std::mutex> lock(observerMutex);
    observerSlot() = std::move(observer);
}
