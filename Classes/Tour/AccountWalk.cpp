// A new storekeeper registers from the login page, creates the store with a picked logo and reaches
// its home screen; after logging out, the same storekeeper sets a new password by text-message code.
#include <chrono>
#include "ForgetPasswordViewController.h"
#include "Foundation/NSBundle.h"
#include "HomeScreenCore.h"
#include "MyShop_1_ViewController.h"
#include "MySalesViewController_iPhone.h"
#include "PreviewViewController.h"
#include "Register_1_ViewController.h"
#include "Register_6_ViewController.h"
#include "ResetPasswordViewController.h"
#include "RootViewController.h"
#include "TourWalker.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIImagePickerController.h"

namespace {

constexpr long kSettingsMenuTag = 1101;

// A number no earlier visit has registered: the service keeps its accounts between runs.
std::string unusedNumber() {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    char buf[16];
    std::snprintf(buf, sizeof buf, "139%08lld", static_cast<long long>(seconds % 100000000));
    return buf;
}

bool type(TourWalker& w, const std::shared_ptr<UITextField>& field, const std::string& text, const std::string& what) {
    return (w.tap(field, what) && w.driver().typeText(text)) || w.fail(what + ": " + w.driver().lastError());
}

bool alertUp(TourWalker& w, const std::string& what) {
    return w.waitFor([] { return UIAlertView::topAlert() != nullptr; }) || w.fail("no alert " + what);
}

bool pressAlert(TourWalker& w, const std::string& title) {
    return w.driver().pressAlertButton(title) || w.fail(title + ": " + w.driver().lastError());
}

std::shared_ptr<UIView> barButton(const std::shared_ptr<UIViewController>& screen, bool right) {
    auto item = right ? screen->navigationItem()->rightBarButtonItem() : screen->navigationItem()->leftBarButtonItem();
    return item ? item->customView() : nullptr;
}

// The settings menu's "退出" and the question's "退出登录", from a screen with the settings button;
// the full home screen then tells of the logout.
bool logOut(TourWalker& w, const std::shared_ptr<UIViewController>& screen, bool toldOfLogout = false) {
    if (!w.tap(barButton(screen, true), "settings button")) return false;
    if (!w.waitFor([&] { return screen->view()->viewWithTag(kSettingsMenuTag) != nullptr; })) return w.fail("no settings menu");
    if (!w.driver().tapText("退出")) return w.fail("退出: " + w.driver().lastError());
    if (!w.waitFor([] { return UIActionSheet::topSheet() != nullptr; })) return w.fail("no logout question");
    if (!w.driver().tapText("退出登录")) return w.fail("退出登录: " + w.driver().lastError());
    if (!w.waitForTop<RootViewController>("login page after logout")) return false;
    return !toldOfLogout || (alertUp(w, "after the logout") && pressAlert(w, "确定"));
}

bool registration(TourWalker& w, const std::string& number, const std::string& code) {
    if (!w.driver().tapText("立即注册")) return w.fail("立即注册: " + w.driver().lastError());
    if (!w.waitForTop<Register_1_ViewController>("registration")) return false;
    auto reg = w.topAs<Register_1_ViewController>();
    if (!w.shot("register")) return false;

    if (!type(w, reg->myTextField(), number, "number field") || !type(w, reg->myPwdField(), "plumet456", "password field"))
        return false;
    if (!w.driver().tapText("获取")) return w.fail("获取: " + w.driver().lastError());
    if (!alertUp(w, "confirming the number") || !pressAlert(w, "确定")) return false;
    if (!w.waitFor([&] { return reg->countdown().isCounting() && UIAlertView::topAlert() != nullptr; }))
        return w.fail("the code was not sent");
    if (!pressAlert(w, "确定")) return false;
    if (!type(w, reg->myTextField2(), code, "code field")) return false;
    reg->onClick();
    if (!w.shot("register-counting")) return false;

    if (!w.driver().tapText("MorvalePlumet注册使用协议")) return w.fail("agreement: " + w.driver().lastError());
    if (!w.waitForTop<PreviewViewController>("agreement page")) return false;
    auto agreement = w.topAs<PreviewViewController>();
    if (!w.shot("register-agreement")) return false;
    // Its own back button, or the bar's.
    auto back = barButton(agreement, false);
    if (!back) {
        auto bars = w.driver().findAllContainingText("\xe2\x80\xb9");
        if (!bars.empty()) back = bars.front();
    }
    if (!w.tap(back, "agreement back button")) return false;
    if (!w.waitFor([&] { return w.presentedTop() == reg; })) return w.fail("back from the agreement");

    if (!w.driver().tapText("马上注册")) return w.fail("马上注册: " + w.driver().lastError());
    if (!w.waitFor([] {
            auto a = UIAlertView::topAlert();
            return a && a->tag() == Register_1_ViewController::kFinalAlertTag;
        }))
        return w.fail("the registration was not accepted");
    if (!pressAlert(w, "确定")) return false;
    return w.waitForTop<Register_6_ViewController>("store creation");
}

bool storeCreation(TourWalker& w) {
    auto store = w.topAs<Register_6_ViewController>();
    if (!w.shot("store-create")) return false;
    if (!w.tap(store->addBtn(), "logo button")) return false;
    if (!w.waitFor([] { return UIActionSheet::topSheet() != nullptr; })) return w.fail("no picture source sheet");
    if (!w.shot("store-logo-source")) return false;
    if (!w.driver().tapText("本地相册")) return w.fail("本地相册: " + w.driver().lastError());
    auto pickerUp = [&] { return std::dynamic_pointer_cast<UIImagePickerController>(store->presentedViewController()); };
    if (!w.waitFor([&] { return pickerUp() != nullptr; })) return w.fail("no photo picker");
    auto picker = pickerUp();
    std::shared_ptr<UIView> widePhoto;   // the first thumbnail: the wide sample photo
    for (const auto& v : picker->topViewController()->view()->subviews())
        if (std::dynamic_pointer_cast<UIButton>(v)) {
            widePhoto = v;
            break;
        }
    if (!w.tap(widePhoto, "wide photo")) return false;
    if (!w.waitFor([&] { return w.presentedTop() == store && !store->shopImageView()->isHidden(); }))
        return w.fail("the picked photo is not shown");
    if (!w.shot("store-logo-chosen")) return false;

    if (!w.tap(barButton(store, true), "下一步")) return false;
    if (!alertUp(w, "confirming the name") || !pressAlert(w, "确定")) return false;
    if (!w.waitFor([] { return UIAlertView::topAlert() != nullptr; })) return w.fail("no answer to the creation");
    if (UIAlertView::topAlert()->message() != "恭喜您，MorvalePlumet创建成功!")
        return w.fail("the store was not created: " + UIAlertView::topAlert()->message());
    if (!w.shot("store-created")) return false;
    if (!pressAlert(w, "确定")) return false;
    if (!w.waitForTop<MyShop_1_ViewController>("the new store's home screen")) return false;
    auto home = w.topAs<MyShop_1_ViewController>();
    if (!w.waitFor([&] { return home->core()->storeInfo.has_value(); })) return w.fail("no store record on the new home");
    // A new store has no products yet, and its home says so.
    if (!alertUp(w, "on the new store's empty list") || !pressAlert(w, "确定")) return false;
    if (!w.shot("store-home")) return false;
    // The settings menu with the logout is on the me panel.
    if (!w.tap(home->core()->m_sale, "me panel button")) return false;
    // Nor a bank card, which the me panel says.
    if (!alertUp(w, "on the new store's missing bank card") || !pressAlert(w, "确定")) return false;
    return logOut(w, home, true);
}

bool forgottenPassword(TourWalker& w, const std::string& code) {
    if (!w.driver().tapText("忘记密码")) return w.fail("忘记密码: " + w.driver().lastError());
    if (!w.waitForTop<ForgetPasswordViewController>("forgotten password")) return false;
    auto forgot = w.topAs<ForgetPasswordViewController>();
    if (!w.waitFor([&] { return !forgot->isWaiting(); })) return w.fail("the code was not sent");
    if (!type(w, forgot->myTextField(), code, "code field")) return false;
    forgot->onClickScreen();
    if (!w.shot("forgot-code")) return false;
    if (!w.tap(barButton(forgot, true), "下一步")) return false;
    if (!w.waitForTop<ResetPasswordViewController>("new password")) return false;
    auto reset = w.topAs<ResetPasswordViewController>();
    for (const auto& field : reset->field())
        if (!type(w, field, "plumet789", "new password field")) return false;
    reset->onClick();
    if (!w.shot("new-password")) return false;
    if (!w.driver().tapText("改好了")) return w.fail("改好了: " + w.driver().lastError());
    if (!alertUp(w, "after the new password")) return false;
    if (UIAlertView::topAlert()->message() != "修改密码成功!") return w.fail("no new password: " + UIAlertView::topAlert()->message());
    if (!w.shot("new-password-done")) return false;
    if (!pressAlert(w, "确定")) return false;
    if (!w.waitFor([&] { return w.presentedTop() == forgot; })) return w.fail("not back on the code screen");
    if (!w.tap(barButton(forgot, false), "back button")) return false;
    if (!alertUp(w, "leaving the code screen") || !pressAlert(w, "确定")) return false;
    return w.waitForTop<RootViewController>("login page");
}

}  // namespace

bool walkAccount(TourWalker& w) {
    const std::string code = Settings::shared().string("demo.sms_code");
    if (code.empty()) return w.fail("the setting demo.sms_code names no code to type");
    if (!w.toTabRoot(2)) return false;
    auto me = w.topAs<MySalesViewController_iPhone>();
    if (!me) return w.fail("no Me tab");
    if (!logOut(w, me)) return false;
    const std::string number = unusedNumber();
    return registration(w, number, code) && storeCreation(w) && forgottenPassword(w, code);
}
