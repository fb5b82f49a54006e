// scripts/run and scripts/test as a person meets them. scripts/run runs here on a tree of links to the
// programs of this build (nothing to build, no tour walked): what it refuses must leave the last tour,
// its homes and a user's files as they were.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "../Support/TempDir.h"
#include "ProgramSupport.h"

namespace {

namespace fs = std::filesystem;
using programs::Outcome;
using programs::readAll;
using programs::run;
using programs::writeFile;

// Tour pictures (written whole, then moved into place) arriving in a folder, told by the kernel as it
// happens; watched from before the tour starts, so that none is missed.
class PictureWatch {
public:
    explicit PictureWatch(const std::string& dir) : fd_(::inotify_init1(IN_CLOEXEC)) {
        if (fd_ >= 0 && ::inotify_add_watch(fd_, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~PictureWatch() {
        if (fd_ >= 0) ::close(fd_);
    }
    PictureWatch(const PictureWatch&) = delete;
    PictureWatch& operator=(const PictureWatch&) = delete;

    // Whether a picture other than `others` arrives within `realLimit`.
    bool arrives(const std::vector<std::string>& others, std::chrono::seconds realLimit) {
        return arrives([&](const std::string& name) { return std::find(others.begin(), others.end(), name) == others.end(); },
                       realLimit);
    }
    // Whether the tour's picture `number` ("NN-name.png") arrives within `realLimit` while `program` runs.
    bool arrives(int number, programs::Running& program, std::chrono::seconds realLimit) {
        char prefix[16];
        std::snprintf(prefix, sizeof prefix, "%02d-", number);
        return arrives([&](const std::string& name) { return name.starts_with(prefix); }, realLimit, &program);
    }

private:
    bool arrives(const std::function<bool(const std::string&)>& wanted, std::chrono::seconds realLimit,
                 programs::Running* program = nullptr) {
        const auto giveUp = std::chrono::steady_clock::now() + realLimit;
        alignas(inotify_event) char events[4096];
        while (fd_ >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUp - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            // Woken now and then to see whether the program has ended without the picture.
            const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 200)));
            if (ready < 0) return false;
            if (ready == 0) {
                if (program && !program->running()) return false;
                continue;
            }
            const ssize_t n = ::read(fd_, events, sizeof events);
            for (ssize_t at = 0; n > 0 && at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(events + at);
                const std::string name = e->len ? e->name : "";
                if (name.ends_with(".png") && wanted(name)) return true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
        return false;
    }

    int fd_;
};

// Whether a program listens on the loopback port.
bool listens(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (fd >= 0) ::close(fd);
    return connected;
}

// A run folder with a whole last tour, and a release tree that holds this build's programs with
// nothing left to build in it.
struct LastTour {
    TempDir dir{"script"};
    std::string runDir = dir.path() + "/run";
    std::string tree = dir.path() + "/tree";
    LastTour() {
        for (const char* sub : {"/tour/pictures", "/tour/service", "/tour/app/Library"}) fs::create_directories(runDir + sub);
        writeFile(runDir + "/tour/pictures", "index.md", "# Plumet tour\n\n- [01-guide.png](01-guide.png)\n");
        writeFile(runDir + "/tour/pictures", "01-guide.png", "png");
        writeFile(runDir + "/tour/service", "outbox.txt", "a message\n");
        fs::create_directories(tree + "/Classes");
        fs::create_directories(tree + "/LocalService");
        fs::create_symlink(PLUMET_APP, tree + "/Classes/plumet");
        fs::create_symlink(PLUMET_SERVICE, tree + "/LocalService/plumet-service");
        writeFile(tree, "build.ninja", "rule nothing\n  command = true\n");
    }
    std::vector<std::string> env(std::vector<std::string> more = {}) const {
        more.insert(more.end(), {"PLUMET_RUN_DIR=" + runDir, "BUILD_DIR=" + tree, "-DISPLAY", "-PLUMET_SERVICE_URL",
                                 "-PLUMET_SERVICE_WEB_HOST", "-PLUMET_SERVICE_PORT"});
        return more;
    }
    bool whole() const {
        return fs::exists(runDir + "/tour/pictures/index.md") && fs::exists(runDir + "/tour/pictures/01-guide.png") &&
               readAll(runDir + "/tour/service/outbox.txt") == "a message\n" && fs::exists(runDir + "/tour/app/Library");
    }
};

// What it checks is checked before anything is removed: a used --home, a setting out of range (exit 2,
// as the programs), a port another program holds (naming the variable that picks another), whether it
// comes from PLUMET_SERVICE_PORT or from the settings, an empty PLUMET_SERVICE_PORT being unset.
TEST(ProgramRunScript, RefusesAUsedHomeASettingOutOfRangeAndATakenPortKeepingTheLastTour) {
    LastTour last;
    programs::ClosedPort taken;   // another program listens on it
    ASSERT_TRUE(taken.listen());
    ASSERT_NE(taken.port(), 0);
    const std::string used = last.dir.path() + "/used";
    fs::create_directories(used + "/Library");
    const std::string negative = writeFile(last.dir.path(), "negative.json", "{\"service\": {\"port\": -5}}");
    const std::string takenPort = std::to_string(taken.port());
    const std::string onTaken = writeFile(last.dir.path(), "taken.json", "{\"service\": {\"port\": " + takenPort + "}}");
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        int status;
        std::vector<std::string> said;
    } cases[] = {
        {{"--home", used}, {}, 1, {used + " holds an earlier run's data"}},
        {{}, {"PLUMET_DEVICE_SCREEN_HEIGHT=700"}, 2, {"device.screen_height is 700 (PLUMET_DEVICE_SCREEN_HEIGHT)"}},
        {{"--config", negative}, {}, 2, {"service.port is -5 (" + negative + ")"}},
        {{}, {"PLUMET_SERVICE_PORT=" + std::to_string(taken.port())}, 1,
         {"port " + std::to_string(taken.port()) + " is taken", "PLUMET_SERVICE_PORT=" + std::to_string(taken.port() + 1) + " scripts/run"}},
        {{"--config", onTaken}, {"PLUMET_SERVICE_PORT="}, 1, {"port " + takenPort + " is taken"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said.front());
        const Outcome out = run(PLUMET_RUN_SCRIPT, c.args, last.env(c.env));
        EXPECT_EQ(out.status, c.status) << out.output;
        for (const auto& part : c.said) EXPECT_NE(out.output.find(part), std::string::npos) << part << " in:\n" << out.output;
        EXPECT_TRUE(last.whole()) << "the last tour is kept:\n" << out.output;
        EXPECT_EQ(out.output.find("plumet-service ready"), std::string::npos) << out.output;
    }
}

// A second run on the same folder while one holds it is refused at once, naming the first and the
// variables that give it a folder (in the temporary folder TMPDIR names) and a port of its own.
TEST(ProgramRunScript, RefusesASecondRunOnTheSameFolder) {
    LastTour last;
    const std::string lock = last.runDir + "/tour/.scripts-run.lock";
    writeFile(last.runDir + "/tour", ".scripts-run.lock", "4242\nservice 4243 1\n");
    const int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const std::string temporary = last.dir.path() + "/temporary";
    const Outcome out = run(PLUMET_RUN_SCRIPT, {}, last.env({"TMPDIR=" + temporary}));
    ::close(fd);
    EXPECT_EQ(out.status, 1) << out.output;
    for (const std::string& part : {std::string("another scripts/run (pid 4242)"), "PLUMET_RUN_DIR=" + temporary + "/plumet-run ",
                                   std::string("PLUMET_SERVICE_PORT=")})
        EXPECT_NE(out.output.find(part), std::string::npos) << part << " in:\n" << out.output;
    EXPECT_TRUE(last.whole()) << out.output;
}

// SIGTERM to scripts/run while the tour walks stops the app and the service, and the tour's index
// says so. In the --tour folder only what the earlier tour's index lists is removed: a user's own
// files stay, one named like a picture among them.
TEST(ProgramRunScript, ASignalStopsTheTourWhoseIndexSaysSoAndAUsersFilesStay) {
    LastTour last;
    const std::string pictures = last.dir.path() + "/pictures";
    fs::create_directories(pictures);
    writeFile(pictures, "index.md", "# Plumet tour\n\n- [07-old-screen.png](07-old-screen.png)\n");
    writeFile(pictures, "07-old-screen.png", "png");
    writeFile(pictures, "01-holiday.png", "the user's");
    writeFile(pictures, "notes.txt", "the user's");
    programs::ClosedPort spare;
    const int port = spare.release();
    PictureWatch watch(pictures);
    programs::Running script("/usr/bin/env",
                             {"-u", "DISPLAY", "-u", "PLUMET_SERVICE_URL", "-u", "PLUMET_SERVICE_WEB_HOST",
                              "PLUMET_SERVICE_PORT=" + std::to_string(port), "PLUMET_RUN_DIR=" + last.runDir, "BUILD_DIR=" + last.tree,
                              PLUMET_RUN_SCRIPT, "--tour", pictures},
                             last.dir.path() + "/run.log");
    // Stopped once this tour has written its first picture.
    ASSERT_TRUE(watch.arrives({"01-holiday.png", "07-old-screen.png"}, std::chrono::minutes(3))) << script.output();
    EXPECT_EQ(script.stop(), 128 + SIGTERM) << script.output();
    const std::string index = readAll(pictures + "/index.md");
    EXPECT_NE(index.find("\n**The tour stopped** by SIGTERM, in the walk "), std::string::npos) << index;
    // The terminal says it once.
    EXPECT_NE(script.output().find("tour stopped: by SIGTERM, in the walk "), std::string::npos) << script.output();
    EXPECT_FALSE(fs::exists(pictures + "/07-old-screen.png"));
    EXPECT_EQ(readAll(pictures + "/01-holiday.png"), "the user's");
    EXPECT_EQ(readAll(pictures + "/notes.txt"), "the user's");
    // The service went with the script: nothing listens on its port.
    EXPECT_FALSE(listens(port));
}

// A run of scripts/run on a LastTour, without a display, its pictures in `pictures`; `env` as for
// /usr/bin/env (PLUMET_SERVICE_PORT among them, or unset).
std::vector<std::string> scriptRun(const LastTour& last, const std::vector<std::string>& env, const std::vector<std::string>& args) {
    std::vector<std::string> all{"-u", "DISPLAY", "-u", "PLUMET_SERVICE_URL", "-u", "PLUMET_SERVICE_WEB_HOST", "-u",
                                 "PLUMET_SERVICE_PORT", "PLUMET_RUN_DIR=" + last.runDir, "BUILD_DIR=" + last.tree};
    all.insert(all.end(), env.begin(), env.end());
    all.push_back(PLUMET_RUN_SCRIPT);
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

// A free loopback port, let go for a program to listen on.
int freePort() { return programs::ClosedPort().release(); }

// A script put in `dir` under `name`, to be found first on a PATH that starts there.
std::string standIn(const std::string& dir, const std::string& name, const std::string& text) {
    fs::create_directories(dir);
    const std::string path = writeFile(dir, name, "#!/bin/bash\n" + text);
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
    return path;
}

std::string pathWith(const std::string& dir) { return "PATH=" + dir + ":" + std::getenv("PATH"); }

// The output's last line, without its newline.
std::string lastLineOf(std::string out) {
    if (out.ends_with('\n')) out.pop_back();
    const size_t start = out.rfind('\n');
    return start == std::string::npos ? out : out.substr(start + 1);
}


// A run that finds what a killed run left in its folder ends it first (a process deaf to SIGTERM, here,
// for the 10 s it is given). A second run refused meanwhile names the run that holds the folder now,
// not the killed one.
TEST(ProgramRunScript, ARunRefusedWhileLeftoversAreEndedNamesTheLiveRun) {
    LastTour last;
    programs::Running killedRun("/bin/true", {}, last.dir.path() + "/killed.log");
    const pid_t killed = killedRun.pid();
    killedRun.signalAndWait(0, std::chrono::minutes(1));
    programs::Running leftover("/usr/bin/env", {"--ignore-signal=TERM", "sleep", "300"}, last.dir.path() + "/leftover.log");
    const programs::Recorded app = programs::Recorded::of(leftover.pid());
    std::shared_ptr<void> endLeftover(nullptr, [&](void*) { app.kill(); });
    ASSERT_FALSE(app.start.empty());
    writeFile(last.runDir + "/tour", ".scripts-run.lock", std::to_string(killed) + "\napp " + std::to_string(app.pid) + " " + app.start + "\n");
    // Stops at its check of the settings, once the leftover has ended.
    programs::Running first("/usr/bin/env", scriptRun(last, {"PLUMET_DEVICE_SCREEN_HEIGHT=700"}, {}), last.dir.path() + "/first.log");
    const std::string ending = "run: ending the app (pid " + std::to_string(app.pid) + ")";
    ASSERT_TRUE(first.waitFor(ending)) << first.output();
    EXPECT_NE(first.output().find(ending + " that a killed run left in " + last.runDir +
                                  "/tour: waiting for it to end on SIGTERM, at most 10 s before it is killed"),
              std::string::npos)
        << first.output();
    const Outcome second = run(PLUMET_RUN_SCRIPT, {}, last.env());
    EXPECT_EQ(second.status, 1) << second.output;
    EXPECT_NE(second.output.find("another scripts/run (pid " + std::to_string(first.pid()) + ")"), std::string::npos)
        << "the killed run was pid " << killed << ":\n" << second.output;
    EXPECT_EQ(first.signalAndWait(0, std::chrono::minutes(1)), 2) << first.output();
    EXPECT_FALSE(app.lives());
    // Deaf to SIGTERM, it was killed, and the run said so.
    EXPECT_NE(first.output().find("run: the app (pid " + std::to_string(app.pid) + ") had not ended 10 s after SIGTERM: killed it"),
              std::string::npos)
        << first.output();
}

// SIGTERM to scripts/run late in the tour stops it at its next step, wherever the walk is: the index
// says so and lists about as many pictures as there were, and the script ends after the app and its
// service. The two walks go at once, each in a folder and on a port of its own.
TEST(ProgramRunScript, ASignalLateInTheTourStopsItAtItsNextStep) {
    struct Walk {
        int picture;
        LastTour last;
        std::string pictures = last.dir.path() + "/pictures";
        int port = freePort();
        std::unique_ptr<PictureWatch> watch;
        std::unique_ptr<programs::Running> script;
    };
    std::vector<std::unique_ptr<Walk>> walks;
    for (const int picture : {30, 60}) {
        auto w = std::make_unique<Walk>();
        w->picture = picture;
        fs::create_directories(w->pictures);
        w->watch = std::make_unique<PictureWatch>(w->pictures);
        w->script = std::make_unique<programs::Running>(
            "/usr/bin/env", scriptRun(w->last, {"PLUMET_SERVICE_PORT=" + std::to_string(w->port)}, {"--tour", w->pictures}),
            w->last.dir.path() + "/run.log");
        walks.push_back(std::move(w));
    }
    for (const auto& w : walks) {
        SCOPED_TRACE("at picture " + std::to_string(w->picture));
        ASSERT_TRUE(w->watch->arrives(w->picture, *w->script, std::chrono::minutes(4))) << w->script->output();
        EXPECT_EQ(w->script->signalAndWait(SIGTERM, std::chrono::minutes(5)), 128 + SIGTERM) << w->script->output();
        const std::string index = readAll(w->pictures + "/index.md");
        EXPECT_NE(index.find("\n**The tour stopped** by SIGTERM, in the walk "), std::string::npos) << index;
        // A whole tour has 99; the walk stops at its next step, after the picture it was writing at most.
        EXPECT_LE(programs::count(index, "\n- ["), static_cast<size_t>(w->picture + 3)) << index;
        EXPECT_FALSE(listens(w->port));
    }
}

// The app and the service a run started, as its folder's lock file notes them.
struct NotedProcesses {
    programs::Recorded app, service;
};
NotedProcesses notedIn(const LastTour& last) {
    NotedProcesses noted;
    std::istringstream lines(readAll(last.runDir + "/tour/.scripts-run.lock"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string what;
        programs::Recorded process;
        if (!(fields >> what >> process)) continue;
        if (what == "app") noted.app = process;
        if (what == "service") noted.service = process;
    }
    return noted;
}

// Whether the process a pid descriptor holds has ended.
bool endedBy(int held) {
    pollfd end{held, POLLIN, 0};
    return ::poll(&end, 1, 0) == 1;
}

// SIGINT while scripts/run's tour walks, its output to a file, early (the news page is the next step)
// and late: the app stops at its next step and the service is ended only once the app has, so that the
// stop is the signal's and never a fault of the service; all of the run has ended within 10 s; the
// stop's line is one of its own, the output's last, after the app's picture lines. Sent to the pid of
// a run started as another script's background command (with SIGINT ignored, as a shell starts one),
// and to the whole process group of one started as a terminal starts it, as Ctrl-C is. Each walk in
// a folder and on a port of its own.
TEST(ProgramRunScript, SIGINTEndsTheAppBeforeTheServiceAndItsStopEndsTheOutput) {
    const struct {
        int picture;
        bool background;   // else in a session of its own, the whole of which the signal reaches
    } cases[] = {{21, true}, {21, false}, {90, true}};
    // What a run that fails leaves goes with the test.
    std::vector<programs::Recorded> started;
    std::shared_ptr<void> endLeft(nullptr, [&](void*) {
        for (const auto& process : started) process.kill();
    });
    // One walk after the other: a tour's pace varies too much under load for one walk to be sure to
    // be short of its picture while another is stopped.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.background ? "to the pid of a background command" : "to the group, as Ctrl-C") +
                     ", at picture " + std::to_string(c.picture));
        const LastTour last;
        const std::string pictures = last.dir.path() + "/pictures";
        const int port = freePort();
        fs::create_directories(pictures);
        PictureWatch watch(pictures);
        std::vector<std::string> args = scriptRun(last, {"PLUMET_SERVICE_PORT=" + std::to_string(port)}, {"--tour", pictures});
        if (c.background) args.insert(args.begin(), "--ignore-signal=INT");
        // setsid makes the session in place (its pid is no group's leader), the group's id its pid.
        if (!c.background) args.insert(args.begin(), "/usr/bin/env");
        programs::Running script(c.background ? "/usr/bin/env" : "/usr/bin/setsid", args, last.dir.path() + "/run.log");
        ASSERT_TRUE(watch.arrives(c.picture, script, std::chrono::minutes(4))) << script.output();
        const NotedProcesses run = notedIn(last);
        started.insert(started.end(), {run.app, run.service});
        // Each process's end is told by a descriptor of it, held from before the signal.
        const int appEnd = static_cast<int>(::syscall(SYS_pidfd_open, run.app.pid, 0));
        const int serviceEnd = static_cast<int>(::syscall(SYS_pidfd_open, run.service.pid, 0));
        std::shared_ptr<void> closeEnds(nullptr, [&](void*) {
            for (const int held : {appEnd, serviceEnd})
                if (held >= 0) ::close(held);
        });
        ASSERT_TRUE(appEnd >= 0 && serviceEnd >= 0 && run.app.lives() && run.service.lives())
            << readAll(last.runDir + "/tour/.scripts-run.lock");
        ASSERT_EQ(::kill(c.background ? script.pid() : -script.pid(), SIGINT), 0);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool serviceFirst = false;
        while (!(endedBy(appEnd) && endedBy(serviceEnd)) && std::chrono::steady_clock::now() < giveUp) {
            if (endedBy(serviceEnd) && !endedBy(appEnd)) serviceFirst = true;
            pollfd ends[] = {{endedBy(appEnd) ? -1 : appEnd, POLLIN, 0}, {endedBy(serviceEnd) ? -1 : serviceEnd, POLLIN, 0}};
            ::poll(ends, 2, 100);
        }
        EXPECT_FALSE(serviceFirst) << "the service ended while the app walked on:\n" << script.output();
        EXPECT_TRUE(endedBy(appEnd)) << "the app runs on 10 s after the signal";
        EXPECT_TRUE(endedBy(serviceEnd)) << "the service runs on 10 s after the signal";
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(giveUp - std::chrono::steady_clock::now());
        EXPECT_EQ(script.signalAndWait(0, std::max(left, std::chrono::seconds(1))), 128 + SIGINT) << script.output();
        EXPECT_NE(readAll(pictures + "/index.md").find("\n**The tour stopped** by SIGINT, in the walk "), std::string::npos)
            << readAll(pictures + "/index.md");
        const std::string out = script.output();
        EXPECT_TRUE(lastLineOf(out).starts_with("tour stopped: by SIGINT, in the walk "))
            << "the output's last line is not the stop's:\n" << out;
        EXPECT_FALSE(listens(port));
    }
}

// A tour that stops because its service went (killed here) says where the service's log is, in its
// message and its index.
TEST(ProgramRunScript, ATourWhoseServiceWentNamesTheServicesLog) {
    LastTour last;
    const std::string pictures = last.dir.path() + "/pictures";
    fs::create_directories(pictures);
    PictureWatch watch(pictures);
    programs::Running script("/usr/bin/env", scriptRun(last, {"PLUMET_SERVICE_PORT=" + std::to_string(freePort())}, {"--tour", pictures}),
                             last.dir.path() + "/run.log");
    ASSERT_TRUE(watch.arrives(5, script, std::chrono::minutes(3))) << script.output();
    // The service notes its pid in its home's lock.
    const std::string lock = readAll(last.runDir + "/tour/service/service.lock");
    ASSERT_EQ(lock.rfind("pid ", 0), 0u) << lock;
    ASSERT_EQ(::kill(std::stoi(lock.substr(4)), SIGKILL), 0);
    EXPECT_EQ(script.signalAndWait(0, std::chrono::minutes(3)), 1) << script.output();
    const std::string log = "see the service's log, " + last.runDir + "/tour/service.log";
    EXPECT_NE(script.output().find(log), std::string::npos) << script.output();
    EXPECT_NE(readAll(pictures + "/index.md").find(log + ".\n"), std::string::npos) << readAll(pictures + "/index.md");
}

// The tour names each picture in the output as it writes it, not all of them at its end, so that a log
// shows how far it is: when the first picture's line comes the tour is still under way (its index,
// written after its last picture, is not there yet), and once picture 3 is written the lines of 1 and
// 2 are out, each naming its whole file.
TEST(ProgramRunScript, TheTourNamesEachPictureAsItIsWritten) {
    LastTour last;
    const std::string pictures = last.dir.path() + "/pictures";
    fs::create_directories(pictures);
    PictureWatch watch(pictures);
    programs::Running script("/usr/bin/env", scriptRun(last, {"PLUMET_SERVICE_PORT=" + std::to_string(freePort())}, {"--tour", pictures}),
                             last.dir.path() + "/run.log");
    // The path on a line of its own, up to the end of the line.
    const auto named = [&](const std::string& said, const char* number) {
        const size_t at = said.find("\n" + pictures + "/" + number + "-");
        return at == std::string::npos ? std::string() : said.substr(at + 1, said.find('\n', at + 1) - at - 1);
    };
    ASSERT_TRUE(script.waitUntil([&] { return !named(script.output(), "01").empty(); }, std::chrono::minutes(3)))
        << script.output();
    EXPECT_FALSE(fs::exists(pictures + "/index.md")) << "the first picture was named only once the tour was over:\n"
                                                     << script.output();
    EXPECT_TRUE(script.running()) << script.output();
    ASSERT_TRUE(watch.arrives(3, script, std::chrono::minutes(3))) << script.output();
    const std::string said = script.output();
    for (const char* number : {"01", "02"}) {
        const std::string path = named(said, number);
        EXPECT_TRUE(!path.empty() && path.ends_with(".png") && fs::is_regular_file(path)) << number << " in:\n" << said;
    }
    EXPECT_EQ(script.signalAndWait(SIGTERM, std::chrono::minutes(5)), 128 + SIGTERM) << script.output();
}

// Port 0 leaves the service any free port; the app is pointed at the one it took, whether the 0 comes
// from PLUMET_SERVICE_PORT or from the --config both programs read: the tour gets past the app's
// check that its service answers and walks.
TEST(ProgramRunScript, PortZeroPointsTheAppAtThePortTheServiceTook) {
    const struct {
        const char* how;
        bool byConfig;
    } cases[] = {{"PLUMET_SERVICE_PORT=0", false}, {"--config with service.port 0", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        LastTour last;
        const std::string pictures = last.dir.path() + "/pictures";
        fs::create_directories(pictures);
        std::vector<std::string> env, args{"--tour", pictures};
        if (c.byConfig) {
            args.push_back("--config");
            args.push_back(writeFile(last.dir.path(), "zero.json", "{\"service\": {\"port\": 0}}"));
        } else {
            env.push_back("PLUMET_SERVICE_PORT=0");
        }
        PictureWatch watch(pictures);
        programs::Running script("/usr/bin/env", scriptRun(last, env, args), last.dir.path() + "/run.log");
        ASSERT_TRUE(watch.arrives(1, script, std::chrono::minutes(3))) << script.output();
        const std::string said = script.output();
        const std::string ready = "plumet-service ready: port ";
        const size_t at = said.find(ready);
        ASSERT_NE(at, std::string::npos) << said;
        const std::string took = said.substr(at + ready.size(), said.find(',', at) - at - ready.size());
        EXPECT_NE(took, "0") << said;
        EXPECT_EQ(script.signalAndWait(SIGTERM, std::chrono::minutes(5)), 128 + SIGTERM) << script.output();
    }
}

// Relative --config and --tour, PLUMET_RUN_DIR, BUILD_DIR and PLUMET_CONFIG are of the folder
// scripts/run was started in: the settings file read there moves the service to its port, the
// shipped settings, the tree and the run folder are found there, the pictures go there, and the run
// folder is named whole. (A configure, which a tree looked for in the project folder would need, is
// refused here.)
TEST(ProgramRunScript, RelativePathsAreOfTheFolderItWasStartedIn) {
    LastTour last;
    const std::string& here = last.dir.path();
    fs::create_directories(here + "/out");
    const std::string port = std::to_string(freePort());
    writeFile(here, "mine.json", "{\"service\": {\"port\": " + port + "}}");
    fs::copy_file(fs::path(PLUMET_RUN_SCRIPT).parent_path().parent_path() / "config/settings.json", here + "/shipped.json");
    standIn(here + "/bin", "cmake", "echo \"cmake: no configure in this test ($*)\" >&2\nexit 1\n");
    PictureWatch watch(here + "/out");
    programs::Running script("/usr/bin/env",
                             {"-u", "DISPLAY", "-u", "PLUMET_SERVICE_URL", "-u", "PLUMET_SERVICE_WEB_HOST", "-u", "PLUMET_SERVICE_PORT",
                              "PLUMET_RUN_DIR=run", "BUILD_DIR=tree", "PLUMET_CONFIG=shipped.json", pathWith(here + "/bin"),
                              PLUMET_RUN_SCRIPT, "--config", "mine.json", "--tour", "out"},
                             here + "/run.log", here);
    ASSERT_TRUE(watch.arrives(1, script, std::chrono::minutes(3))) << script.output();
    const std::string said = script.output();
    EXPECT_NE(said.find("plumet-service ready: port " + port + ","), std::string::npos) << said;
    EXPECT_NE(said.find("service log: " + last.runDir + "/tour/service.log\n"), std::string::npos) << said;
    EXPECT_EQ(script.signalAndWait(SIGTERM, std::chrono::minutes(5)), 128 + SIGTERM) << script.output();
}

// A run that finds another building its tree says at once that it waits, and for what, instead of
// waiting in silence. Stopped while it waits, it says that it stopped its wait and that the other
// build, which it leaves alone, goes on; nothing of the tour is started.
TEST(ProgramRunScript, SaysThatItWaitsForAnotherBuildOfItsTree) {
    LastTour last;
    const std::string lock = last.tree + "/.scripts-run.lock";
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    programs::Running script("/usr/bin/env", scriptRun(last, {"PLUMET_SERVICE_PORT=" + std::to_string(freePort())}, {}),
                             last.dir.path() + "/run.log");
    EXPECT_TRUE(script.waitFor("run: waiting for another build of " + last.tree + " to end")) << script.output();
    EXPECT_TRUE(script.running()) << script.output();
    EXPECT_EQ(script.signalAndWait(SIGTERM, std::chrono::minutes(1)), 128 + SIGTERM) << script.output();
    ::close(fd);
    EXPECT_EQ(lastLineOf(script.output()), "run: stopped by SIGTERM while it waited for another build of " + last.tree + ", which goes on")
        << script.output();
    EXPECT_TRUE(last.whole()) << script.output();
}

// A stand-in ninja first on PATH, in a LastTour: a build that says its first step and goes on until it
// is stopped, with two compilers (sleepers) in its process group, all three noted with their starts; or, with
// STANDIN_BUILD_DONE set, nothing to build. What it leaves running is killed when the fixture goes.
struct BuildThatGoesOn {
    LastTour last;
    std::string bin = last.dir.path() + "/bin";
    std::string pids = last.dir.path() + "/build.pids";
    BuildThatGoesOn() {
        standIn(bin, "ninja",
                "[ -z \"${STANDIN_BUILD_DONE:-}\" ] || exit 0\n"
                "note() { echo \"$1 $(cut -d' ' -f22 /proc/$1/stat)\" >>'" + pids + "'; }\n"
                "echo '[1/3] Building CXX object first.o'\n"
                "sleep 300 & note $!\nsleep 300 & note $!\nnote $$\nwait\n");
    }
    ~BuildThatGoesOn() {
        for (const programs::Recorded& process : noted()) process.kill();
    }
    std::vector<programs::Recorded> noted() const {
        std::vector<programs::Recorded> all;
        std::istringstream lines(readAll(pids));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            programs::Recorded process;
            if (fields >> process) all.push_back(process);
        }
        return all;
    }
    // Whether the build and its compilers have started (within a minute) while `script` runs.
    bool started(programs::Running& script) const {
        return script.waitUntil([&] { return noted().size() == 3; }, std::chrono::minutes(1));
    }
};

// A signal to scripts/run while it builds stops the build, compilers and all, and then the script,
// which says so: nothing is left holding the tree's lock or the run folder's, and the next run in the
// same folder goes on past both (to its check of the settings, which refuses one out of range here).
TEST(ProgramRunScript, ASignalDuringTheBuildStopsTheBuildAndTheNextRunGoesOn) {
    const struct {
        int signal;
        const char* name;
    } cases[] = {{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuildThatGoesOn build;
        programs::Running script("/usr/bin/env", scriptRun(build.last, {pathWith(build.bin)}, {}),
                                 build.last.dir.path() + "/run.log");
        ASSERT_TRUE(build.started(script)) << script.output();
        EXPECT_EQ(script.signalAndWait(c.signal, std::chrono::minutes(1)), 128 + c.signal) << script.output();
        EXPECT_NE(script.output().find(std::string("run: stopped by ") + c.name + " during the build of " + build.last.tree),
                  std::string::npos)
            << script.output();
        for (const auto& process : build.noted()) EXPECT_FALSE(process.lives()) << "pid " << process.pid << " of the build lives on";
        const Outcome next = run(PLUMET_RUN_SCRIPT, {},
                                 build.last.env({pathWith(build.bin), "STANDIN_BUILD_DONE=1", "PLUMET_DEVICE_SCREEN_HEIGHT=700"}));
        EXPECT_EQ(next.status, 2) << next.output;
        EXPECT_NE(next.output.find("device.screen_height is 700"), std::string::npos) << next.output;
        EXPECT_TRUE(build.last.whole()) << next.output;
    }
}

// SIGINT and then SIGTERM while the build stops: the first is the one named, and sets the exit (130);
// the second only sends the stop on to the build. Here the build's group holds a compiler that takes
// two SIGTERMs to end, noting each, so that the second signal comes while the first stop waits on it.
// (Before, the second ended the build's group again and the run exited 143, naming SIGTERM.)
TEST(ProgramRunScript, ASecondSignalDuringTheBuildsStopOnlySendsItOn) {
    BuildThatGoesOn build;
    const std::string termed = build.last.dir.path() + "/termed";
    standIn(build.bin, "ninja",
            "note() { echo \"$1 $(cut -d' ' -f22 /proc/$1/stat)\" >>'" + build.pids + "'; }\n"
            "( trap 'echo TERM >>" + termed + "; [ $(wc -l <" + termed + ") -lt 2 ] || exit 0' TERM\n"
            "  while :; do sleep 0.1; done ) &\nnote $!\nnote $$\nwait\n");
    programs::Running script("/usr/bin/env", scriptRun(build.last, {pathWith(build.bin)}, {}), build.last.dir.path() + "/run.log");
    ASSERT_TRUE(script.waitUntil([&] { return build.noted().size() == 2; }, std::chrono::minutes(1))) << script.output();
    ASSERT_EQ(::kill(script.pid(), SIGINT), 0);
    ASSERT_TRUE(script.waitUntil([&] { return !readAll(termed).empty(); }, std::chrono::minutes(1))) << script.output();
    ASSERT_EQ(::kill(script.pid(), SIGTERM), 0) << "the run had ended:\n" << script.output();
    EXPECT_EQ(script.signalAndWait(0, std::chrono::minutes(1)), 128 + SIGINT) << script.output();
    EXPECT_EQ(lastLineOf(script.output()), "run: stopped by SIGINT during the build of " + build.last.tree + ", and the build with it")
        << script.output();
    EXPECT_EQ(programs::count(script.output(), "stopped by"), 1u) << script.output();
    EXPECT_EQ(readAll(termed), "TERM\nTERM\n") << "the second signal was not sent on:\n" << script.output();
    for (const auto& process : build.noted()) EXPECT_FALSE(process.lives()) << "pid " << process.pid << " of the build lives on";
}

// A run's output in a file shows the build's lines as they come, not in blocks once the build is over:
// here the build's first line, while the build goes on.
TEST(ProgramRunScript, TheBuildsLinesReachItsLogAsTheyCome) {
    BuildThatGoesOn build;
    programs::Running script("/usr/bin/env", scriptRun(build.last, {pathWith(build.bin)}, {}), build.last.dir.path() + "/run.log");
    ASSERT_TRUE(build.started(script)) << script.output();
    EXPECT_TRUE(script.waitFor("[1/3] Building CXX object first.o\n")) << "the build's line is not in the log:\n" << script.output();
    EXPECT_TRUE(script.running()) << script.output();
    EXPECT_EQ(script.signalAndWait(SIGTERM, std::chrono::minutes(1)), 128 + SIGTERM) << script.output();
}

// The processes whose environment holds `mark` ("NAME=value"): all that a program started with it
// started in turn, wherever they were since moved (a session of their own, a new parent). A zombie
// has no environment left.
std::vector<pid_t> processesMarked(const std::string& mark) {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) continue;
        const std::string environ = readAll(entry.path().string() + "/environ");
        if (environ.find(std::string(1, '\0') + mark + '\0') != std::string::npos || environ.rfind(mark + '\0', 0) == 0)
            found.push_back(std::stoi(name));
    }
    return found;
}

// Waits, at most until `deadline`, for each of `pids` to end, as the kernel tells it (a pid file
// descriptor is readable once its process has ended); one already gone is not waited for.
void waitForEnds(const std::vector<pid_t>& pids, std::chrono::steady_clock::time_point deadline) {
    for (const pid_t pid : pids) {
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (fd < 0) continue;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() > 0) ::poll(&p, 1, static_cast<int>(left.count()));
        ::close(fd);
    }
}

// The processes marked `mark` (processesMarked) that are left once all have ended or `deadline` has come.
std::vector<pid_t> markedLeftAt(const std::string& mark, std::chrono::steady_clock::time_point deadline) {
    std::vector<pid_t> left = processesMarked(mark);
    for (; !left.empty() && std::chrono::steady_clock::now() < deadline; left = processesMarked(mark)) waitForEnds(left, deadline);
    return left;
}

// Whatever is still marked `mark` when the value returned goes is killed: a test that ends early, or a
// script that left something running, leaves nothing after the test.
std::shared_ptr<void> killMarkedAtEnd(const std::string& mark) {
    return std::shared_ptr<void>(nullptr, [mark](void*) {
        for (const pid_t pid : processesMarked(mark)) programs::Recorded::of(pid).kill();
    });
}

// `signal` sent to `script`'s pid alone ends it within 10 s, exit 128 + N, and none of the processes
// marked `mark` is left 10 s after the signal.
void expectEndedBySignalLeavingNone(programs::Running& script, int signal, const std::string& mark) {
    ASSERT_EQ(::kill(script.pid(), signal), 0) << "it had ended:\n" << script.output();
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(script.signalAndWait(0, std::chrono::seconds(10)), 128 + signal) << script.output();
    const std::vector<pid_t> left = markedLeftAt(mark, sent + std::chrono::seconds(10));
    EXPECT_TRUE(left.empty()) << left.size() << " of its processes left 10 s after the signal, pid " << left.front();
}

// Whether the process has started a process of its own, as /proc tells it now.
bool hasStartedAProcess(pid_t pid) {
    const std::string self = std::to_string(pid);
    return !readAll("/proc/" + self + "/task/" + self + "/children").empty();
}

// A signal to scripts/run's pid at any moment ends the run: at 0.1 s and at 1 s from its start (in its
// first commands, its package check, its build or past them, as the machine's load has it) and just
// after its build has ended, before its service starts. It exits 128 + the signal's number, its last
// line names the signal, and within 10 s of it nothing the run started is left. (A SIGINT that came
// while bash waited for a command, before its trap was set, was lost: the run walked its whole tour.)
// Until bash has run the script's first lines no script can catch a signal, which then ends it at once
// without a word: on a machine too busy for bash to be that far at 0.1 s, the signal goes as soon as
// the script has started its first command (a process of its own).
TEST(ProgramRunScript, ASignalAtAnyMomentEndsTheRunAndSaysSo) {
    const struct {
        const char* name;
        int signal;
        int atMilliseconds;   // from the start; -1: once the build has ended
    } cases[] = {{"SIGINT at 0.1 s", SIGINT, 100},
                 {"SIGINT at 1 s", SIGINT, 1000},
                 {"SIGINT after the build", SIGINT, -1},
                 {"SIGTERM at 0.1 s", SIGTERM, 100},
                 {"SIGHUP after the build", SIGHUP, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LastTour last;
        // A build with nothing to do, that notes its start.
        const std::string bin = last.dir.path() + "/bin", built = last.dir.path() + "/built";
        standIn(bin, "ninja", "echo $$ >>'" + built + "'\n");
        const std::string mark = "PLUMET_TEST_RUN_MARK=" + last.dir.path();
        const auto endLeft = killMarkedAtEnd(mark);
        const auto start = std::chrono::steady_clock::now();
        programs::Running script("/usr/bin/env",
                                 scriptRun(last, {pathWith(bin), mark, "PLUMET_SERVICE_PORT=" + std::to_string(freePort())}, {}),
                                 last.dir.path() + "/run.log");
        if (c.atMilliseconds >= 0) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(c.atMilliseconds));
            script.waitUntil([&] { return hasStartedAProcess(script.pid()); });
        } else {
            ASSERT_TRUE(script.waitUntil([&] { return !readAll(built).empty(); }, std::chrono::minutes(1))) << script.output();
            // The build's group holds its tree's lock until the last of it has ended.
            const std::string lock = last.tree + "/.scripts-run.lock";
            const int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(fd, 0) << lock;
            const bool ended = script.waitUntil([&] { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }, std::chrono::minutes(1));
            ::close(fd);
            ASSERT_TRUE(ended) << script.output();
        }
        expectEndedBySignalLeavingNone(script, c.signal, mark);
        if (HasFatalFailure()) return;
        const std::string out = script.output();
        const std::string said = lastLineOf(out);
        const std::string name = c.signal == SIGINT ? "SIGINT" : c.signal == SIGTERM ? "SIGTERM" : "SIGHUP";
        EXPECT_TRUE(said.starts_with("run: stopped by " + name) || said.starts_with("tour stopped: by " + name))
            << "the last line does not name " << name << ":\n" << out;
    }
}

// A test ends what it recorded, not whatever holds the pid by then: a busy machine goes through its
// pids quickly (32,768 of them), and a recorded process that ended may have given its pid to another.
// A record that names another process's pid, with the start of one that ended before it, is left alone
// when the fixture goes.
TEST(ProgramRunScript, AProcessHoldingARecordedPidIsLeftAloneWhenTheTestEnds) {
    TempDir dir("recorded");
    std::string endedStart;
    {
        programs::Running ended("/bin/sleep", {"300"}, dir.path() + "/ended.log");
        endedStart = programs::startOf(ended.pid());
    }
    ASSERT_FALSE(endedStart.empty());
    // Started after it, in a later clock tick (the start's unit).
    std::unique_ptr<programs::Running> other;
    do other = std::make_unique<programs::Running>("/bin/sleep", std::vector<std::string>{"300"}, dir.path() + "/other.log");
    while (programs::startOf(other->pid()) == endedStart);
    const pid_t held = other->pid();
    {
        BuildThatGoesOn build;
        writeFile(build.last.dir.path(), "build.pids", std::to_string(held) + " " + endedStart + "\n");
    }
    EXPECT_TRUE(other->running()) << "the fixture killed pid " << held << ", whose process its record did not name";
}

// The processes `root` started, and theirs, as /proc tells them now.
std::vector<pid_t> descendants(pid_t root) {
    std::vector<std::pair<pid_t, pid_t>> parentOf;   // {pid, its parent}
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) continue;
        const std::string stat = readAll(entry.path().string() + "/stat");
        const size_t end = stat.rfind(')');
        if (end == std::string::npos) continue;
        std::istringstream fields(stat.substr(end + 2));
        std::string state;
        pid_t parent = 0;
        if (fields >> state >> parent) parentOf.emplace_back(std::stoi(name), parent);
    }
    std::vector<pid_t> found{root};
    for (size_t at = 0; at < found.size(); ++at)
        for (const auto& [pid, parent] : parentOf)
            if (parent == found[at]) found.push_back(pid);
    found.erase(found.begin());
    return found;
}

// scripts/run killed outright (SIGKILL, as the out-of-memory killer does) while its tour walks leaves
// its service and app running. A second run in the same folder and on the same port, started at once,
// ends them and walks its own tour: nothing of the first is left.
TEST(ProgramRunScript, ARunKilledOutrightDuringItsTourLeavesNothingToTheNext) {
    LastTour last;
    const std::string pictures = last.dir.path() + "/pictures";
    fs::create_directories(pictures);
    const std::vector<std::string> env{"PLUMET_SERVICE_PORT=" + std::to_string(freePort())};
    PictureWatch watch(pictures);
    programs::Running first("/usr/bin/env", scriptRun(last, env, {"--tour", pictures}), last.dir.path() + "/first.log");
    ASSERT_TRUE(watch.arrives(3, first, std::chrono::minutes(3))) << first.output();
    std::vector<programs::Recorded> left;
    for (const pid_t pid : descendants(first.pid())) left.push_back(programs::Recorded::of(pid));
    ASSERT_GE(left.size(), 2u) << "the service and the app";
    // Whatever the second run does not end goes with the test.
    std::shared_ptr<void> endLeft(nullptr, [&](void*) {
        for (const auto& process : left) process.kill();
    });
    EXPECT_EQ(first.signalAndWait(SIGKILL, std::chrono::minutes(1)), -1);

    programs::Running second("/usr/bin/env", scriptRun(last, env, {"--tour", pictures}), last.dir.path() + "/second.log");
    ASSERT_TRUE(watch.arrives(1, second, std::chrono::minutes(3))) << second.output();
    for (const auto& process : left) EXPECT_FALSE(process.lives()) << "pid " << process.pid << " of the killed run lives on";
    for (const char* what : {"run: ending the app (pid ", "run: ending the service (pid "})
        EXPECT_NE(second.output().find(what), std::string::npos) << what << " in:\n" << second.output();
    EXPECT_EQ(second.signalAndWait(SIGTERM, std::chrono::minutes(5)), 128 + SIGTERM) << second.output();
}

// Killed outright during the build, scripts/run leaves the build going on (it holds the tree): the next
// run in the same folder says that it waits for that build, whose it is, and goes on once it ends.
TEST(ProgramRunScript, ARunKilledOutrightDuringTheBuildLeavesItToTheNextToWaitFor) {
    BuildThatGoesOn build;
    programs::Running first("/usr/bin/env", scriptRun(build.last, {pathWith(build.bin)}, {}),
                            build.last.dir.path() + "/first.log");
    ASSERT_TRUE(build.started(first)) << first.output();
    const pid_t killed = first.pid();
    EXPECT_EQ(first.signalAndWait(SIGKILL, std::chrono::minutes(1)), -1);

    programs::Running second("/usr/bin/env",
                             scriptRun(build.last, {pathWith(build.bin), "STANDIN_BUILD_DONE=1", "PLUMET_DEVICE_SCREEN_HEIGHT=700"}, {}),
                             build.last.dir.path() + "/second.log");
    EXPECT_TRUE(second.waitFor("run: waiting for another build of " + build.last.tree + " to end (pid ")) << second.output();
    EXPECT_NE(second.output().find("left by run (pid " + std::to_string(killed) + "), which has ended"), std::string::npos)
        << second.output();
    EXPECT_TRUE(second.running()) << second.output();
    for (const auto& process : build.noted()) process.kill();
    // On past the build, to its check of the settings, which refuses one out of range here.
    EXPECT_EQ(second.signalAndWait(0, std::chrono::minutes(1)), 2) << second.output();
    EXPECT_NE(second.output().find("device.screen_height is 700"), std::string::npos) << second.output();
}

// scripts/check-tours --help answers at once, before any build: here its tree could not even be made.
TEST(ProgramCheckToursScript, HelpAnswersAtOnceWithoutBuilding) {
    TempDir dir("check-tours");
    const std::string tree = writeFile(dir.path(), "tree", "a file where the tree would go");
    const Outcome out = run(PLUMET_CHECK_TOURS_SCRIPT, {"--help"}, {"BUILD_DIR=" + tree, "PLUMET_RUN_DIR=" + dir.path() + "/run"});
    EXPECT_EQ(out.status, 0) << out.output;
    for (const char* part : {"usage: scripts/check-tours", "PLUMET_TOUR_HEIGHTS"})
        EXPECT_NE(out.output.find(part), std::string::npos) << part << " in:\n" << out.output;
    EXPECT_FALSE(fs::exists(dir.path() + "/run")) << out.output;
}

// SIGINT to scripts/check-tours' pid alone while its first tour walks ends that tour's scripts/run, app
// and service, removes its temporary folder and names the signal on its last line, exit 130; the
// user's run folder stays as it was. (Without traps of its own, bash waited for scripts/run, which was
// not told, and the check went on.)
TEST(ProgramCheckToursScript, SIGINTWhileItsFirstTourWalksEndsAllOfItAndSaysSo) {
    LastTour last;
    const std::string temporary = last.dir.path() + "/tmp";
    fs::create_directories(temporary);
    std::vector<programs::Recorded> started;
    std::shared_ptr<void> endLeft(nullptr, [&](void*) {
        for (const auto& process : started) process.kill();
    });
    programs::Running check("/usr/bin/env",
                            {"-u", "DISPLAY", "TMPDIR=" + temporary, "BUILD_DIR=" + last.tree, "PLUMET_RUN_DIR=" + last.runDir,
                             "PLUMET_TOUR_HEIGHTS=568", PLUMET_CHECK_TOURS_SCRIPT},
                            last.dir.path() + "/check.log");
    // Its first tour's output, in its temporary folder, names the first picture once it is written.
    const auto firstPictureNamed = [&] {
        std::error_code ec;
        for (fs::directory_iterator keep(temporary, ec), end; !ec && keep != end; keep.increment(ec))
            if (readAll((keep->path() / "first-568.log").string()).find("/tour/pictures/01-") != std::string::npos) return true;
        return false;
    };
    ASSERT_TRUE(check.waitUntil(firstPictureNamed, std::chrono::minutes(4))) << check.output();
    for (const pid_t pid : descendants(check.pid())) started.push_back(programs::Recorded::of(pid));
    ASSERT_GE(started.size(), 3u) << "its scripts/run, the app and the service";
    ASSERT_EQ(::kill(check.pid(), SIGINT), 0);
    EXPECT_EQ(check.signalAndWait(0, std::chrono::minutes(1)), 128 + SIGINT) << check.output();
    for (const auto& process : started) EXPECT_FALSE(process.lives()) << "pid " << process.pid << " of the check lives on";
    const std::string out = check.output();
    EXPECT_TRUE(lastLineOf(out).starts_with("check-tours: stopped by SIGINT")) << "the last line does not name SIGINT:\n" << out;
    EXPECT_TRUE(fs::is_empty(temporary)) << out;
    EXPECT_TRUE(last.whole()) << out;
}

// scripts/check-tours stopped by SIGINT while it compares its two tours ends what it runs, removes its
// temporary folder and exits 130, and its stop's line is the last of its output: nothing it started
// goes on to say that the folder has gone. Its tours here are those of a tree of stand-ins (an app that
// writes two pictures, a service that says it is ready), and listing or comparing their pictures is
// slow (stand-ins of ls and cmp that wait, at most a minute, for the temporary folder to go), so that
// the signal comes while it compares.
TEST(ProgramCheckToursScript, StoppedWhileItComparesItsStopsLineIsItsLast) {
    TempDir dir("check-tours");
    const std::string temporary = dir.path() + "/tmp", tree = dir.path() + "/tree", bin = dir.path() + "/bin",
                      comparing = dir.path() + "/comparing";
    for (const std::string& folder : {temporary, tree}) fs::create_directories(folder);
    writeFile(tree, "build.ninja", "rule nothing\n  command = true\n");
    standIn(tree + "/Classes", "plumet",
            "while [ $# -gt 0 ]; do [ \"$1\" != --tour ] || pictures=$2; shift; done\nmkdir -p \"$pictures\"\n"
            "for name in 01-guide 02-home; do echo \"$name\" >\"$pictures/$name.png\"; done\n");
    standIn(tree + "/LocalService", "plumet-service",
            "[ \"$1\" != --check ] || exit 0\nwhile [ $# -gt 0 ]; do [ \"$1\" != --port ] || port=$2; shift; done\n"
            "echo \"plumet-service ready: port $port, web host http://127.0.0.1:$port\"\nexec sleep 300\n");
    for (const std::string tool : {"ls", "cmp"})
        standIn(bin, tool,
                "case \" $* \" in *\" " + temporary + "/\"*)\n  echo " + tool + " >>'" + comparing +
                    "'\n  shopt -s nullglob dotglob\n  for _ in $(seq 1 600); do\n    left=('" + temporary +
                    "'/*)\n    [ ${#left[@]} -gt 0 ] || break\n    sleep 0.1\n  done ;;\nesac\n"
                    "PATH=${PATH#*:} exec " + tool + " \"$@\"\n");
    const std::string mark = "PLUMET_TEST_RUN_MARK=" + dir.path();
    const auto endLeft = killMarkedAtEnd(mark);
    programs::Running check("/usr/bin/env",
                            {"-u", "DISPLAY", "-u", "PLUMET_SERVICE_PORT", "-u", "PLUMET_SERVICE_URL", "-u", "PLUMET_SERVICE_WEB_HOST",
                             pathWith(bin), mark, "TMPDIR=" + temporary, "BUILD_DIR=" + tree, "PLUMET_RUN_DIR=" + dir.path() + "/run",
                             "PLUMET_TOUR_HEIGHTS=568", PLUMET_CHECK_TOURS_SCRIPT},
                            dir.path() + "/check.log");
    ASSERT_TRUE(check.waitUntil([&] { return !readAll(comparing).empty(); }, std::chrono::minutes(2))) << check.output();
    expectEndedBySignalLeavingNone(check, SIGINT, mark);
    if (HasFatalFailure()) return;
    const std::string out = check.output();
    EXPECT_TRUE(lastLineOf(out).starts_with("check-tours: stopped by SIGINT in the comparison of the two tours at height 568"))
        << "the last line is not the stop's:\n" << out;
    EXPECT_TRUE(fs::is_empty(temporary)) << out;
}

// .ci/run in a project of its own, its scripts/test and scripts/check-tours stand-ins, as is cmake first on
// PATH: each notes its step and goes on, until stopped, at the step STANDIN_HANG names, with two children
// of its own, once it has noted the step in `hung`. A signal to .ci/run's pid alone, whatever it runs,
// ends it within 10 s: exit 128 + N, the signal and the step named on its last line, and nothing it
// started left running. (Before, bash waited for the command under way, which was not told: SIGTERM
// ended .ci/run alone without a word, its scripts/test going on, and a SIGINT was lost.)
TEST(ProgramCiScript, ASignalToItsPidEndsWhatItRunsAndSaysSo) {
    const fs::path source = fs::path(PLUMET_RUN_SCRIPT).parent_path().parent_path();
    const struct {
        const char* step;
        int signal;
        const char* said;
    } cases[] = {
        {"test", SIGINT, ".ci/run: stopped by SIGINT during scripts/test"},
        {"configure", SIGTERM, ".ci/run: stopped by SIGTERM during the configure of build/ci-release"},
        {"check-tours", SIGHUP, ".ci/run: stopped by SIGHUP during scripts/check-tours"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        TempDir dir("ci");
        const std::string project = dir.path() + "/project", hung = dir.path() + "/hung";
        fs::create_directories(project + "/.ci");
        fs::create_directories(project + "/scripts");
        fs::copy(source / ".ci/run", project + "/.ci/run");
        fs::copy(source / "scripts/lib", project + "/scripts/lib", fs::copy_options::recursive);
        const auto hangingAt = [&](const std::string& step) {
            return "[ \"${STANDIN_HANG:-}\" = " + step + " ] || exit 0\nsleep 300 & sleep 300 &\necho " + step + " >>'" + hung +
                   "'\nwait\n";
        };
        standIn(project + "/scripts", "test", hangingAt("test"));
        standIn(project + "/scripts", "check-tours", hangingAt("check-tours"));
        standIn(dir.path() + "/bin", "cmake", hangingAt("configure"));
        const std::string mark = "PLUMET_TEST_RUN_MARK=" + dir.path();
        const auto endLeft = killMarkedAtEnd(mark);
        programs::Running ci("/usr/bin/env",
                             {pathWith(dir.path() + "/bin"), mark, "STANDIN_HANG=" + std::string(c.step), project + "/.ci/run"},
                             dir.path() + "/ci.log");
        ASSERT_TRUE(ci.waitUntil([&] { return !readAll(hung).empty(); }, std::chrono::minutes(1))) << ci.output();
        expectEndedBySignalLeavingNone(ci, c.signal, mark);
        if (HasFatalFailure()) return;
        EXPECT_EQ(lastLineOf(ci.output()), c.said) << ci.output();
    }
}

// scripts/bootstrap --help says what it does, and an argument it does not know is refused with its
// usage (exit 2); neither installs anything, on a machine where every package is missing (the
// package tools, stand-ins here, note each call).
TEST(ProgramBootstrapScript, HelpSaysWhatItDoesAndAnUnknownArgumentIsRefusedInstallingNothing) {
    const struct {
        std::vector<std::string> args;
        int status;
        std::vector<const char*> said;
    } cases[] = {{{"--help"}, 0, {"usage: scripts/bootstrap", "Installs the Debian packages", "libgtest-dev"}},
                 {{"--bogus"}, 2, {"bootstrap: unknown argument --bogus", "usage: scripts/bootstrap", "libgtest-dev"}},
                 {{"--help", "--bogus"}, 2, {"bootstrap: unknown argument --bogus", "usage: scripts/bootstrap"}},
                 {{"--help", "--help"}, 2, {"bootstrap: --help takes no other argument", "usage: scripts/bootstrap"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        TempDir dir("bootstrap");
        const std::string calls = dir.path() + "/calls";
        for (const std::string tool : {"dpkg-query", "apt-get", "sudo"})
            standIn(dir.path() + "/bin", tool, "echo " + tool + " \"$*\" >>'" + calls + "'\n");
        const std::string bootstrap = (fs::path(PLUMET_RUN_SCRIPT).parent_path() / "bootstrap").string();
        const Outcome out = run(bootstrap, c.args, {pathWith(dir.path() + "/bin")});
        EXPECT_EQ(out.status, c.status) << out.output;
        for (const char* part : c.said) EXPECT_NE(out.output.find(part), std::string::npos) << part << " in:\n" << out.output;
        EXPECT_EQ(readAll(calls), "") << out.output;
    }
}

// A --config that changes only the port moves the service's web host and the app's service address
// with it: neither calls the shipped port.
TEST(ProgramSettingsPort, AChangedPortMovesTheWebHostAndTheAppsAddress) {
    TempDir dir("port");
    programs::ClosedPort closed;
    const std::string port = std::to_string(closed.port());
    const std::string file = writeFile(dir.path(), "port.json", "{\"service\": {\"port\": " + port + "}}");
    const std::vector<std::string> own{"-PLUMET_SERVICE_URL", "-PLUMET_SERVICE_WEB_HOST", "-PLUMET_SERVICE_PORT", "-DISPLAY"};
    const Outcome app = run(PLUMET_APP, {"--config", file, "--home", dir.path() + "/app", "--tour", dir.path() + "/pictures"}, own);
    EXPECT_EQ(app.status, 1) << app.output;
    EXPECT_NE(app.output.find("no service answers at http://127.0.0.1:" + port + "/tools/AppService.asmx"), std::string::npos)
        << app.output;
    closed.release();
    programs::Running service(PLUMET_SERVICE, {"--config", file, "--home", dir.path() + "/service"}, dir.path() + "/service.log");
    EXPECT_TRUE(service.waitFor("plumet-service ready: port " + port + ", web host http://127.0.0.1:" + port + "\n"))
        << service.output();
    // Set on their own, the addresses stay as set.
    const Outcome set = run(PLUMET_APP, {"--config", file, "--home", dir.path() + "/app", "--tour", dir.path() + "/pictures"},
                            {"PLUMET_SERVICE_URL=http://127.0.0.1:1/tools/AppService.asmx", "-DISPLAY"});
    EXPECT_NE(set.output.find("no service answers at http://127.0.0.1:1/tools/"), std::string::npos) << set.output;
}

// --help answers at once and says where the arguments go, that a selection builds the whole test tree,
// where a relative tree is, and that a second run waits; no tree is configured for it.
TEST(ProgramTestScript, HelpAnswersAtOnceAndSaysItsArgumentsGoToCtest) {
    const Outcome out = run(PLUMET_TEST_SCRIPT, {"--help"});
    EXPECT_EQ(out.status, 0) << out.output;
    for (const char* part : {"go to ctest", "no test ran fails", "TEST_BUILD_DIR", "still builds the whole test tree",
                             "read from the project folder", "flock TREE/.scripts-run.lock"})
        EXPECT_NE(out.output.find(part), std::string::npos) << part << " in:\n" << out.output;
    EXPECT_EQ(out.output.find("-- Configuring"), std::string::npos) << out.output;
}

// A run in which no test ran fails and says so, as one in which a test failed, though ctest itself
// counts it a success: scripts/test's verdict, on a tree of two tests of its own.
TEST(ProgramTestScript, ARunInWhichNoTestRanFailsAndSaysSo) {
    TempDir dir("verdict");
    writeFile(dir.path(), "CTestTestfile.cmake", "add_test(passes \"true\")\nadd_test(fails \"false\")\n");
    const struct {
        const char* pattern;
        int status;
        const char* said;
    } cases[] = {
        {"passes", 0, "tests: 100% tests passed, 0 tests failed out of 1\n"},
        {"NoSuchTest", 1, "tests: FAILED, no test ran (ctest's arguments: -R NoSuchTest)\n"},
        {"fails", 1, "tests: FAILED, 0% tests passed, 1 tests failed out of 1 (fails "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        const Outcome out = run("/bin/bash",
                                {"-c", "source \"$0\"; status=0; ctest_run \"$1\" \"$1/log\" -R \"$2\" || status=$?; "
                                       "ctest_judge $status \"$1/log\" -R \"$2\" || status=$?; echo \"verdict: $summary\"; exit $status",
                                 PLUMET_CTEST_VERDICT, dir.path(), c.pattern});
        EXPECT_EQ(out.status, c.status) << out.output;
        EXPECT_NE(out.output.find(std::string("verdict: ") + c.said), std::string::npos) << out.output;
    }
}

// scripts/test on trees of stand-ins: a cmake that notes what it is asked and builds nothing, a test
// tree of three tests (two named as the fork tests are), a fork test program and fuzz targets that
// note their runs. Each goes on, until stopped, at the step STANDIN_HANG names (configure, build,
// tests, fork, fuzz), with two children of its own as ninja has its compilers, once it has noted the
// step in `hung`. A configure, build or fork test run that finds another under way in its tree (it and
// its children hold a lock of their own there) notes the tree in `collisions`.
struct StandInTestTrees {
    TempDir dir{"test-trees"};
    std::string bin = dir.path() + "/bin", tests = dir.path() + "/test", fork = dir.path() + "/test-fork",
                fuzz = dir.path() + "/fuzz";
    std::string cmakeLog = dir.path() + "/cmake.log", forkLog = dir.path() + "/fork.log", fuzzLog = dir.path() + "/fuzz.log",
                hung = dir.path() + "/hung", collisions = dir.path() + "/collisions";
    StandInTestTrees() {
        const std::string hang = "hang() {\n  [ \"${STANDIN_HANG:-}\" = \"$1\" ] || return 0\n  sleep 300 & sleep 300 &\n"
                                 "  echo \"$1\" >>'" + hung + "'\n  wait\n}\n"
                                 "alone_in() {\n  exec 9>>\"$1/.standin-busy\"\n  flock -n 9 || echo \"$1\" >>'" + collisions + "'\n}\n";
        standIn(bin, "cmake", hang + "echo \"$*\" >>'" + cmakeLog + "'\nstep=configure\n[ \"$1\" != --build ] || step=build\n"
                "while [ $# -gt 0 ]; do case $1 in -B|--build) alone_in \"$2\" ;; esac; shift; done\nhang $step\n");
        const std::string test = standIn(bin, "a-test", hang + "hang tests\n");
        fs::create_directories(tests);
        writeFile(tests, "CTestTestfile.cmake",
                  "add_test(SandboxTest.AForkedChildWrites \"" + test + "\")\nadd_test(SandboxTest.DefaultsSurviveAFork \"" + test +
                      "\")\nadd_test(ProgramRunScript.Refuses \"" + test + "\")\n");
        // As many tests as the filter names, or both for a pattern.
        standIn(fork + "/Tests", "FoundationTests",
                hang + "alone_in '" + fork + "'\nhang fork\necho \"$*\" >>'" + forkLog +
                    "'\nfilter=${1#--gtest_filter=}\nn=$(( $(tr -cd : <<<\"$filter\" | wc -c) + 1 ))\n"
                    "[[ $filter != *'*'* ]] || n=2\necho \"[==========] $n tests from 1 test suite ran. (1 ms total)\"\n"
                    "echo \"[  PASSED  ] $n tests.\"\n");
        for (const char* target : {"answer", "envelope", "picture"})
            standIn(fuzz + "/Tests/Fuzz", std::string("fuzz_") + target,
                    hang + "hang fuzz\necho " + std::string(target) + " >>'" + fuzzLog + "'\necho 'stat::number_of_executed_units: 5'\n");
    }
    std::vector<std::string> env() const {
        return {"-BUILD_DIR", pathWith(bin), "TEST_BUILD_DIR=" + tests, "FORK_BUILD_DIR=" + fork, "FUZZ_BUILD_DIR=" + fuzz,
                "PLUMET_FUZZ_SECONDS=1"};
    }
    Outcome run(const std::vector<std::string>& args) const { return programs::run(PLUMET_TEST_SCRIPT, args, env()); }
    // What marks every process that a run on these trees starts (processesMarked).
    std::string mark() const { return "PLUMET_TEST_RUN_MARK=" + dir.path(); }
    // scripts/test started on these trees with `args`, marked, its stand-in going on at `step` until
    // stopped; its output goes to `log` in the trees' folder.
    std::unique_ptr<programs::Running> startHangingAt(const std::string& step, const std::vector<std::string>& args,
                                                      const std::string& log) const {
        return std::make_unique<programs::Running>("/usr/bin/env", started(args, {"STANDIN_HANG=" + step, mark()}),
                                                   dir.path() + "/" + log);
    }
    // Whether `script` has reached its step and goes on there, within a minute.
    bool hangs(programs::Running& script) const {
        return script.waitUntil([&] { return !readAll(hung).empty(); }, std::chrono::minutes(1));
    }
    // /usr/bin/env's arguments that start scripts/test with `args`, `more` ("NAME=value") in its environment.
    std::vector<std::string> started(const std::vector<std::string>& args, const std::vector<std::string>& more) const {
        std::vector<std::string> all;
        for (const std::string& e : env())
            if (e[0] == '-') all.insert(all.begin(), {"-u", e.substr(1)});
            else all.push_back(e);
        all.insert(all.end(), more.begin(), more.end());
        all.push_back(PLUMET_TEST_SCRIPT);
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
};

// A signal to scripts/test's pid alone, whatever it runs (its test tree's configure or build, the
// tests, the fork tests, a fuzz target), ends it within 10 s: exit 128 + N, the signal and what it
// stopped named on its last line instead of a verdict, and nothing it started left running. (Without
// traps, bash waited for the command under way, which was not told: a SIGINT was lost, and a SIGTERM
// or SIGHUP ended the script alone without a word, its build or its tests going on.)
TEST(ProgramTestScript, ASignalToItsPidEndsAllItStartedAndSaysSo) {
    const struct {
        const char* step;
        int signal;
        const char* name;
        std::vector<std::string> args;
        std::string StandInTestTrees::*tree;   // the tree the stop's line names, if any
        const char* during;
    } cases[] = {
        {"configure", SIGINT, "SIGINT", {"-R", "Program"}, &StandInTestTrees::tests, "during the configure of "},
        {"build", SIGTERM, "SIGTERM", {"-R", "Program"}, &StandInTestTrees::tests, "during the build of "},
        {"tests", SIGHUP, "SIGHUP", {"-R", "Program"}, &StandInTestTrees::tests, "during the tests of "},
        {"fork", SIGINT, "SIGINT", {"-R", "ChildWrites"}, &StandInTestTrees::fork, "during the fork tests in "},
        {"fuzz", SIGTERM, "SIGTERM", {}, nullptr, "during fuzz_answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        const StandInTestTrees trees;
        const auto endLeft = killMarkedAtEnd(trees.mark());
        const auto script = trees.startHangingAt(c.step, c.args, "test.log");
        ASSERT_TRUE(trees.hangs(*script)) << script->output();
        expectEndedBySignalLeavingNone(*script, c.signal, trees.mark());
        if (HasFatalFailure()) return;
        EXPECT_EQ(lastLineOf(script->output()),
                  std::string("scripts/test: stopped by ") + c.name + " " + c.during + (c.tree ? trees.*c.tree : ""))
            << script->output();
    }
}

// A second scripts/test on a tree that the first holds (building the test tree; running the fork tests
// in theirs, having let the test tree go) says at once that it waits, naming the first, and goes on
// once the first has ended: never two configures, builds or fork test runs in one tree at once, as
// the stand-ins tell. (Before, both built in the test tree at once, without a word.)
TEST(ProgramTestScript, ASecondRunOnATreeWaitsForTheFirstAndNamesIt) {
    const struct {
        const char* step;   // where the first goes on until stopped
        std::vector<std::string> args;
        std::string StandInTestTrees::*tree;
    } cases[] = {{"build", {"-R", "Program"}, &StandInTestTrees::tests}, {"fork", {"-R", "ChildWrites"}, &StandInTestTrees::fork}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        const StandInTestTrees trees;
        const auto endLeft = killMarkedAtEnd(trees.mark());
        const auto hanging = trees.startHangingAt(c.step, c.args, "first.log");
        programs::Running& first = *hanging;
        ASSERT_TRUE(trees.hangs(first)) << first.output();
        programs::Running second("/usr/bin/env", trees.started(c.args, {trees.mark()}), trees.dir.path() + "/second.log");
        const std::string tree = trees.*c.tree;
        EXPECT_TRUE(second.waitFor("scripts/test: waiting for another build of " + tree + " to end (scripts/test, pid " +
                                   std::to_string(first.pid()) + "; it holds " + tree + "/.scripts-run.lock)\n"))
            << second.output();
        EXPECT_TRUE(second.running()) << second.output();
        EXPECT_EQ(first.signalAndWait(SIGTERM, std::chrono::minutes(1)), 128 + SIGTERM) << first.output();
        EXPECT_EQ(second.signalAndWait(0, std::chrono::minutes(1)), 0) << second.output();
        EXPECT_NE(second.output().find("scripts/test: PASSED: selection"), std::string::npos) << second.output();
        EXPECT_EQ(readAll(trees.collisions), "") << "two at once in these trees\n" << second.output();
    }
}

// A selection of tests (a pattern here) runs only what it chooses: the fork tests it names, and no
// clang build or fuzz target; the verdict says it was a selection. Any other argument runs it all.
TEST(ProgramTestScript, ASelectionRunsOnlyItsTestsAndNoFuzzTarget) {
    const struct {
        std::vector<std::string> args;
        int status;
        std::string verdict;
        std::string forkRun;   // the fork test program's arguments; "" when it did not run
        std::string fuzzRun;
    } cases[] = {
        {{"-R", "Program"}, 0,
         "scripts/test: PASSED: selection (-R Program): tests: 100% tests passed, 0 tests failed out of 1; fork tests: none "
         "selected; clang build and fuzz targets: not run for a selection\n",
         "", ""},
        {{"-R", "ChildWrites"}, 0,
         "scripts/test: PASSED: selection (-R ChildWrites): tests: 100% tests passed, 0 tests failed out of 1; fork tests (release "
         "tree): 1 of 1 passed; clang build and fuzz targets: not run for a selection\n",
         "--gtest_filter=SandboxTest.AForkedChildWrites\n", ""},
        {{"-E", "Program"}, 0, "fork tests (release tree): 2 of 2 passed; clang build and fuzz targets: not run",
         "--gtest_filter=SandboxTest.AForkedChildWrites:SandboxTest.DefaultsSurviveAFork\n", ""},
        {{"-R", "NoSuchTest"}, 1,
         "scripts/test: FAILED: selection (-R NoSuchTest): tests: FAILED, no test ran (ctest's arguments: -R NoSuchTest); "
         "fork tests: none selected; clang build and fuzz targets: not run for a selection\n",
         "", ""},
        {{"-R", "Program", "--output-on-failure", "-V", "--timeout", "60", "--repeat", "until-fail:2", "--parallel", "2"}, 0,
         "scripts/test: PASSED: selection (-R Program --output-on-failure -V --timeout 60 --repeat until-fail:2 --parallel 2): "
         "tests: 100% tests passed, 0 tests failed out of 1; fork tests: none selected; clang build and fuzz targets: not run "
         "for a selection\n",
         "", ""},
        {{"-j", "2"}, 0,
         "scripts/test: PASSED: tests: 100% tests passed, 0 tests failed out of 3; fork tests (release tree): 2 of 2 passed; "
         "clang build passed; fuzz_answer 5 runs, no finding; fuzz_envelope 5 runs, no finding; fuzz_picture 5 runs, no finding",
         "--gtest_filter=SandboxTest.*Fork*\n", "answer\nenvelope\npicture\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        const StandInTestTrees trees;
        const Outcome out = trees.run(c.args);
        EXPECT_EQ(out.status, c.status) << out.output;
        EXPECT_NE(out.output.find(c.verdict), std::string::npos) << out.output;
        EXPECT_EQ(readAll(trees.forkLog), c.forkRun) << out.output;
        EXPECT_EQ(readAll(trees.fuzzLog), c.fuzzRun) << out.output;
        EXPECT_EQ(readAll(trees.cmakeLog).find("-DPLUMET_FUZZ=ON") != std::string::npos, !c.fuzzRun.empty()) << readAll(trees.cmakeLog);
    }
}

// An argument it does not pass on is refused with its usage (exit 2) before anything is built or run:
// ctest would ignore it and run everything. So is an option without its value, or with one of another
// kind.
TEST(ProgramTestScript, AnArgumentItDoesNotTakeIsRefusedBeforeAnythingIsBuilt) {
    const struct {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{"--bogus"}, "scripts/test: unknown argument --bogus\n"},
        {{"-R", "Program", "--frob"}, "scripts/test: unknown argument --frob\n"},
        {{"-R"}, "scripts/test: -R takes a value, but nothing follows it\n"},
        {{"-j", "many"}, "scripts/test: -j takes a number of jobs, not \"many\"\n"},
        {{"--repeat", "3"}, "scripts/test: --repeat takes until-fail:N, until-pass:N or after-timeout:N, not \"3\"\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const StandInTestTrees trees;
        const Outcome out = trees.run(c.args);
        EXPECT_EQ(out.status, 2) << out.output;
        EXPECT_EQ(out.output.rfind(c.said, 0), 0u) << out.output;
        EXPECT_NE(out.output.find("usage: scripts/test"), std::string::npos) << out.output;
        EXPECT_EQ(readAll(trees.cmakeLog), "") << out.output;
        EXPECT_EQ(readAll(trees.forkLog) + readAll(trees.fuzzLog), "") << out.output;
        // ctest, had it run, would have left its Testing folder in the tree.
        EXPECT_FALSE(fs::exists(trees.tests + "/Testing")) << out.output;
    }
}

// Every --help, of the scripts and of the two programs, fits a terminal of 100 columns.
TEST(ProgramHelp, EveryLineFitsAHundredColumns) {
    const fs::path scripts = fs::path(PLUMET_RUN_SCRIPT).parent_path();
    for (const std::string& program : {std::string(PLUMET_RUN_SCRIPT), std::string(PLUMET_TEST_SCRIPT),
                                      std::string(PLUMET_CHECK_TOURS_SCRIPT), (scripts / "bootstrap").string(),
                                      std::string(PLUMET_APP), std::string(PLUMET_SERVICE)}) {
        SCOPED_TRACE(program);
        const Outcome out = run(program, {"--help"});
        EXPECT_EQ(out.status, 0) << out.output;
        EXPECT_NE(out.output.find("usage: "), std::string::npos) << out.output;
        std::istringstream lines(out.output);
        for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 100u) << line;
    }
}

// --help answers alone in every script: beside another argument it is refused, saying why (an unknown
// argument by its name, and an abbreviation of --help is one), exit 2, before anything is made.
TEST(ProgramHelp, BesideAnotherArgumentItIsRefusedSayingWhy) {
    const struct {
        const char* script;
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {PLUMET_RUN_SCRIPT, {"--help", "--frob"}, "run: unknown argument --frob\n"},
        {PLUMET_RUN_SCRIPT, {"--device", "480", "--help"}, "run: --help takes no other argument (given: --device 480 --help)\n"},
        {PLUMET_TEST_SCRIPT, {"--help", "--frob"}, "scripts/test: unknown argument --frob\n"},
        {PLUMET_TEST_SCRIPT, {"-R", "Program", "--help"}, "scripts/test: --help takes no other argument (given: -R Program --help)\n"},
        {PLUMET_CHECK_TOURS_SCRIPT, {"--help", "--frob"}, "check-tours: unknown argument --frob\n"},
        {PLUMET_CHECK_TOURS_SCRIPT, {"--help", "--help"}, "check-tours: --help takes no other argument (given: --help --help)\n"},
        {PLUMET_MEASURE_SCRIPT, {"--help", "--frob"}, "measure-service: unknown argument --frob\n"},
        {PLUMET_MEASURE_SCRIPT, {"--frob", "--help"}, "measure-service: unknown argument --frob\n"},
        {PLUMET_MEASURE_SCRIPT, {"--hel", "--frob"}, "measure-service: unknown argument --hel\n"},
        {PLUMET_MEASURE_SCRIPT, {"--help", "--rounds", "3"}, "measure-service: --help takes no other argument (given: --help --rounds 3)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        TempDir dir("help");
        const std::string made = dir.path() + "/made";
        const Outcome out = run(c.script, c.args,
                                {"BUILD_DIR=" + made + "/release", "PLUMET_RUN_DIR=" + made + "/run", "TEST_BUILD_DIR=" + made + "/test",
                                 "FORK_BUILD_DIR=" + made + "/fork", "FUZZ_BUILD_DIR=" + made + "/fuzz"});
        EXPECT_EQ(out.status, 2) << out.output;
        EXPECT_EQ(out.output.rfind(c.said, 0), 0u) << out.output;
        EXPECT_FALSE(fs::exists(made)) << out.output;
    }
}

// Its trees are never the one scripts/run builds for a user: asked to, it refuses before building.
TEST(ProgramTestScript, RefusesToBuildInTheRunScriptsTree) {
    TempDir dir("trees");
    const std::string tree = dir.path() + "/release";
    for (const auto& env : std::vector<std::vector<std::string>>{{"BUILD_DIR=" + tree, "TEST_BUILD_DIR=" + tree},
                                                                  {"BUILD_DIR=" + tree, "FORK_BUILD_DIR=" + tree}}) {
        const Outcome out = run(PLUMET_TEST_SCRIPT, {}, env);
        EXPECT_EQ(out.status, 2) << out.output;
        EXPECT_NE(out.output.find(tree + " is the tree scripts/run builds"), std::string::npos) << out.output;
        EXPECT_FALSE(fs::exists(tree)) << out.output;
    }
}

}  // namespace
