#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include "Foundation/NSValues.h"
#include "Common/Service/NetWebServiceRequest.h"

// What every screen that talks to the service carries: its running request, the reading of
// answers by one rule, the renewal of an expired token and the way back to the login page.
// A screen derives from it (next to its NSObject-based base class) and implements the hooks.
class ServiceRequestKit : public NetWebServiceRequestDelegate {
public:
    static constexpr int64_t kNewTokenTag = 106;
    // The keychain item of a new password whose change was sent but not answered: the service may
    // hold it already. The silent login tries it once when the kept password is refused.
    static constexpr const char* kPendingPasswordItem = "PASSWORD_PENDING";

    ~ServiceRequestKit() override;

    const std::shared_ptr<NetWebServiceRequest>& runningRequest() const { return runningRequest_; }
    // Storing a new request releases the previous one, which cancels its exchange.
    void setRunningRequest(std::shared_ptr<NetWebServiceRequest> request);

    // Escapes raw line feed, backspace, form feed, carriage return and tab (and any other control
    // character) inside JSON strings; characters between tokens are left for the parser.
    static std::string JSONString(const std::string& text);
    // What a request answered "token expired" (40104) calls for. A renewal of the session's token,
    // unless one of that token is out already, whose answer renews the token or ends the session
    // once; or the session has no token: it ended, and its login page shows (a renewal without one
    // could only be refused, and go back to the login page over whatever was begun there).
    enum class ExpiredToken { Renew, RenewalOut, NoSession };
    static ExpiredToken expiredTokenCalls();
    // Sends a renewal of the stored token, whatever is out; the readers of a 40104 ask
    // expiredTokenCalls() first.
    void sendNewTokenRequest();
    // A renewal's answer: its token is stored. A refusal as an ended session (the token spent by a
    // renewal whose answer was lost) leaves the session for the login page, as no later renewal of it
    // can succeed; unless another renewal has replaced the token meanwhile, or another renewal of the
    // same token is still out (screens renewing at once: the service answers one, refuses the others).
    void readRenewal(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result);
    // Counts a renewal sent (main thread) among those readRenewal weighs a refusal against.
    static void noteRenewalSent(const std::shared_ptr<NetWebServiceRequest>& request);
    // Stores the token a renewal's answer carries; false when it carries none.
    static bool keepRenewedToken(const Json& result);

    // The senders' common steps: a request for `operation` with its envelope, tag, parameter
    // dictionary (null for the forms without one) and delegate, configured and not yet started.
    static std::shared_ptr<NetWebServiceRequest> serviceRequest(const std::string& operation, const std::string& envelope,
                                                                int64_t tag, const Json& userInfo,
                                                                std::weak_ptr<NetWebServiceRequestDelegate> delegate);
    // The same with the envelope of the parameters form, or of the form without children when
    // `parameters` is null; started.
    std::shared_ptr<NetWebServiceRequest> startServiceRequest(const std::string& operation, int64_t tag,
                                                              const Json& parameters);
    void backToLoginPage();
    // What leaving the session forgets: the login flag, the passwords (keychain), the token and the
    // other stored secrets, and the bound card unless `keepBankCard`.
    static void leaveSession(bool keepBankCard = false);
    void clearRequest();

    // The reading of an answer, for screens and the application delegate that read one themselves.
    // The document's text, ended at a NUL character as the platform's text conversion does.
    static std::string replyText(const std::string& responseData);
    // The ServiceResult of a body: the JSON value of its text, null when it is none.
    static Json serviceResult(const std::string& responseData);
    // The same of a document's text.
    static Json serviceResultOfText(const std::string& text);
    // The service's "非法请求": only a reply whose text is not a JSON object counts.
    static bool isIllegalRequestReply(const std::string& text);
    static int64_t resultCode(const Json& result);
    // The code of a body's ServiceResult, read without a copy of the result.
    static int64_t resultCodeOf(const std::string& responseData);

    // The rule. Screens override the hooks below rather than this.
    void netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request, const std::string& result,
                            const std::string& responseData) override;

    // Code 200.
    virtual void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {}
    // Code 202: the service's message in an alert, unless every reply of the tag shows it already.
    virtual void requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result);
    // Code 40105, the session ended: back to the login page.
    virtual void sessionEnded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
        backToLoginPage();
    }
    // Any code the rule does not name.
    virtual void requestOtherCode(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {}
    // Whether every reply of this tag shows the service's message in an alert (through showAlert),
    // whatever its code, before the code is acted on; a renewal's replies have kNewTokenTag.
    virtual bool showsEveryReplyMessage(int64_t tag) const { return false; }
    // Whether a reply of this tag hides the app-wide progress overlay before it is read.
    virtual bool hidesOverlayOnReply(int64_t tag) const { return true; }
    // Whether a reply of this tag is tested for "非法请求" (the re-verification's own reply is not).
    virtual bool checksIllegalRequest(int64_t tag) const { return true; }
    // Whether the reading of a reply of this tag also makes its sharedResult (a screen that keeps a
    // list of the reply whole, as it is, beside its own).
    virtual bool sharesResult(int64_t tag) const { return false; }
    // The alert of a refused request; by default the app's alert handler.
    virtual void showAlert(const std::string& message);

    // Set by the app shell: makes a new login page the window's root (its reLogin).
    static void setBackToLoginHandler(std::function<void()> handler);
    // Set by the app shell: shows a message alert.
    static void setAlertHandler(std::function<void(const std::string&)> handler);

protected:
    // This screen as the delegate of the requests it sends.
    std::shared_ptr<NetWebServiceRequestDelegate> kitDelegate();

private:
    std::shared_ptr<NetWebServiceRequest> runningRequest_;
};
