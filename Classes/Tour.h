#pragma once
#include <string>
#include <vector>

// The scripted walk through the running app: the guide, the login with the demo account, the three
// tabs, the full home screen (its panels, a second recommend page, the carousel, the settings, sort
// and category menus, the share panel and the text-message composer) and a push notification for an
// order and for a product, one picture per screen and an index.
struct TourResult {
    bool ok = false;
    std::string error;
    std::vector<std::string> pictures;   // file names inside the output folder, in order
};

// The app must have been launched (its delegate set and launched) on the key window.
// `realTimeout` bounds each wait for the service, in real seconds.
TourResult runTour(const std::string& outDir, double realTimeout = 15);
