#pragma once
// Whether a thread of this process bears a name (as a debugger or top lists it). A worker's thread is
// named as it is made, before the job that made it is posted.
#include <filesystem>
#include <fstream>
#include <string>

inline bool threadNamed(const std::string& name) {
    std::error_code ec;
    for (std::filesystem::directory_iterator task("/proc/self/task", ec), end; !ec && task != end; task.increment(ec)) {
        std::ifstream comm(task->path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) return true;
    }
    return false;
}
