/*
 * jobFailed turns the exception currently being handled into a JobFailure carrying its message,
 * and logs it. runJob runs a job, and when the job throws it hands that failure to the optional
 * callback. It also catches anything the callback throws, so nothing escapes either function.
 */
#include "Foundation/JobFailure.h"

#include <cstdio>
#include <cstring>
#include <string>
#include "Foundation/NSLog.h"

JobFailure jobFailed(const char* who) noexcept {
    JobFailure failure;
    try {
        // Rethrows the active exception to read it, so jobFailed must only be called from inside a
        // catch handler.
        throw;
    } catch (const std::exception& e) {
        // snprintf truncates a long message to fit the fixed buffer.
        std::snprintf(failure.what, sizeof failure.what, "%s", e.what());
    } catch (...) {
        std::snprintf(failure.what, sizeof failure.what, "an exception of an unknown type");
    }
    try {
        NSLog(std::string(who) + " failed: " + failure.what);
    } catch (...) {
        std::fprintf(stderr, "%s failed: %s\n", who, failure.what);
    }
    return failure;
}

void runJob(const std::function<void()>& run, const std::function<void(const JobFailure&)>& failed, const char* who) noexcept {
    try {
        run();
    } catch (...) {
        const JobFailure failure = jobFailed(who);
        try {
            if (failed) failed(failure);
        } catch (...) {
            jobFailed("the report of a failed job");
        }
    }
}
