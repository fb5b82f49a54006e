#pragma once
#include <memory>
#include <string>
#include "UIKit/UIView.h"

enum class StatusOverlayMask {
    PassTouches = 1,   // touches go through to the screen
    BlockTouches,      // touches are stopped
    Dim,      // touches are stopped and the screen is dimmed
};

// The class-wide status overlay: one overlay over the whole key window, shown with a status text
// by one call and taken down by one call.
class StatusOverlay : public UIView {
public:
    static void show();
    static void show(const std::string& status);
    static void show(const std::string& status, StatusOverlayMask maskType);
    static void hide();
    static bool isShown();
    // The overlay view while it is shown (tests, finding views).
    static std::shared_ptr<StatusOverlay> current();

    StatusOverlay();
    const std::string& status() const { return status_; }
    StatusOverlayMask maskType() const { return maskType_; }
    std::string visibleText() const override { return status_; }
    void drawRect(CGContext& context, CGRect rect) override;

private:
    std::string status_;
    StatusOverlayMask maskType_ = StatusOverlayMask::PassTouches;
};
