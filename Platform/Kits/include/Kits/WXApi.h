#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "Foundation/NSObject.h"

enum WXErrCode : int {
    WXSuccess = 0,
    WXErrCodeCommon = -1,
    WXErrCodeUserCancel = -2,
    WXErrCodeSentFail = -3,
    WXErrCodeAuthDeny = -4,
    WXErrCodeUnsupport = -5,
};

class BaseReq : public NSObject {
public:
    int type = 0;
    std::string openID;
};

// App payment request.
class PayReq : public BaseReq {
public:
    std::string partnerId;
    std::string prepayId;
    std::string nonceStr;
    uint32_t timeStamp = 0;
    std::string package;
    std::string sign;
};

class BaseResp : public NSObject {
public:
    int errCode = WXSuccess;
    std::string errStr;
    int type = 0;
};

class PayResp : public BaseResp {
public:
    std::string returnKey;
};

// The answer to a message sent to WeChat (a share through the WeChat app).
class SendMessageToWXResp : public BaseResp {
public:
    std::string lang;
    std::string country;
};

class WXApiDelegate {
public:
    virtual ~WXApiDelegate() = default;
    virtual void onReq(const std::shared_ptr<BaseReq>& req) {}
    virtual void onResp(const std::shared_ptr<BaseResp>& resp) {}
};

// WeChat client library stand-in. The WeChat app answers by opening "wx<appid>://..." URLs,
// which handleOpenURL turns into responses for the delegate.
class WXApi {
public:
    static bool registerApp(const std::string& appid, const std::string& appdesc);
    // Consumed when the scheme is the registered app id.
    static bool handleOpenURL(const std::string& url, const std::shared_ptr<WXApiDelegate>& delegate);
    static bool isWXAppInstalled();
    static bool isWXAppSupportApi();
    // False when WeChat is missing or the app is not registered.
    static bool sendReq(const std::shared_ptr<BaseReq>& req);

    // Stand-in controls.
    static void setWXAppInstalled(bool installed);
    static void setWXAppSupportApi(bool supported);
    static std::string registeredAppId();
    static std::string registeredDescription();
    static const std::vector<std::shared_ptr<BaseReq>>& sentRequests();
    // URLs the app itself handed to handleOpenURL.
    static const std::vector<std::string>& handledURLs();
    // The URLs the WeChat app opens to report an outcome (errCode 0 = done): a payment
    // ("wx<appid>://pay/?returnKey=&ret=N") and a message ("wx<appid>://platformId=wechat?ret=N").
    static std::string paymentResultURL(int errCode);
    static std::string messageResultURL(int errCode);
    // Parses a WeChat answer URL and reports it to the delegate; false when it is not one.
    static bool dispatchURL(const std::string& url, const std::shared_ptr<WXApiDelegate>& delegate);
    static void reset();
};
