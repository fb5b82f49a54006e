/*
 * Gives the account forms their shared request and layout behaviour. A waiting flag is set by each
 * form when it sends, and is cleared here when a reply or failure comes back. A failure always
 * hides the overlay and may show the timeout alert. Keyboard observers, the keyboard's move
 * duration and the ground with its scroll view are shared as well. The code forms add a
 * text-message countdown that stops once the screen is gone.
 */
#include "Account/AccountForm.h"
#include "Account/AccountScreen.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIScreen.h"

// Keyboard blocks from observeKeyboard are registered under this, so removing this drops them
// before the form is freed.
AccountForm::~AccountForm() { NSNotificationCenter::defaultCenter().removeObserver(this); }

void AccountForm::netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request, const std::string& result,
                                     const std::string& responseData) {
    // The flag is cleared before the kit's own handling runs, and a token renewal's reply leaves
    // it set, since the request it renews is still awaited.
    if (waitsFor(*request)) waiting_ = false;
    ServiceRequestKit::netRequestFinished(request, result, responseData);
}

void AccountForm::netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError&) {
    // The overlay is hidden on every failure, a token renewal's included, before any alert.
    NSNotificationCenter::defaultCenter().postNotificationName("HUD_HIDDEN_NOTIFICATION");
    if (waitsFor(*request)) waiting_ = false;
    if (failureAlerts(*request)) account::timeoutAlert();
}

bool AccountForm::waitsFor(const NetWebServiceRequest& request) const { return request.tag() != kNewTokenTag; }

double AccountForm::keyboardDuration(const NSNotification& note) {
    // A missing or non-numeric duration in the note falls back to the keyboard's constant.
    if (const Json* d = valueForKey(note.userInfo, UIKeyboardAnimationDurationUserInfoKey); d && d->is_number())
        return d->get<double>();
    return UIKeyboard::kAnimationDuration;
}

void AccountForm::buildFormScroll(CGFloat height, const std::string& groundHex) {
    contentView_ = std::make_shared<UIView>(view()->bounds());
    contentView_->setBackgroundColor(colorFromHexString(groundHex));
    view()->addSubview(contentView_);
    my_scroll_ = std::make_shared<UIScrollView>(CGRectMake(0, 0, UIScreen::mainScreen().bounds().size.width, height));
    my_scroll_->setBackgroundColor(UIColor::clearColor());
    contentView_->addSubview(my_scroll_);
}

void AccountCodeForm::viewDidDisappear(bool animated) {
    AccountForm::viewDidDisappear(animated);
    // Only a screen that screenIsGone reports as gone stops its countdown.
    if (SmsCountdown::screenIsGone(*this)) countdown_.invalidate();
}

void AccountCodeForm::timerFireMethod(const std::shared_ptr<NSTimer>&) {
    // A tick that arrives after the screen is gone stops the timer instead of counting.
    if (SmsCountdown::screenIsGone(*this)) return countdown_.invalidate();
    countdown_.tick();
}

void AccountCodeForm::startCountdown() { countdown_.start(sharedAs<AccountCodeForm>()); }
