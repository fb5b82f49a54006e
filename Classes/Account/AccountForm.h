#pragma once
#include <memory>
#include <string>
#include "Account/SmsCountdown.h"
#include "Common/Additions/Screen/BaseViewController_iPhone.h"
#include "Common/Service/ServiceRequestKit.h"
#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UIScrollView.h"

// The account forms: one request at a time, the form's buttons waiting for its reply, on a
// ground with the form's scroll view.
class AccountForm : public BaseViewController_iPhone, public ServiceRequestKit, public UIAlertViewDelegate {
public:
    ~AccountForm() override;

    // A request the form waits for is out.
    bool isWaiting() const { return waiting_; }
    const std::shared_ptr<UIScrollView>& my_scroll() const { return my_scroll_; }

    // The reply or the failure of a request the form waits for ends the wait; a failure also takes
    // the overlay away and shows the timeout alert where failureAlerts says so.
    void netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request, const std::string& result,
                            const std::string& responseData) override;
    void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError& error) override;

protected:
    // All but the token renewal, which runs while the request it renews is still awaited.
    virtual bool waitsFor(const NetWebServiceRequest& request) const;
    virtual bool failureAlerts(const NetWebServiceRequest& request) const { return waitsFor(request); }

    // The ground over the whole view (`groundHex`) and on it the form's clear scroll view,
    // `height` high and the screen wide.
    void buildFormScroll(CGFloat height, const std::string& groundHex = "#efefef");

    // The form hears the keyboard come (`show`, when given) and go (`hide`) for as long as it lives.
    template <class T>
    void observeKeyboard(void (T::*show)(const NSNotification&), void (T::*hide)(const NSNotification&)) {
        std::weak_ptr<T> weak = sharedAs<T>();
        auto hear = [weak](void (T::*hook)(const NSNotification&)) {
            return [weak, hook](const NSNotification& note) {
                if (auto form = weak.lock()) ((*form).*hook)(note);
            };
        };
        auto& center = NSNotificationCenter::defaultCenter();
        if (show) center.addObserverBlock(this, UIKeyboardWillShowNotification, hear(show));
        center.addObserverBlock(this, UIKeyboardWillHideNotification, hear(hide));
    }
    // How long the keyboard's move takes, as its note says (the keyboard's own time when it says none).
    static double keyboardDuration(const NSNotification& note);

    std::shared_ptr<UIView> contentView_;
    std::shared_ptr<UIScrollView> my_scroll_;
    bool waiting_ = false;
};

// The forms with a text-message code: the countdown lives as long as the screen stays in its stack.
class AccountCodeForm : public AccountForm {
public:
    void viewDidDisappear(bool animated) override;
    void timerFireMethod(const std::shared_ptr<NSTimer>& timer);
    const SmsCountdown& countdown() const { return countdown_; }

protected:
    // A new count on this screen.
    void startCountdown();

    SmsCountdown countdown_;
};
