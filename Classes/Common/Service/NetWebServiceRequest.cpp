/*
 * Builds and runs one signed SOAP POST to the service over an HTTPExchange, and acts as that
 * exchange's delegate. initWithUrl sets every header from values read once. setUserInfo then signs
 * the parameters with those same values and adds w_sign, so it has to come before
 * startAsynchronous. A status-200 body is parsed on the network thread into an AnswerReading. When
 * the exchange finishes, the reading is handed to the delegate, and a thread-local makes it
 * reachable through answerBeingRead for as long as the delegate runs. cancel clears the delegate
 * and drops the exchange under one lock, so nothing is reported afterwards.
 */
#include "Common/Service/NetWebServiceRequest.h"
#include "Foundation/NSLog.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSUserDefaults.h"
#include "Common/Additions/KQDeviceHelper.h"
#include "Common/Additions/NSDictionary+KQLibraries.h"
#include "Common/Additions/NSString+KQLibraries.h"
#include "Net/NetworkActivityIndicator.h"
#include "Net/NetworkProbe.h"
#include "Common/Service/ServiceRequestKit.h"
#include "Common/Service/SoapEnvelope.h"
#include "Common/Service/SoapXmlParseHelper.h"

#include <cstdio>
#include <utility>

// The domain of every error this request reports itself: failing HTTP statuses and the two mapped
// transport failures.
const char* const NetWebServiceRequestErrorDomain = "NetWebServiceRequestErrorDomain";

namespace {

// The host the network-type header asks the probe about: the setting, else the service's own host.
std::string probeHost() {
    std::string host = Settings::shared().string("service.probe_host");
    if (!host.empty()) return host;
    std::string url = SoapEnvelope::serviceURL();
    // The host lies between "://" (or the start, when there is none) and the first ':', '/' or
    // '?'; for example "a.b:81/ws" gives "a.b".
    auto start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    auto end = url.find_first_of(":/?", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}
// Seconds; used when the timeout setting is missing or not positive.
constexpr double kDefaultTimeOut = 10;
// 4 MiB; used when the size setting is missing or not positive.
constexpr size_t kDefaultMaxAnswerBytes = 4 * 1024 * 1024;

// The reading of an answer to `method`: what the main thread would otherwise do when it is reported.
std::shared_ptr<NetWebServiceRequest::AnswerReading> readAnswerTo(const std::string& method, bool sharesResult,
                                                                  const std::string& responseString,
                                                                  const std::string& responseData) {
    auto answer = std::make_shared<NetWebServiceRequest::AnswerReading>();
    // The same string, or equal contents, means the text needed no other decoding, so a single
    // parse of the bytes yields both the document text and the result.
    if (&responseString == &responseData || responseString == responseData) {
        auto read = SoapXmlParseHelper::readAnswer(responseData, method);
        answer->text = std::move(read.text);
        // When the result is the whole text, resultElement stays empty and resultText() falls back
        // to text without a second copy.
        if (!read.resultIsText) answer->resultElement = std::move(read.result);
    } else {
        // Text in another charset than its bytes: the result from the decoded text, the document from the bytes.
        answer->resultElement = SoapXmlParseHelper::SoapMessageResultXml(responseString, method);
        answer->text = SoapXmlParseHelper::documentText(responseData);
    }
    // The JSON value comes from the document text, not from the result element.
    answer->result = ServiceRequestKit::serviceResultOfText(answer->text);
    // The copy is made here, on the network thread, so the main thread never has to copy a large
    // list.
    if (sharesResult) answer->sharedResult = std::make_shared<const Json>(*answer->result);
    return answer;
}

NetError serviceError(int64_t code, const Json& userInfo) {
    NetError e;
    e.domain = NetWebServiceRequestErrorDomain;
    e.code = code;
    e.userInfo = userInfo;
    return e;
}

}  // namespace

std::shared_ptr<NetWebServiceRequest> NetWebServiceRequest::serviceRequestUrl(const std::string& url,
                                                                              const std::string& soapAction,
                                                                              const std::string& methodName,
                                                                              const std::string& soapMessage) {
    // The request has to be owned by a shared_ptr before initWithUrl runs, because that call uses
    // shared_from_this to register itself as the exchange's delegate.
    auto request = std::make_shared<NetWebServiceRequest>();
    request->initWithUrl(url, soapAction, soapMessage);  // the result element's name comes from the action
    return request;
}

// Cancelling here stops the exchange from calling back into a destroyed request.
NetWebServiceRequest::~NetWebServiceRequest() { cancel(); }

void NetWebServiceRequest::initWithUrl(const std::string& url, const std::string& soapAction,
                                       const std::string& soapMessage) {
    auto ex = HTTPExchange::requestWithURL(url);
    runningRequest_ = ex;
    // The operation is whatever follows the last '/' of the action; for example "ns/GetStore"
    // gives "GetStore", and an action with no '/' is used whole.
    method_ = soapAction.substr(soapAction.rfind('/') == std::string::npos ? 0 : soapAction.rfind('/') + 1);
    // These four values are stored because obtainPortSign must reuse exactly what the headers
    // carry; the timestamp in particular would differ if it were read again a second later.
    apiKey_ = Settings::shared().string("service.api_key");
    appVersion_ = obtainVersionNumber();
    deviceId_ = obtainDeviceNum();
    timestamp_ = obtainTimestamp();
    ex->addRequestHeader("Host", ex->host());
    ex->addRequestHeader("Content-Type", "text/xml; charset=utf-8");
    ex->addRequestHeader("Content-Length", std::to_string(soapMessage.size()));  // bytes, not characters
    ex->addRequestHeader("SOAPAction", soapAction);
    ex->setRequestMethod("POST");
    ex->addRequestHeader("w_apikey", apiKey_);
    ex->addRequestHeader("w_appver", appVersion_);
    // w_atoken, w_devtype and w_nettype are sent but are not part of the signature.
    ex->addRequestHeader("w_atoken", obtainAccessToken());
    ex->addRequestHeader("w_clientid", obtainClientID());
    ex->addRequestHeader("w_devid", deviceId_);
    ex->addRequestHeader("w_devtype", obtainDeviceType());
    // The network kind is probed once, when the request is built, not when it starts.
    ex->addRequestHeader("w_nettype", obtainNetworkType());
    ex->addRequestHeader("w_t", timestamp_);
    ex->addRequestHeader("w_v", obtainPortVersion());
    ex->appendPostData(soapMessage);
    // Tests shorten the wait through this setting; the app always waits 10 seconds.
    ex->setTimeOutSeconds(doubleValue(Settings::shared().value("service.request_timeout")) > 0
                              ? doubleValue(Settings::shared().value("service.request_timeout"))
                              : kDefaultTimeOut);
    ex->setDefaultResponseEncoding("UTF-8");
    ex->setValidatesSecureCertificate(true);
    // The signed headers and the token go to the configured service only, and an answer is bounded.
    ex->setFollowsRedirects(false);
    // A setting of zero or below falls back to the default limit.
    const int64_t maxAnswer = Settings::shared().integer("service.max_answer_bytes");
    ex->setMaxResponseBytes(maxAnswer > 0 ? static_cast<size_t>(maxAnswer) : kDefaultMaxAnswerBytes);
    ex->setDelegate(std::static_pointer_cast<NetWebServiceRequest>(shared_from_this()));
}

void NetWebServiceRequest::setUserInfo(const Json& userInfo) {
    userInfo_ = userInfo;
    sign_ = obtainPortSign();
    if (runningRequest_) runningRequest_->addRequestHeader("w_sign", sign_);
}

std::string NetWebServiceRequest::obtainPortSign() const {
    std::string data;
    // Only a non-empty object contributes data; null, an empty object or any other value signs
    // with the empty text, and so does a failed serialisation.
    if (userInfo_.is_object() && !userInfo_.empty()) data = jsonString(userInfo_).value_or("");
    // The pairs are joined with no separators and the secret comes last, so any change to the
    // order or to one value gives a different digest.
    std::string text = "w_apikey=" + apiKey_ + "w_appver=" + appVersion_ + "w_clientid=" + obtainClientID() +
                       "w_devid=" + deviceId_ + "w_t=" + timestamp_ + "w_v=" + obtainPortVersion() + "data=" + data +
                       Settings::shared().string("service.sign_secret");
    return MD5String(text);
}

void NetWebServiceRequest::setDelegate(std::weak_ptr<NetWebServiceRequestDelegate> delegate) {
    // The same lock as cancel, so a report that reads the delegate cannot interleave with clearing
    // it.
    std::lock_guard<std::recursive_mutex> lock(cancelLock_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<NetWebServiceRequestDelegate> NetWebServiceRequest::currentDelegate() {
    std::lock_guard<std::recursive_mutex> lock(cancelLock_);
    // Null once the delegate has been released or cleared, in which case nothing is reported.
    return delegate_.lock();
}

std::shared_ptr<NetWebServiceRequest> NetWebServiceRequest::self() {
    // Passing a shared pointer to the delegate keeps the request alive while the delegate runs,
    // even if the delegate drops its own reference to it.
    return std::static_pointer_cast<NetWebServiceRequest>(shared_from_this());
}

void NetWebServiceRequest::startAsynchronous() {
    std::lock_guard<std::recursive_mutex> lock(cancelLock_);
    // After cancel there is no exchange left, so starting does nothing.
    if (!runningRequest_) return;
    // The answer is read on the network thread; the main thread reports what was read.
    runningRequest_->setAnswerReader([method = method_, shares = sharesResult_](int status, const std::string& text,
                                                                                 const std::string& bytes) -> std::shared_ptr<void> {
        // A non-200 body is left unparsed, because requestFinished reports it as an error instead.
        if (status != 200) return nullptr;
        return readAnswerTo(method, shares, text, bytes);
    });
    runningRequest_->startAsynchronous();
}

void NetWebServiceRequest::cancel() {
    // The indicator is switched off before the lock is taken, so it goes off even while another
    // thread holds the lock.
    NetworkActivityIndicator::setVisible(false);
    std::lock_guard<std::recursive_mutex> lock(cancelLock_);
    // The mutex is recursive because setDelegate takes the same lock again.
    setDelegate({});
    if (runningRequest_) {
        // Delegates are cleared before the cancel, so the exchange cannot report the cancel back
        // through requestFailed.
        runningRequest_->clearDelegatesAndCancel();
        runningRequest_.reset();
    }
}

bool NetWebServiceRequest::isCancelled() const {
    std::lock_guard<std::recursive_mutex> lock(cancelLock_);
    // A request whose exchange is gone also counts as cancelled, while isExecuting and isFinished
    // report false for it.
    return !runningRequest_ || runningRequest_->isCancelled();
}

bool NetWebServiceRequest::isExecuting() const {
    std::lock_guard<std::recursive_mutex> lock(cancelLock_);
    return runningRequest_ && runningRequest_->isExecuting();
}

bool NetWebServiceRequest::isFinished() const {
    std::lock_guard<std::recursive_mutex> lock(cancelLock_);
    return runningRequest_ && runningRequest_->isFinished();
}

std::string NetWebServiceRequest::obtainVersionNumber() { return NSBundle::mainBundle().shortVersionString(); }

std::string NetWebServiceRequest::obtainAccessToken() {
    auto token = NSUserDefaults::standardUserDefaults().objectForKey("received_token");
    // A token that is missing, not a string or empty gives the empty text.
    if (token && token->is_string() && !token->get<std::string>().empty()) return token->get<std::string>();
    return "";
}

std::string NetWebServiceRequest::obtainClientID() { return "1000"; }

std::string NetWebServiceRequest::obtainDeviceNum() { return KQDeviceHelper::deviceIdentifier(); }

std::string NetWebServiceRequest::obtainDeviceType() { return "iOS"; }

std::string NetWebServiceRequest::obtainNetworkType() {
    // The probe is asked about probeHost() again on every call.
    switch (NetworkProbe::forHost(probeHost()).status()) {
    case NetworkKind::WiFi: return "WIFI";
    case NetworkKind::Cellular: return "3G or 4G";
    default: return "No network";
    }
}

// The real time, not the run loop's: the service checks it against its own clock, and a tour's
// clock falls behind the real one on a slow machine.
std::string NetWebServiceRequest::obtainTimestamp() {
    char buf[32];
    // Whole seconds, rounded by "%.0f"; for example 12.6 becomes "13".
    std::snprintf(buf, sizeof buf, "%.0f", NSDateRealNow());
    return buf;
}

std::string NetWebServiceRequest::obtainPortVersion() { return "1.0"; }

void NetWebServiceRequest::requestStarted(const std::shared_ptr<HTTPExchange>& exchange) {
    NetworkActivityIndicator::setVisible(true);
    NetWebServiceRequestStarted();
}

void NetWebServiceRequest::requestFinished(const std::shared_ptr<HTTPExchange>& exchange) {
    NetworkActivityIndicator::setVisible(false);
    // One line per exchange at the default level; what it carried is written only at debug, masked.
    NSLog("service " + method_ + ": HTTP " + std::to_string(exchange->responseStatusCode()) + ", " +
          std::to_string(exchange->responseData().size()) + " bytes");
    // The error code is the HTTP status itself, for example 500, and the status message becomes
    // its description when there is one.
    if (exchange->responseStatusCode() != 200) {
        Json info = Json::object();
        if (!exchange->responseStatusMessage().empty()) info["NSLocalizedDescription"] = exchange->responseStatusMessage();
        FaileddidRequestError(serviceError(exchange->responseStatusCode(), info));
        return;
    }
    // The reading was made on the network thread by the reader installed in startAsynchronous;
    // when none is attached, the body is read here on the current thread instead.
    if (auto read = std::static_pointer_cast<AnswerReading>(exchange->answerRead())) {
        deliverReading(*read, exchange->responseData());
        return;
    }
    deliverAnswer(exchange->responseString(), exchange->responseData());
}

namespace {
// The reading being reported on this thread. ReadingScope restores the outer value afterwards, so
// nested deliveries each see their own reading.
thread_local NetWebServiceRequest::AnswerReading* reading = nullptr;

// Makes an answer the one being read for as long as its delegate runs.
class ReadingScope {
public:
    // std::exchange installs the new reading and keeps the one it replaces for the destructor to
    // restore.
    explicit ReadingScope(NetWebServiceRequest::AnswerReading* answer) : outer_(std::exchange(reading, answer)) {}
    ~ReadingScope() { reading = outer_; }
    // Copying is forbidden so that the outer reading is restored exactly once.
    ReadingScope(const ReadingScope&) = delete;
    ReadingScope& operator=(const ReadingScope&) = delete;

private:
    NetWebServiceRequest::AnswerReading* outer_;
};
}  // namespace

NetWebServiceRequest::AnswerReading* NetWebServiceRequest::answerBeingRead(const std::string& responseData) {
    // The match is by the body's address, not its contents: an equal string held elsewhere gives
    // nullptr, and so does any call made outside deliverReading.
    return reading && reading->responseData == &responseData ? reading : nullptr;
}

std::shared_ptr<NetWebServiceRequest::AnswerReading> NetWebServiceRequest::readAnswer(const std::string& responseString,
                                                                                     const std::string& responseData) const {
    return readAnswerTo(method_, sharesResult_, responseString, responseData);
}

void NetWebServiceRequest::deliverAnswer(const std::string& responseString, const std::string& responseData) {
    deliverReading(*readAnswer(responseString, responseData), responseData);
}

void NetWebServiceRequest::deliverReading(AnswerReading& reading, const std::string& responseData) {
    // The body pointer is set only while the delegate runs and is cleared afterwards, so the
    // reading never keeps an address it does not own.
    reading.responseData = &responseData;
    ReadingScope scope(&reading);
    // The delegate gets the result element's text when there is one, otherwise the whole document
    // text.
    FinisheddidRecvedInfoToResult(reading.resultText(), responseData);
    reading.responseData = nullptr;
}

void NetWebServiceRequest::requestFailed(const std::shared_ptr<HTTPExchange>& exchange) {
    // Switched off here as well, or a failed call would leave the indicator spinning.
    NetworkActivityIndicator::setVisible(false);
    // The exchange is expected to set an error before it calls requestFailed.
    const NetError& error = *exchange->error();
    NSLog("service " + method_ + " failed: " + error.localizedDescription());
    // A timeout becomes code 2 and a connection failure code 1, each with a fixed description; any
    // other error keeps its own code and userInfo, under this domain.
    if (error.code == HTTPRequestTimedOutErrorType) {
        FaileddidRequestError(serviceError(2, {{"NSLocalizedDescription", "网络连接超时"}}));
    } else if (error.code == HTTPConnectionFailureErrorType) {
        FaileddidRequestError(serviceError(1, {{"NSLocalizedDescription", "未连接网络"}}));
    } else {
        FaileddidRequestError(serviceError(error.code, error.userInfo));
    }
}

void NetWebServiceRequest::NetWebServiceRequestStarted() {
    // Each of these three forwarders reports only while the delegate is still alive, and each
    // passes the request along as a shared pointer.
    if (auto d = currentDelegate()) d->netRequestStarted(self());
}

void NetWebServiceRequest::FinisheddidRecvedInfoToResult(const std::string& result, const std::string& responseData) {
    if (auto d = currentDelegate()) d->netRequestFinished(self(), result, responseData);
}

void NetWebServiceRequest::FaileddidRequestError(const NetError& error) {
    if (auto d = currentDelegate()) d->netRequestFailed(self(), error);
}
