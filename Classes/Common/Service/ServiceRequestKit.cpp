/*
 * Routes every service answer a screen receives through one rule. netRequestFinished reads the
 * reply text once, reusing the shared reading while a request reports its answer or parsing the
 * body itself otherwise. It then tests for the illegal-request reply and dispatches on the
 * result's code to the screen's virtual hooks. A 40104 may start a token renewal tagged
 * kNewTokenTag, whose answer goes to readRenewal: that stores the new token or, on 40105, leaves
 * the session through backToLoginPage. Renewals still out sit in a process-wide list consulted by
 * expiredTokenCalls and readRenewal, and the alert and login hooks are process-wide callbacks
 * behind one mutex.
 */
#include "Common/Service/ServiceRequestKit.h"

#include "Foundation/Keychain.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSUserDefaults.h"
#include "Common/Additions/NSDictionary+KQLibraries.h"
#include "Common/Service/SoapEnvelope.h"
#include "Common/Service/SoapXmlParseHelper.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

// Guards both hooks; callers copy a hook under the lock and call the copy after unlocking, so a
// hook that sets another hook does not deadlock on this non-recursive mutex.
std::mutex hookMutex;
std::function<void()>& backToLoginHook() {
    static std::function<void()> hook;
    return hook;
}
std::function<void(const std::string&)>& alertHook() {
    static std::function<void(const std::string&)> hook;
    return hook;
}

// The renewals sent and not yet answered; the main thread's alone.
std::vector<std::weak_ptr<NetWebServiceRequest>>& renewalsOut() {
    // Weak pointers, so a released renewal drops out by itself; noteRenewalSent prunes the
    // expired, finished and cancelled entries.
    static std::vector<std::weak_ptr<NetWebServiceRequest>> out;
    return out;
}

}  // namespace

ServiceRequestKit::~ServiceRequestKit() = default;

void ServiceRequestKit::setRunningRequest(std::shared_ptr<NetWebServiceRequest> request) {
    // Storing the same pointer again returns early, so it does not cancel the running request.
    if (request == runningRequest_) return;
    auto previous = std::move(runningRequest_);
    runningRequest_ = std::move(request);
    if (previous) previous->cancel();  // whoever else still holds it gets no answer either
}

std::string ServiceRequestKit::JSONString(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool inString = false;
    bool escaped = false;
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (!inString) {
            if (c == '"') inString = true;
            out += ch;
            continue;
        }
        if (escaped) {
            escaped = false;
            out += ch;
            continue;
        }
        switch (c) {
        case '\\': escaped = true; out += ch; break;
        case '"': inString = false; out += ch; break;
        case '\n': out += "\\n"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            // The remaining control bytes get the four-hex-digit form; the 8-byte buffer holds its
            // six characters and the terminator.
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    return out;
}

namespace {

// The text's JSON value, null when it is none; only a text with control characters is escaped first.
Json resultOfText(const std::string& text) {
    // Only a text holding a control byte goes through JSONString; ordinary replies are parsed as
    // received.
    const bool raw = std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    auto parsed = parseJSON(raw ? ServiceRequestKit::JSONString(text) : text);
    // A failed parse yields a default-constructed Json rather than an error.
    return parsed ? std::move(*parsed) : Json();
}

// The answer being reported is read once, whoever asks.
const Json& resultOf(NetWebServiceRequest::AnswerReading& reading) {
    // The parsed value is cached in the reading, so the rule, a screen and resultCodeOf reading
    // the same answer parse it once.
    if (!reading.result) reading.result = resultOfText(reading.text);
    return *reading.result;
}

}  // namespace

std::string ServiceRequestKit::replyText(const std::string& responseData) {
    // While the request is reporting this body, its extracted text is reused; otherwise the
    // document is parsed again.
    if (auto* reading = NetWebServiceRequest::answerBeingRead(responseData)) return reading->text;
    std::string text = SoapXmlParseHelper::documentText(responseData);
    // Example: a text of {} followed by a NUL and more bytes keeps only {}, so the parser sees no
    // trailing bytes.
    if (auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
    return text;
}

Json ServiceRequestKit::serviceResultOfText(const std::string& text) { return resultOfText(text); }

Json ServiceRequestKit::serviceResult(const std::string& responseData) {
    if (auto* reading = NetWebServiceRequest::answerBeingRead(responseData)) return resultOf(*reading);
    return resultOfText(replyText(responseData));
}

bool ServiceRequestKit::isIllegalRequestReply(const std::string& text) {
    // The substring test comes first, so only a reply containing the phrase is parsed; one that
    // also parses as a JSON object is an ordinary answer quoting it.
    if (text.find("非法请求") == std::string::npos) return false;
    auto parsed = parseJSON(JSONString(text));
    return !(parsed && parsed->is_object());
}

int64_t ServiceRequestKit::resultCode(const Json& result) { return longLongValue(valueForKey(result, "code")); }

int64_t ServiceRequestKit::resultCodeOf(const std::string& responseData) {
    // The cached result is read by reference; the fallback builds a result that is dropped once
    // its code is read.
    if (auto* reading = NetWebServiceRequest::answerBeingRead(responseData)) return resultCode(resultOf(*reading));
    return resultCode(serviceResult(responseData));
}

void ServiceRequestKit::netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request,
                                           const std::string& result, const std::string& responseData) {
    // The order matters: the illegal-request test returns before any hook runs, the overlay hides
    // before any alert, and the renewal branch returns before the code switch, so a renewal's own
    // 40104 or 40105 never sends another renewal or calls sessionEnded.
    const int64_t tag = request->tag();
    auto& center = NSNotificationCenter::defaultCenter();
    auto* reading = NetWebServiceRequest::answerBeingRead(responseData);
    std::string ownText = reading ? std::string() : replyText(responseData);
    // The text binds to whichever string holds the reply, so the reading's text is not copied.
    const std::string& text = reading ? reading->text : ownText;
    if (checksIllegalRequest(tag) && isIllegalRequestReply(text)) {
        center.postNotificationName("GETSESSION");
        center.postNotificationName("HUD_HIDDEN_NOTIFICATION");
        return;
    }
    // A renewal's reply never hides the overlay here, whatever hidesOverlayOnReply returns.
    if (tag != kNewTokenTag && hidesOverlayOnReply(tag)) center.postNotificationName("HUD_HIDDEN_NOTIFICATION");
    Json ownResult;
    // The conditional assigns ownResult and binds to it only when no reading is shared; otherwise
    // the reference points at the reading's cached value.
    const Json& serviceResult = reading ? resultOf(*reading) : (ownResult = resultOfText(text));
    NSLogValue("jsonDict is ", serviceResult);
    const int64_t code = resultCode(serviceResult);
    // This alert comes before dispatch, so for such a tag a 202 shows its message once, here, and
    // requestRefused skips it.
    if (showsEveryReplyMessage(tag)) showAlert(textOrEmpty(valueForKey(serviceResult, "message")));
    if (tag == kNewTokenTag) {
        readRenewal(request, serviceResult);
        return;
    }
    // Example: a 40104 while a renewal of the stored token is still out gives RenewalOut, and with
    // no stored token NoSession; in both cases nothing is sent.
    switch (code) {
    case 200: requestSucceeded(request, serviceResult); break;
    case 202: requestRefused(request, serviceResult); break;
    case 40104:
        if (expiredTokenCalls() == ExpiredToken::Renew) sendNewTokenRequest();
        break;
    case 40105: sessionEnded(request, serviceResult); break;
    default: requestOtherCode(request, serviceResult); break;
    }
}

void ServiceRequestKit::requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    if (!showsEveryReplyMessage(request->tag())) showAlert(textOrEmpty(valueForKey(result, "message")));
}

void ServiceRequestKit::showAlert(const std::string& message) {
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        hook = alertHook();
    }
    // With no handler set, the message only goes to the log.
    if (hook) hook(message);
    else NSLog("alert: " + message);
}

std::shared_ptr<NetWebServiceRequestDelegate> ServiceRequestKit::kitDelegate() {
    // The screen is an NSObject through its other base; share its ownership.
    if (auto* object = dynamic_cast<NSObject*>(this)) {
        // The aliasing constructor shares the NSObject's control block, so a weak pointer made
        // from the result expires with the screen. The result is null when the screen has no
        // NSObject base or is not yet owned by a shared_ptr.
        if (auto owner = object->weak_from_this().lock()) return std::shared_ptr<NetWebServiceRequestDelegate>(owner, this);
    }
    return nullptr;
}

std::shared_ptr<NetWebServiceRequest> ServiceRequestKit::serviceRequest(const std::string& operation,
                                                                       const std::string& envelope, int64_t tag,
                                                                       const Json& userInfo,
                                                                       std::weak_ptr<NetWebServiceRequestDelegate> delegate) {
    auto request = NetWebServiceRequest::serviceRequestUrl(SoapEnvelope::serviceURL(), SoapEnvelope::soapAction(operation),
                                                           operation, envelope);
    request->setTag(tag);
    request->setUserInfo(userInfo);
    request->setDelegate(std::move(delegate));
    return request;
}

std::shared_ptr<NetWebServiceRequest> ServiceRequestKit::startServiceRequest(const std::string& operation, int64_t tag,
                                                                            const Json& parameters) {
    // A null parameter value selects the envelope with no children; any other value is serialised,
    // falling back to {} when jsonString gives nothing.
    std::string envelope = parameters.is_null()
                               ? SoapEnvelope::none(operation)
                               : SoapEnvelope::parameters(operation, jsonString(parameters).value_or("{}"));
    // The parameters also become userInfo, which is where expiredTokenCalls and readRenewal find
    // referer_token.
    auto request = serviceRequest(operation, envelope, tag, parameters, kitDelegate());
    request->setSharesResult(sharesResult(tag));
    request->startAsynchronous();
    return request;
}

void ServiceRequestKit::sendNewTokenRequest() {
    Json params = Json::object();
    // With no stored token, the renewal goes out with an empty object and no referer_token.
    if (auto token = NSUserDefaults::standardUserDefaults().stringForKey("received_token")) params["referer_token"] = *token;
    auto request = startServiceRequest("assign_new_access_token", kNewTokenTag, params);
    // Recorded before it becomes the running request; setRunningRequest then cancels the previous
    // running request, which may itself be an earlier renewal.
    noteRenewalSent(request);
    setRunningRequest(request);
}

ServiceRequestKit::ExpiredToken ServiceRequestKit::expiredTokenCalls() {
    const auto token = NSUserDefaults::standardUserDefaults().stringForKey("received_token");
    // A missing token and an empty one both count as no session.
    if (!token || token->empty()) return ExpiredToken::NoSession;
    // Only a live renewal of the currently stored token counts; a finished, cancelled or released
    // one, or one sent with an older token, does not.
    for (const auto& weak : renewalsOut()) {
        auto out = weak.lock();
        if (out && !out->isFinished() && !out->isCancelled() &&
            textOrEmpty(valueForKey(out->userInfo(), "referer_token")) == *token)
            return ExpiredToken::RenewalOut;
    }
    return ExpiredToken::Renew;
}

void ServiceRequestKit::noteRenewalSent(const std::shared_ptr<NetWebServiceRequest>& request) {
    auto& out = renewalsOut();
    // Pruned on each send, so the list holds only renewals that can still answer.
    std::erase_if(out, [](const auto& weak) {
        auto r = weak.lock();
        return !r || r->isFinished() || r->isCancelled();
    });
    if (request) out.push_back(request);
}

bool ServiceRequestKit::keepRenewedToken(const Json& result) {
    const Json* token = valueForKeyPath(result, "data.access_token");
    // Both code 200 and a string token are required; code 200 with a numeric data.access_token
    // stores nothing and returns false.
    if (resultCode(result) != 200 || !token || !token->is_string()) return false;
    auto& defaults = NSUserDefaults::standardUserDefaults();
    defaults.setObject(*token, "received_token");
    defaults.synchronize();
    return true;
}

void ServiceRequestKit::readRenewal(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    // Only an ended session's answer says the token will never renew: one spent by a renewal whose
    // answer was lost, or ended. Any other leaves things as they are.
    if (keepRenewedToken(result) || resultCode(result) != 40105) return;
    const std::string sent = textOrEmpty(valueForKey(request->userInfo(), "referer_token"));
    // A stored token that differs from the one this renewal sent means another renewal replaced
    // it, so this refusal is ignored.
    if (NSUserDefaults::standardUserDefaults().stringForKey("received_token").value_or("") != sent) return;
    // Its answer decides: a renewal cancelled unanswered leaves the refusal to the next one.
    for (const auto& weak : renewalsOut()) {
        auto other = weak.lock();
        // The request itself is excluded; any other live renewal of the same token may still
        // succeed.
        if (other && other != request && !other->isFinished() && !other->isCancelled() &&
            textOrEmpty(valueForKey(other->userInfo(), "referer_token")) == sent)
            return;
    }
    backToLoginPage();
}

void ServiceRequestKit::leaveSession(bool keepBankCard) {
    auto& defaults = NSUserDefaults::standardUserDefaults();
    defaults.setBool(false, "ISLOGIN");
    defaults.removeObjectForKey("PASSWORD");
    // The card number is overwritten with an empty string, not removed.
    if (!keepBankCard) defaults.setObject("", "bank_card");
    // Leaving the session also forgets the token and the other stored secrets.
    defaults.removeObjectForKey("received_token");
    defaults.removeObjectForKey("REGPASSWORD");
    defaults.removeObjectForKey("change_mail");
    defaults.synchronize();
    Keychain::shared().removeItem("PASSWORD");
    Keychain::shared().removeItem("REGPASSWORD");
    Keychain::shared().removeItem(kPendingPasswordItem);
}

void ServiceRequestKit::backToLoginPage() {
    // The session is cleared before the hook runs, so the login page it shows starts with no
    // token; with no hook set, only the session is cleared.
    leaveSession();
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(hookMutex);
        hook = backToLoginHook();
    }
    if (hook) hook();
}

void ServiceRequestKit::clearRequest() {
    if (runningRequest_) {
        // Cancelling before the reset stops the exchange even for other holders of the same
        // request.
        runningRequest_->cancel();
        runningRequest_.reset();
    }
}

void ServiceRequestKit::setBackToLoginHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(hookMutex);
    backToLoginHook() = std::move(handler);
}

void ServiceRequestKit::setAlertHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard<std::mutex> lock(hookMutex);
    alertHook() = std::move(handler);
}
