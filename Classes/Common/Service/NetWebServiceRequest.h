#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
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

    // Reads the body of a status-200 answer and reports it to the delegate: the exchange's end
    // calls it with the answer's text (decoded by its charset) and its bytes.
    void deliverAnswer(const std::string& responseString, const std::string& responseData);

    // The answer being reported, while its delegate reads it on the main thread: the document's
    // text and, once asked for, its JSON, so that the kit and the screens read the body once.
    struct AnswerReading {
        const std::string* responseData = nullptr;
        std::string text;
        std::optional<Json> result;
    };
    // The reading of `responseData` when it is the body being reported now, else nullptr.
    static AnswerReading* answerBeingRead(const std::string& responseData);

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
    std::string method_;  // the operation, whose "<method>Result" element holds the answer
    std::shared_ptr<HTTPExchange> runningRequest_;
    std::weak_ptr<NetWebServiceRequestDelegate> delegate_;
    mutable std::recursive_mutex cancelLock_;
    int64_t tag_ = 0;
    Json userInfo_;
    // Read once when the exchange is built; the signature uses the same readings.
    std::string apiKey_, appVersion_, deviceId_, timestamp_;
};
