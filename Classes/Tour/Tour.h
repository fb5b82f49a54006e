#pragma once
#include <string>
#include <vector>

// The scripted visit of the running app, one walk per part of the app (Classes/Tour/*Walk.cpp),
// each starting from a known state. Every picture is numbered in the order of the visit.
struct TourResult {
    bool ok = false;
    std::string error;
    std::vector<std::string> pictures;   // file names inside the output folder, in order
};

// The app must have been launched (its delegate set and launched) on the key window.
// `realTimeout` bounds each wait for the service, in real seconds.
TourResult runTour(const std::string& outDir, double realTimeout = 15);
