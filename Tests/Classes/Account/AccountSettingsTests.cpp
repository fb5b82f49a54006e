/*
 * Drives the account settings screens (change of password, profile, e-mail binding and change of
 * number) through the tap driver against the in-process service, each fixture first registering a
 * fresh storekeeper whose password is "secret12". A test scripts the service's next answer for one
 * operation as held, closed, a code with a message or raw result text, taps a screen's button,
 * then waits in real time for requests and alerts. It then checks what was sent, which alert came
 * up and what the keychain and user defaults keep. Held answers let a test act while a request is
 * out and release it later, and a restart shows what the next start logs in with.
 */
#include <optional>
#include "AccountFixture.h"
#include "Account/ChangePasswordViewController.h"
#include "Foundation/Keychain.h"
#include "Account/ModifyMailViewController.h"
#include "Account/ModifyPhoneViewController.h"
#include "Account/MyProfileViewController.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UINavigationController.h"

namespace {

// The fixture ends its SetUp on the change password screen of a newly registered store, with the
// service's request log emptied.
class ChangePassword : public AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        number = freshNumber();
        freshStorekeeper(number, "secret12");
        // An ASSERT inside freshStorekeeper returns only from that helper, so this check is what
        // stops SetUp before it opens the settings menu on an app that never reached the tab bar.
        ASSERT_FALSE(HasFatalFailure());
        screen = openFromSettings<ChangePasswordViewController>("修改密码");
        ASSERT_TRUE(screen);
        // Registration, store creation and the silent login all sent requests; clearing them makes
        // every count of "ChangePassword" in a test start at zero.
        service_->clearRequests();
    }
    // Index 0 is the current password, 1 the new one and 2 its repeat; setting the text alone
    // sends nothing until "改好了" is tapped.
    void fill(const std::string& current, const std::string& fresh, const std::string& again) {
        screen->field()[0]->setText(current);
        screen->field()[1]->setText(fresh);
        screen->field()[2]->setText(again);
    }
    std::string number;
    std::shared_ptr<ChangePasswordViewController> screen;
};

// The cases run in order on the same screen, so each blocked case must both show its alert and
// leave the request count at zero.
TEST_F(ChangePassword, TheFieldsAreCheckedInOrderAndAnyLengthIsSent) {
    struct Case {
        const char* current;
        const char* fresh;
        const char* again;
        const char* alert;   // nullptr: sent
    };
    // The first four cases each leave one field or more empty and share one alert, so emptiness is
    // checked before the repeat is compared; the fifth differs only in its repeat, "abc" against
    // "abd".
    const Case cases[] = {
        {"", "", "", "密码不能为空"},
        {"", "abc", "abc", "密码不能为空"},
        {"secret12", "", "abc", "密码不能为空"},
        {"secret12", "abc", "", "密码不能为空"},
        {"secret12", "abc", "abd", "您两次输入的密码不相同，请再次输入"},
        {"secret12", "x", "x", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.current) + "|" + c.fresh + "|" + c.again);
        fill(c.current, c.fresh, c.again);
        ASSERT_TRUE(driver_->tapText("改好了"));
        // The one case without an alert is only tapped here; its request and the service's answer
        // are awaited after the loop.
        if (c.alert) {
            EXPECT_EQ(alertMessage(), c.alert);
            press(0);
            EXPECT_EQ(sentCount("ChangePassword"), 0u);
        }
    }
    // With a before count of 0 this waits until the single request from the last case has reached
    // the service.
    ASSERT_TRUE(sentMore("ChangePassword", 0));
    EXPECT_EQ(lastSent("ChangePassword"), (Json{{"Oldpassword", "secret12"}, {"Newpassword", "x"}}));
    ASSERT_TRUE(alertShown());
    EXPECT_EQ(alertMessage(), "请设置密码（6-16位数字和字母）") << "the service refuses one character and says why";
    press(0);
    // The refusal leaves the password stored at registration in place.
    EXPECT_EQ(Keychain::shared().stringForItem("PASSWORD"), "secret12");
    EXPECT_TRUE(screen->field()[0]->isSecureTextEntry());
}

TEST_F(ChangePassword, A200KeepsTheNewPasswordBeforeTheAlertAndTheNextStartUsesIt) {
    fill("secret12", "secret34", "secret34");
    // A held answer stays with the service until releaseHeld, which keeps this first request out
    // while the test acts.
    service_->scriptNext("ChangePassword", ScriptedAnswer::held());
    ASSERT_TRUE(driver_->tapText("改好了"));
    ASSERT_TRUE(sentMore("ChangePassword", 0));
    // Only the new field changes, so the new and repeated fields now differ.
    screen->field()[1]->setText("typedlater");
    ASSERT_TRUE(driver_->tapText("改好了"));
    // Even with the mismatched fields no alert comes up: the tap made while the first request is
    // out only waits.
    EXPECT_FALSE(UIAlertView::topAlert());
    service_->releaseHeld();
    ASSERT_TRUE(alertShown(5));
    EXPECT_EQ(alertMessage(), "修改密码成功!");
    EXPECT_EQ(sentCount("ChangePassword"), 1u) << "the second tap waited";
    // The keychain holds the sent "secret34", not the "typedlater" typed during the wait, already
    // before the alert is pressed.
    EXPECT_EQ(Keychain::shared().stringForItem("PASSWORD"), "secret34") << "what was sent, before the alert is closed";
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().objectForKey("PASSWORD"));
    press(0);
    driver_->advance(0.5);
    EXPECT_FALSE(visible<ChangePasswordViewController>()) << "its button goes back";

    // The restart's silent login sends "VerifyAccount" with the password in the keychain, so its
    // last request shows which one was kept.
    restart();
    ASSERT_TRUE(waitFor([this] { return tabs() != nullptr; }));
    EXPECT_EQ(sentData(service_->requests("VerifyAccount").back()).value("password", ""), "secret34");
}

// The service changed the password, but its answer was lost: the next start logs in with the new one.
TEST_F(ChangePassword, ALostAnswerKeepsTheNewPasswordPendingAndTheSilentLoginTriesIt) {
    fill("secret12", "secret34", "secret34");
    // The app's wait is long enough for the request to reach the service on a busy machine; the
    // answer is held until the app has given up.
    Settings::shared().set("service.request_timeout", 1.0);
    // With the one second timeout set above, the app gives up while the service still holds this
    // answer.
    service_->scriptNext("ChangePassword", ScriptedAnswer::held());
    ASSERT_TRUE(driver_->tapText("改好了"));
    // The held count reaching 1 shows the request reached the service before the app gave up.
    ASSERT_TRUE(replied([] { return service_->heldAnswers() == 1; }));
    ASSERT_TRUE(alertShown());
    EXPECT_NE(alertMessage(), "修改密码成功!");
    EXPECT_EQ(Keychain::shared().stringForItem("PASSWORD"), "secret12");
    // The new password is kept aside under the pending item, not as the password, while the
    // outcome is unknown.
    EXPECT_EQ(Keychain::shared().stringForItem(ServiceRequestKit::kPendingPasswordItem), "secret34");
    // Clearing the setting before the restart lets the later logins use the usual wait.
    Settings::shared().set("service.request_timeout", nullptr);
    service_->releaseHeld();   // the service makes the change after the app gave up

    restart();
    ASSERT_TRUE(waitFor([this] { return tabs() != nullptr; })) << "not put out";
    const auto logins = service_->requests("VerifyAccount");
    // Two logins: the kept password is tried first and the pending one second.
    ASSERT_EQ(logins.size(), 2u);
    EXPECT_EQ(sentData(logins[0]).value("password", ""), "secret12");
    EXPECT_EQ(sentData(logins[1]).value("password", ""), "secret34");
    EXPECT_EQ(Keychain::shared().stringForItem("PASSWORD"), "secret34") << "the one that works is kept";
    EXPECT_FALSE(Keychain::shared().stringForItem(ServiceRequestKit::kPendingPasswordItem));
}

// The answer was lost before the service changed anything: the kept password holds, the pending one goes.
TEST_F(ChangePassword, ALostAnswerWithoutAChangeKeepsTheOldPassword) {
    fill("secret12", "secret34", "secret34");
    // A closed answer ends the request without the service changing anything.
    service_->scriptNext("ChangePassword", ScriptedAnswer::closed());
    ASSERT_TRUE(driver_->tapText("改好了"));
    ASSERT_TRUE(alertShown());
    EXPECT_EQ(Keychain::shared().stringForItem(ServiceRequestKit::kPendingPasswordItem), "secret34");
    press(0);

    restart();
    ASSERT_TRUE(waitFor([this] { return tabs() != nullptr; }));
    // A single login means the kept password was accepted and the pending one was never tried, yet
    // it is still removed.
    ASSERT_EQ(service_->requests("VerifyAccount").size(), 1u);
    EXPECT_EQ(Keychain::shared().stringForItem("PASSWORD"), "secret12");
    EXPECT_FALSE(Keychain::shared().stringForItem(ServiceRequestKit::kPendingPasswordItem));
}

TEST_F(ChangePassword, AnExpiredTokenIsRenewedSilently) {
    // value_or("") lets an absent token compare as an empty string in the wait below.
    const std::string before = NSUserDefaults::standardUserDefaults().stringForKey("received_token").value_or("");
    // The service now answers requests carrying this token as expired, so the save must go through
    // a renewal first.
    service_->expireToken(before);
    fill("secret12", "secret34", "secret34");
    ASSERT_TRUE(driver_->tapText("改好了"));
    ASSERT_TRUE(sentMore("assign_new_access_token", 0));
    ASSERT_TRUE(replied([&] { return NSUserDefaults::standardUserDefaults().stringForKey("received_token") != before; }));
    EXPECT_FALSE(UIAlertView::topAlert());
    EXPECT_EQ(Keychain::shared().stringForItem("PASSWORD"), "secret12");
    // After the renewal the change is not sent again, which is why the keychain still holds the
    // old password.
    EXPECT_EQ(sentCount("ChangePassword"), 1u) << "not repeated";
}

}  // namespace

namespace {

// Unlike ChangePassword, SetUp stops on the tab bar; each test opens the profile itself, after
// scripting its reply where needed.
class Profile : public AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        number = freshNumber();
        freshStorekeeper(number, "secret12");
        ASSERT_FALSE(HasFatalFailure());
    }
    // Each call goes through the Me tab's settings menu, so a new profile screen fetches
    // "getMyProfile" again.
    std::shared_ptr<MyProfileViewController> open() {
        auto screen = openFromSettings<MyProfileViewController>("我的资料");
        return screen;
    }
    std::string number;
};

TEST_F(Profile, TheRowsShowTheReplyAndTheGenderGoesBackAsItCame) {
    struct Case {
        Json gender;   // null: the key is missing
        int32_t m_gender;
        bool maleChecked;
        const char* sent;
    };
    // Only "1" ticks the first box; "2", "0", "x" and a missing key all tick the second, and "x"
    // and a missing key both become 0 and go back as "0".
    const Case cases[] = {{"1", 1, true, "1"}, {"2", 2, false, "2"}, {"0", 0, false, "0"}, {"x", 0, false, "0"}, {nullptr, 0, false, "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gender.dump());
        // The reply has no passport or income key, which are fields 3 and 6, while the birthday is
        // field 4.
        Json data = {{"phoneNumber", number}, {"email", "a@b.cn"}, {"nickname", "阿梅"}, {"birthday", "1990"}};
        if (!c.gender.is_null()) data["gender"] = c.gender;
        service_->scriptNext("getMyProfile",
                             ScriptedAnswer::withResultText(Json{{"code", 200}, {"message", "成功"}, {"data", data}}.dump()));
        auto screen = open();
        ASSERT_TRUE(screen);
        // Field 0 showing the number is the sign the scripted reply has been read.
        ASSERT_TRUE(replied([&] { return screen->field()[0]->text() == number; }));
        EXPECT_EQ(screen->field()[1]->text(), "a@b.cn");
        EXPECT_EQ(screen->field()[2]->text(), "阿梅");
        EXPECT_EQ(screen->field()[3]->text(), "") << "a missing value is empty";
        EXPECT_EQ(screen->field()[6]->text(), "");
        EXPECT_EQ(screen->m_gender(), c.m_gender);
        EXPECT_EQ(screen->gender()[0]->image()->name(), c.maleChecked ? "kq_profile_checkbox1.png" : "kq_profile_checkbox0.png");
        EXPECT_EQ(screen->gender()[1]->image()->name(), c.maleChecked ? "kq_profile_checkbox0.png" : "kq_profile_checkbox1.png");
        // The number cannot be typed here; it changes only through the change-number screen.
        EXPECT_FALSE(screen->field()[0]->isUserInteractionEnabled());
        EXPECT_FALSE(screen->img()[5]->isUserInteractionEnabled()) << "the gender row's field takes no input";
        // Each case saves once, so the count is taken anew before its tap.
        const size_t before = sentCount("modifyProfile");
        ASSERT_TRUE(driver_->tapText("保 存"));
        ASSERT_TRUE(sentMore("modifyProfile", before));
        EXPECT_EQ(lastSent("modifyProfile").value("gender", ""), c.sent);
        ASSERT_TRUE(alertShown());
        UIAlertView::dismissAll();
        // Going back makes the next open() build a new screen that reads the next case's scripted
        // reply.
        screen->btnBackAction();
        driver_->advance(0.5);
    }
}

TEST_F(Profile, SavedValuesComeBackAndRefusalsShowTheServicesMessage) {
    auto screen = open();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(replied([&] { return screen->field()[0]->text() == number; }));
    screen->field()[2]->setText("小店主");
    screen->field()[3]->setText("310101");
    screen->field()[4]->setText("19900101");
    screen->field()[6]->setText("8000");
    // Tapping the male tag sets the gender to 1, checked right after.
    ASSERT_TRUE(driver_->tap(screen->view()->viewWithTag(MyProfileViewController::kMaleTag)));
    EXPECT_EQ(screen->m_gender(), 1);
    ASSERT_TRUE(driver_->tapText("保 存"));
    ASSERT_TRUE(sentMore("modifyProfile", 0));
    // The save sends exactly these five keys: passport, gender, birthday, income and nickname,
    // with no number or e-mail.
    EXPECT_EQ(lastSent("modifyProfile"), (Json{{"PassPort", "310101"}, {"gender", "1"}, {"birthday", "19900101"},
                                               {"incomeRange", "8000"}, {"nickname", "小店主"}}));
    ASSERT_TRUE(alertShown());
    EXPECT_EQ(alertMessage(), "资料修改成功");
    press(0);

    // A 202 shows the service's own message; a closed answer below shows the app's timeout text.
    service_->scriptNext("modifyProfile", ScriptedAnswer::withCode(202, "昵称含有敏感词"));
    ASSERT_TRUE(driver_->tapText("保 存"));
    ASSERT_TRUE(alertShown());
    EXPECT_EQ(alertMessage(), "昵称含有敏感词");
    press(0);
    service_->scriptNext("modifyProfile", ScriptedAnswer::closed());
    ASSERT_TRUE(driver_->tapText("保 存"));
    ASSERT_TRUE(alertShown());
    EXPECT_EQ(alertMessage(), "您的网络请求超时!");
    press(0);

    screen->btnBackAction();
    driver_->advance(0.5);
    // No reply is scripted, so the service's own stored profile shows, with the values saved
    // above.
    auto again = open();
    ASSERT_TRUE(again);
    ASSERT_TRUE(replied([&] { return again->field()[2]->text() == "小店主"; }));
    EXPECT_EQ(again->field()[3]->text(), "310101");
    EXPECT_EQ(again->m_gender(), 1);

    service_->scriptNext("modifyProfile", ScriptedAnswer::withCode(40105, "登录已失效"));
    ASSERT_TRUE(driver_->tapText("保 存"));
    // The base class's check is named because the fixture's own onLoginPage relaunches the app
    // instead of asking.
    ASSERT_TRUE(replied([this] { return AppShellFixture::onLoginPage(); }));
}

TEST_F(Profile, TheMailIsSentOnlyWhenBothEntriesAreEqualAndShowsOnReturnUntilLogout) {
    auto profile = open();
    ASSERT_TRUE(profile);
    ASSERT_TRUE(replied([&] { return profile->field()[0]->text() == number; }));
    std::vector<std::shared_ptr<UIView>> buttons;
    // Labels may carry the same text, so only buttons are kept; exactly two are expected.
    for (const auto& v : driver_->findAllByText("修 改"))
        if (std::dynamic_pointer_cast<UIButton>(v)) buttons.push_back(v);
    ASSERT_EQ(buttons.size(), 2u);
    // The e-mail row's button lies lower.
    auto mailButton = buttons[0]->frame().origin.y > buttons[1]->frame().origin.y ? buttons[0] : buttons[1];
    ASSERT_TRUE(driver_->tap(mailButton));
    driver_->advance(0.5);
    auto mail = visible<ModifyMailViewController>();
    ASSERT_TRUE(mail);
    struct Case {
        const char* first;
        const char* second;
        bool sent;
    };
    // A difference in case or a trailing space keeps the tap from sending; two empty entries are
    // equal, are sent, and the service refuses them.
    const Case cases[] = {{"Mei@plumet.cn", "mei@plumet.cn", false}, {"mei@plumet.cn", "mei@plumet.cn ", false}, {"", "", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + "|" + c.second);
        const size_t before = sentCount("bindingEmail");
        mail->field()[0]->setText(c.first);
        mail->field()[1]->setText(c.second);
        ASSERT_TRUE(driver_->tapText("改好了"));
        if (!c.sent) {
            // Waiting until every reply is read makes sure no request is still on its way before
            // the count is compared.
            ASSERT_TRUE(waitForRepliesRead(*service_));
            EXPECT_EQ(sentCount("bindingEmail"), before);
            EXPECT_FALSE(UIAlertView::topAlert());
            continue;
        }
        ASSERT_TRUE(sentMore("bindingEmail", before));
        EXPECT_EQ(lastSent("bindingEmail"), (Json{{"email", ""}}));
        ASSERT_TRUE(alertShown());
        EXPECT_EQ(alertMessage(), "请输入正确的邮箱地址");
        press(0);
        // The refused address is not stored under "change_mail".
        EXPECT_FALSE(NSUserDefaults::standardUserDefaults().objectForKey("change_mail"));
    }
    mail->field()[0]->setText("mei@plumet.cn");
    mail->field()[1]->setText("mei@plumet.cn");
    ASSERT_TRUE(driver_->tapText("改好了"));
    ASSERT_TRUE(alertShown());
    EXPECT_EQ(alertMessage(), "邮箱绑定成功");
    press(0);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("change_mail"), "mei@plumet.cn");
    mail->btnBackAction();
    driver_->advance(0.5);
    // Back on the same profile screen, without a new open(), the e-mail row shows the bound
    // address.
    EXPECT_EQ(profile->field()[1]->text(), "mei@plumet.cn");

    // 40105: back to the login page, and the message all the same; the address is forgotten.
    profile->gotoModifyMailPage();
    driver_->advance(0.5);
    mail = visible<ModifyMailViewController>();
    ASSERT_TRUE(mail);
    // The fields still hold the valid address, so this tap sends and meets the scripted 40105.
    service_->scriptNext("bindingEmail", ScriptedAnswer::withCode(40105, "登录已失效，请重新登录"));
    ASSERT_TRUE(driver_->tapText("改好了"));
    ASSERT_TRUE(replied([this] { return AppShellFixture::onLoginPage() && UIAlertView::topAlert() != nullptr; }));
    EXPECT_EQ(alertMessage(), "登录已失效，请重新登录");
    // The session's end removes the stored address that the 200 above had kept.
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().objectForKey("change_mail"));
}

// Each answer of the binding shows the service's message once, in the account screens' alert, before
// its code is acted on (a 40104 is then renewed); one that is not read shows none. Only a 200 keeps
// the address.
TEST_F(Profile, EveryAnswerOfTheBindingShowsItsMessageOnceInTheAccountAlert) {
    auto profile = open();
    ASSERT_TRUE(profile);
    ASSERT_TRUE(replied([&] { return profile->field()[0]->text() == number; }));
    UIAlertView::dismissAll();
    // An empty message means no alert is expected; no answer leaves the service's own reply, the
    // only one that binds.
    const struct {
        const char* what;
        std::optional<ScriptedAnswer> answer;   // none: the service's own
        const char* message;
        bool renewed;
    } cases[] = {
        {"refused", ScriptedAnswer::withCode(202, "该邮箱已被绑定"), "该邮箱已被绑定", false},
        {"another code", ScriptedAnswer::withCode(500, "出错了"), "出错了", false},
        {"token expired", ScriptedAnswer::withCode(40104, "access_token已过期"), "access_token已过期", true},
        {"illegal", ScriptedAnswer::withResultText("非法请求"), "", false},
        {"bound", std::nullopt, "邮箱绑定成功", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        profile->gotoModifyMailPage();
        driver_->advance(0.5);
        auto mail = visible<ModifyMailViewController>();
        ASSERT_TRUE(mail);
        // Clearing per case makes both the binding and the renewal counts start at zero each time.
        service_->clearRequests();
        if (c.answer) service_->scriptNext("bindingEmail", *c.answer);
        mail->field()[0]->setText("mei@plumet.cn");
        mail->field()[1]->setText("mei@plumet.cn");
        ASSERT_TRUE(driver_->tapText("改好了"));
        ASSERT_TRUE(sentMore("bindingEmail", 0));
        if (c.renewed) {
            // Only the 40104 case is followed by a token renewal, awaited before replies are
            // checked.
            ASSERT_TRUE(sentMore("assign_new_access_token", 0));
        }
        ASSERT_TRUE(waitForRepliesRead(*service_));
        driver_->settle();
        const auto alerts = UIAlertView::visibleAlerts();
        // The first character of the message decides the count: the "illegal" case has an empty
        // message, so zero alerts.
        ASSERT_EQ(alerts.size(), *c.message ? 1u : 0u);
        if (!alerts.empty()) {
            // The account screens' alert has this title and a single "确定" button.
            EXPECT_EQ(alerts[0]->title(), "提示");
            EXPECT_EQ(alerts[0]->message(), c.message);
            ASSERT_EQ(alerts[0]->numberOfButtons(), 1);
            EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "确定");
        }
        // The successful case comes last; "change_mail" must be absent after every scripted answer
        // before it.
        EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("change_mail").has_value(), !c.answer);
        EXPECT_EQ(sentCount("assign_new_access_token"), c.renewed ? 1u : 0u);
        UIAlertView::dismissAll();
        mail->btnBackAction();
        driver_->advance(0.5);
    }
}

TEST_F(Profile, TheNewNumberNeedsItsCodeAndEndsTheSession) {
    auto profile = open();
    ASSERT_TRUE(profile);
    ASSERT_TRUE(replied([&] { return profile->field()[0]->text() == number; }));
    UIAlertView::dismissAll();
    profile->gotoModifyPhonePage();
    driver_->advance(0.5);
    auto phone = visible<ModifyPhoneViewController>();
    ASSERT_TRUE(phone);
    EXPECT_FALSE(phone->navigationController()->isNavigationBarHidden()) << "a way back";

    ASSERT_TRUE(driver_->tapText("获取"));
    EXPECT_EQ(alertMessage(), "请输入号码 !");
    press(0);
    // The service's demo user is an already registered number, which the service refuses.
    phone->myTextField()->setText(service_->settings().demoUser);
    ASSERT_TRUE(driver_->tapText("获取"));
    // Button 0 of the confirmation cancels, so nothing is sent.
    press(0);   // 取消
    ASSERT_TRUE(waitForRepliesRead(*service_));
    EXPECT_EQ(sentCount("changePhoneNumber"), 0u);
    ASSERT_TRUE(driver_->tapText("获取"));
    press(1);
    ASSERT_TRUE(alertShown());
    EXPECT_EQ(alertMessage(), "该手机号码已注册") << "the service's message";
    press(0);
    // A refused request does not start the countdown.
    EXPECT_FALSE(phone->countdown().isCounting());

    const std::string fresh = freshNumber();
    phone->myTextField()->setText(fresh);
    ASSERT_TRUE(driver_->tapText("保存"));   // before any code: the empty code is sent
    // The before count is 1 because the refused "获取" above already sent one request.
    ASSERT_TRUE(sentMore("changePhoneNumber", 1));
    EXPECT_EQ(lastSent("changePhoneNumber"), (Json{{"phoneNumber", fresh}, {"verifyCode", ""}}));
    ASSERT_TRUE(alertShown());
    EXPECT_EQ(alertMessage(), "输入的验证码错误!");
    press(0);

    ASSERT_TRUE(driver_->tapText("获取"));
    press(1);
    ASSERT_TRUE(replied([&] { return phone->countdown().isCounting(); }));
    // The code request carries only the number, with no verification code.
    EXPECT_EQ(lastSent("changePhoneNumber"), (Json{{"phoneNumber", fresh}}));
    // value_or("") sends an empty code if the service recorded no SMS for the number.
    phone->myTextField2()->setText(service_->lastSmsCode(fresh).value_or(""));
    ASSERT_TRUE(driver_->tapText("保存"));
    ASSERT_TRUE(alertShown());
    EXPECT_EQ(alertMessage(), "手机号码修改成功!");
    EXPECT_FALSE(phone->countdown().isCounting());
    // Set just before the alert is closed, so the check below shows the logout removes it.
    NSUserDefaults::standardUserDefaults().setObject("mei@plumet.cn", "change_mail");
    press(0);
    driver_->advance(0.5);
    ASSERT_TRUE(AppShellFixture::onLoginPage());
    auto& defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_EQ(visible<RootViewController>()->firstTextField()->text(), fresh) << "the login page offers the new number";
    EXPECT_EQ(defaults.stringForKey("USER"), fresh);
    EXPECT_FALSE(defaults.boolForKey("ISLOGIN"));
    EXPECT_FALSE(Keychain::shared().stringForItem("PASSWORD"));
    EXPECT_EQ(defaults.stringForKey("bank_card").value_or(""), "");
    EXPECT_FALSE(defaults.objectForKey("received_token"));
    EXPECT_FALSE(defaults.objectForKey("change_mail"));

    // The password chosen at registration still works with the new number.
    typeAndLogin(fresh, "secret12");
    ASSERT_TRUE(waitFor([this] { return tabs() != nullptr; })) << "the new number logs in";
}

TEST_F(Profile, TheResendAsksNothingAndTheSendsWaitForTheFirstOne) {
    auto profile = open();
    ASSERT_TRUE(profile);
    ASSERT_TRUE(replied([&] { return profile->field()[0]->text() == number; }));
    profile->gotoModifyPhonePage();
    driver_->advance(0.5);
    auto phone = visible<ModifyPhoneViewController>();
    ASSERT_TRUE(phone);
    const std::string fresh = freshNumber();
    phone->myTextField()->setText(fresh);

    // A refusal without a message of its own says the number is taken.
    service_->scriptNext("changePhoneNumber", ScriptedAnswer::withCode(202, ""));
    // Button 1 confirms the send; without a message of the service's own the app shows its own
    // text.
    ASSERT_TRUE(driver_->tapText("获取"));
    press(1);
    ASSERT_TRUE(alertShown());
    EXPECT_EQ(alertMessage(), "您输入的号码已注册!");
    press(0);

    // While the first send is out, "获取" and "保存" wait for it.
    service_->scriptNext("changePhoneNumber", ScriptedAnswer::held());
    const size_t before = sentCount("changePhoneNumber");
    ASSERT_TRUE(driver_->tapText("获取"));
    press(1);
    ASSERT_TRUE(sentMore("changePhoneNumber", before));
    // The screen reports it is waiting while the held first send is out.
    EXPECT_TRUE(phone->isWaiting());
    ASSERT_TRUE(driver_->tapText("保存"));
    // Both taps are swallowed during the wait: no request goes out and no confirmation comes up.
    ASSERT_TRUE(driver_->tapText("获取"));
    EXPECT_FALSE(UIAlertView::topAlert()) << "no second confirmation";
    service_->releaseHeld();
    ASSERT_TRUE(replied([&] { return phone->countdown().isCounting(); }, 5));
    // Exactly one request was sent for the held send and the two later taps.
    EXPECT_EQ(sentCount("changePhoneNumber"), before + 1);

    // The count runs out; the resend goes at once with its own tag, and its reply changes nothing.
    driver_->advance(60);
    // A visible resend button means the sixty seconds moved on the clock have ended the countdown.
    ASSERT_FALSE(phone->countdown().resetSend->isHidden());
    service_->scriptNext("changePhoneNumber", ScriptedAnswer::withCode(202, "该手机号码已注册"));
    ASSERT_TRUE(driver_->tapText("重新获取"));
    EXPECT_FALSE(UIAlertView::topAlert()) << "no confirmation";
    ASSERT_TRUE(phone->runningRequest());
    // The resend's own tag is what lets its reply be handled apart from a first send, so its
    // refusal shows nothing below.
    EXPECT_EQ(phone->runningRequest()->tag(), ModifyPhoneViewController::kResendTag);
    EXPECT_TRUE(phone->countdown().isCounting());
    ASSERT_TRUE(sentMore("changePhoneNumber", before + 1));
    EXPECT_EQ(lastSent("changePhoneNumber"), (Json{{"phoneNumber", fresh}}));
    ASSERT_TRUE(replied(repliesRead));
    EXPECT_FALSE(UIAlertView::topAlert()) << "a refused resend shows nothing";
    EXPECT_TRUE(phone->countdown().isCounting());
    EXPECT_TRUE(phone->countdown().resetSend->isHidden());

    // Its back button returns to the profile.
    ASSERT_TRUE(driver_->tap(phone->navigationItem()->leftBarButtonItem()->customView()));
    driver_->advance(0.5);
    // The same profile instance comes back, so the back button pops rather than opens a new
    // screen.
    EXPECT_EQ(visible<MyProfileViewController>(), profile);
}

TEST_F(Profile, AnExpiredTokenOnSavingIsRenewedSilently) {
    auto screen = open();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(replied([&] { return screen->field()[0]->text() == number; }));
    const std::string before = NSUserDefaults::standardUserDefaults().stringForKey("received_token").value_or("");
    // Only the save meets the expired token, since the profile was read before it expired.
    service_->expireToken(before);
    ASSERT_TRUE(driver_->tapText("保 存"));
    ASSERT_TRUE(sentMore("assign_new_access_token", 0));
    ASSERT_TRUE(replied([&] { return NSUserDefaults::standardUserDefaults().stringForKey("received_token") != before; }));
    EXPECT_FALSE(UIAlertView::topAlert());
    // The save is not repeated after the renewal, and the screen stays open.
    EXPECT_EQ(sentCount("modifyProfile"), 1u) << "not repeated";
    EXPECT_EQ(visible<MyProfileViewController>(), screen);
}

}  // namespace

namespace {

// The profile and the change of number on both screen heights.
class ProfileOnBothScreens : public AccountFixture {};

TEST_F(ProfileOnBothScreens, TheFormScrollsOnlyWhileTheKeyboardIsUpAndShowsWhole) {
    // The first pass logs in on the 480 screen; the second restarts on the kept session with the
    // 568 height.
    for (const int height : {480, 568}) {
        SCOPED_TRACE(height);
        loggedInOnScreen(height);
        ASSERT_FALSE(HasFatalFailure());
        auto screen = openFromSettings<MyProfileViewController>("我的资料");
        ASSERT_TRUE(screen);
        ASSERT_TRUE(replied([&] { return !screen->field()[0]->text().empty(); }));
        auto scroll = screen->my_scroll();
        EXPECT_EQ(scroll->frame().size.height, height);
        EXPECT_EQ(scroll->isScrollEnabled(), height == 480);
        // On the short screen the form scrolls until its bottom picture shows above the screen's edge.
        auto footer = footerPicture();
        ASSERT_TRUE(footer);
        const CGFloat shown = screen->view()->bounds().size.height;
        // The view sits below a 64 point bar, e.g. 416 of the 480 screen.
        EXPECT_EQ(shown, height - 64);
        // On the 480 screen the content height less the 64 points below the view is the lowest
        // point reachable by scrolling; on 568, with scrolling off, it is the view's 504 points.
        const CGFloat reach = scroll->isScrollEnabled() ? scroll->contentSize().height - (scroll->frame().size.height - shown) : shown;
        EXPECT_LE(CGRectGetMaxY(footer->frame()), reach);

        ASSERT_TRUE(driver_->tap(screen->field()[6]));
        ASSERT_TRUE(UIKeyboard::shared().isVisible());
        EXPECT_TRUE(scroll->isScrollEnabled());
        EXPECT_EQ(scroll->contentSize().width, 320);
        // With the keyboard up both heights get the same 320 by 852 content size.
        EXPECT_EQ(scroll->contentSize().height, 852);
        // An offset is set so the check below shows that closing the keyboard puts it back to 0.
        scroll->setContentOffset(CGPointMake(0, 200));
        screen->onClick();
        driver_->advance(0.5);
        EXPECT_FALSE(UIKeyboard::shared().isVisible());
        EXPECT_EQ(scroll->isScrollEnabled(), height == 480);
        EXPECT_EQ(scroll->contentOffset().y, 0);

        // The gender names are not cut down to an ellipsis.
        for (const char* name : {"男", "女"}) {
            auto label = std::dynamic_pointer_cast<UILabel>(driver_->findByText(name));
            ASSERT_TRUE(label) << name;
            // A label at least as wide as its text drawn in its own font is not cut to an
            // ellipsis.
            EXPECT_GE(label->frame().size.width, sizeWithFont(name, label->font()).width) << name;
        }
        // Under the navigation bar the change of number keeps its picture inside the screen.
        screen->gotoModifyPhonePage();
        driver_->advance(0.5);
        auto phone = visible<ModifyPhoneViewController>();
        ASSERT_TRUE(phone);
        auto picture = footerPicture();
        ASSERT_TRUE(picture);
        // The picture is measured in the phone screen's view so its bottom can be compared with
        // that view's height.
        const CGRect inView = picture->convertRectToView(picture->bounds(), phone->view().get());
        EXPECT_LE(CGRectGetMaxY(inView), phone->view()->bounds().size.height);
        EXPECT_GT(inView.origin.y, 118 + 30) << "below the save button";
    }
}

}  // namespace
