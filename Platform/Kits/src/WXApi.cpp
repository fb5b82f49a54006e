/*
 * Keeps the WeChat API's state in one process-wide record: registerApp stores the app id, sendReq
 * records requests while the app counts as installed and API-capable, and dispatchURL turns a
 * returning URL of the registered app into a payment or message response for the delegate. The
 * result-URL builders make URLs that dispatchURL parses back, and reset restores every default.
 */
#include "Kits/WXApi.h"

#include <cstdlib>
#include "URLParts.h"

namespace {
struct WXState {
    std::string appId;
    std::string description;
    bool installed = true;
    bool supportApi = true;
    std::vector<std::shared_ptr<BaseReq>> sent;
    std::vector<std::string> handled;
};
WXState& state() {
    static WXState s;
    return s;
}
}  // namespace

bool WXApi::registerApp(const std::string& appid, const std::string& appdesc) {
    // An empty id is refused and leaves any earlier registration in place.
    if (appid.empty()) return false;
    state().appId = appid;
    state().description = appdesc;
    return true;
}

bool WXApi::handleOpenURL(const std::string& url, const std::shared_ptr<WXApiDelegate>& delegate) {
    state().handled.push_back(url);
    return dispatchURL(url, delegate);
}

bool WXApi::dispatchURL(const std::string& url, const std::shared_ptr<WXApiDelegate>& delegate) {
    auto parts = kits::parseURL(url);
    // Nothing is claimed before registration, or when the scheme differs from the app id, compared
    // without case.
    if (state().appId.empty() || !kits::equalsIgnoringCase(parts.scheme, state().appId)) return false;
    // "wx<appid>://pay/?returnKey=...&ret=<errCode>" answers a payment request; other answers
    // with a "ret" answer a message. A URL of the app without one (a plain launch) reports nothing.
    std::string ret = kits::queryValue(parts.query, "ret");
    std::shared_ptr<BaseResp> resp;
    if (parts.host == "pay") {
        auto pay = std::make_shared<PayResp>();
        pay->returnKey = kits::queryValue(parts.query, "returnKey");
        resp = pay;
    } else if (!ret.empty()) {
        resp = std::make_shared<SendMessageToWXResp>();
    }
    if (resp) {
        // A missing ret reads as 0, so a pay answer without one reports errCode 0.
        resp->errCode = std::atoi(ret.c_str());
        if (delegate) delegate->onResp(resp);
    }
    return true;
}

bool WXApi::isWXAppInstalled() { return state().installed; }
bool WXApi::isWXAppSupportApi() { return state().installed && state().supportApi; }

bool WXApi::sendReq(const std::shared_ptr<BaseReq>& req) {
    if (!req || state().appId.empty() || !isWXAppSupportApi()) return false;
    state().sent.push_back(req);
    return true;
}

void WXApi::setWXAppInstalled(bool installed) { state().installed = installed; }
void WXApi::setWXAppSupportApi(bool supported) { state().supportApi = supported; }
std::string WXApi::registeredAppId() { return state().appId; }
std::string WXApi::registeredDescription() { return state().description; }
const std::vector<std::shared_ptr<BaseReq>>& WXApi::sentRequests() { return state().sent; }
const std::vector<std::string>& WXApi::handledURLs() { return state().handled; }

std::string WXApi::paymentResultURL(int errCode) {
    return state().appId + "://pay/?returnKey=&ret=" + std::to_string(errCode);
}

std::string WXApi::messageResultURL(int errCode) {
    return state().appId + "://platformId=wechat?ret=" + std::to_string(errCode);
}

void WXApi::reset() { state() = WXState{}; }
