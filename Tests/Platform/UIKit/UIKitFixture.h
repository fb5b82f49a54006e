#pragma once
#include <gtest/gtest.h>

#include "Foundation/NSRunLoop.h"
#include "UIKit/UIKit.h"

// A clean platform for each test: manual clock, no alerts, no keyboard, no first responder.
class UIKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        NSRunLoop::mainRunLoop().reset();
        clock = std::make_shared<ManualClock>();
        NSRunLoop::mainRunLoop().setClock(clock);
        UIApplication::sharedApplication().reset();
        UIScreen::mainScreen().setBoundsSize({320, 568});
        window = std::make_shared<UIWindow>(UIScreen::mainScreen().bounds());
        window->makeKeyAndVisible();
    }
    void TearDown() override {
        if (auto fr = UIResponder::currentFirstResponder()) fr->resignFirstResponder();
        UIAlertView::dismissAll();
        UIActionSheet::dismissAll();
        UIKeyboard::shared().reset();
        UIScreen::mainScreen().resetToSettings();
        UINavigationBar::appearance() = {};
        NSRunLoop::mainRunLoop().reset();
    }
    // Runs what is queued and what falls due within `seconds` on the manual clock.
    void advance(double seconds) {
        NSRunLoop::mainRunLoop().drain();
        NSRunLoop::mainRunLoop().advance(seconds);
        NSRunLoop::mainRunLoop().drain();
    }

    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<UIWindow> window;
};
