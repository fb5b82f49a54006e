// The app. With a display it opens the window host; without one (or with --tour) it walks the tour.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include "AppShell/AppDelegate_iPhone.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "Host/WindowHost.h"
#include "Kits/WeChatClient.h"
#include "Tour/Tour.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIScreen.h"

namespace {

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
    "                    pictures of an earlier tour there are removed first); without a display\n"
    "                    the tour writes into HOME/tour\n"
    "  --help            this text\n"
    "\n"
    "The tour runs on its own clock (from the time it starts), which moves only while no reply is\n"
    "under way, and expects a service in its first state (scripts/run starts one).\n"
    "Exit status: 0 done, 1 the tour stopped or the window could not open, 2 a wrong argument or\n"
    "settings file.\n";

int wrong(const std::string& why) {
    std::fprintf(stderr, "plumet: %s\ntry: plumet --help\n", why.c_str());
    return 2;
}

void deliverPush(const std::string& setting) {
    UIApplication::sharedApplication().deliverRemoteNotification(Json{{"scarf", Settings::shared().string(setting)}});
}

// The tour's clock starts at the real time: the service accepts a request's signed time only near
// its own. What the tour shows of that time is the date, the same for every tour of one day.
double tourStart() { return SystemClock().now(); }

}  // namespace

int main(int argc, char** argv) {
    std::string home, config, tourDir;
    int device = 0, scale = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (arg != "--home" && arg != "--config" && arg != "--tour" && arg != "--device" && arg != "--scale")
            return wrong("unknown option " + arg);
        if (i + 1 >= argc) {
            const char* takes = arg == "--home" || arg == "--tour" ? "a folder"
                                : arg == "--config"                 ? "a settings file"
                                : arg == "--device"                 ? "480 or 568"
                                                                    : "1 or 2";
            return wrong(arg + " takes " + takes + ", but nothing follows it");
        }
        const std::string value = argv[++i];
        if (arg == "--home") home = value;
        else if (arg == "--config") config = value;
        else if (arg == "--tour") tourDir = value;
        else if (arg == "--device") {
            if (value != "480" && value != "568") return wrong("--device takes 480 or 568, not \"" + value + "\"");
            device = std::atoi(value.c_str());
        } else {
            if (value != "1" && value != "2") return wrong("--scale takes 1 or 2, not \"" + value + "\"");
            scale = std::atoi(value.c_str());
        }
    }

    Settings::shared().loadDefaults();
    std::string why;
    if (!config.empty() && !Settings::shared().load(config, &why)) return wrong("--config " + config + ": " + why);
    if (device != 0) Settings::shared().set("device.screen_height", device);
    UIScreen::mainScreen().resetToSettings();

    const char* display = std::getenv("DISPLAY");
    const bool window = tourDir.empty() && display && *display;
    // The window keeps its state between runs, as a phone does; the tour starts from a clean one.
    if (home.empty()) home = Settings::sourceDir() + (window ? "/run/window/app" : "/run/tour/app");
    Sandbox::setHome(home);
#ifdef PLUMET_RESOURCES_DIR
    NSBundle::mainBundle().addResourceDir(PLUMET_RESOURCES_DIR);
#endif
    if (!window) {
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
        WindowHost host(delegate->window(), options);
        if (!host.open()) {
            std::fprintf(stderr, "plumet: no window: %s (without DISPLAY, or with --tour DIR, it walks the tour)\n",
                         host.error().c_str());
            return 1;
        }
        // F1: a push notification for an order, F2: for a product, F3: a WeChat payment that succeeded.
        host.addKeyHandler("F1", [] { deliverPush("demo.push_order"); });
        host.addKeyHandler("F2", [] { deliverPush("demo.push_product"); });
        host.addKeyHandler("F3", [] { UIApplication::sharedApplication().deliverOpenURL(WeChatClient::paymentResultURL(0)); });
        return host.run();
    }
    if (tourDir.empty()) tourDir = (std::filesystem::path(home) / "tour").string();
    TourResult tour = runTour(tourDir);
    for (const auto& p : tour.pictures) std::printf("%s/%s\n", tourDir.c_str(), p.c_str());
    if (!tour.ok) {
        std::fprintf(stderr, "tour stopped: %s\n", tour.error.c_str());
        return 1;
    }
    std::printf("tour: %zu pictures and index.md in %s\n", tour.pictures.size(), tourDir.c_str());
    return 0;
}
