/*
 * Gives the app one screen and one device, sized and described from settings unless a size is set
 * directly.
 */
#include "UIKit/UIScreen.h"

#include "Foundation/NSBundle.h"

UIScreen& UIScreen::mainScreen() {
    static UIScreen screen;
    return screen;
}

CGRect UIScreen::bounds() const {
    // A size set through setBoundsSize wins only when both sides are positive.
    if (size_.width > 0 && size_.height > 0) return CGRectMake(0, 0, size_.width, size_.height);
    auto h = Settings::shared().integer("device.screen_height", 568);
    // The phones this app runs on have one of two heights.
    return CGRectMake(0, 0, 320, h == 480 ? 480 : 568);
}

// The top 20 points are left out of the application frame.
CGRect UIScreen::applicationFrame() const {
    CGRect b = bounds();
    return CGRectMake(0, 20, b.size.width, b.size.height - 20);
}

void UIScreen::setBoundsSize(CGSize size) { size_ = size; }

// This drops the set size, so bounds() reads settings again, and puts the scale back to 2.
void UIScreen::resetToSettings() {
    size_ = {0, 0};
    scale_ = 2;
}

UIDevice& UIDevice::currentDevice() {
    static UIDevice device;
    return device;
}

std::string UIDevice::model() const { return Settings::shared().string("device.model", "iPhone"); }
std::string UIDevice::systemVersion() const { return Settings::shared().string("device.system_version", "8.1"); }
