/*
 * Records, in one process-wide state, what the app asks of the push service, without contacting
 * any server. Starts, launches, registered tokens and received notifications are appended to a
 * Record that record() exposes. Setters can make registration fail, mark the device unregistered,
 * or run the stored re-register action. reset() restores every default.
 */
#include "Kits/PushClient.h"

#include "Foundation/NSCrypto.h"

namespace {
struct PushState {
    PushClient::Record record;
    PushClient::Action reregisterAction;
    bool unregistered = false;
    bool registrationFails = false;
};
PushState& state() {
    static PushState s;
    return s;
}
void runReregister() {
    // Copy first: the action may hand the client a new one.
    auto action = state().reregisterAction;
    if (!action) return;
    // Runs are counted only when an action is set.
    ++state().record.reregisterRuns;
    action();
}
}  // namespace

void PushClient::start(uint32_t accessId, const std::string& accessKey) {
    auto& r = state().record;
    r.started = true;
    r.accessId = accessId;
    r.accessKey = accessKey;
}

void PushClient::onReregister(Action action) {
    state().reregisterAction = std::move(action);
    // Records whether a non-empty action is stored, so clearing the action clears the flag.
    state().record.hasReregisterAction = static_cast<bool>(state().reregisterAction);
}

bool PushClient::isUnregistered() { return state().unregistered; }

void PushClient::handleLaunch(const Json& launchOptions, Action success, Action error) {
    state().record.launches.push_back(launchOptions);
    // A launch is recorded even before start, but then only the error callback runs. After start,
    // the re-register action runs before success.
    if (!state().record.started) {
        if (error) error();
        return;
    }
    runReregister();
    if (success) success();
}

std::string PushClient::registerDeviceToken(const std::string& deviceToken, Action success, Action error) {
    // The bytes are hex-encoded first. An empty token fails like a forced failure, and the encoded
    // token is returned either way.
    std::string token = HexEncode(deviceToken);
    if (state().registrationFails || token.empty()) {
        if (error) error();
        return token;
    }
    state().record.registeredTokens.push_back(token);
    if (success) success();
    return token;
}

void PushClient::notificationReceived(const Json& userInfo) { state().record.receivedNotifications.push_back(userInfo); }

const PushClient::Record& PushClient::record() { return state().record; }
void PushClient::setUnregistered(bool unregistered) { state().unregistered = unregistered; }
void PushClient::reregister() { runReregister(); }
void PushClient::setRegistrationFails(bool fails) { state().registrationFails = fails; }
void PushClient::reset() { state() = PushState{}; }
