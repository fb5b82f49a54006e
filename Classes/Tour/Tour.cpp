#include "Tour/Tour.h"

#include <cctype>
#include <filesystem>
#include <vector>
#include <fstream>
#include "AppShell/AppDelegate_iPhone.h"
#include "Tour/TourWalker.h"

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

bool writeIndex(const std::string& dir, TourWalker& w) {
    std::ofstream out(std::filesystem::path(dir) / "index.md");
    out << "# Plumet tour\n\n";
    for (const auto& p : w.result().pictures) out << "- [" << p << "](" << p << ")\n";
    return static_cast<bool>(out) || w.fail("index.md could not be written");
}

// The pictures and index of an earlier tour ("NN-name.png"), so the folder shows only this one.
void removeEarlierTour(const std::string& dir) {
    std::error_code ec;
    std::vector<std::filesystem::path> old;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        const bool picture = name.size() > 7 && std::isdigit(static_cast<unsigned char>(name[0])) &&
                             std::isdigit(static_cast<unsigned char>(name[1])) && name[2] == '-' &&
                             entry.path().extension() == ".png";
        if (picture || name == "index.md") old.push_back(entry.path());
    }
    for (const auto& path : old) std::filesystem::remove(path, ec);
}

}  // namespace

TourResult runTour(const std::string& outDir, double realTimeout) {
    TourWalker w(outDir, realTimeout);
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    removeEarlierTour(outDir);
    if (!AppDelegate_iPhone::shared()) {
        w.fail("the app is not launched");
        return w.result();
    }
    bool ok = true;
    for (const Walk& walk : kWalks) {
        if (!walk.run(w)) {
            w.fail(std::string("the walk stopped"));
            w.result().error = std::string(walk.name) + ": " + w.result().error;
            ok = false;
            break;
        }
    }
    if (!writeIndex(outDir, w)) ok = false;
    w.result().ok = ok && w.result().error.empty();
    return w.result();
}
