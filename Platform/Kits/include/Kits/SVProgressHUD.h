#pragma once
#include <memory>
#include <string>
#include "UIKit/UIView.h"

enum SVProgressHUDMaskType {
    SVProgressHUDMaskTypeNone = 1,   // touches go through to the screen
    SVProgressHUDMaskTypeClear,      // touches are stopped
    SVProgressHUDMaskTypeBlack,      // touches are stopped and the screen is dimmed
};

// The class-wide status overlay: one overlay over the whole key window, shown with a status text
// by one call and taken down by one call.
class SVProgressHUD : public UIView {
public:
    static void show();
    static void showWithStatus(const std::string& status);
    static void showWithStatus(const std::string& status, SVProgressHUDMaskType maskType);
    static void dismiss();
    static bool isVisible();
    // The overlay view while it is shown (tests, finding views).
    static std::shared_ptr<SVProgressHUD> sharedView();

    SVProgressHUD();
    const std::string& status() const { return status_; }
    SVProgressHUDMaskType maskType() const { return maskType_; }
    std::string visibleText() const override { return status_; }
    void drawRect(CGContext& context, CGRect rect) override;

private:
    std::string status_;
    SVProgressHUDMaskType maskType_ = SVProgressHUDMaskTypeNone;
};
