// Benchmarks that time a fresh process start this program again as a child of their own, which
// reports back through a pipe at a known descriptor.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "LocalService/LocalService.h"

namespace spawnbench {

// The environment without the caller's own PLUMET_ overrides, pointed at `home` and `service`.
inline std::vector<std::string> childEnvironment(const std::string& home, const plumet::service::LocalService& service) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "PLUMET_", 7) != 0) env.emplace_back(*e);
    env.push_back("PLUMET_HOME=" + home);
    env.push_back("PLUMET_SERVICE_URL=" + service.serviceUrl());
    env.push_back("PLUMET_SERVICE_WEB_HOST=" + service.webHost());
    return env;
}

struct Child {
    pid_t pid = -1;   // -1: it did not start
    int report = -1;  // the read end of the child's report pipe, for the caller to close
};

// Starts this program with `flag` as its only argument and `env`; the child's `reportFd` is the pipe's
// write end. The app's log is still written, to nowhere: the figures are not those of a terminal.
inline Child spawnSelf(const char* flag, int reportFd, const std::vector<std::string>& env) {
    Child child;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return child;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], reportFd);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<char*> argv{self.data(), const_cast<char*>(flag), nullptr};
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return child;
    }
    child.pid = pid;
    child.report = fds[0];
    return child;
}

// The program's main: run as the child when given `flag` alone, else the benchmarks.
inline int benchmarkMain(int argc, char** argv, const char* flag, int (*childMain)()) {
    if (argc == 2 && std::strcmp(argv[1], flag) == 0) return childMain();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace spawnbench
