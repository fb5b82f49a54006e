#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include "Foundation/JobFailure.h"

// Jobs run one after another, in the order posted, on one thread of the worker's own, started with
// the first job. Destroying the worker lets the running job finish and drops those not started.
// A job that throws is logged and dropped, and `failed` (if given) is told on the worker's thread;
// the jobs after it run as usual. A worker given a name (15 characters at most) gives it to its thread
// as it makes it, for the lists of threads a debugger or top shows.
class SerialWorker {
public:
    using Failed = std::function<void(const JobFailure&)>;
    SerialWorker() = default;
    explicit SerialWorker(std::string threadName) : threadName_(std::move(threadName)) {}
    ~SerialWorker();
    SerialWorker(const SerialWorker&) = delete;
    SerialWorker& operator=(const SerialWorker&) = delete;

    void post(std::function<void()> job, Failed failed = nullptr);
    // Tests: the next `count` posts throw std::bad_alloc, as the queueing of a job does when memory
    // runs out; 0 ends it.
    void failNextPosts(int count);

private:
    struct Job {
        std::function<void()> run;
        Failed failed;
    };
    void run();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stop_ = false;
    int postsToFail_ = 0;
    const std::string threadName_;
    std::thread thread_;
};
