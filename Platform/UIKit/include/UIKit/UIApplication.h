/*
 * Declares the app-wide UIApplication singleton, the delegate it calls back, and the notification
 * settings types. UIApplication holds plain status state (badge, status bar, network indicator,
 * app state), records the URLs it was asked to open and the notification registrations, and hands
 * deliveries from hosts or tests on to the delegate. Hosts set the delegate first and then call
 * launch. reset returns the singleton to fresh state between tests.
 */
#pragma once
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>
#include "Foundation/NSObject.h"
#include "Foundation/NSValues.h"
#include "UIKit/UIResponder.h"
#include "UIKit/UIViewController.h"

class UIApplication;
class UIWindow;

// Bit flags meant to be combined with |; None is the empty set.
enum UIUserNotificationType : unsigned {
    UIUserNotificationTypeNone = 0,
    UIUserNotificationTypeBadge = 1 << 0,
    UIUserNotificationTypeSound = 1 << 1,
    UIUserNotificationTypeAlert = 1 << 2,
};
using UIRemoteNotificationType = unsigned;
// These take the same bit values as the UIUserNotificationType flags, so masks of either kind can
// be mixed.
inline constexpr unsigned UIRemoteNotificationTypeBadge = 1 << 0;
inline constexpr unsigned UIRemoteNotificationTypeSound = 1 << 1;
inline constexpr unsigned UIRemoteNotificationTypeAlert = 1 << 2;

enum UIUserNotificationActivationMode { UIUserNotificationActivationModeForeground, UIUserNotificationActivationModeBackground };
enum UIUserNotificationActionContext { UIUserNotificationActionContextDefault, UIUserNotificationActionContextMinimal };

// A button the user may press on a notification.
struct UIUserNotificationAction {
    std::string identifier;
    std::string title;
    // A new action runs in the background unless its mode is set otherwise.
    UIUserNotificationActivationMode activationMode = UIUserNotificationActivationModeBackground;
    bool destructive = false;
    bool authenticationRequired = false;
};

// A kind of notification with the actions it offers in each context.
struct UIUserNotificationCategory {
    std::string identifier;
    // The default and minimal contexts each keep their own action list.
    void setActions(std::vector<UIUserNotificationAction> actions, UIUserNotificationActionContext context);
    std::vector<UIUserNotificationAction> actionsForContext(UIUserNotificationActionContext context) const;

private:
    std::vector<UIUserNotificationAction> defaultActions_, minimalActions_;
};

struct UIUserNotificationSettings {
    unsigned types = UIUserNotificationTypeNone;
    std::vector<UIUserNotificationCategory> categories;
    // The categories are moved into the result, not copied.
    static UIUserNotificationSettings settingsForTypes(unsigned types,
                                                       std::vector<UIUserNotificationCategory> categories = {}) {
        return {types, std::move(categories)};
    }
};

enum UIApplicationState { UIApplicationStateActive, UIApplicationStateInactive, UIApplicationStateBackground };

// Launch-option keys.
inline constexpr const char* UIApplicationLaunchOptionsRemoteNotificationKey = "UIApplicationLaunchOptionsRemoteNotificationKey";
// Each key's string is spelled the same as the constant's name.
inline constexpr const char* UIApplicationLaunchOptionsURLKey = "UIApplicationLaunchOptionsURLKey";

// The callbacks of the application's delegate; each has an empty default.
class UIApplicationDelegate {
public:
    virtual ~UIApplicationDelegate() = default;
    // Returning true is the default answer when a delegate does not override this.
    virtual bool didFinishLaunchingWithOptions(UIApplication& application, const Json& launchOptions) { return true; }
    // The device token as the raw bytes the platform hands over.
    virtual void didRegisterForRemoteNotificationsWithDeviceToken(UIApplication& application, const std::string& deviceToken) {}
    virtual void didFailToRegisterForRemoteNotificationsWithError(UIApplication& application, const std::string& error) {}
    virtual void didRegisterUserNotificationSettings(UIApplication& application, const UIUserNotificationSettings& settings) {}
    virtual void didReceiveRemoteNotification(UIApplication& application, const Json& userInfo) {}
    virtual void handleActionWithIdentifier(UIApplication& application, const std::string& identifier, const Json& userInfo,
                                            std::function<void()> completionHandler) {
        // The default still calls the completion handler, so callers are never left waiting; an
        // empty handler is skipped.
        if (completionHandler) completionHandler();
    }
    virtual bool handleOpenURL(UIApplication& application, const std::string& url) { return false; }
    virtual bool openURL(UIApplication& application, const std::string& url, const std::string& sourceApplication,
                         const Json& annotation) {
        // By default the source application and annotation are dropped, and the URL goes to the
        // older handleOpenURL callback.
        return handleOpenURL(application, url);
    }
    virtual void applicationWillResignActive(UIApplication& application) {}
    virtual void applicationDidEnterBackground(UIApplication& application) {}
    virtual void applicationWillEnterForeground(UIApplication& application) {}
    virtual void applicationDidBecomeActive(UIApplication& application) {}
    virtual void applicationWillTerminate(UIApplication& application) {}
    // The delegate's `window` property.
    virtual std::shared_ptr<UIWindow> window() const { return nullptr; }
};

class UIApplication {
public:
    // The constructor is private, so this instance is the only UIApplication.
    static UIApplication& sharedApplication();

    std::shared_ptr<UIApplicationDelegate> delegate() const { return delegate_; }
    // The application holds its delegate strongly; the delegate stays alive while it is set.
    void setDelegate(const std::shared_ptr<UIApplicationDelegate>& d) { delegate_ = d; }
    // Runs didFinishLaunchingWithOptions (the hosts call this once the delegate is set).
    bool launch(const Json& launchOptions = Json::object());

    std::shared_ptr<UIWindow> keyWindow() const;
    std::vector<std::shared_ptr<UIWindow>> windows() const;

    long applicationIconBadgeNumber() const { return badge_; }
    // Any value is stored as given, including zero and negative numbers.
    void setApplicationIconBadgeNumber(long n) { badge_ = n; }
    UIStatusBarStyle statusBarStyle() const { return statusBarStyle_; }
    // The animated flag is ignored; the style changes at once.
    void setStatusBarStyle(UIStatusBarStyle s, bool animated = false) { statusBarStyle_ = s; }
    bool isStatusBarHidden() const { return statusBarHidden_; }
    // As with the style, animated has no effect here.
    void setStatusBarHidden(bool h, bool animated = false) { statusBarHidden_ = h; }
    bool isNetworkActivityIndicatorVisible() const { return networkActivity_; }
    void setNetworkActivityIndicatorVisible(bool v) { networkActivity_ = v; }
    UIApplicationState applicationState() const { return state_; }
    void setApplicationState(UIApplicationState s) { state_ = s; }

    // Opening another app: recorded for tests and hosts; always YES.
    bool openURL(const std::string& url);
    const std::vector<std::string>& openedURLs() const { return openedURLs_; }
    // Schemes other apps answer to: http, https, tel, sms and mailto, plus those a test installs.
    bool canOpenURL(const std::string& url) const;
    // Per-scheme overrides on top of the built-in set, kept in extraSchemes_ and removedSchemes_.
    void setCanOpenScheme(const std::string& scheme, bool can);
    // Another app hands a URL to this one: the delegate's openURL:sourceApplication:annotation:.
    bool deliverOpenURL(const std::string& url, const std::string& sourceApplication = "", const Json& annotation = nullptr);
    void deliverRemoteNotification(const Json& userInfo);
    void deliverDeviceToken(const std::string& deviceToken);

    // Nested: touches are dropped until every begin has its end.
    void beginIgnoringInteractionEvents() { ++ignoring_; }
    // An unmatched end is ignored, so the depth never drops below zero.
    void endIgnoringInteractionEvents() { if (ignoring_ > 0) --ignoring_; }
    bool isIgnoringInteractionEvents() const { return ignoring_ > 0; }

    // Each call only raises the registration count; no types are recorded.
    void registerForRemoteNotifications() { ++remoteRegistrations_; }
    // Counts the call like registerForRemoteNotifications and also stores the requested type mask.
    void registerForRemoteNotificationTypes(unsigned types) { ++remoteRegistrations_; remoteTypes_ = types; }
    void registerUserNotificationSettings(const UIUserNotificationSettings& settings);
    // The settings last registered.
    const UIUserNotificationSettings& currentUserNotificationSettings() const { return notificationSettings_; }
    int remoteNotificationRegistrations() const { return remoteRegistrations_; }
    unsigned registeredNotificationTypes() const { return remoteTypes_; }
    // Only the type mask is cleared; remoteNotificationRegistrations keeps its count.
    void unregisterForRemoteNotifications() { remoteTypes_ = 0; }

    // Fresh state for a test.
    void reset();

private:
    UIApplication() = default;
    std::shared_ptr<UIApplicationDelegate> delegate_;
    long badge_ = 0;
    UIStatusBarStyle statusBarStyle_ = UIStatusBarStyleDefault;
    bool statusBarHidden_ = false;
    bool networkActivity_ = false;
    UIApplicationState state_ = UIApplicationStateActive;
    std::vector<std::string> openedURLs_;
    std::set<std::string> extraSchemes_;
    std::set<std::string> removedSchemes_;
    // Nesting depth of beginIgnoringInteractionEvents calls not yet ended.
    int ignoring_ = 0;
    int remoteRegistrations_ = 0;
    unsigned remoteTypes_ = 0;
    // Starts with no types and no categories until settings are registered.
    UIUserNotificationSettings notificationSettings_;
};
