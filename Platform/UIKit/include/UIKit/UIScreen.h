#pragma once
#include <memory>
#include <string>
#include "Foundation/NSObject.h"
#include "UIKit/CGGeometry.h"

// The phone's screen: 320 points wide, 480 or 568 high (settings "device.screen_height"), scale 2.
class UIScreen : public NSObject {
public:
    static UIScreen& mainScreen();
    CGRect bounds() const;
    CGRect applicationFrame() const;   // below the 20-point status bar
    CGFloat scale() const { return scale_; }
    // Tests switch the screen; 0 height re-reads the settings.
    void setBoundsSize(CGSize size);
    void setScale(CGFloat s) { scale_ = s; }
    void resetToSettings();

private:
    CGSize size_{0, 0};
    CGFloat scale_ = 2;
};

// Model and system version from the settings' device profile.
class UIDevice : public NSObject {
public:
    static UIDevice& currentDevice();
    std::string model() const;
    std::string localizedModel() const { return model(); }
    std::string systemName() const { return "iPhone OS"; }
    std::string systemVersion() const;
    std::string name() const { return "iPhone"; }
};
