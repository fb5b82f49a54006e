#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include "Foundation/NSObject.h"
#include "Foundation/NSValues.h"
#include "Net/HTTPExchange.h"

extern const char* const NetWebServiceRequestErrorDomain;

class NetWebServiceRequest;

// The caller's side of one service call. Every message arrives on the main thread.
class NetWebServiceRequestDelegate {
public:
    virtual ~NetWebServiceRequestDelegate() = default;
    // Status 200: the text of the operation's result element ("" when absent) and the whole body.
    virtual void netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request, const std::string& result,
                                    const std::string& responseData) = 0;
    virtual void netRequestStarted(const std::shared_ptr<NetWebServiceRequest>& request) {}
    virtual void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError& error) {}
};

// One call of the application service: a signed SOAP 1.1 POST and one report back.
// The delegate is not owned; releasing the request cancels its exchange, and nothing is
// reported after cancel().
class NetWebServiceRequest : public NSObject, public HTTPExchangeDelegate {
public:
    static std::shared_ptr<NetWebServiceRequest> serviceRequestUrl(const std::string& url, const std::string& soapAction,
                                                                   const std::string& methodName,
                                                                   const std::string& soapMessage);
    NetWebServiceRequest() = default;
    ~NetWebServiceRequest() override;

    void setTag(int64_t tag) { tag_ = tag; }
    int64_t tag() const { return tag_; }
    // The parameter dictionary, or null for none; signs the request (header w_sign).
    void setUserInfo(const Json& userInfo);
    const Json& userInfo() const { return userInfo_; }
    void setDelegate(std::weak_ptr<NetWebServiceRequestDelegate> delegate);

    void startAsynchronous();
    void cancel();
    bool isCancelled() const;
    bool isExecuting() const;
    bool isFinished() const;

    const std::string& sign() const { return sign_; }
    // The exchange carrying the call (nullptr after cancel).
    std::shared_ptr<HTTPExchange> runningRequest() const { return runningRequest_; }

    // Header values.
    static std::string obtainVersionNumber();
    static std::string obtainAccessToken();
    static std::string obtainClientID();
    static std::string obtainDeviceNum();
    static std::string obtainDeviceType();
    static std::string obtainNetworkType();
    static std::string obtainTimestamp();
    static std::string obtainPortVersion();
    // The signature of the current parameter dictionary.
    std::string obtainPortSign() const;

    // HTTPExchangeDelegate
    void requestStarted(const std::shared_ptr<HTTPExchange>& exchange) override;
    void requestFinished(const std::shared_ptr<HTTPExchange>& exchange) override;
    void requestFailed(const std::shared_ptr<HTTPExchange>& exchange) override;

private:
    void initWithUrl(const std::string& url, const std::string& soapAction, const std::string& soapMessage);
    std::shared_ptr<NetWebServiceRequestDelegate> currentDelegate();
    std::shared_ptr<NetWebServiceRequest> self();
    void NetWebServiceRequestStarted();
    void FinisheddidRecvedInfoToResult(const std::string& result, const std::string& responseData);
    void FaileddidRequestError(const NetError& error);

    std::string sign_;
    std::shared_ptr<HTTPExchange> runningRequest_;
    std::weak_ptr<NetWebServiceRequestDelegate> delegate_;
    mutable std::recursive_mutex cancelLock_;
    int64_t tag_ = 0;
    Json userInfo_;
    // Read once when the exchange is built; the signature uses the same readings.
    std::string apiKey_, appVersion_, deviceId_, timestamp_;
};
