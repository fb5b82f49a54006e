/*
 * Gives each home-view test a fresh stage: SetUp clears the run loop and puts a new manual clock
 * on it, resets the application, sizes the main screen to 320 x 480 and builds a key window of
 * that size with a headless driver on it; TearDown releases them again. Tests reach the clock,
 * window and driver as fields, and sameRect compares frames within 0.001 points.
 */
#pragma once
#include <gtest/gtest.h>
#include <filesystem>
#include <memory>
#include <string>
#include "Foundation/NSBundle.h"
#include "Foundation/NSRunLoop.h"
#include "Host/HeadlessDriver.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

// A key window of a 320 x 480 screen on a fresh run loop with the manual clock, and the app's pictures.
class HomeViewsTest : public ::testing::Test {
protected:
    void SetUp() override {
        NSBundle::mainBundle().addResourceDir(PLUMET_RESOURCES_DIR);
        NSRunLoop::mainRunLoop().reset();
        clock = std::make_shared<ManualClock>();
        NSRunLoop::mainRunLoop().setClock(clock);
        UIApplication::sharedApplication().reset();
        UIScreen::mainScreen().setBoundsSize(CGSizeMake(320, 480));
        // Dropping cached images makes named pictures load again from the resource directory added
        // above.
        UIImage::clearNamedCache();
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, 480));
        window->makeKeyAndVisible();
        driver = std::make_unique<HeadlessDriver>(window);
    }
    void TearDown() override {
        // The driver is built on the window, so it is released first.
        driver.reset();
        window.reset();
        UIApplication::sharedApplication().reset();
        NSRunLoop::mainRunLoop().reset();
        UIScreen::mainScreen().resetToSettings();
    }

    // Where the pictures of these tests land.
    static std::string outputDir() {
        std::string dir = std::string(PLUMET_TEST_OUTPUT_DIR) + "/HomeViews";
        // Creating a directory that already exists is not an error, so every call may repeat it.
        std::filesystem::create_directories(dir);
        return dir;
    }

    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<UIWindow> window;
    std::unique_ptr<HeadlessDriver> driver;
};

inline bool sameRect(CGRect a, CGRect b) {
    auto near = [](CGFloat x, CGFloat y) { return std::abs(x - y) < 0.001; };
    return near(a.origin.x, b.origin.x) && near(a.origin.y, b.origin.y) && near(a.size.width, b.size.width) &&
           near(a.size.height, b.size.height);
}
