#pragma once
// A test in a fresh sandbox whose log lines are captured; the sandbox goes with the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSUserDefaults.h"

class SandboxLogTest : public ::testing::Test {
protected:
    explicit SandboxLogTest(std::string prefix = "plumet") : prefix_(std::move(prefix)) {}

    void SetUp() override {
        home = Sandbox::makeTemporaryHome(prefix_);
        ASSERT_FALSE(home.empty());
        NSUserDefaults::resetStandardUserDefaults();
        {
            std::lock_guard<std::mutex> lock(mutex());
            lines().clear();
        }
        setLogSink(&capture);
    }
    void TearDown() override {
        setLogSink(nullptr);
        NSUserDefaults::resetStandardUserDefaults();
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }

    static std::vector<std::string> loggedLines() {
        std::lock_guard<std::mutex> lock(mutex());
        return lines();
    }
    static bool logMentions(const std::string& part) {
        for (const auto& l : loggedLines())
            if (l.find(part) != std::string::npos) return true;
        return false;
    }

    std::string home;

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> l;
        return l;
    }
    static void capture(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex());
        lines().push_back(line);
    }

    std::string prefix_;
};
