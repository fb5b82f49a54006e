#pragma once
#include <signal.h>

#include <iterator>

#include "Tour/TourWalker.h"

// A tour stopped by a signal leaves its process what the app needs on its way out: the tour's handlers,
// which only set the flag, and the flag up. A test that stops one holds this for its length: at its
// end the process is as it was, the handlers from before and the flag down, so that the tests after
// it walk, and a Ctrl-C ends the test program.
class StopSignalsPutBack {
public:
    StopSignalsPutBack() {
        for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], nullptr, &before_[i]);
    }
    ~StopSignalsPutBack() {
        // A tour's start puts the flag down; its end, with the flag down, puts back the handlers it found.
        { TourStopSignals down; }
        for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &before_[i], nullptr);
    }
    StopSignalsPutBack(const StopSignalsPutBack&) = delete;
    StopSignalsPutBack& operator=(const StopSignalsPutBack&) = delete;

private:
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction before_[std::size(kSignals)] {};
};
