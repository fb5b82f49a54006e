#pragma once
#include <memory>
#include "Kits/ProgressOverlay.h"
#include "Common/Service/ServiceRequestKit.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIWindow.h"

// Base of the application delegate: the window, the delegate's running request (through the
// request kit) and the app-wide progress overlay.
class AppDelegate : public UIResponder, public UIApplicationDelegate, public ServiceRequestKit {
public:
    // Makes the window (main-screen bounds, white) and makes it key and visible.
    bool didFinishLaunchingWithOptions(UIApplication& application, const Json& launchOptions) override;

    std::shared_ptr<UIWindow> window() const override { return window_; }
    void setWindow(const std::shared_ptr<UIWindow>& window) { window_ = window; }
    const std::shared_ptr<ProgressOverlay>& HUD() const { return HUD_; }
    void setHUD(const std::shared_ptr<ProgressOverlay>& hud) { HUD_ = hud; }

private:
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<ProgressOverlay> HUD_;
};
