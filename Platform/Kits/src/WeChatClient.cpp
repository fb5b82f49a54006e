/*
 * Keeps the WeChat client's state in one process-wide record: registerAppId stores the app id,
 * send records requests only while the app counts as installed and API-capable, and dispatchURL
 * turns a returning URL of the registered app into a payment or message response for the delegate.
 * handleReturnURL also logs each URL it gets, and reset brings back the defaults, with installed
 * and supported both true.
 */
#include "Kits/WeChatClient.h"

#include <cstdlib>
#include "URLParts.h"

namespace {
struct WXState {
    std::string appId;
    std::string description;
    bool installed = true;
    bool supportApi = true;
    std::vector<std::shared_ptr<WeChatRequest>> sent;
    std::vector<std::string> handled;
};
WXState& state() {
    static WXState s;
    return s;
}
}  // namespace

bool WeChatClient::registerAppId(const std::string& appid, const std::string& appdesc) {
    if (appid.empty()) return false;
    state().appId = appid;
    state().description = appdesc;
    return true;
}

bool WeChatClient::handleReturnURL(const std::string& url, const std::shared_ptr<WeChatClientDelegate>& delegate) {
    // Logged before matching, so URLs of other apps appear in handledURLs too.
    state().handled.push_back(url);
    return dispatchURL(url, delegate);
}

bool WeChatClient::dispatchURL(const std::string& url, const std::shared_ptr<WeChatClientDelegate>& delegate) {
    auto parts = kits::parseURL(url);
    if (state().appId.empty() || !kits::equalsIgnoringCase(parts.scheme, state().appId)) return false;
    // "wx<appid>://pay/?returnKey=...&ret=<code>" answers a payment request; other answers
    // with a "ret" answer a message. A URL of the app without one (a plain launch) reports nothing.
    std::string ret = kits::queryValue(parts.query, "ret");
    std::shared_ptr<WeChatResponse> resp;
    if (parts.host == "pay") {
        auto pay = std::make_shared<WeChatPayResponse>();
        pay->paymentKey = kits::queryValue(parts.query, "returnKey");
        resp = pay;
    } else if (!ret.empty()) {
        resp = std::make_shared<WeChatMessageResponse>();
    }
    if (resp) {
        // atoi gives 0 for a missing or non-numeric ret.
        resp->code = std::atoi(ret.c_str());
        if (delegate) delegate->onResp(resp);
    }
    return true;
}

bool WeChatClient::isInstalled() { return state().installed; }
// Clearing installed also turns off API support, whatever setSupportsApi said.
bool WeChatClient::supportsApi() { return state().installed && state().supportApi; }

bool WeChatClient::send(const std::shared_ptr<WeChatRequest>& req) {
    // A refused request is not recorded.
    if (!req || state().appId.empty() || !supportsApi()) return false;
    state().sent.push_back(req);
    return true;
}

void WeChatClient::setInstalled(bool installed) { state().installed = installed; }
void WeChatClient::setSupportsApi(bool supported) { state().supportApi = supported; }
std::string WeChatClient::registeredAppId() { return state().appId; }
std::string WeChatClient::registeredDescription() { return state().description; }
const std::vector<std::shared_ptr<WeChatRequest>>& WeChatClient::sentRequests() { return state().sent; }
const std::vector<std::string>& WeChatClient::handledURLs() { return state().handled; }

std::string WeChatClient::paymentResultURL(int code) {
    return state().appId + "://pay/?returnKey=&ret=" + std::to_string(code);
}

std::string WeChatClient::messageResultURL(int code) {
    return state().appId + "://platformId=wechat?ret=" + std::to_string(code);
}

// The fresh record clears the id and both lists and sets installed and supported back to true.
void WeChatClient::reset() { state() = WXState{}; }
