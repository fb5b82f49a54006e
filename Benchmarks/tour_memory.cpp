// The app's resident memory over the tour, in a process of its own (the built `plumet`, walking the
// tour without a display against the local service started here, in fresh homes):
// - peak_21_MiB: the peak up to its 21st picture; peak_MiB: over the whole tour;
// - at the 21st picture and at the end (index.md written) what is resident now, split into pages
//   shared with other mappings or files (mostly the shared libraries) and the process's own;
// - floor_MiB: the peak of the same binary stopped at its argument check (libraries loaded, nothing
//   run), and each peak as a ratio to it.
// The child is stopped (SIGSTOP) while its figures are read, so they belong to that picture. Peaks
// are the process's VmHWM.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/NSBundle.h"
#include "LocalService/LocalService.h"

extern char** environ;

namespace {

constexpr int kEarlyPictures = 21;

// The app built with this benchmark, or another build of it (PLUMET_TOUR_APP) to compare with.
std::string appBinary() {
    const char* other = std::getenv("PLUMET_TOUR_APP");
    return other && *other ? other : PLUMET_APP_BINARY;
}

// kB figures of /proc/PID/status and /proc/PID/smaps_rollup.
std::map<std::string, double> readKb(const std::string& path) {
    std::map<std::string, double> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::istringstream rest(line.substr(colon + 1));
        double kb = 0;
        std::string unit;
        if (rest >> kb >> unit && unit == "kB") out[line.substr(0, colon)] = kb;
    }
    return out;
}

struct Snapshot {
    bool taken = false;
    double peakMiB = 0, rssMiB = 0, sharedMiB = 0, privateMiB = 0, anonMiB = 0;
};

Snapshot snapshot(pid_t pid) {
    Snapshot s;
    const std::string proc = "/proc/" + std::to_string(pid);
    auto status = readKb(proc + "/status");
    auto rollup = readKb(proc + "/smaps_rollup");
    if (!status.count("VmHWM") || !rollup.count("Rss")) return s;
    s.taken = true;
    s.peakMiB = status["VmHWM"] / 1024;
    s.rssMiB = rollup["Rss"] / 1024;
    s.sharedMiB = (rollup["Shared_Clean"] + rollup["Shared_Dirty"]) / 1024;
    s.privateMiB = (rollup["Private_Clean"] + rollup["Private_Dirty"]) / 1024;
    s.anonMiB = rollup["Anonymous"] / 1024;
    return s;
}

pid_t spawnApp(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Whether the child exited with `expected`. (Its rusage peak is no use: a child spawned with vfork
// starts with this process's.)
bool reap(pid_t pid, int expected) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == expected;
}

// The peak (MiB) of the app refused at its argument check, read as it exits (stopped there by ptrace).
double bareAppPeak() {
    const std::string app = appBinary();
    const pid_t pid = fork();
    if (pid == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(app.c_str(), app.c_str(), "--device", "1", static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) return -1;
    int status = 0;
    double peak = -1;
    waitpid(pid, &status, 0);  // stopped at its exec
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT));
    ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) peak = snapshot(pid).peakMiB;
        ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 2 ? peak : -1;
}

std::vector<std::string> childEnv() {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e)
        if (std::strncmp(*e, "PLUMET_", 7) != 0) env.emplace_back(*e);
    return env;
}

void BM_TourMemory(benchmark::State& state) {
    const std::string device = std::to_string(state.range(0));
    const std::string config = plumet::service::ServiceSettings::defaultFile();
    for (auto _ : state) {
        // The floor: the same binary, its libraries loaded, refused at its argument check.
        const double floorMiB = bareAppPeak();
        if (floorMiB <= 0) {
            state.SkipWithError("the bare app did not stop at its argument check");
            return;
        }

        plumet::service::Options options;
        options.home = Sandbox::makeTemporaryHome("bench-tour-service");
        options.logToStderr = false;
        auto service = std::make_unique<plumet::service::LocalService>(
            plumet::service::ServiceSettings::load(plumet::service::ServiceSettings::defaultFile()), options);
        service->start(0);
        // The app walks its tour only from an empty home (a made home has its folders already):
        // its home and its pictures go into a folder of their own, the home made by the app.
        const std::string runDir = Sandbox::makeTemporaryHome("bench-tour-app");
        const std::string appHome = runDir + "/home";
        const std::string tourDir = runDir + "/tour";
        std::filesystem::create_directories(tourDir);

        const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        inotify_add_watch(watch, tourDir.c_str(), IN_CLOSE_WRITE);
        auto env = childEnv();
        env.push_back("PLUMET_SERVICE_URL=" + service->serviceUrl());
        env.push_back("PLUMET_SERVICE_WEB_HOST=" + service->webHost());
        env.push_back("PLUMET_SERVICE_OUTBOX=" + service->outboxFile().string());
        const pid_t app = spawnApp({appBinary(), "--tour", tourDir, "--home", appHome, "--config", config,
                                    "--device", device},
                                   env);
        Snapshot early, end;
        int pictures = 0;
        bool exited = false;
        while (app > 0 && !exited) {
            pollfd p{watch, POLLIN, 0};
            if (poll(&p, 1, 200) == 1) {
                alignas(inotify_event) char buffer[4096];
                const ssize_t n = read(watch, buffer, sizeof buffer);
                for (ssize_t at = 0; at < n;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                    const std::string name = event->len ? event->name : "";
                    const bool picture = name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0;
                    if (picture) ++pictures;
                    const bool take = (picture && pictures == kEarlyPictures) || name == "index.md";
                    if (!take) continue;
                    kill(app, SIGSTOP);
                    (name == "index.md" ? end : early) = snapshot(app);
                    kill(app, SIGCONT);
                }
            }
            siginfo_t info{};
            exited = waitid(P_PID, static_cast<id_t>(app), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == app;
        }
        const bool ok = app > 0 && reap(app, 0);
        const double peakMiB = end.peakMiB;  // index.md is written after the last picture
        close(watch);
        service->stop();
        std::error_code ec;
        std::filesystem::remove_all(runDir, ec);
        std::filesystem::remove_all(options.home, ec);
        if (!ok || !early.taken || !end.taken) {
            state.SkipWithError("the tour did not finish");
            return;
        }
        state.counters["pictures"] = pictures;
        state.counters["floor_MiB"] = floorMiB;
        state.counters["peak_21_MiB"] = early.peakMiB;
        state.counters["peak_MiB"] = peakMiB;
        state.counters["peak_21_x_floor"] = early.peakMiB / floorMiB;
        state.counters["peak_x_floor"] = peakMiB / floorMiB;
        state.counters["at_21_shared_MiB"] = early.sharedMiB;
        state.counters["at_21_private_MiB"] = early.privateMiB;
        state.counters["at_21_anon_MiB"] = early.anonMiB;
        state.counters["at_end_shared_MiB"] = end.sharedMiB;
        state.counters["at_end_private_MiB"] = end.privateMiB;
        state.counters["at_end_anon_MiB"] = end.anonMiB;
    }
}
BENCHMARK(BM_TourMemory)->Arg(568)->Arg(480)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
