#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "Foundation/NSObject.h"

enum WeChatCode : int {
    WeChatOk = 0,
    WeChatFailed = -1,
    WeChatCancelled = -2,
    WeChatSendFailed = -3,
    WeChatDenied = -4,
    WeChatUnsupported = -5,
};

class WeChatRequest : public NSObject {
public:
    int type = 0;
};

// App payment request.
class WeChatPayRequest : public WeChatRequest {
public:
    std::string partnerId;
    std::string prepayId;
    std::string nonceStr;
    uint32_t timeStamp = 0;
    std::string package;
    std::string sign;
};

class WeChatResponse : public NSObject {
public:
    int code = WeChatOk;
    std::string message;
    int type = 0;
};

class WeChatPayResponse : public WeChatResponse {
public:
    std::string paymentKey;
};

// The answer to a message sent to WeChat (a share through the WeChat app).
class WeChatMessageResponse : public WeChatResponse {
public:
    std::string lang;
    std::string country;
};

class WeChatClientDelegate {
public:
    virtual ~WeChatClientDelegate() = default;
    virtual void onReq(const std::shared_ptr<WeChatRequest>& req) {}
    virtual void onResp(const std::shared_ptr<WeChatResponse>& resp) {}
};

// WeChat client library stand-in. The WeChat app answers by opening "wx<appid>://..." URLs,
// which handleReturnURL turns into responses for the delegate.
class WeChatClient {
public:
    static bool registerAppId(const std::string& appId, const std::string& description);
    // Consumed when the scheme is the registered app id.
    static bool handleReturnURL(const std::string& url, const std::shared_ptr<WeChatClientDelegate>& delegate);
    static bool isInstalled();
    static bool supportsApi();
    // False when WeChat is missing or the app is not registered.
    static bool send(const std::shared_ptr<WeChatRequest>& req);

    // Stand-in controls.
    static void setInstalled(bool installed);
    static void setSupportsApi(bool supported);
    static std::string registeredAppId();
    static std::string registeredDescription();
    static const std::vector<std::shared_ptr<WeChatRequest>>& sentRequests();
    // URLs the app itself handed to handleReturnURL.
    static const std::vector<std::string>& handledURLs();
    // The URLs the WeChat app opens to report an outcome (code 0 = done): a payment
    // ("wx<appid>://pay/?returnKey=&ret=N") and a message ("wx<appid>://platformId=wechat?ret=N").
    static std::string paymentResultURL(int code);
    static std::string messageResultURL(int code);
    // Parses a WeChat answer URL and reports it to the delegate; false when it is not one.
    static bool dispatchURL(const std::string& url, const std::shared_ptr<WeChatClientDelegate>& delegate);
    static void reset();
};
