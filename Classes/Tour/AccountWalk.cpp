// A new storekeeper registers from the login page, creates the store with a picked logo and reaches
// its home screen; there changes the password, fills the profile and the e-mail address, binds a bank
// card and changes the mobile number, which ends the session; on the login page that offers the new
// number, the same storekeeper sets a new password by text-message code.
#include <fstream>
#include <sstream>
#include "Account/BingCardViewController.h"
#include "Account/ChangePasswordViewController.h"
#include "Account/ForgetPasswordViewController.h"
#include "Foundation/NSBundle.h"
#include "Home/Views/HomeScreenCore.h"
#include "Account/ModifyMailViewController.h"
#include "Account/ModifyPhoneViewController.h"
#include "Home/Views/MyShop_1_ViewController.h"
#include "Home/MySalesViewController_iPhone.h"
#include "Account/MyProfileViewController.h"
#include "Information/PreviewViewController.h"
#include "Account/Register_1_ViewController.h"
#include "Account/Register_6_ViewController.h"
#include "Account/ResetPasswordViewController.h"
#include "AppShell/RootViewController.h"
#include "Tour/TourWalker.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIImagePickerController.h"

namespace {

// The tag fromSettingsMenu looks for under the screen's view; a view with this tag appearing tells
// the walk that the settings menu has opened.
constexpr long kSettingsMenuTag = 1101;

// The tour registers the same numbers every time, against a service in its first state, so its
// pictures are the same every time.
constexpr const char* kRegisteredNumber = "13900000001";
// walkAccount passes this as the fresh number. changeNumber moves the store to it, the login page
// must then offer it, and forgottenPassword looks up its reset code under it.
constexpr const char* kChangedNumber = "13600000002";

// The code of the latest text message to the number on the road ("register", "reset", "change"), as
// the service wrote it to its outbox, the file the setting service.outbox names; "" when none.
std::string sentCode(const std::string& number, const std::string& road) {
    // Reads every line and keeps the last one that matches, so when one number has several codes
    // on one road, the code written last wins. A file that cannot be opened reads as empty and
    // gives "". Each line must split on white space into at least five fields: a day and a time,
    // then the number, the road and the code. Example: the lines "a b 13900000001 register 4711"
    // and "a b 13900000001 register 5820" give "5820". A line for another number or road, or one
    // with fewer fields, is passed over.
    std::ifstream in(Settings::shared().string("service.outbox"));
    std::string line, code;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string day, time, mobile, way, sent;
        if (fields >> day >> time >> mobile >> way >> sent && mobile == number && way == road) code = sent;
    }
    return code;
}

// A code that is not where the tour looks: most often the outbox of another service than the one the
// app calls (a tour started by hand, without scripts/run, reads the shipped setting's).
bool noCode(TourWalker& w, const std::string& what) {
    // Always ends in w.fail and returns its result. The message names the outbox path actually
    // read, so a wrong setting shows in the report.
    return w.fail("no " + what + " in the outbox " + Settings::shared().string("service.outbox") +
                  " (the setting service.outbox, or PLUMET_SERVICE_OUTBOX: the outbox.txt in the home of the service the app calls)");
}

// Taps the field, then types through the driver. If the tap fails, nothing is typed, and either
// failure is reported with the driver's last error.
bool type(TourWalker& w, const std::shared_ptr<UITextField>& field, const std::string& text, const std::string& what) {
    return (w.tap(field, what) && w.driver().typeText(text)) || w.fail(what + ": " + w.driver().lastError());
}

// Waits for any alert at all; callers check afterwards which alert it is, by its message or tag.
bool alertUp(TourWalker& w, const std::string& what) {
    return w.waitFor([] { return UIAlertView::topAlert() != nullptr; }) || w.fail("no alert " + what);
}

bool pressAlert(TourWalker& w, const std::string& title) {
    return w.driver().pressAlertButton(title) || w.fail(title + ": " + w.driver().lastError());
}

// The walk taps a bar item's custom view; with no item on that side the result is nullptr.
std::shared_ptr<UIView> barButton(const std::shared_ptr<UIViewController>& screen, bool right) {
    auto item = right ? screen->navigationItem()->rightBarButtonItem() : screen->navigationItem()->leftBarButtonItem();
    return item ? item->customView() : nullptr;
}

// An entry of the settings menu, from a screen with the settings button.
bool fromSettingsMenu(TourWalker& w, const std::shared_ptr<UIViewController>& screen, const std::string& entry) {
    // The menu is waited for under the given screen's view, but the entry is then tapped by its
    // text wherever the driver finds it.
    if (!w.tap(barButton(screen, true), "settings button")) return false;
    if (!w.waitFor([&] { return screen->view()->viewWithTag(kSettingsMenuTag) != nullptr; })) return w.fail("no settings menu");
    return w.driver().tapText(entry) || w.fail(entry + ": " + w.driver().lastError());
}

// The settings menu's "退出" and the question's "退出登录".
bool logOut(TourWalker& w, const std::shared_ptr<UIViewController>& screen) {
    // Three steps in order: the menu entry, the action sheet it raises, then the sheet's
    // confirming entry. Success is the login page on top.
    if (!fromSettingsMenu(w, screen, "退出")) return false;
    if (!w.waitFor([] { return UIActionSheet::topSheet() != nullptr; })) return w.fail("no logout question");
    if (!w.driver().tapText("退出登录")) return w.fail("退出登录: " + w.driver().lastError());
    return w.waitForTop<RootViewController>("login page after logout");
}

// Back to `screen` with the top screen's back button.
bool backTo(TourWalker& w, const std::shared_ptr<UIViewController>& screen, const std::string& what) {
    // The back button is the current top screen's, not `screen`'s. Arrival is judged by pointer
    // identity, so `screen` must be the very controller expected underneath.
    if (!w.tap(barButton(w.presentedTop(), false), what + " back button")) return false;
    return w.waitFor([&] { return w.presentedTop() == screen; }) || w.fail("not back from " + what);
}

// Starts on the login page and ends on the store-creation screen. The number and password go in
// first, and the code request raises a confirming alert. Only once the service has sent a code is
// it read back from the outbox and typed in. The agreement is visited and left before the final
// submit.
bool registration(TourWalker& w, const std::string& number) {
    if (!w.driver().tapText("立即注册")) return w.fail("立即注册: " + w.driver().lastError());
    if (!w.waitForTop<Register_1_ViewController>("registration")) return false;
    auto reg = w.topAs<Register_1_ViewController>();
    if (!w.shot("register")) return false;

    // This password is the one changePassword later types as the current password, so the two must
    // stay equal.
    if (!type(w, reg->myTextField(), number, "number field") || !type(w, reg->myPwdField(), "plumet456", "password field"))
        return false;
    if (!w.driver().tapText("获取")) return w.fail("获取: " + w.driver().lastError());
    if (!alertUp(w, "confirming the number") || !pressAlert(w, "确定")) return false;
    // Both must hold: the countdown running and a second alert up. If no code was sent, the
    // countdown never starts, and the text of whatever alert is up is added to the failure.
    if (!w.waitFor([&] { return reg->countdown().isCounting() && UIAlertView::topAlert() != nullptr; })) {
        // Most often the number is taken: the tour expects a service in its first state.
        auto alert = UIAlertView::topAlert();
        return w.fail("no code was sent to " + number + (alert ? ": " + alert->message() : std::string()));
    }
    if (!pressAlert(w, "确定")) return false;
    // Read only after the countdown has started, which is the sign that the service took the
    // request.
    const std::string code = sentCode(number, "register");
    if (code.empty()) return noCode(w, "registration code");
    if (!type(w, reg->myTextField2(), code, "code field")) return false;
    // The controller's handler is called directly, not through a tap, before the picture is taken.
    reg->onClick();
    if (!w.shot("register-counting")) return false;

    if (!w.driver().tapText("MorvalePlumet注册使用协议")) return w.fail("agreement: " + w.driver().lastError());
    if (!w.waitForTop<PreviewViewController>("agreement page")) return false;
    auto agreement = w.topAs<PreviewViewController>();
    if (!w.shot("register-agreement")) return false;
    // Its own back button, or the bar's.
    auto back = barButton(agreement, false);
    // Without a left bar item that has a custom view, the first view whose text contains the given
    // byte sequence is used instead; with neither, back stays null.
    if (!back) {
        auto bars = w.driver().findAllContainingText("\xe2\x80\xb9");
        if (!bars.empty()) back = bars.front();
    }
    if (!w.tap(back, "agreement back button")) return false;
    // Compared by pointer, so the return must reach the same registration controller the walk
    // filled in.
    if (!w.waitFor([&] { return w.presentedTop() == reg; })) return w.fail("back from the agreement");

    if (!w.driver().tapText("马上注册")) return w.fail("马上注册: " + w.driver().lastError());
    // Only an alert with kFinalAlertTag counts. Any other alert leaves the wait to run out, which
    // is reported as a refusal.
    if (!w.waitFor([] {
            auto a = UIAlertView::topAlert();
            return a && a->tag() == Register_1_ViewController::kFinalAlertTag;
        }))
        return w.fail("the registration was not accepted");
    if (!pressAlert(w, "确定")) return false;
    return w.waitForTop<Register_6_ViewController>("store creation");
}

// Expects the store-creation screen on top, as registration leaves it. The logo comes from the
// photo picker through the source sheet, then the name is confirmed. The store counts as created
// only on the exact success message. The walk then waits on the new home until its store record
// has loaded, and closes the two alerts a new store raises.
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
    // Takes the first UIButton in subview order; with none, widePhoto stays null.
    for (const auto& v : picker->topViewController()->view()->subviews())
        if (std::dynamic_pointer_cast<UIButton>(v)) {
            widePhoto = v;
            break;
        }
    if (!w.tap(widePhoto, "wide photo")) return false;
    // Both must hold: the picker gone from on top of the store screen, and the logo image view no
    // longer hidden.
    if (!w.waitFor([&] { return w.presentedTop() == store && !store->shopImageView()->isHidden(); }))
        return w.fail("the picked photo is not shown");
    if (!w.shot("store-logo-chosen")) return false;

    if (!w.tap(barButton(store, true), "下一步")) return false;
    if (!alertUp(w, "confirming the name") || !pressAlert(w, "确定")) return false;
    if (!w.waitFor([] { return UIAlertView::topAlert() != nullptr; })) return w.fail("no answer to the creation");
    // Any message but the exact success text fails, with that message in the report.
    if (UIAlertView::topAlert()->message() != "恭喜您，MorvalePlumet创建成功!")
        return w.fail("the store was not created: " + UIAlertView::topAlert()->message());
    if (!w.shot("store-created")) return false;
    if (!pressAlert(w, "确定")) return false;
    if (!w.waitForTop<MyShop_1_ViewController>("the new store's home screen")) return false;
    auto home = w.topAs<MyShop_1_ViewController>();
    if (!w.waitFor([&] { return home->core()->storeInfo.has_value(); })) return w.fail("no store record on the new home");
    // A new store has no products yet, and its home says so.
    if (!alertUp(w, "on the new store's empty list") || !pressAlert(w, "确定")) return false;
    // The picture is taken only after the empty-list alert has been closed.
    if (!w.shot("store-home")) return false;
    // The settings menu and the bank-card entry are on the me panel.
    if (!w.tap(home->core()->m_sale, "me panel button")) return false;
    // Nor a bank card, which the me panel says.
    return alertUp(w, "on the new store's missing bank card") && pressAlert(w, "确定");
}

// Runs from the settings menu on the new home. The three fields get the registration password and
// then the new one twice. Success is the exact message, and the walk must land on the same home
// controller again.
bool changePassword(TourWalker& w, const std::shared_ptr<MyShop_1_ViewController>& home) {
    if (!fromSettingsMenu(w, home, "修改密码")) return false;
    if (!w.waitForTop<ChangePasswordViewController>("change of password")) return false;
    auto screen = w.topAs<ChangePasswordViewController>();
    const char* const typed[] = {"plumet456", "plumet567", "plumet567"};
    for (size_t i = 0; i < 3; ++i)
        if (!type(w, screen->field()[i], typed[i], "password field")) return false;
    // Called directly after the typing, before the picture.
    screen->onClick();
    if (!w.shot("change-password")) return false;
    if (!w.driver().tapText("改好了")) return w.fail("改好了: " + w.driver().lastError());
    if (!alertUp(w, "after the change of password")) return false;
    if (UIAlertView::topAlert()->message() != "修改密码成功!") return w.fail("password not changed: " + UIAlertView::topAlert()->message());
    if (!pressAlert(w, "确定")) return false;
    return w.waitFor([&] { return w.presentedTop() == home; }) || w.fail("not back home from the change of password");
}

// Returns nullptr on any failure, with the failure already reported. The profile counts as loaded
// only when its first field shows `number`, so `number` must be the store's current mobile number.
std::shared_ptr<MyProfileViewController> openProfile(TourWalker& w, const std::shared_ptr<MyShop_1_ViewController>& home,
                                                     const std::string& number) {
    if (!fromSettingsMenu(w, home, "我的资料") || !w.waitForTop<MyProfileViewController>("profile")) return nullptr;
    auto profile = w.topAs<MyProfileViewController>();
    if (!w.waitFor([&] { return profile->field()[0]->text() == number; })) {
        w.fail("the profile did not load");
        return nullptr;
    }
    return profile;
}

// The profile's "修 改" beside the number (upper) or the e-mail address (lower).
std::shared_ptr<UIView> changeButton(TourWalker& w, bool mail) {
    // Among the views whose text is exactly that label, only buttons count; the lower one is taken
    // for the address, the upper one for the number. Example: buttons at y 120 and y 260 give 260
    // for mail and 120 for the number. With a single button, both choices give it.
    std::shared_ptr<UIView> found;
    for (const auto& v : w.driver().findAllByText("修 改")) {
        if (!std::dynamic_pointer_cast<UIButton>(v)) continue;
        if (!found || (mail ? v->frame().origin.y > found->frame().origin.y : v->frame().origin.y < found->frame().origin.y))
            found = v;
    }
    return found;
}

bool profileAndMail(TourWalker& w, const std::shared_ptr<MyShop_1_ViewController>& home, const std::string& number) {
    // The same address goes into every field of the e-mail screen. After the alert, the walk goes
    // back to the profile and checks that its second field shows the address before returning
    // home.
    auto profile = openProfile(w, home, number);
    if (!profile || !w.shot("profile")) return false;
    if (!w.tap(changeButton(w, true), "e-mail change button")) return false;
    if (!w.waitForTop<ModifyMailViewController>("change of e-mail address")) return false;
    auto mail = w.topAs<ModifyMailViewController>();
    if (!w.shot("mail")) return false;
    for (const auto& field : mail->field())
        if (!type(w, field, "mei@plumet.cn", "e-mail field")) return false;
    mail->onClick();
    if (!w.driver().tapText("改好了")) return w.fail("改好了: " + w.driver().lastError());
    if (!alertUp(w, "after the e-mail address") || !pressAlert(w, "确定")) return false;
    if (!backTo(w, profile, "the change of e-mail address")) return false;
    if (profile->field()[1]->text() != "mei@plumet.cn") return w.fail("the profile does not show the new address");
    if (!w.shot("profile-mail")) return false;
    return backTo(w, home, "the profile");
}

bool bankCard(TourWalker& w, const std::shared_ptr<MyShop_1_ViewController>& home) {
    // The entry is found on the me panel by its button's image name. The loop does not stop at a
    // match, so the last matching button is taken. Success needs both the tagged bound alert and,
    // back on home, m_isBank set.
    std::shared_ptr<UIView> entry;
    for (const auto& v : home->core()->mySalePage->subviews())
        if (auto b = std::dynamic_pointer_cast<UIButton>(v); b && b->imageForState(UIControlStateNormal) &&
                                                              b->imageForState(UIControlStateNormal)->name() == "kq_sale_card.png")
            entry = b;
    if (!w.tapOnlyOn(entry, "bank-card entry")) return false;
    if (!w.waitForTop<BingCardViewController>("bank card")) return false;
    auto card = w.topAs<BingCardViewController>();
    if (!w.shot("bank-card")) return false;
    if (!type(w, card->firstTextField(), "梅小花", "holder field")) return false;
    // img() index 1 is the row tapped to open the bank list; rows 2 to 4 are used below for
    // scrolling.
    if (!w.tap(card->img()[1], "bank row")) return false;
    if (!w.waitFor([&] { return card->isOpened(); })) return w.fail("the bank list did not open");
    if (!w.shot("bank-card-list")) return false;
    if (!w.driver().tapText("招商银行")) return w.fail("招商银行: " + w.driver().lastError());
    if (!w.waitFor([&] { return !card->isOpened(); })) return w.fail("the bank list did not close");
    // With the keyboard up the form ends at its top: the lower rows are scrolled into sight first.
    auto typeInRow = [&](size_t row, const std::shared_ptr<UITextField>& field, const std::string& text, const std::string& what) {
        // Scrolls the row's image frame into view, without animation, before the field in that row
        // is tapped.
        card->my_scroll()->scrollRectToVisible(card->img()[row]->frame(), false);
        return type(w, field, text, what);
    };
    // Rows 2, 3 and 4 pair with fifthTextField, thirdTextField and fourTextField as named; the
    // card number is typed twice, the same both times.
    if (!typeInRow(2, card->fifthTextField(), "上海 静安支行", "branch field") ||
        !typeInRow(3, card->thirdTextField(), "6226090211113333", "card number field") ||
        !typeInRow(4, card->fourTextField(), "6226090211113333", "repeated card number field"))
        return false;
    card->onViewClick();
    if (!w.driver().tapText("完 成")) return w.fail("完 成: " + w.driver().lastError());
    if (!alertUp(w, "confirming the card") || !pressAlert(w, "确定")) return false;
    // Only the alert tagged kBoundAlertTag means the card was bound; the confirming alert before
    // it has already been pressed away.
    if (!w.waitFor([] {
            auto a = UIAlertView::topAlert();
            return a && a->tag() == BingCardViewController::kBoundAlertTag;
        }))
        return w.fail("the card was not bound");
    if (!w.shot("bank-card-bound")) return false;
    if (!pressAlert(w, "OK")) return false;
    // Both must hold at once: home on top, and its core reporting a bank card.
    return w.waitFor([&] { return w.presentedTop() == home && home->core()->m_isBank; }) ||
           w.fail("not back home with a bound card");
}

// Ends on the login page, which offers the new number.
bool changeNumber(TourWalker& w, const std::shared_ptr<MyShop_1_ViewController>& home, const std::string& number,
                  const std::string& fresh) {
    // `number` must still be current, since openProfile waits for it in the first field. The fresh
    // number is typed, and its code is read from the outbox under the road "change". After the
    // success message and OK, the session is over.
    if (!openProfile(w, home, number)) return false;
    if (!w.tap(changeButton(w, false), "number change button")) return false;
    if (!w.waitForTop<ModifyPhoneViewController>("change of mobile number")) return false;
    auto phone = w.topAs<ModifyPhoneViewController>();
    if (!type(w, phone->myTextField(), fresh, "new number field")) return false;
    phone->onClick();
    if (!w.driver().tapText("获取")) return w.fail("获取: " + w.driver().lastError());
    if (!alertUp(w, "confirming the new number") || !pressAlert(w, "确定")) return false;
    // Unlike registration, only the countdown is waited for; no second alert is expected here.
    if (!w.waitFor([&] { return phone->countdown().isCounting(); })) return w.fail("no code for the new number");
    if (!w.shot("change-number")) return false;
    const std::string code = sentCode(fresh, "change");
    if (code.empty()) return noCode(w, "code for the new number");
    if (!type(w, phone->myTextField2(), code, "code field")) return false;
    phone->onClick();
    if (!w.driver().tapText("保存")) return w.fail("保存: " + w.driver().lastError());
    if (!alertUp(w, "after the change of number")) return false;
    if (UIAlertView::topAlert()->message() != "手机号码修改成功!") return w.fail("number not changed: " + UIAlertView::topAlert()->message());
    if (!w.shot("change-number-done")) return false;
    if (!pressAlert(w, "OK")) return false;
    if (!w.waitForTop<RootViewController>("login page after the change of number")) return false;
    return w.topAs<RootViewController>()->firstTextField()->text() == fresh || w.fail("the login page does not offer the new number");
}

bool forgottenPassword(TourWalker& w, const std::string& number) {
    // Expects the login page on top showing `number`, as changeNumber leaves it; no number is
    // typed here. The walk only waits for the screen to stop waiting, then reads the code under
    // the road "reset". Every field of the next screen gets the same new password. Leaving the
    // code screen afterwards raises a question that must be confirmed before the login page
    // returns.
    if (!w.driver().tapText("忘记密码")) return w.fail("忘记密码: " + w.driver().lastError());
    if (!w.waitForTop<ForgetPasswordViewController>("forgotten password")) return false;
    auto forgot = w.topAs<ForgetPasswordViewController>();
    // Only the end of the wait is checked; whether a code was really written is left to the outbox
    // lookup.
    if (!w.waitFor([&] { return !forgot->isWaiting(); })) return w.fail("the code was not sent");
    const std::string code = sentCode(number, "reset");
    if (code.empty()) return noCode(w, "reset code");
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
    // Starts from the Me tab of the demo account's session, logs out and runs the steps in order,
    // each only if the one before succeeded. changeNumber must follow the steps that find the
    // store's profile by the first number, and forgottenPassword needs the login page it leaves.
    // Against a service not in its first state, the registration most often fails.
    if (!w.toTabRoot(2)) return false;
    auto me = w.topAs<MySalesViewController_iPhone>();
    if (!me) return w.fail("no Me tab");
    if (!logOut(w, me)) return false;
    const std::string number = kRegisteredNumber, fresh = kChangedNumber;
    if (!registration(w, number) || !storeCreation(w)) return false;
    auto home = w.topAs<MyShop_1_ViewController>();
    if (!home) return w.fail("not on the new store's home screen");
    return changePassword(w, home) && profileAndMail(w, home, number) && bankCard(w, home) &&
           changeNumber(w, home, number, fresh) && forgottenPassword(w, fresh);
}
