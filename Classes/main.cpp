// The app. With a display it opens the window host; without one (or with --tour) it walks the tour.
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include "AppShell/AppDelegate_iPhone.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSURL.h"
#include "Host/WindowHost.h"
#include "Kits/WeChatClient.h"
#include "Tour/Tour.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIScreen.h"

namespace {

// Printed for --help or -h.
const char* const kHelp =
    "usage: plumet [--home DIR] [--config FILE] [--device 480|568] [--scale 1|2] [--tour DIR]\n"
    "\n"
    "The Plumet storekeeper app, against the service named in its settings. With a display\n"
    "(DISPLAY set) it opens a window; without one, or with --tour, it walks the tour: a scripted\n"
    "visit of every screen, written as numbered PNGs with an index.md.\n"
    "\n"
    "  --home DIR        the app's sandbox (documents, preferences, caches, keychain); default\n"
    "                    run/window/app (window) or run/tour/app (tour) in the project folder\n"
    "  --config FILE     settings file read over the shipped config/settings.json; an error when\n"
    "                    it cannot be read or is not a JSON object\n"
    "  --device 480|568  screen height in points (the width is 320); default: the settings'\n"
    "                    device.screen_height\n"
    "  --scale 1|2       window pixels per point; default 2 when the window fits the display's\n"
    "                    usable height, else 1\n"
    "  --tour DIR        walk the tour even with a display, writing its pictures into DIR (the\n"
    "                    pictures and index.md of an earlier tour there, those its index.md\n"
    "                    lists, are removed first; nothing else); without a display the tour\n"
    "                    writes into HOME/tour\n"
    "  --help            this text\n"
    "An option's value may also follow an equals sign (--device=480). A relative FILE or DIR is read\n"
    "from the folder plumet is started in.\n"
    "\n"
    "The tour starts from nothing: an empty (or new) app home and a service in its first state, one\n"
    "that has sent no text message and started on a new home (scripts/run starts one for each tour).\n"
    "Settings out of range (device.screen_height 480 or 568, log.level info or debug, ...) are errors.\n"
    "Exit status: 0 done, 1 the tour stopped or could not start (a used home, no service) or the\n"
    "window could not open, 2 a wrong argument or settings.\n";

// Argument and settings errors exit with status 2, with a hint to run --help.
int wrong(const std::string& why) {
    std::fprintf(stderr, "plumet: %s\ntry: plumet --help\n", why.c_str());
    return 2;
}

// Start-up failures exit with status 1, with no hint.
int cannotStart(const std::string& why) {
    std::fprintf(stderr, "plumet: %s\n", why.c_str());
    return 1;
}

// Whether something accepts connections at the service's address, within a few seconds.
bool answers(const std::string& address) {
    // An address with no host fails at once. The port comes from effectivePort(), so a URL without
    // a port still gets one.
    auto url = NSURL::URLWithString(address);
    if (!url || url->host().empty()) return false;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // Every address found is tried until one connects.
    if (getaddrinfo(url->host().c_str(), std::to_string(url->effectivePort()).c_str(), &hints, &found) != 0) return false;
    bool ok = false;
    for (addrinfo* a = found; a && !ok; a = a->ai_next) {
        // A non-blocking socket stops connect() from hanging. EINPROGRESS leads to a wait of up to
        // 3000 ms for the socket to become writable, and SO_ERROR 0 then means connected. Each
        // address can cost up to 3 s.
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) ok = true;
        else if (errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int error = 0;
            socklen_t length = sizeof error;
            ok = ::poll(&p, 1, 3000) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
        ::close(fd);
    }
    freeaddrinfo(found);
    return ok;
}

// Why a tour cannot start from nothing here, or "": its pictures and waits are those of a new app
// home and a service in its first state, and an earlier run's leftovers would stop it halfway.
std::string usedForTour(const std::string& home) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The error_code forms do not throw. A home that cannot be read is not counted as used.
    if (fs::exists(home, ec) && !fs::is_empty(home, ec))
        return "the tour starts on a new app home, but " + home + " holds an earlier run's data: remove it (rm -rf " +
               home + ") or name a new folder with --home (scripts/run makes a new one for each tour)";
    const std::string service = "start a new service on a new home for the tour (scripts/run does)";
    const std::string outbox = Settings::shared().string("service.outbox");
    // A missing outbox is allowed. Each non-empty line counts as one sent message.
    if (std::ifstream in(outbox); in) {
        int messages = 0;
        for (std::string line; std::getline(in, line);) messages += !line.empty();
        if (messages > 0)
            return "the tour needs a service in its first state, but that service has sent " + std::to_string(messages) +
                   " text message(s) already (its outbox " + outbox + "): " + service;
    }
    // The service notes in its lock whether it started on a home with earlier data.
    if (std::ifstream lock(fs::path(outbox).parent_path() / "service.lock"); lock) {
        for (std::string line; std::getline(lock, line);)
            if (line == "home used")
                return "the tour needs a service in its first state, but the service on " +
                       fs::path(outbox).parent_path().string() + " started on a home with earlier data: " + service;
    }
    // An empty string means the home and the service can carry a tour.
    return "";
}

void deliverPush(const std::string& setting) {
    // Sends a remote notification whose payload holds the value of the named setting.
    UIApplication::sharedApplication().deliverRemoteNotification(Json{{"scarf", Settings::shared().string(setting)}});
}

// The tour's clock starts at the real time: the service accepts a request's signed time only near
// its own. What the tour shows of that time is the date, the same for every tour of one day.
double tourStart() { return SystemClock().now(); }

}  // namespace

// Parses options, applies settings, checks that the home and service fit the chosen mode, launches
// the app, then runs either the window host or the tour.
int main(int argc, char** argv) {
    std::string home, config, tourDir;
    int device = 0, scale = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        std::optional<std::string> joined;   // "--device=480"
        // Only options that start with "--" are split: "--device=480" becomes option "--device"
        // and value "480".
        if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            joined = arg.substr(eq + 1);
            arg.resize(eq);
        }
        // Anything else, including a bare word, is rejected before a value is read.
        if (arg != "--home" && arg != "--config" && arg != "--tour" && arg != "--device" && arg != "--scale")
            return wrong("unknown option " + arg);
        if (!joined && i + 1 >= argc) {
            const char* takes = arg == "--home" || arg == "--tour" ? "a folder"
                                : arg == "--config"                 ? "a settings file"
                                : arg == "--device"                 ? "480 or 568"
                                                                    : "1 or 2";
            return wrong(arg + " takes " + takes + ", but nothing follows it");
        }
        // A separate value takes the next argument, which is then skipped by the loop.
        const std::string value = joined ? *joined : argv[++i];
        if (arg == "--home") home = value;
        else if (arg == "--config") config = value;
        else if (arg == "--tour") tourDir = value;
        else if (arg == "--device") {
            if (value != "480" && value != "568") return wrong("--device takes 480 or 568, not \"" + value + "\"");
            // atoi runs only after the exact text check, so it sees only "480" or "568".
            device = std::atoi(value.c_str());
        } else {
            if (value != "1" && value != "2") return wrong("--scale takes 1 or 2, not \"" + value + "\"");
            scale = std::atoi(value.c_str());
        }
    }

    std::string why;
    // The config file is loaded before --device is applied, so the command line wins over the
    // file.
    if (!config.empty() && !Settings::shared().load(config, &why)) return wrong("--config " + config + ": " + why);
    if (device != 0) Settings::shared().set("device.screen_height", device);
    // Every problem is printed before the exit with status 2.
    if (const auto problems = Settings::shared().problems(); !problems.empty()) {
        for (const auto& p : problems) std::fprintf(stderr, "plumet: settings: %s\n", p.c_str());
        return 2;
    }
    // The screen is reset only after the settings are final, including any --device override.
    UIScreen::mainScreen().resetToSettings();

    const char* display = std::getenv("DISPLAY");
    // The window opens only when there is no --tour and DISPLAY is set and not empty.
    const bool window = tourDir.empty() && display && *display;
    // The window keeps its state between runs, as a phone does; the tour starts from a clean one.
    if (home.empty()) home = Settings::sourceDir() + (window ? "/run/window/app" : "/run/tour/app");
    const std::string serviceUrl = Settings::shared().string("service.url");
    const std::string noService = "no service answers at " + serviceUrl + " (the setting service.url)";
    // A tour refuses to start on a used home or with no service. The window only warns, since its
    // requests can succeed later.
    if (!window) {
        if (const std::string used = usedForTour(home); !used.empty()) return cannotStart(used);
        if (!answers(serviceUrl)) return cannotStart(noService + ": start one (scripts/run does) or point service.url at it");
    } else if (!answers(serviceUrl)) {
        std::fprintf(stderr, "plumet: %s; the app's requests fail until one does\n", noService.c_str());
    }
    Sandbox::setHome(home);
#ifdef PLUMET_RESOURCES_DIR
    NSBundle::mainBundle().addResourceDir(PLUMET_RESOURCES_DIR);
#endif
    if (!window) {
        // A tour runs on a manual clock that waits for outside work. quiet() and poll() in the
        // walker depend on this setting.
        auto clock = std::make_shared<ManualClock>(tourStart());
        clock->setWaitsForOutsideWork(true);
        NSRunLoop::mainRunLoop().setClock(clock);
    }

    auto delegate = std::make_shared<AppDelegate_iPhone>();
    auto& app = UIApplication::sharedApplication();
    app.setDelegate(delegate);
    app.launch();

    if (window) {
        WindowHost::Options options;
        options.scale = scale;
        // The window host is tied to the window of the launched delegate.
        WindowHost host(delegate->window(), options);
        if (!host.open()) {
            std::fprintf(stderr, "plumet: no window: %s (without DISPLAY, or with --tour DIR, it walks the tour)\n",
                         host.error().c_str());
            return 1;
        }
        delegate->firstScreenShown();
        // A warning from the host does not stop the run; it suggests --scale and --device settings
        // that fit.
        if (!host.warning().empty())
            std::fprintf(stderr, "plumet: %s; --scale 1 fits, and on a display 1080 pixels high --device 480 --scale 2 "
                         "gives a sharp 640x960 window\n", host.warning().c_str());
        // F1: a push notification for an order, F2: for a product, F3: a WeChat payment that succeeded.
        host.addKeyHandler("F1", [] { deliverPush("demo.push_order"); });
        host.addKeyHandler("F2", [] { deliverPush("demo.push_product"); });
        host.addKeyHandler("F3", [] { UIApplication::sharedApplication().deliverOpenURL(WeChatClient::paymentResultURL(0)); });
        // The host's run result becomes the exit status.
        return host.run();
    }
    // Without --tour, the pictures go into the tour folder under the app home.
    if (tourDir.empty()) tourDir = (std::filesystem::path(home) / "tour").string();
    // Each picture is named as it is written, flushed: standard output to a file or a pipe is buffered,
    // and a log would otherwise show nothing of a walk until its end.
    TourResult tour = runTour(tourDir, [&tourDir](const std::string& file) {
        std::printf("%s/%s\n", tourDir.c_str(), file.c_str());
        std::fflush(stdout);
    });
    if (!tour.ok) {
        // Whatever else went to standard output comes before this line, not through it in a shared file.
        std::fflush(stdout);
        std::fprintf(stderr, "tour stopped: %s\n", tour.error.c_str());
        // The service is checked again so that a stop caused by a lost service says so.
        if (!answers(serviceUrl)) std::fprintf(stderr, "plumet: the service at %s no longer answers\n", serviceUrl.c_str());
        return 1;
    }
    // Success prints the picture count and the folder, then exits with 0.
    std::printf("tour: %zu pictures and index.md in %s\n", tour.pictures.size(), tourDir.c_str());
    return 0;
}
