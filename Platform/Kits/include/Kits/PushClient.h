#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "Foundation/NSValues.h"

// Push-notification service client stand-in. It records what the app asks and lets a test,
// the window host or the tour decide whether the device counts as unregistered.
class PushClient {
public:
    using Action = std::function<void()>;

    static void start(uint32_t accessId, const std::string& accessKey);
    // The action runs whenever the client (re)registers the device: at handleLaunch and at reregister().
    static void onReregister(Action action);
    static bool isUnregistered();
    static void handleLaunch(const Json& launchOptions, Action success, Action error);
    // Token bytes as the platform delivers them; answers the token as lower-case hexadecimal text.
    static std::string registerDeviceToken(const std::string& deviceToken, Action success = nullptr, Action error = nullptr);
    static void notificationReceived(const Json& userInfo);

    // Stand-in controls.
    struct Record {
        bool started = false;
        uint32_t accessId = 0;
        std::string accessKey;
        bool hasReregisterAction = false;
        int reregisterRuns = 0;
        std::vector<Json> launches;               // launch options handed over
        std::vector<std::string> registeredTokens; // hexadecimal
        std::vector<Json> receivedNotifications;
    };
    static const Record& record();
    static void setUnregistered(bool unregistered);
    // The push service asks the device to register again (runs the re-registration action).
    static void reregister();
    // When set, registerDeviceToken reports failure through its error action.
    static void setRegistrationFails(bool fails);
    static void reset();
};
