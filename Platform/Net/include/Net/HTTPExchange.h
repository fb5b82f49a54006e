#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>
#include "Foundation/NSObject.h"
#include "Foundation/NSValues.h"

// An error of the network layer: a domain, a code and the user information
// ("NSLocalizedDescription" holds the readable text).
struct NetError {
    std::string domain;
    int64_t code = 0;
    Json userInfo = Json::object();
    std::string localizedDescription() const;
};

extern const char* const HTTPExchangeErrorDomain;
enum HTTPExchangeErrorType : int64_t {
    HTTPConnectionFailureErrorType = 1,
    HTTPRequestTimedOutErrorType = 2,
    HTTPUnableToCreateRequestErrorType = 5,
    HTTPInternalErrorType = 6,
};

using HTTPHeaders = std::vector<std::pair<std::string, std::string>>;

class HTTPExchange;

// Reports of an exchange, always on the main run loop.
class HTTPExchangeDelegate {
public:
    virtual ~HTTPExchangeDelegate() = default;
    virtual void requestStarted(const std::shared_ptr<HTTPExchange>& exchange) {}
    virtual void requestFinished(const std::shared_ptr<HTTPExchange>& exchange) {}
    virtual void requestFailed(const std::shared_ptr<HTTPExchange>& exchange) {}
};

struct HTTPTransfer;

// One HTTP exchange, performed on the network thread. A started exchange is kept alive by the
// client until its report has been delivered, so a caller may drop it; cancel() is final:
// nothing is reported afterwards, even when the answer is already on its way.
class HTTPExchange : public NSObject {
public:
    static std::shared_ptr<HTTPExchange> requestWithURL(const std::string& url);
    // A GET with the given headers; `completion` runs on the main run loop after a finish or a failure.
    static std::shared_ptr<HTTPExchange> fetch(const std::string& url, const HTTPHeaders& headers,
                                               std::function<void(const std::shared_ptr<HTTPExchange>&)> completion,
                                               double timeOutSeconds = 10);

    explicit HTTPExchange(std::string url);
    ~HTTPExchange() override;

    const std::string& url() const { return url_; }
    // The URL's host name without the port ("" when the URL does not parse).
    std::string host() const;

    void setRequestMethod(const std::string& method) { method_ = method; }
    const std::string& requestMethod() const { return method_; }
    // A later value for a name (compared without case) replaces the earlier one in its place.
    void addRequestHeader(const std::string& name, const std::string& value);
    const HTTPHeaders& requestHeaders() const { return requestHeaders_; }
    std::optional<std::string> requestHeader(const std::string& name) const;
    void appendPostData(const std::string& bytes);
    const std::string& postBody() const { return body_; }
    void setTimeOutSeconds(double seconds) { timeOutSeconds_ = seconds; }
    double timeOutSeconds() const { return timeOutSeconds_; }
    // Charset used for responseString() when the answer names none.
    void setDefaultResponseEncoding(const std::string& charset) { defaultEncoding_ = charset; }
    void setValidatesSecureCertificate(bool on) { validatesCertificate_ = on; }
    bool validatesSecureCertificate() const { return validatesCertificate_; }
    // Off: a redirect is reported as the answer it is (status and Location), not followed.
    void setFollowsRedirects(bool on) { followsRedirects_ = on; }
    // An answer longer than this ends as a failed exchange (0: no limit).
    void setMaxResponseBytes(size_t bytes) { maxResponseBytes_ = bytes; }
    bool followsRedirects() const { return followsRedirects_; }

    void setDelegate(std::weak_ptr<HTTPExchangeDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<HTTPExchangeDelegate> delegate() const { return delegate_.lock(); }
    void setCompletionBlock(std::function<void(const std::shared_ptr<HTTPExchange>&)> block) { completion_ = std::move(block); }
    // Reads a finished answer where it arrives, before its report is queued for the main thread:
    // on the network thread (on the calling thread for startSynchronous), with the status, the text
    // responseString() gives (the bytes themselves when they are UTF-8 already) and the bytes. What it
    // returns is answerRead() when the delegate is told. Not run for a failed or cancelled exchange.
    // It runs apart from the exchange: it must hold nothing the main thread changes.
    using AnswerReader = std::function<std::shared_ptr<void>(int status, const std::string& text, const std::string& bytes)>;
    void setAnswerReader(AnswerReader reader) { reader_ = std::move(reader); }
    const std::shared_ptr<void>& answerRead() const { return answerRead_; }

    void startAsynchronous();
    // Blocks the calling thread; the delegate is told before it returns.
    void startSynchronous();
    void cancel();
    void clearDelegatesAndCancel();

    bool isCancelled() const { return cancelled_; }
    bool isExecuting() const;
    // Reported, or the transfer is over (its report may still be on its way). Once the report has
    // run on the main thread this holds, whatever the network thread has got to meanwhile.
    bool isFinished() const;

    int responseStatusCode() const { return statusCode_; }
    const std::string& responseStatusMessage() const { return statusLine_; }
    const HTTPHeaders& responseHeaders() const { return responseHeaders_; }
    std::optional<std::string> responseHeader(const std::string& name) const;
    const std::string& responseData() const { return responseData_; }
    // The body as UTF-8 text, converted from the answer's charset (or the default one).
    std::string responseString() const;
    const std::optional<NetError>& error() const { return error_; }

private:
    friend struct HTTPDelivery;
    std::shared_ptr<HTTPTransfer> makeTransfer();
    void deliverStarted();
    void deliverResult(HTTPTransfer& transfer);
    static void readAnswer(HTTPTransfer& transfer);

    std::string url_;
    std::string method_ = "GET";
    HTTPHeaders requestHeaders_;
    std::string body_;
    double timeOutSeconds_ = 10;
    std::string defaultEncoding_ = "UTF-8";
    bool validatesCertificate_ = true;
    bool followsRedirects_ = true;
    size_t maxResponseBytes_ = 0;
    std::weak_ptr<HTTPExchangeDelegate> delegate_;
    std::function<void(const std::shared_ptr<HTTPExchange>&)> completion_;
    AnswerReader reader_;
    std::shared_ptr<void> answerRead_;

    std::shared_ptr<HTTPTransfer> transfer_;
    bool started_ = false;
    bool cancelled_ = false;
    std::atomic<bool> reported_{false};
    int statusCode_ = 0;
    std::string statusLine_;
    HTTPHeaders responseHeaders_;
    std::string responseData_;
    std::optional<NetError> error_;
};
