#pragma once
#include <functional>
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
// `realTimeout` bounds each step of the visit in real seconds: one that takes longer is a fault.
// A tour that stops says where and why in `error` and at the end of its index.md.
TourResult runTour(const std::string& outDir, double realTimeout = 60);
// The same, telling `written` each picture's file name as soon as the picture is whole in `outDir`, so
// that a long tour can show its progress.
using PictureWritten = std::function<void(const std::string& file)>;
TourResult runTour(const std::string& outDir, const PictureWritten& written, double realTimeout = 60);
