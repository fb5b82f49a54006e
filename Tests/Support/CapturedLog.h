/*
 * Collects log lines in one process-wide store kept in function-local statics. start empties the
 * store and then installs capture as the log sink, stop removes the sink, and readers take copies
 * under the same mutex that capture appends under, waking any waiter after each line.
 */
#pragma once
// The log lines written while a test runs, captured from any thread.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/NSLog.h"

class CapturedLog {
public:
    static void start() {
        {
            std::lock_guard<std::mutex> lock(mutex());
            // Cleared before the sink is installed, so lines from an earlier test never count.
            lines().clear();
        }
        setLogSink(&capture);
    }
    static void stop() { setLogSink(nullptr); }

    static std::vector<std::string> loggedLines() {
        std::lock_guard<std::mutex> lock(mutex());
        // A copy, so callers scan it without holding the lock while capture keeps appending.
        return lines();
    }
    // Waits until a line mentions `part`, at most `realLimit`; false when none did by then.
    static bool waitForMention(const std::string& part, std::chrono::seconds realLimit) {
        std::unique_lock<std::mutex> lock(mutex());
        // The predicate is checked under the lock before any wait, so an already-logged line
        // returns true at once.
        return logged().wait_for(lock, realLimit, [&] {
            for (const auto& l : lines())
                if (l.find(part) != std::string::npos) return true;
            return false;
        });
    }
    static bool logMentions(const std::string& part) {
        for (const auto& l : loggedLines())
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::condition_variable& logged() {
        static std::condition_variable c;
        return c;
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> l;
        return l;
    }
    static void capture(const std::string& line) {
        {
            std::lock_guard<std::mutex> lock(mutex());
            lines().push_back(line);
        }
        // Notified after the lock is released, so woken waiters need not block on it again.
        logged().notify_all();
    }
};
