/*
 * Drives the new-password screen: two entry rows on a fixed scroll view, a tap that dismisses the
 * keyboard, and a done button that checks the entries match before sending ResetPassword. A
 * success stores the sent password, forgets the road token and shows an alert whose button pops
 * back.
 */
#include "Account/ResetPasswordViewController.h"
#include "Account/AccountScreen.h"
#include "Foundation/NSNotificationCenter.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITapGestureRecognizer.h"

void ResetPasswordViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    auto self = sharedAs<ResetPasswordViewController>();
    setTitle("修改密码");
    backButtonWithSelector(&ResetPasswordViewController::btnBackAction);
    buildFormScroll(UIScreen::mainScreen().bounds().size.height);
    // Paging is on but scrolling is off, so the user cannot drag the form.
    my_scroll_->setPagingEnabled(true);
    my_scroll_->setScrollEnabled(false);
    view()->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(self, &ResetPasswordViewController::onClick));

    static const char* const placeholders[] = {"请填写6-16位新密码", "请再次填写6-16位新密码"};
    for (size_t i = 0; i < 2; ++i) field_[i] = account::addEntryRow(my_scroll_, i, placeholders[i], true, img_[i]);
    // The scroll view is as high as the screen; the picture sits at the bottom of what shows of it.
    account::addDoneButtonAndPicture(my_scroll_, 100, account::visibleFormHeight())->addTarget(self, &ResetPasswordViewController::onNext, UIControlEventTouchUpInside);
}

void ResetPasswordViewController::btnBackAction() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void ResetPasswordViewController::onClick() {
    for (const auto& f : field_) f->resignFirstResponder();
}

void ResetPasswordViewController::onNext() {
    // waiting_ is set when the request goes out, so later taps return here without sending a
    // second request.
    if (waiting_) return;
    const std::string first = field_[0]->text(), second = field_[1]->text();
    // Emptiness is tested first, so two empty fields get the empty message instead of passing the
    // equality check.
    if (first.empty() || second.empty()) {
        account::alert("提示", "密码不能为空，请再次输入!", nullptr, "确定");
        return;
    }
    if (first != second) {
        account::alert("提示", "两次输入的密码不相同，请再次输入!", nullptr, "确定");
        return;
    }
    sendChangePasswordRequest();
}

// The keys are crossed as the service reads them: RndCode is the new password, NewPassWord the code.
void ResetPasswordViewController::sendChangePasswordRequest() {
    // Saved apart from the field so that requestSucceeded stores exactly what was sent, even if
    // the field changes meanwhile.
    passwordSent_ = field_[0]->text();
    waiting_ = true;
    setRunningRequest(startServiceRequest("ResetPassword", 0, Json{{"RndCode", passwordSent_}, {"NewPassWord", oldPassword_}}));
}

void ResetPasswordViewController::clickedButtonAtIndex(const std::shared_ptr<UIAlertView>&, long buttonIndex) {
    // The alerts in onNext pass no delegate, so only the success alert reaches here; its one
    // button has index 0.
    if (buttonIndex == 0) btnBackAction();
}

void ResetPasswordViewController::requestSucceeded(const std::shared_ptr<NetWebServiceRequest>&, const Json&) {
    account::storePassword("REGPASSWORD", passwordSent_);
    // The service closed the road with this answer.
    account::forgetRoadToken();
    account::alert("提示", "修改密码成功!", sharedAs<ResetPasswordViewController>(), "确定", {}, kDoneAlertTag);
}
