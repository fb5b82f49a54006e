#include "Tour/Tour.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <thread>
#include <vector>
#include <fstream>
#include <new>
#include <utility>
#include "AppShell/AppDelegate_iPhone.h"
#include "Foundation/JobFailure.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSRunLoop.h"
#include "Tour/TourWalker.h"
#include "UIKit/UIScreen.h"

#ifndef PLUMET_COMMIT
#define PLUMET_COMMIT "unknown"
#endif

namespace {

struct Walk {
    const char* name;
    bool (*run)(TourWalker&);
};

// In the order of the visit; a part of the app adds its walk here.
const Walk kWalks[] = {
    {"app shell", walkAppShell},
    {"home screen", walkHomeScreen},
    {"news, about, help and feedback", walkInformation},
    {"web pages", walkWebPages},
    {"orders and customers", walkOrders},
    {"the three tabs", walkTabs},
    {"store editor and picker", walkStore},
    {"product groups", walkGroups},
    {"statistics, rankings and rebates", walkStatistics},
    {"registration, account settings and the forgotten password", walkAccount},
};

// Set by the handler on whichever thread the signal lands, read by the walk on the main thread.
std::atomic<int> gStopSignal{0};
// The write end of the pipe that wakes the walk's waits, -1 until the first tour makes it.
std::atomic<int> gWakeFd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch lock-free atomics");

void onStopSignal(int signal) {
    const int saved = errno;
    gStopSignal.store(signal);
    if (const int fd = gWakeFd.load(); fd >= 0) {
        const char byte = 1;
        const ssize_t written = ::write(fd, &byte, 1);
        (void)written;   // a full pipe wakes the walk all the same
    }
    errno = saved;
}

// Made once and kept for the life of the process: a handler that read the write end's number may
// still be writing to it on another thread after the handlers are restored, and a closed number could
// by then be another file's. {read end, write end}, or {-1, -1} when no pipe could be made.
std::pair<int, int> wakePipe() {
    static const std::pair<int, int> fds = [] {
        int made[2];
        if (::pipe2(made, O_CLOEXEC) != 0) return std::pair<int, int>{-1, -1};
        // The handler never blocks on a full pipe: one byte in it is wake enough.
        ::fcntl(made[1], F_SETFL, O_NONBLOCK);
        gWakeFd.store(made[1]);
        return std::pair<int, int>{made[0], made[1]};
    }();
    return fds;
}

}  // namespace

// A signal to stop while the tour walks: the walk gives up at its next step, or in the wait it is in,
// and the index says why. The handler only sets the flag and writes to the pipe; the waker, a thread
// of the tour's own, reads the pipe and wakes the main run loop, which a handler may not touch.
// SA_RESTART: the walk learns of the stop from the flag and the wake, not from an interrupted call,
// so the reads and writes of the app's threads (a reply on its way, a picture written) go on as if
// nothing came.
TourStopSignals::TourStopSignals() {
    gStopSignal.store(0);
    if (const int readFd = wakePipe().first; readFd >= 0) {
        waker_ = std::thread([this, fd = readFd] {
            char byte = 0;
            for (;;) {
                const ssize_t n = ::read(fd, &byte, 1);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0 || quit_.load()) return;
                try {
                    NSRunLoop::mainRunLoop().post([] {});
                } catch (...) {
                    // The flag is set all the same: the walk reads it at its next step.
                    jobFailed("the wake of the tour's walk after a signal to stop");
                }
            }
        });
    }
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &old_[i]);
}

TourStopSignals::~TourStopSignals() {
    // Once stopped by one, the process is on its way out, and a second (a terminal's Ctrl-C reaches the
    // app and scripts/run, which passes it on) must not end it before it has said where the tour
    // stopped: the handlers stay, and only set the flag again.
    if (tourStopSignal() == 0)
        for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &old_[i], nullptr);
    if (!waker_.joinable()) return;
    quit_.store(true);
    const char byte = 0;
    // A full pipe still has bytes for the waker to read, and it then sees quit_.
    const ssize_t written = ::write(wakePipe().second, &byte, 1);
    (void)written;
    waker_.join();
}

namespace {

// What tells two tours apart when their pictures differ: the screen, the day (a tour shows the real
// date) and the build. The same for every tour of one build on one day.
std::string indexHeader() {
    const std::time_t now = std::time(nullptr);
    char date[16] = "";
    std::tm local{};
    if (localtime_r(&now, &local)) std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    const CGRect screen = UIScreen::mainScreen().bounds();
    auto& settings = Settings::shared();
    return "# Plumet tour\n\n- device: " + settings.string("device.model", "iPhone") + " " +
           settings.string("device.system_version") + ", screen " + std::to_string(std::lround(screen.size.width)) + " x " +
           std::to_string(std::lround(screen.size.height)) + " points\n- date: " + date + "\n- build: commit " +
           PLUMET_COMMIT + "\n\n";
}

// A stopped tour says so below its pictures; a whole one lists them only.
bool writeIndex(const std::string& dir, TourWalker& w, const std::string& stopped) {
    std::ofstream out(std::filesystem::path(dir) / "index.md");
    out << indexHeader();
    for (const auto& p : w.result().pictures) out << "- [" << p << "](" << p << ")\n";
    if (!stopped.empty()) out << "\n**The tour stopped** " << stopped << "\n";
    return static_cast<bool>(out) || w.fail("index.md could not be written");
}

// Where the service said what it answered and what it refused. Only scripts/run knows of a log file
// (it names it); a service started by hand writes to wherever it was started.
std::string serviceLog() {
    const char* path = std::getenv("PLUMET_SERVICE_LOG");
    if (path && *path) return std::string("see the service's log, ") + path;
    return "see the service's output, where it was started (its terminal, say)";
}

// The pictures and index an earlier tour wrote here, as its index.md lists them, so the folder shows
// only this tour; a file of anyone else's stays, even one named like a picture.
void removeEarlierTour(const std::string& dir) {
    const std::filesystem::path index = std::filesystem::path(dir) / "index.md";
    std::ifstream in(index);
    if (!in) return;
    std::vector<std::filesystem::path> old;
    for (std::string line; std::getline(in, line);) {
        // "- [NN-name.png](NN-name.png)"
        if (line.rfind("- [", 0) != 0) continue;
        const size_t end = line.find("](", 3);
        if (end == std::string::npos) continue;
        const std::string name = line.substr(3, end - 3);
        const bool picture = name.size() > 7 && std::isdigit(static_cast<unsigned char>(name[0])) &&
                             std::isdigit(static_cast<unsigned char>(name[1])) && name[2] == '-' &&
                             name.find('/') == std::string::npos && name.ends_with(".png") &&
                             line == "- [" + name + "](" + name + ")";
        if (picture) old.push_back(std::filesystem::path(dir) / name);
    }
    in.close();
    std::error_code ec;
    for (const auto& path : old) std::filesystem::remove(path, ec);
    std::filesystem::remove(index, ec);
}

std::string signalName(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "signal " + std::to_string(signal);
    }
}

}  // namespace

int tourStopSignal() { return gStopSignal.load(); }

TourResult runTour(const std::string& outDir, double realTimeout) { return runTour(outDir, nullptr, realTimeout); }

TourResult runTour(const std::string& outDir, const PictureWritten& written, double realTimeout) {
    TourStopSignals signals;
    TourWalker w(outDir, realTimeout);
    w.onPictureWritten(written);
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    removeEarlierTour(outDir);
    if (!AppDelegate_iPhone::shared()) {
        w.fail("the app is not launched");
        return w.result();
    }
    bool ok = true;
    std::string stopped;
    for (const Walk& walk : kWalks) {
        if (!walk.run(w)) {
            w.fail("the walk stopped");
            const auto& pictures = w.result().pictures;
            const std::string where = pictures.empty() ? "before the first picture" : "after " + pictures.back();
            if (const int signal = tourStopSignal()) {
                // Asked to stop: what the walk was waiting for when it gave up is no fault to look for.
                // Said after "tour stopped: " on the terminal, and after "The tour stopped" in the index.
                w.result().error = "by " + signalName(signal) + ", in the walk \"" + walk.name + "\", " + where;
                stopped = w.result().error + ".";
                ok = false;
                break;
            }
            const std::string why = w.result().error + "; " + serviceLog();
            stopped = std::string("in the walk \"") + walk.name + "\", " + where + ": " + why + ".";
            w.result().error = std::string(walk.name) + ", " + where + ": " + why;
            ok = false;
            break;
        }
    }
    if (!writeIndex(outDir, w, stopped)) ok = false;
    w.result().ok = ok && w.result().error.empty();
    return w.result();
}
