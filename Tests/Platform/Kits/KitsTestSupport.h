#pragma once
#include <memory>
#include "Foundation/NSRunLoop.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

// A fresh run loop on a manual clock and a key window of a 320 x 480 screen.
class KitsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        NSRunLoop::mainRunLoop().reset();
        NSRunLoop::mainRunLoop().setClock(std::make_shared<ManualClock>());
        UIApplication::sharedApplication().reset();
        UIScreen::mainScreen().setBoundsSize(CGSizeMake(320, 480));
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        window.reset();
        UIApplication::sharedApplication().reset();
        NSRunLoop::mainRunLoop().reset();
        UIScreen::mainScreen().resetToSettings();
    }

    // One finger from `from` to `to` in window coordinates, in small steps, then lifted.
    void drag(CGPoint from, CGPoint to, int steps = 20) {
        window->sendTouch(UITouchPhaseBegan, from);
        for (int i = 1; i <= steps; ++i) {
            NSRunLoop::mainRunLoop().advance(0.016);
            CGFloat t = static_cast<CGFloat>(i) / steps;
            window->sendTouch(UITouchPhaseMoved, CGPointMake(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t));
        }
        // Holding still before lifting: no fling.
        NSRunLoop::mainRunLoop().advance(0.2);
        window->sendTouch(UITouchPhaseMoved, to);
        window->sendTouch(UITouchPhaseEnded, to);
    }

    std::shared_ptr<UIWindow> window;
};
