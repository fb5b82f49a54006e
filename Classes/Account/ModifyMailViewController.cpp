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
    emailSent_ = field_[0]->text();
    setRunningRequest(startServiceRequest("bindingEmail", kBindTag, Json{{"email", emailSent_}}));
}

void ModifyMailViewController::netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request,
                                                  const std::string& result, const std::string& responseData) {
    AccountForm::netRequestFinished(request, result, responseData);
    if (request->tag() != kBindTag || isIllegalRequestReply(replyText(responseData))) return;
    // The kit renews the token or goes back to the login page; the service's message shows all the same.
    const Json reply = serviceResult(responseData);
    const int64_t code = resultCode(reply);
    if (code == 40104 || code == 40105) showMessage(reply);
}

void ModifyMailViewController::showMessage(const Json& result) {
    account::alert("提示", textOrEmpty(valueForKey(result, "message")), nullptr, "确定");
}

void ModifyMailViewController::requestSucceeded(const std::shared_ptr<NetWebServiceRequest>&, const Json& result) {
    account::storeDefault("change_mail", emailSent_);
    showMessage(result);
}

void ModifyMailViewController::requestRefused(const std::shared_ptr<NetWebServiceRequest>&, const Json& result) {
    showMessage(result);
}

void ModifyMailViewController::requestOtherCode(const std::shared_ptr<NetWebServiceRequest>&, const Json& result) {
    showMessage(result);
}
