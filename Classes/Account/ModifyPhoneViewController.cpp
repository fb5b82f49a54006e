/*
 * Changes the account's mobile number in steps. The user types the new number and confirms it in
 * an alert, and changePhoneNumber is sent under kFirstSendTag to text a code. Once the service
 * accepts, the countdown runs, and a resend (kResendTag) may follow. Saving sends the number with
 * the typed code under kSaveTag. On success an alert appears, and its tap stores the number as
 * "USER" and returns to the login page. The three requests share one service name and are told
 * apart only by tag. waiting_ guards the first send and the save, while resend replies are only
 * logged.
 */
#include "Account/ModifyPhoneViewController.h"
#include "Account/AccountScreen.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITapGestureRecognizer.h"

using account::tr;

void ModifyPhoneViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    auto self = sharedAs<ModifyPhoneViewController>();
    setTitle("修改手机号");
    backButtonWithSelector(&ModifyPhoneViewController::btnBackAction);
    buildFormScroll(UIScreen::mainScreen().bounds().size.height);
    // The navigation bar stays, so the form follows the view down to where the bar leaves it room.
    contentView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // With autoresizing, the scroll grows and shrinks with the view instead of keeping the full
    // screen height passed to buildFormScroll.
    my_scroll_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    my_scroll_->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(self, &ModifyPhoneViewController::onClick));

    // The lambda builds a picture box with a phone-pad text field inside it. The delegate is this
    // controller, so Return closes the keyboard.
    auto row = [&](CGRect frame, const char* picture, CGRect fieldFrame, const std::string& placeholder) {
        auto box = std::make_shared<UIImageView>(frame);
        box->setImage(UIImage::imageNamed(picture));
        box->setBackgroundColor(UIColor::clearColor());
        box->setUserInteractionEnabled(true);
        my_scroll_->addSubview(box);
        auto field = std::make_shared<UITextField>(fieldFrame);
        field->setBorderStyle(UITextBorderStyleNone);
        field->setTextColor(UIColor::blackColor());
        field->setFont(UIFont::systemFontOfSize(12));
        field->setKeyboardType(UIKeyboardTypePhonePad);
        field->setPlaceholder(placeholder);
        field->setContentVerticalAlignment(UIControlContentVerticalAlignmentCenter);
        field->setDelegate(self);
        box->addSubview(field);
        return field;
    };
    myTextField_ = row(CGRectMake(29, 22, 260, 30), "kq_register_pwd.png", CGRectMake(15, 0, 245, 30),
                       tr("请输入手机号", "Enter your mobile number"));
    // The code row is only 98 wide, which leaves x 130 to 202 for the count box and the two send
    // buttons.
    myTextField2_ = row(CGRectMake(30, 75, 98, 30), "kq_register_code.png", CGRectMake(15, 0, 83, 30), "验证码");

    // The box, the resend button and the first-send button all share the frame (130, 75, 72, 30).
    // The box and resend start hidden, so only "获取" shows at first.
    auto box = std::make_shared<UIView>(CGRectMake(130, 75, 72, 30));
    box->setHidden(true);
    box->setBackgroundColor(colorFromHexString("#c9c9c9"));
    box->layer()->setCornerRadius(5);
    auto number = std::make_shared<UILabel>(CGRectMake(0, 0, 72, 30));
    number->setBackgroundColor(UIColor::clearColor());
    number->setTextColor(UIColor::whiteColor());
    number->setFont(UIFont::systemFontOfSize(12));
    number->setTextAlignment(NSTextAlignmentCenter);
    number->setText(std::to_string(countdown_.num));
    box->addSubview(number);
    my_scroll_->addSubview(box);
    auto button = [&](CGRect frame, const char* picture, const std::string& title, void (ModifyPhoneViewController::*action)()) {
        auto b = UIButton::buttonWithType(UIButtonTypeCustom);
        b->setFrame(frame);
        b->setBackgroundImage(UIImage::imageNamed(picture), UIControlStateNormal);
        b->setTitle(title, UIControlStateNormal);
        b->titleLabel()->setFont(UIFont::systemFontOfSize(12));
        b->addTarget(self, action, UIControlEventTouchUpInside);
        my_scroll_->addSubview(b);
        return b;
    };
    auto resend = button(CGRectMake(130, 75, 72, 30), "kq_register_get.png", tr("重新获取", "Retrieve"),
                         &ModifyPhoneViewController::resetBtnClick);
    resend->setHidden(true);
    auto firstSend = button(CGRectMake(130, 75, 72, 30), "kq_register_get.png", tr("获取", "Obtain"),
                            &ModifyPhoneViewController::GetCodeBtnClick);
    // countdown_ is given all four views, so it can swap among them while counting.
    countdown_.setViews(box, number, resend, firstSend);
    button(CGRectMake(30, 118, 260, 30), "kq_register_btn.png", "保存", &ModifyPhoneViewController::onNext2);
    auto picture = std::make_shared<UIImageView>(CGRectMake(44, my_scroll_->frame().size.height - 87, 217, 43));
    picture->setImage(UIImage::imageNamed("kq_feedback_kq.png"));
    // The flexible top margin keeps the picture at the same distance from the bottom as the scroll
    // resizes.
    picture->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
    my_scroll_->addSubview(picture);
}

void ModifyPhoneViewController::btnBackAction() {
    // The count is stopped before leaving, so it does not run on after the screen is popped.
    countdown_.invalidate();
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// Only emptiness is checked. Any non-empty text, for example "1", passes.
bool ModifyPhoneViewController::checkTel(const std::string& tel) {
    if (!tel.empty()) return true;
    account::tipAlert("请输入号码 !", "Enter your mobile number !");
    return false;
}

void ModifyPhoneViewController::GetCodeBtnClick() {
    if (waiting_ || !checkTel(myTextField_->text())) return;
    // The confirmation alert carries kConfirmNumberAlertTag, and its button 1 (OK) sends the first
    // code request through clickedButtonAtIndex.
    account::alert(tr("确认手机号码", "Confirm the phone number"),
                   tr("我们将发送验证码短信到这个号码:\n", "We will send a verification code SMS to this number:\n") +
                       myTextField_->text(),
                   sharedAs<ModifyPhoneViewController>(), tr("取消", "Cancel"), {tr("确定", "OK")}, kConfirmNumberAlertTag);
}

void ModifyPhoneViewController::resetBtnClick() {
    if (waiting_ || !checkTel(myTextField_->text())) return;
    // The resend skips the confirmation, sends at once and restarts the count right away, without
    // waiting for the reply.
    sendGetMessageMaRequest();
    startCountdown();
}

void ModifyPhoneViewController::onNext2() {
    if (waiting_ || !checkTel(myTextField_->text())) return;
    sendRequest2();
}

void ModifyPhoneViewController::onClick() {
    myTextField_->resignFirstResponder();
    myTextField2_->resignFirstResponder();
}

bool ModifyPhoneViewController::textFieldShouldReturn(const std::shared_ptr<UITextField>& textField) {
    textField->resignFirstResponder();
    return true;
}

void ModifyPhoneViewController::sendRequest() {
    waiting_ = true;
    // kFirstSendTag is 0, and waitsFor counts this request, so buttons wait for its reply.
    setRunningRequest(startServiceRequest("changePhoneNumber", kFirstSendTag, Json{{"phoneNumber", myTextField_->text()}}));
}

void ModifyPhoneViewController::sendGetMessageMaRequest() {
    // The resend does not set waiting_, and waitsFor leaves kResendTag out, so it never blocks the
    // other buttons.
    setRunningRequest(startServiceRequest("changePhoneNumber", kResendTag, Json{{"phoneNumber", myTextField_->text()}}));
}

void ModifyPhoneViewController::sendRequest2() {
    // numberSaved_ records the number at send time, so goToLoginPage stores the number the service
    // accepted even if the field changes afterwards.
    numberSaved_ = myTextField_->text();
    waiting_ = true;
    setRunningRequest(startServiceRequest("changePhoneNumber", kSaveTag,
                                          Json{{"phoneNumber", numberSaved_}, {"verifyCode", myTextField2_->text()}}));
}

void ModifyPhoneViewController::goToLoginPage() {
    // The login page offers the new number; the rest of the session is forgotten.
    account::storeDefault("USER", numberSaved_);
    if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
    backToLoginPage();
}

void ModifyPhoneViewController::clickedButtonAtIndex(const std::shared_ptr<UIAlertView>& alertView, long buttonIndex) {
    // waiting_ is checked again because a request may have started while the alert was open. The
    // changed alert has a single button, so any tap leads to the login page.
    if (alertView->tag() == kConfirmNumberAlertTag && buttonIndex == 1 && !waiting_) sendRequest();
    else if (alertView->tag() == kChangedAlertTag) goToLoginPage();
}

void ModifyPhoneViewController::netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request,
                                                   const std::string& result, const std::string& responseData) {
    // Resend replies skip the base handling and so never reach the request hooks. The parsed
    // result is only logged.
    if (request->tag() == kResendTag) return NSLogValue("jsonDict is ", serviceResult(responseData));
    AccountForm::netRequestFinished(request, result, responseData);
}

void ModifyPhoneViewController::requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    if (request->tag() == kFirstSendTag) {
        message_ = textOrEmpty(valueForKey(result, "message"));
        // The count starts only after the service accepts the number, unlike the resend, which
        // starts it at once.
        startCountdown();
    } else if (request->tag() == kSaveTag) {
        countdown_.invalidate();
        // kChangedAlertTag sends this alert's tap to goToLoginPage.
        account::alert("提示", tr("手机号码修改成功!", "Succeeded in modifying mobile number!"),
                       sharedAs<ModifyPhoneViewController>(), "OK", {}, kChangedAlertTag);
    }
}

void ModifyPhoneViewController::requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    refusedOrOther(request->tag(), result);
}

void ModifyPhoneViewController::requestOtherCode(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    refusedOrOther(request->tag(), result);
}

// A failed save always reads as a wrong code, whatever the reply says. A failed first send shows
// the service's message, or says the number is already registered when the message is empty. Other
// tags return here with no alert.
void ModifyPhoneViewController::refusedOrOther(int64_t tag, const Json& result) {
    if (tag == kSaveTag) return account::tipAlert("输入的验证码错误!", "Enter the verification code error!");
    if (tag != kFirstSendTag) return;
    message_ = textOrEmpty(valueForKey(result, "message"));
    NSLogDebug("message is " + message_);
    account::alert(tr("提示", "tips"),
                   message_.empty() ? tr("您输入的号码已注册!", "Number you entered is already registered!") : message_,
                   nullptr, "OK");
}
