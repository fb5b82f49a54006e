/*
 * Runs the first registration step on a scroll form: phone number, password, text-message code, an
 * agreement tick and a link to the agreement page. Getting a code passes through a confirmation
 * alert and then sends VerifyPhoneNumber under kFirstSendTag; the resend button sends it under
 * kResendTag. Registering checks the fields, sends VerifySignCode and, only after it succeeds,
 * VerifyPassword. The password reply's alert, on its second button, stores the accepted number and
 * password and pushes Register_6_ViewController. Each send sets waiting_, and the button handlers
 * refuse to act while it is set. The number and password actually sent are kept apart from the
 * fields, so later edits don't change what gets stored.
 */
#include "Account/Register_1_ViewController.h"
#include "Account/AccountScreen.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Information/PreviewViewController.h"
#include "Account/Register_6_ViewController.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "Common/Additions/UIKit/UILabel+WholeText.h"

using account::tr;

void Register_1_ViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    auto self = sharedAs<Register_1_ViewController>();
    // Only keyboard hiding is observed; there is no show handler.
    observeKeyboard<Register_1_ViewController>(nullptr, &Register_1_ViewController::keyboardWillHide);
    setTitle("注 册");
    backButtonWithSelector(&Register_1_ViewController::btnBackAction);

    buildFormScroll(UIScreen::mainScreen().bounds().size.height, "#f2f2f2");
    // The tap that ends editing is attached to the scroll view, which holds every control.
    my_scroll_->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(self, &Register_1_ViewController::onClick));
    createBody();
    createRegister2();
}

namespace {

// User interaction is turned on so that the text field added inside the row can receive touches.
std::shared_ptr<UIImageView> fieldRow(const std::shared_ptr<UIView>& parent, CGRect frame, const char* picture) {
    auto row = std::make_shared<UIImageView>(frame);
    row->setImage(UIImage::imageNamed(picture));
    row->setBackgroundColor(UIColor::clearColor());
    row->setUserInteractionEnabled(true);
    parent->addSubview(row);
    return row;
}

// Each field gets this controller as its delegate, so Return ends editing through
// textFieldShouldReturn.
std::shared_ptr<UITextField> rowField(const std::shared_ptr<UIView>& row, CGRect frame, const std::string& placeholder,
                                      const std::shared_ptr<UITextFieldDelegate>& delegate) {
    auto field = std::make_shared<UITextField>(frame);
    field->setBorderStyle(UITextBorderStyleNone);
    field->setFont(UIFont::systemFontOfSize(12));
    field->setTextColor(UIColor::blackColor());
    field->setPlaceholder(placeholder);
    field->setContentVerticalAlignment(UIControlContentVerticalAlignmentCenter);
    field->setDelegate(delegate);
    row->addSubview(field);
    return field;
}

std::shared_ptr<UILabel> plainLabel(CGRect frame, const std::string& text, const std::shared_ptr<UIColor>& color) {
    auto label = std::make_shared<UILabel>(frame);
    label->setText(text);
    label->setFont(UIFont::systemFontOfSize(12));
    label->setTextColor(color);
    label->setBackgroundColor(UIColor::clearColor());
    return label;
}

}  // namespace

void Register_1_ViewController::createBody() {
    auto self = sharedAs<Register_1_ViewController>();
    // The number, password and code rows sit at y 32, 75 and 118, 43 points apart.
    auto numberRow = fieldRow(my_scroll_, CGRectMake(30, 32, 260, 30), "kq_register_pwd.png");
    myTextField_ = rowField(numberRow, CGRectMake(15, 0, 245, 30), tr("请输入手机号", "Enter your mobile number"), self);
    myTextField_->setKeyboardType(UIKeyboardTypePhonePad);

    auto passwordRow = fieldRow(my_scroll_, CGRectMake(30, 75, 260, 30), "kq_register_pwd.png");
    myPwdField_ = rowField(passwordRow, CGRectMake(15, 0, 245, 30), tr("请设置密码为6-16位数字和字母", "password"), self);
    myPwdField_->setSecureTextEntry(true);

    // The visible 14-point tick lies inside a 54-point transparent button at (11, 165), which
    // takes the taps. btnIsRead finds the tick again through kTickBoxTag.
    auto tick = UIButton::buttonWithType(UIButtonTypeCustom);
    tick->setFrame(CGRectMake(31, 185, 14, 14));
    tick->setTag(kTickBoxTag);
    tick->setBackgroundColor(UIColor::clearColor());
    tick->setImage(UIImage::imageNamed("kq_register_read.png"), UIControlStateNormal);
    my_scroll_->addSubview(tick);
    auto tickArea = UIButton::buttonWithType(UIButtonTypeCustom);
    tickArea->setFrame(CGRectMake(11, 165, 54, 54));
    tickArea->setBackgroundColor(UIColor::clearColor());
    tickArea->addTarget(self, &Register_1_ViewController::btnIsRead, UIControlEventTouchUpInside);
    my_scroll_->addSubview(tickArea);

    auto agreed = plainLabel(CGRectMake(54, 188, 72, 13), "已阅读并同意", UIColor::blackColor());
    my_scroll_->addSubview(agreed);
    // The link starts 2 points past the first label's right edge: 54 + 72 + 2 = 128.
    auto link = plainLabel(CGRectMake(agreed->frame().origin.x + agreed->frame().size.width + 2, 188, 120, 13),
                           "MorvalePlumet注册使用协议", colorFromHexString("#e9395b"));
    showWholeText(link);
    link->setUserInteractionEnabled(true);
    link->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(self, &Register_1_ViewController::onProtocolView));
    my_scroll_->addSubview(link);
}

void Register_1_ViewController::createRegister2() {
    auto self = sharedAs<Register_1_ViewController>();
    auto codeRow = fieldRow(my_scroll_, CGRectMake(30, 118, 98, 30), "kq_register_code.png");
    myTextField2_ = rowField(codeRow, CGRectMake(15, 0, 83, 30), "验证码", self);
    myTextField2_->setKeyboardType(UIKeyboardTypePhonePad);

    // A hidden grey box shares the buttons' frame and starts with countdown_.num as its text. The
    // countdown is handed the box, its label and both buttons.
    auto box = std::make_shared<UIView>(CGRectMake(130, 118, 72, 30));
    box->setHidden(true);
    box->setBackgroundColor(colorFromHexString("#c9c9c9"));
    box->layer()->setCornerRadius(5);
    auto number = plainLabel(CGRectMake(0, 0, 72, 30), std::to_string(countdown_.num), UIColor::whiteColor());
    number->setTextAlignment(NSTextAlignmentCenter);
    box->addSubview(number);
    my_scroll_->addSubview(box);

    auto codeButton = [&](const std::string& title, void (Register_1_ViewController::*action)()) {
        auto button = UIButton::buttonWithType(UIButtonTypeCustom);
        button->setFrame(CGRectMake(130, 118, 72, 30));
        button->setBackgroundImage(UIImage::imageNamed("kq_register_get.png"), UIControlStateNormal);
        button->setTitle(title, UIControlStateNormal);
        button->titleLabel()->setFont(UIFont::systemFontOfSize(12));
        button->addTarget(self, action, UIControlEventTouchUpInside);
        my_scroll_->addSubview(button);
        return button;
    };
    // Both code buttons share one frame. Resend starts hidden, and firstSend is added last so it
    // lies on top, which means the first tap goes to GetCodeBtnClick.
    auto resend = codeButton(tr("重新获取", "Retrieve"), &Register_1_ViewController::resetBtnClick);
    resend->setHidden(true);
    auto firstSend = codeButton(tr("获取", "Obtain"), &Register_1_ViewController::GetCodeBtnClick);
    countdown_.setViews(box, number, resend, firstSend);

    auto registerButton = UIButton::buttonWithType(UIButtonTypeCustom);
    registerButton->setFrame(CGRectMake(30, 263, 260, 30));
    registerButton->setBackgroundImage(UIImage::imageNamed("kq_register_btn.png"), UIControlStateNormal);
    registerButton->setTitle("马上注册", UIControlStateNormal);
    registerButton->titleLabel()->setFont(UIFont::systemFontOfSize(12));
    registerButton->addTarget(self, &Register_1_ViewController::onRegisterView, UIControlEventTouchUpInside);
    my_scroll_->addSubview(registerButton);
}

// The countdown is stopped so it doesn't keep running after the screen closes. The whole
// navigation controller is then dismissed, not popped.
void Register_1_ViewController::btnBackAction() {
    countdown_.invalidate();
    if (auto nav = navigationController()) nav->dismissViewControllerAnimated(true);
}

// isRead_ starts true with the tick image showing. Each tap flips between that image on a clear
// background and a solid colour with no image. If the tick view is missing, the flag still flips.
void Register_1_ViewController::btnIsRead() {
    isRead_ = !isRead_;
    auto tick = std::dynamic_pointer_cast<UIButton>(my_scroll_->viewWithTag(kTickBoxTag));
    if (!tick) return;
    if (isRead_) {
        tick->setBackgroundColor(UIColor::clearColor());
        tick->setImage(UIImage::imageNamed("kq_register_read.png"), UIControlStateNormal);
    } else {
        tick->setBackgroundColor(colorFromHexString("#e9395b"));
        tick->setImage(nullptr, UIControlStateNormal);
    }
}

void Register_1_ViewController::onProtocolView() {
    // Trailing slashes are trimmed, so a host ending in "/" or "//" still joins the page path with
    // exactly one slash.
    std::string host = Settings::shared().string("service.web_host");
    while (!host.empty() && host.back() == '/') host.pop_back();
    auto page = std::make_shared<PreviewViewController>();
    page->setDiscountUrl(host + "/rua.html");
    page->setHidesBottomBarWhenPushed(true);
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

// Only emptiness is checked; any non-empty text passes as a number.
bool Register_1_ViewController::checkTel(const std::string& tel) {
    if (!tel.empty()) return true;
    account::tipAlert("请输入号码 !", "Enter your mobile number !");
    return false;
}

// Length is counted in UTF-16 units, and 6 to 16 inclusive pass: a 5-unit password is refused and
// a 16-unit one accepted. The characters themselves are not checked.
bool Register_1_ViewController::checkPwd(const std::string& password) {
    const size_t units = utf16Length(password);
    if (units >= 6 && units <= 16) return true;
    account::tipAlert("请设置密码（6-16位数字和字母）", "请设置密码（6-16位数字和字母）");
    return false;
}

bool Register_1_ViewController::checkCode(const std::string& code) {
    if (!code.empty()) return true;
    account::tipAlert("请输入验证码", "请输入验证码");
    return false;
}

// Nothing is sent here. The number must be non-empty, then the kConfirmNumberAlertTag alert asks,
// and clickedButtonAtIndex sends on button 1.
void Register_1_ViewController::GetCodeBtnClick() {
    if (waiting_ || !checkTel(myTextField_->text())) return;
    account::alert(tr("确认手机号码", "Confirm the phone number"),
                   tr("我们将发送验证码短信到这个号码:\n", "We will send a verification code SMS to this number:\n") +
                       myTextField_->text(),
                   sharedAs<Register_1_ViewController>(), tr("取消", "Cancel"), {tr("确定", "OK")},
                   kConfirmNumberAlertTag);
}

// Resend skips the confirmation and starts the countdown at once, without waiting for a reply. A
// first send starts the countdown only once its reply succeeds.
void Register_1_ViewController::resetBtnClick() {
    if (waiting_) return;
    sendGetMessageMaRequest();
    startCountdown();
}

// The checks run in order: agreement, number, password, code. The first failure shows its alert
// and stops. Only the code is sent now; the password follows after VerifySignCode succeeds.
void Register_1_ViewController::onRegisterView() {
    if (waiting_) return;
    if (!isRead_) {
        showMessageAlert("请同意MorvalePlumet使用条款和隐私政策");
        return;
    }
    if (!checkTel(myTextField_->text()) || !checkPwd(myPwdField_->text()) || !checkCode(myTextField2_->text())) return;
    validSecurityCode();
}

void Register_1_ViewController::onClick() {
    myTextField_->resignFirstResponder();
    myPwdField_->resignFirstResponder();
    myTextField2_->resignFirstResponder();
}

bool Register_1_ViewController::textFieldShouldReturn(const std::shared_ptr<UITextField>& textField) {
    textField->resignFirstResponder();
    return true;
}

// The scroll is put back to a full-screen frame as the keyboard leaves.
void Register_1_ViewController::keyboardWillHide(const NSNotification& note) {
    auto scroll = my_scroll_;
    const CGSize screen = UIScreen::mainScreen().bounds().size;
    UIView::animateWithDuration(keyboardDuration(note), [scroll, screen] { scroll->setFrame(CGRectMake(0, 0, screen.width, screen.height)); });
}

// Every request of this screen goes through here, so waiting_ is set before each one starts.
void Register_1_ViewController::sendWaiting(const std::string& operation, int64_t tag, const Json& parameters) {
    waiting_ = true;
    setRunningRequest(startServiceRequest(operation, tag, parameters));
}

// numberSent_ records the number as it was sent; only a successful reply copies it into
// acceptedNumber_.
void Register_1_ViewController::sendRequest() {
    numberSent_ = myTextField_->text();
    sendWaiting("VerifyPhoneNumber", kFirstSendTag, Json{{"phoneNumber", numberSent_}});
}

void Register_1_ViewController::sendGetMessageMaRequest() {
    numberSent_ = myTextField_->text();
    sendWaiting("VerifyPhoneNumber", kResendTag, Json{{"phoneNumber", numberSent_}});
}

void Register_1_ViewController::validSecurityCode() {
    sendWaiting("VerifySignCode", kCheckCodeTag, Json{{"SignCode", myTextField2_->text()}});
}

// The same text goes as both password and repeatpassword, and it is kept in passwordSent_ for
// storing later.
void Register_1_ViewController::sendPwdRequest() {
    passwordSent_ = myPwdField_->text();
    sendWaiting("VerifyPassword", kPasswordTag, Json{{"password", passwordSent_}, {"repeatpassword", passwordSent_}});
}

// Two alerts share this delegate and are told apart by tag. On the confirm-number alert, button 1
// sends unless a request is waiting. On the final alert, button 1 stores the accepted number (or
// the field's text if none was accepted) and the sent password under the keys
// Register_6_ViewController reads back; button 0 pops to the root.
void Register_1_ViewController::clickedButtonAtIndex(const std::shared_ptr<UIAlertView>& alertView, long buttonIndex) {
    if (alertView->tag() == kConfirmNumberAlertTag) {
        if (buttonIndex == 1 && !waiting_) sendRequest();
        return;
    }
    if (alertView->tag() != kFinalAlertTag) return;
    if (buttonIndex == 1) {
        account::storeDefault("REGUSER", acceptedNumber_.empty() ? myTextField_->text() : acceptedNumber_);
        account::storePassword("REGPASSWORD", passwordSent_);
        auto store = std::make_shared<Register_6_ViewController>();
        store->setHidesBottomBarWhenPushed(true);
        if (auto nav = navigationController()) nav->pushViewController(store, true);
    } else if (buttonIndex == 0) {
        if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
    }
}

void Register_1_ViewController::requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request,
                                                 const Json& result) {
    const int64_t tag = request->tag();
    // Both code requests record the accepted number. A string found at data.access_token is
    // stored; a missing or non-string token is ignored.
    if (tag == kFirstSendTag || tag == kResendTag) {
        acceptedNumber_ = numberSent_;
        if (const Json* token = valueForKeyPath(result, "data.access_token"); token && token->is_string())
            account::storeDefault("received_token", token->get<std::string>());
        // Only the first send shows the message and starts the countdown, because the resend path
        // has already started it.
        if (tag == kFirstSendTag) {
            message_ = textOrEmpty(valueForKey(result, "message"));
            showMessageAlert(message_);
            startCountdown();
        }
    } else if (tag == kCheckCodeTag) {
        // A correct code stops the countdown and chains the password request.
        countdown_.invalidate();
        sendPwdRequest();
    } else if (tag == kPasswordTag) {
        message_ = textOrEmpty(valueForKey(result, "message"));
        account::alert("提示", message_, sharedAs<Register_1_ViewController>(), "取消", {"确定"}, kFinalAlertTag);
    }
}

void Register_1_ViewController::requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    refusedOrOther(request->tag(), result);
}

void Register_1_ViewController::requestOtherCode(const std::shared_ptr<NetWebServiceRequest>& request,
                                                 const Json& result) {
    refusedOrOther(request->tag(), result);
}

void Register_1_ViewController::refusedOrOther(int64_t tag, const Json& result) {
    // On a first send, result code 202 shows the service's message. Any other code on a first
    // send, and every resend failure, shows nothing here. A failed code check always shows the
    // fixed wrong-code alert, whatever the reply says.
    const bool refused = resultCode(result) == 202;
    if (tag == kFirstSendTag && refused) {
        message_ = textOrEmpty(valueForKey(result, "message"));
        showMessageAlert(message_);
    } else if (tag == kCheckCodeTag) {
        account::tipAlert("输入的验证码错误!", "Enter the verification code error!");
    } else if (tag == kPasswordTag) {
        message_ = textOrEmpty(valueForKey(result, "message"));
        showMessageAlert(message_);
    }
}
