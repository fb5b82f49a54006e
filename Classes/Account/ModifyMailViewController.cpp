/*
 * Binds a new e-mail address to the account. The address is typed in two rows, and bindingEmail
 * (kBindTag) is sent only when both rows are equal. A HUD notification is posted before sending.
 * On success, the address that was sent is stored in defaults under "change_mail".
 */
#include "Account/ModifyMailViewController.h"
#include "Account/AccountScreen.h"
#include "Foundation/NSNotificationCenter.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITapGestureRecognizer.h"

void ModifyMailViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    auto self = sharedAs<ModifyMailViewController>();
    setTitle("修改邮箱地址");
    backButtonWithSelector(&ModifyMailViewController::btnBackAction);
    view()->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(self, &ModifyMailViewController::onClick));
    buildFormScroll(UIScreen::mainScreen().bounds().size.height - 60);
    my_scroll_->setBackgroundColor(colorFromHexString("#f2f2f2"));
    my_scroll_->setScrollEnabled(false);
    static const char* const placeholders[] = {"请填写邮箱地址", "请再次填写邮箱地址"};
    for (size_t i = 0; i < 2; ++i) field_[i] = account::addEntryRow(my_scroll_, i, placeholders[i], false, img_[i]);
    // 100 is passed as the button's position argument, and touch-up runs saveModify.
    account::addDoneButtonAndPicture(my_scroll_, 100)->addTarget(self, &ModifyMailViewController::saveModify, UIControlEventTouchUpInside);
}

void ModifyMailViewController::btnBackAction() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void ModifyMailViewController::onClick() {
    for (const auto& f : field_) f->resignFirstResponder();
}

void ModifyMailViewController::saveModify() {
    // Only two equal entries are sent; anything else is silently not.
    if (field_[0]->text() == field_[1]->text()) sendgetMyProfileRequest();
}

void ModifyMailViewController::sendgetMyProfileRequest() {
    NSNotificationCenter::defaultCenter().postNotificationName("HUD_SHOW_NOTIFICATION");
    // emailSent_ records the address at send time, and requestSucceeded stores this value even if
    // the rows change meanwhile.
    emailSent_ = field_[0]->text();
    setRunningRequest(startServiceRequest("bindingEmail", kBindTag, Json{{"email", emailSent_}}));
}

void ModifyMailViewController::showAlert(const std::string& message) {
    // The alert has no delegate, so its button only closes it.
    account::alert("提示", message, nullptr, "确定");
}

void ModifyMailViewController::requestSucceeded(const std::shared_ptr<NetWebServiceRequest>&, const Json&) {
    account::storeDefault("change_mail", emailSent_);
}
