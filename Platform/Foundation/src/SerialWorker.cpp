#include "Foundation/SerialWorker.h"

#include <pthread.h>

#include <new>

SerialWorker::~SerialWorker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void SerialWorker::post(std::function<void()> job, Failed failed) {
    {
        std::lock_guard lock(mutex_);
        if (postsToFail_ > 0) {
            --postsToFail_;
            throw std::bad_alloc();
        }
        if (!thread_.joinable()) {
            thread_ = std::thread([this] { run(); });
            // Named before the job is posted: whoever posted it finds the thread named.
            if (!threadName_.empty()) pthread_setname_np(thread_.native_handle(), threadName_.c_str());
        }
        jobs_.push_back({std::move(job), std::move(failed)});
    }
    wake_.notify_one();
}

void SerialWorker::failNextPosts(int count) {
    std::lock_guard lock(mutex_);
    postsToFail_ = count;
}

void SerialWorker::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
        if (stop_) return;
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        runJob(job.run, job.failed, "a job of a worker thread");
        // What the job captured goes outside the lock: freeing it may be costly, or post again.
        job = {};
        lock.lock();
    }
}
