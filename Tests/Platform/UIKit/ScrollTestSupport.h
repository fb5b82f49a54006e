/*
 * Shared fixture and delegate for the scroll, gesture, table and page-control tests. ScrollFixture
 * resets the main run loop and installs a ManualClock before making the window, so clock time
 * passes only when advance() is called, and drag() builds a finger gesture from a began touch,
 * evenly spaced moves and an ended touch. RecordingScrollDelegate stores each reported offset and
 * delegate event in order for later assertions.
 */
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Foundation/NSRunLoop.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIWindow.h"

// A 320 x 480 window on the manual clock; touches go through the window as a finger's would.
class ScrollFixture : public ::testing::Test {
protected:
    void SetUp() override {
        NSRunLoop::mainRunLoop().reset();
        clock = std::make_shared<ManualClock>();
        NSRunLoop::mainRunLoop().setClock(clock);
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        // The window is released before the run loop is reset, so no view or timer carries into
        // the next test.
        window.reset();
        NSRunLoop::mainRunLoop().reset();
    }

    void advance(double seconds) { NSRunLoop::mainRunLoop().advance(seconds); }

    // A finger from `from` to `to` in `steps` moves over `seconds`; `hold` seconds of rest before lifting.
    void drag(CGPoint from, CGPoint to, double seconds = 0.2, int steps = 10, double hold = 0) {
        window->sendTouch(UITouchPhaseBegan, from);
        for (int i = 1; i <= steps; ++i) {
            // Each step first moves the clock by seconds / steps, then sends the finger to the
            // point i / steps of the way along; with the defaults that is 0.02 s and a tenth of
            // the way per step, and the last move lands exactly on to. With steps of 0 no move is
            // sent.
            advance(seconds / steps);
            double u = static_cast<double>(i) / steps;
            window->sendTouch(UITouchPhaseMoved, {from.x + (to.x - from.x) * u, from.y + (to.y - from.y) * u});
        }
        // A positive hold keeps the finger still before lifting; the tests use it to end a drag
        // without a glide.
        if (hold > 0) advance(hold);
        window->sendTouch(UITouchPhaseEnded, to);
    }

    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<UIWindow> window;
};

// Writes down what a scroll view tells its delegate.
class RecordingScrollDelegate : public UIScrollViewDelegate {
public:
    // Records every reported offset; endOffsets below keeps only those where a glide finished.
    void scrollViewDidScroll(UIScrollView* s) override { offsets.push_back(s->contentOffset()); }
    void scrollViewWillBeginDragging(UIScrollView*) override { events.push_back("willBeginDragging"); }
    void scrollViewDidEndDragging(UIScrollView*, bool decelerate) override {
        // The decelerate flag is folded into the event text so tests can compare plain strings.
        events.push_back(decelerate ? "didEndDragging(decelerate)" : "didEndDragging");
    }
    void scrollViewWillBeginDecelerating(UIScrollView*) override { events.push_back("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(UIScrollView* s) override {
        events.push_back("didEndDecelerating");
        endOffsets.push_back(s->contentOffset());
    }
    void scrollViewDidEndScrollingAnimation(UIScrollView*) override { events.push_back("didEndScrollingAnimation"); }

    std::vector<CGPoint> offsets;
    std::vector<CGPoint> endOffsets;
    std::vector<std::string> events;
};
