// The app: `plumet [--home DIR] [--config FILE] [--device 480|568] [--tour OUT_DIR]`.
// With a display it opens the window host; without one (or with --tour) it walks the tour.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include "AppDelegate_iPhone.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Host/WindowHost.h"
#include "Kits/WeChatClient.h"
#include "Tour.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIScreen.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: plumet [--home DIR] [--config FILE] [--device 480|568] [--tour OUT_DIR]\n");
    return 2;
}

void deliverPush(const std::string& setting) {
    UIApplication::sharedApplication().deliverRemoteNotification(Json{{"scarf", Settings::shared().string(setting)}});
}

}  // namespace

int main(int argc, char** argv) {
    std::string home, config, tourDir;
    int device = 0;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto next = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        std::string value;
        if (arg == "--home" && next(home)) continue;
        if (arg == "--config" && next(config)) continue;
        if (arg == "--tour" && next(tourDir)) continue;
        if (arg == "--device" && next(value)) {
            device = std::atoi(value.c_str());
            if (device != 480 && device != 568) return usage();
            continue;
        }
        return usage();
    }

    Settings::shared().loadDefaults();
    if (!config.empty()) Settings::shared().load(config);
    if (device != 0) Settings::shared().set("device.screen_height", device);
    UIScreen::mainScreen().resetToSettings();
    if (home.empty()) home = (std::filesystem::current_path() / "plumet-home").string();
    Sandbox::setHome(home);
#ifdef PLUMET_RESOURCES_DIR
    NSBundle::mainBundle().addResourceDir(PLUMET_RESOURCES_DIR);
#endif

    auto delegate = std::make_shared<AppDelegate_iPhone>();
    auto& app = UIApplication::sharedApplication();
    app.setDelegate(delegate);
    app.launch();

    const char* display = std::getenv("DISPLAY");
    if (tourDir.empty() && display && *display) {
        WindowHost host(delegate->window());
        if (host.open()) {
            // F1: a push notification for an order, F2: for a product, F3: a WeChat payment that succeeded.
            host.addKeyHandler("F1", [] { deliverPush("demo.push_order"); });
            host.addKeyHandler("F2", [] { deliverPush("demo.push_product"); });
            host.addKeyHandler("F3", [] { UIApplication::sharedApplication().deliverOpenURL(WeChatClient::paymentResultURL(0)); });
            return host.run();
        }
        NSLog("no window: " + host.error() + "; walking the tour instead");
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
