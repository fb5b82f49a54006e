/*
 * Builds one HTTP request (URL, headers, body, method, timeout and transfer options), turns it
 * into an HTTPTransfer snapshot and hands that to the shared HTTPClient, either queued with
 * startAsynchronous or run on the calling thread with startSynchronous. After the transfer,
 * readAnswer runs the optional reader on the body and deliverResult moves the answer into the
 * exchange, maps any failure to a NetError and calls the delegate, then the completion block.
 * transfer_ is the one piece shared with the network thread; started_, cancelled_ and reported_
 * make each exchange start at most once and report at most once. Configure an exchange before
 * starting it: makeTransfer copies the settings at that moment.
 */
#include "Net/HTTPExchange.h"

#include <curl/curl.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <cctype>

#include "HTTPClient.h"

// Every NetError built in this file carries this domain.
const char* const HTTPExchangeErrorDomain = "HTTPExchangeErrorDomain";

// Empty when the key is missing or holds something other than a string.
std::string NetError::localizedDescription() const {
    if (const Json* d = valueForKey(userInfo, "NSLocalizedDescription"); d && d->is_string()) return d->get<std::string>();
    return "";
}

namespace {

// Lengths first, then byte by byte after tolower; the unsigned char cast keeps bytes above 127 out
// of tolower's undefined range. "Content-Type" matches "content-type".
bool equalsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// The first header with the name wins, in list order; later duplicates are never seen.
std::optional<std::string> findHeader(const HTTPHeaders& headers, const std::string& name) {
    for (const auto& h : headers) if (equalsNoCase(h.first, name)) return h.second;
    return std::nullopt;
}

// Known curl codes fall into three groups with fixed text; any other code becomes an internal
// error whose text is curl's message. Either way the raw message and code are kept under
// NSUnderlyingError and CURLcode. CURLE_COULDNT_CONNECT, for one, gives
// HTTPConnectionFailureErrorType.
NetError errorForCurl(int code, const std::string& message) {
    NetError e;
    e.domain = HTTPExchangeErrorDomain;
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        e.code = HTTPRequestTimedOutErrorType;
        e.userInfo["NSLocalizedDescription"] = "The request timed out";
        break;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SSL_CONNECT_ERROR:
        e.code = HTTPConnectionFailureErrorType;
        e.userInfo["NSLocalizedDescription"] = "A connection failure occurred";
        break;
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        e.code = HTTPUnableToCreateRequestErrorType;
        e.userInfo["NSLocalizedDescription"] = "Unable to create request (bad url?)";
        break;
    default:
        e.code = HTTPInternalErrorType;
        e.userInfo["NSLocalizedDescription"] = message;
        break;
    }
    e.userInfo["NSUnderlyingError"] = message;
    e.userInfo["CURLcode"] = code;
    return e;
}

// The charset parameter of a Content-Type value, "" when there is none.
std::string charsetOf(const std::string& contentType) {
    // The lowered copy is only searched, and the substring comes from the original, so the charset
    // keeps its case. For `text/html; Charset="ISO-8859-1"; q=1`, +8 skips "charset=", the cut at
    // ';' leaves `"ISO-8859-1"`, and the quotes are dropped.
    std::string lower = contentType;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    auto pos = lower.find("charset=");
    if (pos == std::string::npos) return "";
    std::string cs = contentType.substr(pos + 8);
    cs = cs.substr(0, cs.find_first_of("; \t"));
    cs.erase(std::remove(cs.begin(), cs.end(), '"'), cs.end());
    return cs;
}

// UTF-8 and an unnamed charset pass through unchanged. The buffer allows four output bytes per
// input byte plus four (10 bytes in, 44 of room); any ICU failure gives the input back untouched,
// and on success the buffer is cut to the converted length.
std::string toUTF8(const std::string& bytes, const std::string& charset) {
    if (charset.empty() || equalsNoCase(charset, "utf-8") || equalsNoCase(charset, "utf8")) return bytes;
    UErrorCode status = U_ZERO_ERROR;
    std::string out(bytes.size() * 4 + 4, '\0');
    int32_t n = ucnv_convert("UTF-8", charset.c_str(), out.data(), static_cast<int32_t>(out.size()), bytes.data(),
                             static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) return bytes;  // an unknown charset: the bytes as they are
    out.resize(static_cast<size_t>(n));
    return out;
}

}  // namespace

// Checked in order: an exception while reading, then an oversized body, then the curl code, so a
// body that threw is reported as such even if curl also failed. An oversized body is reported as a
// receive error, which makes it a connection failure whose byte limit is in NSUnderlyingError.
std::optional<NetError> transferError(const HTTPTransfer& t) {
    if (t.failed) {
        NetError e;
        e.domain = HTTPExchangeErrorDomain;
        e.code = HTTPInternalErrorType;
        e.userInfo["NSLocalizedDescription"] = std::string("The answer could not be read: ") + t.failed->what;
        return e;
    }
    if (t.tooLarge) return errorForCurl(CURLE_RECV_ERROR, "answer longer than " + std::to_string(t.maxResponseBytes) + " bytes");
    if (t.curlCode != CURLE_OK) return errorForCurl(t.curlCode, t.curlMessage);
    return std::nullopt;
}

// The exchange must live in a shared_ptr: both start paths and deliverResult call
// shared_from_this.
std::shared_ptr<HTTPExchange> HTTPExchange::requestWithURL(const std::string& url) {
    return std::make_shared<HTTPExchange>(url);
}

// Headers go through addRequestHeader, so a name given twice keeps its last value. The exchange is
// returned so the caller can cancel it.
std::shared_ptr<HTTPExchange> HTTPExchange::fetch(const std::string& url, const HTTPHeaders& headers,
                                                  std::function<void(const std::shared_ptr<HTTPExchange>&)> completion,
                                                  double timeOutSeconds) {
    auto ex = requestWithURL(url);
    for (const auto& [name, value] : headers) ex->addRequestHeader(name, value);
    ex->setTimeOutSeconds(timeOutSeconds);
    ex->setCompletionBlock(std::move(completion));
    ex->startAsynchronous();
    return ex;
}

HTTPExchange::HTTPExchange(std::string url) : url_(std::move(url)) {}

HTTPExchange::~HTTPExchange() = default;

// Empty when curl cannot parse the URL or it has no host; the URL handle is freed on every path.
std::string HTTPExchange::host() const {
    std::string result;
    CURLU* u = curl_url();
    if (curl_url_set(u, CURLUPART_URL, url_.c_str(), 0) == CURLUE_OK) {
        char* host = nullptr;
        if (curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK && host) {
            result = host;
            curl_free(host);
        }
    }
    curl_url_cleanup(u);
    return result;
}

// A name already set, in any case, gets the new value in place and keeps its first spelling and
// position; otherwise it is appended.
void HTTPExchange::addRequestHeader(const std::string& name, const std::string& value) {
    for (auto& h : requestHeaders_) {
        if (equalsNoCase(h.first, name)) { h.second = value; return; }
    }
    requestHeaders_.emplace_back(name, value);
}

std::optional<std::string> HTTPExchange::requestHeader(const std::string& name) const {
    return findHeader(requestHeaders_, name);
}

std::optional<std::string> HTTPExchange::responseHeader(const std::string& name) const {
    return findHeader(responseHeaders_, name);
}

// Only GET turns into POST; another method such as PUT is kept with the body.
void HTTPExchange::appendPostData(const std::string& bytes) {
    body_ += bytes;
    if (method_ == "GET") method_ = "POST";
}

// Seconds become whole milliseconds with a floor of 1: 2.5 gives 2500, and 0 or 0.0004 gives 1.
// transfer_ is kept for cancel and isFinished.
std::shared_ptr<HTTPTransfer> HTTPExchange::makeTransfer() {
    auto t = std::make_shared<HTTPTransfer>();
    t->url = url_;
    t->method = method_;
    t->headers = requestHeaders_;
    t->body = body_;
    t->timeoutMs = std::max(1L, static_cast<long>(timeOutSeconds_ * 1000));
    t->verifyCertificate = validatesCertificate_;
    t->followRedirects = followsRedirects_;
    t->maxResponseBytes = maxResponseBytes_;
    t->reader = reader_;
    t->defaultEncoding = defaultEncoding_;
    transfer_ = t;
    return t;
}

// A second start, or a start after cancel, does nothing. owner is a strong reference, so the
// exchange outlives the caller's handle while its transfer is pending.
void HTTPExchange::startAsynchronous() {
    if (started_ || cancelled_) return;
    started_ = true;
    auto t = makeTransfer();
    t->owner = std::static_pointer_cast<HTTPExchange>(shared_from_this());
    HTTPClient::shared().submit(std::move(t));
}

// Blocks until the transfer ends. readAnswer must run before deliverResult, which moves the bytes
// out of the transfer.
void HTTPExchange::startSynchronous() {
    if (started_ || cancelled_) return;
    started_ = true;
    auto t = makeTransfer();
    HTTPClient::shared().perform(t);
    readAnswer(*t);
    deliverResult(*t);
}

// Repeated calls do nothing, and before a start there is only the flag to set.
void HTTPExchange::cancel() {
    if (cancelled_) return;
    cancelled_ = true;
    if (!transfer_) return;
    // A reported exchange is over on the network thread as well, even if the thread has not yet
    // marked it done: there is nothing left to stop there.
    if (reported_) transfer_->cancelled = true;
    else HTTPClient::shared().cancel(transfer_);
}

// The delegate and completion are dropped first, so neither outlives the exchange's interest in
// them.
void HTTPExchange::clearDelegatesAndCancel() {
    delegate_.reset();
    completion_ = nullptr;
    cancel();
}

// True from start until the answer is reported or the transfer is done, and never after cancel.
bool HTTPExchange::isExecuting() const { return started_ && !cancelled_ && !isFinished(); }

// Done on the network side counts even before deliverResult has run.
bool HTTPExchange::isFinished() const { return reported_ || (transfer_ && transfer_->done); }

// The response's own charset wins over defaultEncoding_; the conversion is redone on each call.
std::string HTTPExchange::responseString() const {
    std::string cs = charsetOf(responseHeader("Content-Type").value_or(""));
    return toUTF8(responseData_, cs.empty() ? defaultEncoding_ : cs);
}

// The reader is moved out so it runs at most once. It is skipped when absent, cancelled or failed;
// for UTF-8 it gets the raw bytes as both text and data, otherwise the converted text and the raw
// bytes.
void HTTPExchange::readAnswer(HTTPTransfer& t) {
    auto reader = std::move(t.reader);
    t.reader = nullptr;
    if (!reader || t.cancelled || transferError(t)) return;
    const std::string charset = charsetOf(findHeader(t.responseHeaders, "Content-Type").value_or(""));
    const std::string& encoding = charset.empty() ? t.defaultEncoding : charset;
    if (encoding.empty() || equalsNoCase(encoding, "utf-8") || equalsNoCase(encoding, "utf8")) {
        t.read = reader(static_cast<int>(t.status), t.bytes, t.bytes);
        return;
    }
    const std::string text = toUTF8(t.bytes, encoding);
    t.read = reader(static_cast<int>(t.status), text, t.bytes);
}

// Nothing happens once cancelled or when the weak delegate is gone.
void HTTPExchange::deliverStarted() {
    if (cancelled_) return;
    auto self = std::static_pointer_cast<HTTPExchange>(shared_from_this());
    if (auto d = delegate_.lock()) d->requestStarted(self);
}

void HTTPExchange::deliverResult(HTTPTransfer& t) {
    // Reports once, and never after cancel. An oversized body is not moved in, so responseData_
    // keeps what it held.
    if (cancelled_ || reported_) return;
    reported_ = true;
    // The network thread is done with the transfer: its answer is taken, not copied.
    statusCode_ = static_cast<int>(t.status);
    statusLine_ = std::move(t.statusLine);
    responseHeaders_ = std::move(t.responseHeaders);
    if (!t.tooLarge) responseData_ = std::move(t.bytes);
    answerRead_ = std::move(t.read);
    error_ = transferError(t);
    auto self = std::static_pointer_cast<HTTPExchange>(shared_from_this());
    // The block is taken out before the delegate runs, so it is called at most once.
    auto completion = std::move(completion_);
    completion_ = nullptr;  // a block that holds the exchange would otherwise keep it forever
    if (auto d = delegate_.lock()) {
        if (error_) d->requestFailed(self);
        else d->requestFinished(self);
    }
    // cancelled_ is checked again because the delegate may cancel inside its callback, which drops
    // the completion.
    if (completion && !cancelled_) completion(self);
}
