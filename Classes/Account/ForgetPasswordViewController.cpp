/*
 * Runs the code-check step of password recovery for the number in tel_. Loading the view builds
 * the form, starts the countdown and asks the service (ForgetPassword, kSendCodeTag) to text a
 * code. The typed code is sent with VerifySignCode under kCheckCodeTag, and the replies are told
 * apart by tag. A send reply may store an access token as "received_token", and an accepted check
 * pushes ResetPasswordViewController. The inherited countdown_ is given the number box, its label
 * and the hidden resend button. waiting_ blocks new requests while one is running, and leaving
 * goes through a confirm alert.
 */
#include "Account/ForgetPasswordViewController.h"
#include "Account/AccountScreen.h"
#include "Foundation/NSNotificationCenter.h"
#include "Account/ResetPasswordViewController.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITapGestureRecognizer.h"

using account::tr;

void ForgetPasswordViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    auto self = sharedAs<ForgetPasswordViewController>();
    navigationItem()->setTitle("填写验证码");
    backButtonWithSelector(&ForgetPasswordViewController::btnBackAction);
    // The "下一步" button is a custom view in the bar's right item, and exclusive touch keeps it from
    // being pressed together with another control.
    nextButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
    nextButton_->setFrame(CGRectMake(0, 0, 60, 21));
    nextButton_->setTitle("下一步", UIControlStateNormal);
    nextButton_->titleLabel()->setFont(UIFont::systemFontOfSize(15));
    nextButton_->setExclusiveTouch(true);
    nextButton_->addTarget(self, &ForgetPasswordViewController::onNext, UIControlEventTouchUpInside);
    navigationItem()->setRightBarButtonItem(UIBarButtonItem::initWithCustomView(nextButton_));

    // The scroll is paged but cannot be dragged, and a tap on it closes the keyboard through
    // onClickScreen.
    buildFormScroll(UIScreen::mainScreen().bounds().size.height - 64);
    my_scroll_->setPagingEnabled(true);
    my_scroll_->setScrollEnabled(false);
    my_scroll_->addGestureRecognizer(
        std::make_shared<UITapGestureRecognizer>(self, &ForgetPasswordViewController::onClickScreen));
    createBody();
    sendGetMessageMaRequest();
}

void ForgetPasswordViewController::createBody() {
    auto self = sharedAs<ForgetPasswordViewController>();
    // zh picks the label font size and the x positions of the sentence pieces. For example, the
    // green piece is at x 127 with size 16 in Chinese and at x 117 with size 11 in English.
    const bool zh = account::chinese();
    auto input = std::make_shared<UIImageView>(CGRectMake(75, 90, 180, 31));
    input->setImage(UIImage::imageNamed("kq_login_input.png"));
    input->setBackgroundColor(UIColor::clearColor());
    input->setUserInteractionEnabled(true);
    my_scroll_->addSubview(input);
    myTextField_ = std::make_shared<UITextField>(CGRectMake(15, 0, 165, 31));
    myTextField_->setBorderStyle(UITextBorderStyleNone);
    myTextField_->setFont(UIFont::systemFontOfSize(11));
    myTextField_->setKeyboardType(UIKeyboardTypePhonePad);
    myTextField_->setPlaceholder(tr("请输入验证码", "Verification Code"));
    myTextField_->setContentVerticalAlignment(UIControlContentVerticalAlignmentCenter);
    myTextField_->setDelegate(self);
    input->addSubview(myTextField_);

    auto icon = UIButton::buttonWithType(UIButtonTypeCustom);
    icon->setFrame(CGRectMake(15, 145, 20, 20));
    icon->setBackgroundImage(UIImage::imageNamed("注册3_09.png"), UIControlStateNormal);
    my_scroll_->addSubview(icon);
    // The lambda adds a label with a clear background to the scroll. Passing a null color leaves
    // the label's default text color in place.
    auto piece = [&](CGRect frame, const std::string& text, std::shared_ptr<UIColor> color, CGFloat size) {
        auto label = std::make_shared<UILabel>(frame);
        label->setText(text);
        label->setBackgroundColor(UIColor::clearColor());
        label->setFont(UIFont::systemFontOfSize(size));
        if (color) label->setTextColor(color);
        my_scroll_->addSubview(label);
        return label;
    };
    const CGFloat textSize = zh ? 16 : 11;
    const auto green = UIColor::colorWithRed(64 / 255.0, 180 / 255.0, 84 / 255.0, 1);
    piece(CGRectMake(40, 135, 100, 40), tr("我们已发送", "We have sent"), nullptr, textSize);
    piece(CGRectMake(zh ? 127 : 117, 135, 150, 40), tr("验证码短信", "the Verification Code"), green, textSize);
    piece(CGRectMake(zh ? 213 : 228, 135, 150, 40), tr("到这个号码：", "to This Number:"), nullptr, textSize);
    // createBody reads tel_ only once, so setTel must be called before the view loads or the
    // number will not show.
    piece(CGRectMake(90, 165, 150, 40), tel_, UIColor::colorWithRed(45 / 255.0, 130 / 255.0, 173 / 255.0, 1), 23);

    // The bordered number box and the resend button cover nearly the same area. The resend button
    // starts hidden, and both are handed to countdown_ at the end of createBody.
    auto box = std::make_shared<UIView>(CGRectMake(105, 205, 105, 30));
    box->layer()->setBorderWidth(1);
    box->layer()->setBorderColor(UIColor::blackColor()->CGColor());
    box->layer()->setCornerRadius(5);
    auto number = std::make_shared<UILabel>(CGRectMake(0, 0, 105, 30));
    number->setBackgroundColor(UIColor::clearColor());
    number->setTextAlignment(NSTextAlignmentCenter);
    number->setTextColor(green);
    // The label starts at the countdown's current value.
    number->setText(std::to_string(countdown_.num));
    box->addSubview(number);
    my_scroll_->addSubview(box);
    auto resend = UIButton::buttonWithType(UIButtonTypeCustom);
    resend->setFrame(CGRectMake(122, 205, 85, 30));
    resend->setHidden(true);
    resend->setTitle(tr("重新获取", "Retrieve"), UIControlStateNormal);
    resend->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
    resend->layer()->setBorderWidth(1);
    resend->layer()->setBorderColor(UIColor::blackColor()->CGColor());
    resend->layer()->setCornerRadius(5);
    resend->addTarget(self, &ForgetPasswordViewController::resetBtnClick, UIControlEventTouchUpInside);
    my_scroll_->addSubview(resend);

    // The picture is placed 87 points above the scroll's bottom edge, whatever the height given to
    // buildFormScroll.
    auto picture = std::make_shared<UIImageView>(CGRectMake(44, my_scroll_->frame().size.height - 87, 217, 43));
    picture->setImage(UIImage::imageNamed("kq_feedback_kq.png"));
    my_scroll_->addSubview(picture);

    countdown_.setViews(box, number, resend);
    startCountdown();
}

void ForgetPasswordViewController::sendGetMessageMaRequest() {
    // While waiting_ is set, onNext and resetBtnClick return at once, so a tap cannot start a
    // second request.
    waiting_ = true;
    setRunningRequest(startServiceRequest("ForgetPassword", kSendCodeTag, Json{{"phoneNumber", tel_}}));
}

// A resend is refused while a request is running. Otherwise it asks for a new code and restarts
// the count.
void ForgetPasswordViewController::resetBtnClick() {
    if (waiting_) return;
    sendGetMessageMaRequest();
    startCountdown();
}

void ForgetPasswordViewController::onNext() {
    if (waiting_) return;
    sendRequest();
}

void ForgetPasswordViewController::sendRequest() {
    // codeSent_ records the code at send time, and the success hook passes on exactly this value
    // rather than the field's later text.
    codeSent_ = myTextField_->text();
    waiting_ = true;
    setRunningRequest(startServiceRequest("VerifySignCode", kCheckCodeTag, Json{{"SignCode", codeSent_}}));
}

// Going back needs confirmation. Cancel is button 0 and OK is button 1, and clickedButtonAtIndex
// handles both.
void ForgetPasswordViewController::btnBackAction() {
    account::alert(tr("提示", "tips"), tr("返回后验证码失效!", "Failure to return the verification code!"),
                   sharedAs<ForgetPasswordViewController>(), tr("取消", "Cancel"), {tr("确定", "OK")});
}

void ForgetPasswordViewController::clickedButtonAtIndex(const std::shared_ptr<UIAlertView>&, long buttonIndex) {
    // Only OK leaves. It stops the countdown, forgets the token and dismisses the navigation
    // controller this screen was presented in.
    if (buttonIndex != 1) return;
    countdown_.invalidate();
    account::forgetRoadToken();
    if (auto nav = navigationController()) nav->dismissViewControllerAnimated(true);
}

// Both the bar item and its custom button are switched, so the two never disagree.
void ForgetPasswordViewController::setNextEnabled(bool enabled) {
    if (auto item = navigationItem()->rightBarButtonItem()) item->setEnabled(enabled);
    nextButton_->setEnabled(enabled);
}

void ForgetPasswordViewController::textFieldDidBeginEditing(const std::shared_ptr<UITextField>&) { setNextEnabled(true); }

void ForgetPasswordViewController::textFieldDidEndEditing(const std::shared_ptr<UITextField>& textField) {
    // If the field is entered and left without typing, Next ends up disabled.
    setNextEnabled(!textField->text().empty());
}

bool ForgetPasswordViewController::textFieldShouldReturn(const std::shared_ptr<UITextField>& textField) {
    textField->resignFirstResponder();
    return true;
}

void ForgetPasswordViewController::onClickScreen() { myTextField_->resignFirstResponder(); }

void ForgetPasswordViewController::requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request,
                                                    const Json& result) {
    // A send-code reply stores the token only when data.access_token is a string, and the screen
    // does not change.
    if (request->tag() == kSendCodeTag) {
        if (const Json* token = valueForKeyPath(result, "data.access_token"); token && token->is_string())
            account::storeDefault("received_token", token->get<std::string>());
        return;
    }
    // Replies with any other tag are ignored.
    if (request->tag() != kCheckCodeTag) return;
    // The count is stopped before the reset screen is pushed, so it does not keep ticking behind
    // it. The accepted code goes on as the old password.
    countdown_.invalidate();
    auto next = std::make_shared<ResetPasswordViewController>();
    next->setOldPassword(codeSent_);
    next->setHidesBottomBarWhenPushed(true);
    if (auto nav = navigationController()) nav->pushViewController(next, true);
}

// A refusal and any other code take the same path.
void ForgetPasswordViewController::requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    requestOtherCode(request, result);
}

void ForgetPasswordViewController::requestOtherCode(const std::shared_ptr<NetWebServiceRequest>& request,
                                                    const Json& result) {
    // Only check failures show an alert, as failureAlerts also decides; a failed code send stays
    // silent. In Chinese the service's message is shown, even if it is empty.
    if (request->tag() != kCheckCodeTag) return;
    account::alert(tr("提示", "tips"),
                   account::chinese() ? textOrEmpty(valueForKey(result, "message")) : "Enter the verification code error!",
                   nullptr, "OK");
}
