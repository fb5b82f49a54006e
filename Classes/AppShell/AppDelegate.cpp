/*
 * Subclasses call this first, so a shown window exists before they put any root screen on it.
 */
#include "AppShell/AppDelegate.h"
#include "UIKit/UIScreen.h"

bool AppDelegate::didFinishLaunchingWithOptions(UIApplication&, const Json&) {
    window_ = std::make_shared<UIWindow>(UIScreen::mainScreen().bounds());
    window_->setBackgroundColor(UIColor::whiteColor());
    window_->makeKeyAndVisible();
    return true;
}
