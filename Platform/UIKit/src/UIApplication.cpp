/*
 * Holds the application's process-wide state: a delegate that receives launch, URL and
 * notification events, the URL schemes it answers for, and the notification settings. Opening a
 * URL only records it, and reset() restores the fields it lists to their starting values between
 * runs or tests.
 */
#include "UIKit/UIApplication.h"

#include <malloc.h>

#include <algorithm>
#include <cctype>

#include "Foundation/NSRunLoop.h"
#include "UIKit/UIWindow.h"

// Created on first use and never destroyed, so the reference stays valid even while other statics
// are torn down.
UIApplication& UIApplication::sharedApplication() {
    static UIApplication* app = new UIApplication();
    return *app;
}

bool UIApplication::launch(const Json& launchOptions) {
    // Bitmaps of pictures and frames come and go with the screens. glibc raises its mmap threshold
    // past every such block that is freed, so later ones would come from heaps that keep their
    // pages; a fixed threshold gives every bitmap's memory back when it goes.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // Without a delegate, the launch reports failure.
    if (!delegate_) return false;
    return delegate_->didFinishLaunchingWithOptions(*this, launchOptions);
}

std::shared_ptr<UIWindow> UIApplication::keyWindow() const { return UIWindow::keyWindow(); }

// Only the key window is known here, so the list has one entry or none.
std::vector<std::shared_ptr<UIWindow>> UIApplication::windows() const {
    std::vector<std::shared_ptr<UIWindow>> out;
    if (auto w = UIWindow::keyWindow()) out.push_back(w);
    return out;
}

namespace {
std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    std::string s = url.substr(0, colon);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}
}  // namespace

bool UIApplication::openURL(const std::string& url) {
    // Nothing is opened; the URL is recorded and the call always reports success.
    openedURLs_.push_back(url);
    return true;
}

bool UIApplication::canOpenURL(const std::string& url) const {
    std::string s = schemeOf(url);
    // A removed scheme is refused even if it is built in, so setCanOpenScheme("tel", false) turns
    // tel off.
    if (s.empty() || removedSchemes_.count(s)) return false;
    static const std::set<std::string> builtIn{"http", "https", "tel", "sms", "mailto"};
    return builtIn.count(s) > 0 || extraSchemes_.count(s) > 0;
}

void UIApplication::setCanOpenScheme(const std::string& scheme, bool can) {
    std::string s = scheme;
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Each call moves the lowercased scheme into one set and out of the other, so the last call
    // for a scheme wins.
    if (can) { extraSchemes_.insert(s); removedSchemes_.erase(s); }
    else { extraSchemes_.erase(s); removedSchemes_.insert(s); }
}

// These calls forward to the delegate; with none, openURL reports false and the others do nothing.
bool UIApplication::deliverOpenURL(const std::string& url, const std::string& sourceApplication, const Json& annotation) {
    if (!delegate_) return false;
    return delegate_->openURL(*this, url, sourceApplication, annotation);
}

void UIApplication::deliverRemoteNotification(const Json& userInfo) {
    if (delegate_) delegate_->didReceiveRemoteNotification(*this, userInfo);
}

void UIApplication::deliverDeviceToken(const std::string& deviceToken) {
    if (delegate_) delegate_->didRegisterForRemoteNotificationsWithDeviceToken(*this, deviceToken);
}

// The minimal context has its own list; every other context shares the default list.
void UIUserNotificationCategory::setActions(std::vector<UIUserNotificationAction> actions,
                                            UIUserNotificationActionContext context) {
    (context == UIUserNotificationActionContextMinimal ? minimalActions_ : defaultActions_) = std::move(actions);
}

std::vector<UIUserNotificationAction> UIUserNotificationCategory::actionsForContext(UIUserNotificationActionContext context) const {
    return context == UIUserNotificationActionContextMinimal ? minimalActions_ : defaultActions_;
}

void UIApplication::registerUserNotificationSettings(const UIUserNotificationSettings& settings) {
    remoteTypes_ = settings.types;
    notificationSettings_ = settings;
    // The platform answers on a later turn, once the user has seen its question.
    NSRunLoop::mainRunLoop().post([settings] {
        auto& app = UIApplication::sharedApplication();
        if (auto d = app.delegate()) d->didRegisterUserNotificationSettings(app, settings);
    });
}

// A callback posted by registerUserNotificationSettings still runs after this, but finds no
// delegate unless one has been set again.
void UIApplication::reset() {
    delegate_.reset();
    badge_ = 0;
    statusBarStyle_ = UIStatusBarStyleDefault;
    statusBarHidden_ = false;
    networkActivity_ = false;
    state_ = UIApplicationStateActive;
    openedURLs_.clear();
    extraSchemes_.clear();
    removedSchemes_.clear();
    ignoring_ = 0;
    remoteRegistrations_ = 0;
    remoteTypes_ = 0;
    notificationSettings_ = {};
}
