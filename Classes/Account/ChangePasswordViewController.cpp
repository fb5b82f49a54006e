/*
 * Lets the logged-in user change their password with three entry rows: the current password, the
 * new one, and the new one again. The done button checks the rows and sends a ChangePassword
 * request. The new password is written to the keychain under kPendingPasswordItem before sending.
 * On success it is stored as "PASSWORD", and every reply path shown removes the pending item.
 * waiting_ stops a second send from being started from this screen.
 */
#include "Account/ChangePasswordViewController.h"
#include "Account/AccountScreen.h"
#include "Foundation/Keychain.h"
#include "Foundation/NSNotificationCenter.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITapGestureRecognizer.h"

using account::tr;

void ChangePasswordViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setTitle("修改密码");
    backButtonWithSelector(&ChangePasswordViewController::btnBackAction);
    createBody();
}

void ChangePasswordViewController::createBody() {
    auto self = sharedAs<ChangePasswordViewController>();
    buildFormScroll(UIScreen::mainScreen().bounds().size.height - 64);
    my_scroll_->setPagingEnabled(true);
    // Paging is on but scrolling is off, so the form stays still and the user cannot drag it.
    my_scroll_->setScrollEnabled(false);
    my_scroll_->setShowsVerticalScrollIndicator(false);

    static const char* const placeholders[] = {"请填写6-16位密码", "请填写6-16位新密码", "请再次填写6-16位新密码"};
    // field_[0] holds the current password, field_[1] the new one and field_[2] its repeat, and
    // onNext and sendChangePasswordRequest depend on that order.
    for (size_t i = 0; i < 3; ++i) field_[i] = account::addEntryRow(my_scroll_, i, placeholders[i], true, img_[i]);
    // Touch-up on the done button runs onNext, which checks the rows before anything is sent.
    account::addDoneButtonAndPicture(my_scroll_, 143)->addTarget(self, &ChangePasswordViewController::onNext, UIControlEventTouchUpInside);
    // A tap anywhere on the view runs onClick, which closes the keyboard whichever of the three
    // fields has it.
    view()->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(self, &ChangePasswordViewController::onClick));
}

void ChangePasswordViewController::btnBackAction() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void ChangePasswordViewController::onClick() {
    for (const auto& f : field_) f->resignFirstResponder();
}

void ChangePasswordViewController::onNext() {
    // While a request is running the tap is ignored, so only one change is in flight at a time.
    if (waiting_) return;
    for (const auto& f : field_)
        if (f->text().empty()) return account::tipAlert("密码不能为空", "Enter your password");
    // The comparison is exact, so "abc" and "abc " count as different.
    if (field_[1]->text() != field_[2]->text())
        return account::tipAlert("您两次输入的密码不相同，请再次输入", "You two passwords are not the same, please re-enter");
    sendChangePasswordRequest();
}

void ChangePasswordViewController::sendChangePasswordRequest() {
    // The success hook stores passwordSent_ rather than the field, so it stores the value actually
    // sent even if the field is edited while waiting.
    passwordSent_ = field_[1]->text();
    waiting_ = true;
    // Kept aside until the answer comes: a lost answer may hide a change the service made.
    account::storePassword(kPendingPasswordItem, passwordSent_);
    setRunningRequest(startServiceRequest("ChangePassword", 0, Json{{"Oldpassword", field_[0]->text()}, {"Newpassword", passwordSent_}}));
}

// Only the success alert names this controller as its delegate, so its button 0 leads back to the
// previous screen.
void ChangePasswordViewController::clickedButtonAtIndex(const std::shared_ptr<UIAlertView>&, long buttonIndex) {
    if (buttonIndex == 0) btnBackAction();
}

void ChangePasswordViewController::requestSucceeded(const std::shared_ptr<NetWebServiceRequest>&, const Json&) {
    account::storePassword("PASSWORD", passwordSent_);
    Keychain::shared().removeItem(kPendingPasswordItem);
    account::alert("提示", tr("修改密码成功!", "Modify Password Successfully!"), sharedAs<ChangePasswordViewController>(), "确定");
}

void ChangePasswordViewController::requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    // A refusal says why: a wrong current password, or how long to wait after too many.
    const std::string message = textOrEmpty(valueForKey(result, "message"));
    // In a non-Chinese UI, or when the reply has no message, the generic localized failure is
    // shown through requestOtherCode, which also removes the pending item.
    if (!account::chinese() || message.empty()) return requestOtherCode(request, result);
    Keychain::shared().removeItem(kPendingPasswordItem);
    account::alert("提示", message, nullptr, "确定");
}

void ChangePasswordViewController::requestOtherCode(const std::shared_ptr<NetWebServiceRequest>&, const Json&) {
    // The service answered: the password it holds is still the kept one.
    Keychain::shared().removeItem(kPendingPasswordItem);
    account::alert("提示", tr("修改密码失败!", "Modify Password failed!"), nullptr, "确定");
}
