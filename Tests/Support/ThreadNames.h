#pragma once
// Whether a thread of this process bears a name (as a debugger or top lists it). A worker names
// itself with its first job, so a test waits for the name, with a generous real-time limit.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

inline bool threadNamed(const std::string& name) {
    std::error_code ec;
    for (std::filesystem::directory_iterator task("/proc/self/task", ec), end; !ec && task != end; task.increment(ec)) {
        std::ifstream comm(task->path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) return true;
    }
    return false;
}

inline bool waitForThreadNamed(const std::string& name, double realLimit = 60) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realLimit);
    while (!threadNamed(name)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
