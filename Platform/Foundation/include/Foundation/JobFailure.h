#pragma once
#include <exception>
#include <functional>

// What a job on one of the app's worker threads threw, kept without allocating: reporting it must
// not throw again where memory may be what ran out.
struct JobFailure {
    char what[160] = {};
};

// The failure the exception in flight describes, logged as `who`'s; for a catch block only. Neither
// the description nor the log line throws: a line that cannot be made goes to standard error as is.
JobFailure jobFailed(const char* who) noexcept;

// Runs a worker thread's job: what it throws is logged as `who`'s and handed to `failed`, when there is
// one (what that throws in turn is logged too), and the thread goes on.
void runJob(const std::function<void()>& run, const std::function<void(const JobFailure&)>& failed, const char* who) noexcept;
