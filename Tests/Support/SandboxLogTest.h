/*
 * Each test gets its own temporary home named by the prefix, fresh user defaults and captured
 * logging. TearDown undoes these in reverse order, stopping capture first.
 */
#pragma once
// A test in a fresh sandbox whose log lines are captured; the sandbox goes with the test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CapturedLog.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSUserDefaults.h"

class SandboxLogTest : public ::testing::Test {
protected:
    explicit SandboxLogTest(std::string prefix = "plumet") : prefix_(std::move(prefix)) {}

    void SetUp() override {
        home = Sandbox::makeTemporaryHome(prefix_);
        // A fatal failure here leaves SetUp before defaults are reset or capture starts.
        ASSERT_FALSE(home.empty());
        NSUserDefaults::resetStandardUserDefaults();
        CapturedLog::start();
    }
    void TearDown() override {
        CapturedLog::stop();
        NSUserDefaults::resetStandardUserDefaults();
        std::error_code ec;
        // The error_code form keeps a missing or half-removed folder from throwing in TearDown.
        std::filesystem::remove_all(home, ec);
    }

    static std::vector<std::string> loggedLines() { return CapturedLog::loggedLines(); }
    static bool logMentions(const std::string& part) { return CapturedLog::logMentions(part); }

    std::string home;

private:
    std::string prefix_;
};
