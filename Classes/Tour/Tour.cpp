#include "Tour/Tour.h"

#include <cctype>
#include <cstdlib>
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

// A stopped tour says so below its pictures; a whole one lists them only.
bool writeIndex(const std::string& dir, TourWalker& w, const std::string& stopped) {
    std::ofstream out(std::filesystem::path(dir) / "index.md");
    out << "# Plumet tour\n\n";
    for (const auto& p : w.result().pictures) out << "- [" << p << "](" << p << ")\n";
    if (!stopped.empty()) out << "\n**The tour stopped** " << stopped << "\n";
    return static_cast<bool>(out) || w.fail("index.md could not be written");
}

// Where the service said what it answered and what it refused (scripts/run names it).
std::string serviceLog() {
    const char* path = std::getenv("PLUMET_SERVICE_LOG");
    if (path && *path) return std::string("see the service's log, ") + path;
    return "see the service's log (service.log beside its home)";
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
    std::string stopped;
    for (const Walk& walk : kWalks) {
        if (!walk.run(w)) {
            w.fail("the walk stopped");
            const auto& pictures = w.result().pictures;
            const std::string where = pictures.empty() ? "before the first picture" : "after " + pictures.back();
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
