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

    // Reads the body of a status-200 answer and reports it to the delegate: readAnswer() then
    // deliverReading(), both on the calling thread.
    void deliverAnswer(const std::string& responseString, const std::string& responseData);

    // An answer read: the document's text, its result element's text and the JSON value of the
    // text, so that the kit and the screens read the body once. Made where the answer arrives (the
    // network thread); the main thread's delegate reads it while it is reported.
    struct AnswerReading {
        const std::string* responseData = nullptr;  // the body, while it is reported
        std::string text;
        std::optional<Json> result;
        // The result element's text, when it is not `text` itself.
        std::optional<std::string> resultElement;
        const std::string& resultText() const { return resultElement ? *resultElement : text; }
        // A copy of `result` that never changes, made with it when the request shares its result:
        // a list taken whole from the answer is kept elsewhere (the user defaults) through it
        // rather than through a copy made on the main thread.
        std::shared_ptr<const Json> sharedResult;
    };
    // The answer's text (decoded by its charset) and bytes read; any thread.
    std::shared_ptr<AnswerReading> readAnswer(const std::string& responseString, const std::string& responseData) const;
    // Reports a read answer whose body is `responseData` to the delegate.
    void deliverReading(AnswerReading& reading, const std::string& responseData);
    // Whether the reading of an answer also makes its sharedResult (set before the start).
    void setSharesResult(bool shares) { sharesResult_ = shares; }
    bool sharesResult() const { return sharesResult_; }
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
    bool sharesResult_ = false;
    Json userInfo_;
    // Read once when the exchange is built; the signature uses the same readings.
    std::string apiKey_, appVersion_, deviceId_, timestamp_;
};
