#include "Foundation/Dispatch.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <thread>

#include <pthread.h>

namespace {

// One thread, started on first use, taking the blocks in the order given.
struct OffMainQueue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> blocks;
    bool running = false;

    void loop() {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return !blocks.empty(); });
            std::function<void()> block = std::move(blocks.front());
            blocks.pop_front();
            lock.unlock();
            block();
            block = nullptr;  // what the block held goes here too, not under the lock
            lock.lock();
        }
    }
};

// Never destroyed: the thread may still be waiting on it while the process exits.
OffMainQueue& queue() {
    static OffMainQueue* q = [] {
        auto* made = new OffMainQueue();
        // A forked child has no such thread; it starts its own on first use, with what was queued.
        pthread_atfork([] { queue().mutex.lock(); }, [] { queue().mutex.unlock(); },
                       [] {
                           OffMainQueue& q = queue();
                           q.running = false;
                           new (&q.wake) std::condition_variable();
                           new (&q.mutex) std::mutex();
                       });
        return made;
    }();
    return *q;
}

}  // namespace

void dispatchOffMainThread(std::function<void()> block) {
    OffMainQueue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.blocks.push_back(std::move(block));
    if (!q.running) {
        q.running = true;
        std::thread([&q] { q.loop(); }).detach();
    }
    q.wake.notify_one();
}
