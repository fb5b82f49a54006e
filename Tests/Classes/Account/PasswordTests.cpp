/*
 * Exercises the forgotten-password path. The code screen sends ForgetPassword as it opens and
 * starts a 60-second countdown, VerifySignCode checks the typed code, and the reset screen sends
 * ResetPassword; the scripted service holds, closes or answers each request. Tests rely on the
 * `received_token` default, which a successful code request stores and which is removed when the
 * path is abandoned or completed. The Keychain's REGPASSWORD and PASSWORD items show which
 * password was written. One test runs both code screens through the same countdown checks; another
 * registers, resets and logs in, then searches the log and preferences files for secrets.
 */
#include "AccountFixture.h"
#include <filesystem>
#include <fstream>
#include "Foundation/Keychain.h"
#include "../../Support/DebugLog.h"

namespace {

using ForgottenPassword = AccountFixture;

TEST_F(ForgottenPassword, TheLoginPageAsksForTheNumberFirst) {
    onLoginPage();
    // With an empty number field, tapping forgot-password only alerts and presents nothing.
    visible<RootViewController>()->firstTextField()->setText("");
    ASSERT_TRUE(driver_->tapText("忘记密码"));
    EXPECT_EQ(alertMessage(), "请输入号码 !");
    EXPECT_FALSE(root()->presentedViewController());
}

// Even with the connection closed, the countdown starts at 60 as the screen opens and no alert
// appears. The resend after 60 seconds gets the default answer, which stores a token.
TEST_F(ForgottenPassword, OpeningSendsTheCodeAndCountsAtOnceEvenWhenTheRequestFails) {
    service_->scriptNext("ForgetPassword", ScriptedAnswer::closed());
    auto screen = openForgotten(service_->settings().demoUser);
    ASSERT_TRUE(screen);
    EXPECT_TRUE(screen->countdown().isCounting());
    EXPECT_EQ(screen->countdown().timeOutLabel1->text(), "60");
    ASSERT_TRUE(replied([&] { return !screen->isWaiting(); }));
    EXPECT_EQ(lastSent("ForgetPassword"), (Json{{"phoneNumber", service_->settings().demoUser}}));
    EXPECT_EQ(service_->requests("ForgetPassword").back().operation, "ForgetPassword");
    EXPECT_FALSE(UIAlertView::topAlert()) << "the code request fails silently";
    driver_->advance(60);
    EXPECT_FALSE(screen->countdown().resetSend->isHidden());
    ASSERT_TRUE(driver_->tapText("重新获取"));
    ASSERT_TRUE(sentMore("ForgetPassword", 1));
    ASSERT_TRUE(replied([&] { return !screen->isWaiting(); }));
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().stringForKey("received_token").value_or("").empty())
        << "the resend's 200 stores the token";
}

// P2: the check waits for the code request that is out, so its token is not lost.
TEST_F(ForgottenPassword, NextWaitsForTheOpeningRequest) {
    // While the opening ForgetPassword is held, tapping next sends no VerifySignCode.
    service_->scriptNext("ForgetPassword", ScriptedAnswer::held());
    auto screen = openForgotten(service_->settings().demoUser);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(driver_->tap(screen->navigationItem()->rightBarButtonItem()->customView()));
    ASSERT_TRUE(waitForRepliesRead(*service_));
    EXPECT_EQ(sentCount("VerifySignCode"), 0u);
    service_->releaseHeld();
    ASSERT_TRUE(replied([&] { return !screen->isWaiting(); }, 5));
    // Once the held request has been answered, next sends the check with the still-empty field,
    // and the service's own message is shown.
    ASSERT_TRUE(driver_->tap(screen->navigationItem()->rightBarButtonItem()->customView()));
    ASSERT_TRUE(sentMore("VerifySignCode", 0));
    EXPECT_EQ(lastSent("VerifySignCode"), (Json{{"SignCode", ""}})) << "the empty field is sent";
    ASSERT_TRUE(alertShown());
    EXPECT_EQ(alertMessage(), "验证码错误或已失效") << "the service's message";
}

TEST_F(ForgottenPassword, TheCodeThatWasSentGoesOnAndTheNewPasswordKeepsItsKeysCrossed) {
    const std::string demo = service_->settings().demoUser;
    auto screen = openForgotten(demo);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(replied([&] { return !screen->isWaiting(); }));
    // The code the service sent is typed in. Text changed while the check is held does not reach
    // the reset screen, whose `oldPassword` stays the sent code.
    const std::string code = service_->lastSmsCode(demo).value_or("");
    screen->myTextField()->setText(code);
    service_->scriptNext("VerifySignCode", ScriptedAnswer::held());
    ASSERT_TRUE(driver_->tap(screen->navigationItem()->rightBarButtonItem()->customView()));
    ASSERT_TRUE(sentMore("VerifySignCode", 0));
    screen->myTextField()->setText("999999");   // typed while the check is out
    service_->releaseHeld();
    ASSERT_TRUE(replied([&] { return visible<ResetPasswordViewController>() != nullptr; }, 5));
    driver_->advance(0.5);
    auto reset = visible<ResetPasswordViewController>();
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->oldPassword(), code);
    EXPECT_FALSE(screen->countdown().isCounting()) << "frozen";
    EXPECT_TRUE(reset->field()[0]->isSecureTextEntry()) << "a new password is not shown as typed";

    struct Case {
        const char* first;
        const char* second;
        const char* alert;   // nullptr: sent
    };
    // Both fields must be non-empty before they are compared, and the comparison is exact, so a
    // trailing space counts as a difference.
    const Case cases[] = {
        {"", "", "密码不能为空，请再次输入!"},
        {"abc", "", "密码不能为空，请再次输入!"},
        {"", "abc", "密码不能为空，请再次输入!"},
        {"abc", "abc ", "两次输入的密码不相同，请再次输入!"},
        {"abc", "abc", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + "|" + c.second);
        reset->field()[0]->setText(c.first);
        reset->field()[1]->setText(c.second);
        ASSERT_TRUE(driver_->tapText("改好了"));
        // Only alerting cases are dismissed and checked here; the final case, with no alert, is
        // the one whose send is checked after the loop.
        if (c.alert) {
            EXPECT_EQ(alertMessage(), c.alert);
            press(0);
            EXPECT_EQ(sentCount("ResetPassword"), 0u);
        }
    }
    ASSERT_TRUE(sentMore("ResetPassword", 0));
    // The request carries the typed password under RndCode and the sent code under NewPassWord.
    EXPECT_EQ(lastSent("ResetPassword"), (Json{{"RndCode", "abc"}, {"NewPassWord", code}}));
    ASSERT_TRUE(alertShown());
    EXPECT_EQ(alertMessage(), "请设置密码（6-16位数字和字母）") << "three characters: the service refuses";
    press(0);
    // After the refusal, the reset screen stays shown for another attempt.
    EXPECT_EQ(visible<ResetPasswordViewController>(), reset);

    // Presetting PASSWORD shows that the reset writes only REGPASSWORD.
    Keychain::shared().setStringForItem("PASSWORD", "untouched");
    reset->field()[0]->setText("newpass88");
    reset->field()[1]->setText("newpass88");
    ASSERT_TRUE(driver_->tapText("改好了"));
    ASSERT_TRUE(alertShown());
    EXPECT_EQ(alertMessage(), "修改密码成功!");
    EXPECT_EQ(Keychain::shared().stringForItem("REGPASSWORD"), "newpass88");
    EXPECT_EQ(Keychain::shared().stringForItem("PASSWORD"), "untouched");
    press(0);
    driver_->advance(0.5);
    EXPECT_EQ(visible<ForgetPasswordViewController>(), screen) << "back to the code screen";
}

// Back asks first. Button 0 stays on the code screen; button 1 dismisses the whole stack to the
// login page, stops the countdown and removes the stored token.
TEST_F(ForgottenPassword, BackAsksFirstAndDismissesTheStack) {
    auto screen = openForgotten(service_->settings().demoUser);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(replied([&] { return !screen->isWaiting(); }));
    ASSERT_TRUE(NSUserDefaults::standardUserDefaults().stringForKey("received_token")) << "the road's token";
    auto back = screen->navigationItem()->leftBarButtonItem()->customView();
    ASSERT_TRUE(driver_->tap(back));
    EXPECT_EQ(alertMessage(), "返回后验证码失效!");
    press(0);
    EXPECT_EQ(visible<ForgetPasswordViewController>(), screen);
    ASSERT_TRUE(driver_->tap(back));
    press(1);
    driver_->advance(0.5);
    EXPECT_TRUE(AppShellFixture::onLoginPage());
    EXPECT_FALSE(screen->countdown().isCounting());
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().stringForKey("received_token")) << "an abandoned road is forgotten";
}

// The countdown of both code screens.
TEST_F(ForgottenPassword, TheCountdownCountsDownResendsAndFreezes) {
    // Each entry opens its screen and returns that screen's countdown, along with the operation
    // its resend sends.
    struct Screen {
        const char* name;
        std::function<const SmsCountdown*()> open;
        const char* resendOperation;
    };
    std::shared_ptr<Register_1_ViewController> reg;
    std::shared_ptr<ForgetPasswordViewController> forgot;
    const Screen screens[] = {
        {"registration",
         [&]() -> const SmsCountdown* {
             // Registration needs a number, then the send, its confirmation and the alert that
             // follows before it starts counting.
             reg = openRegistration();
             reg->myTextField()->setText(freshNumber());
             driver_->tapText("获取");
             press(1);
             alertShown();
             press(0);
             return &reg->countdown();
         },
         "VerifyPhoneNumber"},
        {"forgotten password",
         [&]() -> const SmsCountdown* {
             forgot = openForgotten(service_->settings().demoUser);
             replied([&] { return !forgot->isWaiting(); });
             return &forgot->countdown();
         },
         "ForgetPassword"},
    };
    for (const Screen& s : screens) {
        SCOPED_TRACE(s.name);
        const SmsCountdown* count = s.open();
        ASSERT_TRUE(count && count->isCounting());
        EXPECT_EQ(count->timeOutLabel1->text(), "60");
        // Each one-second tick lowers the label by one, from 59 down to 1, while `timeOutView`
        // stays visible.
        for (int shown = 59; shown >= 1; --shown) {
            driver_->advance(1.0);
            ASSERT_EQ(count->timeOutLabel1->text(), std::to_string(shown));
            ASSERT_FALSE(count->timeOutView->isHidden());
        }
        // The 60th tick hides the countdown, shows the resend button and resets `num` to 60.
        driver_->advance(1.0);   // the 60th tick
        EXPECT_TRUE(count->timeOutView->isHidden());
        EXPECT_FALSE(count->resetSend->isHidden());
        EXPECT_EQ(count->num, 60);
        // Not every screen has `getCodeBtn`, so it is checked only where it exists.
        if (count->getCodeBtn) {
            EXPECT_TRUE(count->getCodeBtn->isHidden()) << "the first-send button never returns";
        }
        // Five more seconds leave `num` at 60, so the timer is no longer running.
        driver_->advance(5);
        EXPECT_EQ(count->num, 60) << "stopped";

        const size_t before = sentCount(s.resendOperation);
        ASSERT_TRUE(driver_->tapText("重新获取"));
        ASSERT_TRUE(sentMore(s.resendOperation, before));
        EXPECT_FALSE(count->timeOutView->isHidden());
        EXPECT_TRUE(count->resetSend->isHidden());
        // Two ticks after a resend the label shows 58, so counting restarts from 60.
        driver_->advance(2.0);
        EXPECT_EQ(count->timeOutLabel1->text(), "58") << "counting again from 60";
    }
}

// End to end: register, create, log out, reset, log in with the new password only.
TEST_F(ForgottenPassword, ARegisteredStorekeeperResetsThePasswordAndLogsInWithTheNewOneOnly) {
    DebugLogScope debug;  // whole replies are logged too, and still without secrets
    const std::string number = freshNumber();
    auto store = reachStoreCreation(number, "first123");
    ASSERT_TRUE(store);
    // The store name takes the number's characters from the eighth onward, so each run's store is
    // distinct.
    store->firstTextField()->setText("重置测试" + number.substr(7));
    ASSERT_TRUE(driver_->tap(store->navigationItem()->rightBarButtonItem()->customView()));
    press(1);
    ASSERT_TRUE(alertShown());
    press(0);
    restart();
    ASSERT_TRUE(waitFor([this] { return tabs() != nullptr; })) << "logged in silently with what the creation stored";

    // Leaving the session first means the code screen starts without the registration's state.
    ServiceRequestKit::leaveSession();
    auto forgot = openForgotten(number);
    ASSERT_TRUE(forgot);
    ASSERT_TRUE(replied([&] { return !forgot->isWaiting(); }));
    forgot->myTextField()->setText(service_->lastSmsCode(number).value_or(""));
    ASSERT_TRUE(driver_->tap(forgot->navigationItem()->rightBarButtonItem()->customView()));
    ASSERT_TRUE(replied([&] { return visible<ResetPasswordViewController>() != nullptr; }));
    driver_->advance(0.5);
    auto reset = visible<ResetPasswordViewController>();
    reset->field()[0]->setText("second456");
    reset->field()[1]->setText("second456");
    ASSERT_TRUE(driver_->tapText("改好了"));
    ASSERT_TRUE(alertShown());
    EXPECT_EQ(alertMessage(), "修改密码成功!");
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().stringForKey("received_token")) << "the walked road is forgotten";
    press(0);
    driver_->advance(0.5);
    ASSERT_TRUE(driver_->tap(forgot->navigationItem()->leftBarButtonItem()->customView()));
    press(1);
    driver_->advance(0.5);
    ASSERT_TRUE(AppShellFixture::onLoginPage());

    typeAndLogin(number, "first123");
    ASSERT_TRUE(alertShown());
    EXPECT_EQ(alertMessage(), "用户名或密码错误");
    press(0);
    // The refused password is emptied before the new one is typed.
    visible<RootViewController>()->secondTextField()->setText("");
    typeAndLogin(number, "second456");
    ASSERT_TRUE(waitFor([this] { return tabs() != nullptr; }));

    const std::string token = NSUserDefaults::standardUserDefaults().stringForKey("received_token").value_or("");
    ASSERT_FALSE(token.empty());
    ASSERT_TRUE(logMentions("jsonDict is")) << "the replies were logged";
    // The secrets are both passwords, the final token and the last code; "-" is searched when
    // there is no code, so an empty string is never looked for.
    for (const std::string& secret : {std::string("first123"), std::string("second456"), token,
                                      service_->lastSmsCode(number).value_or("-")}) {
        EXPECT_FALSE(logMentions(secret)) << secret;
    }
    // Every file under the sandbox's preferences directory is read whole and must contain neither
    // password.
    const std::string defaultsFile = Sandbox::home() + "/Library/Preferences";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(defaultsFile)) {
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text.find("first123"), std::string::npos);
        EXPECT_EQ(text.find("second456"), std::string::npos);
    }
}

}  // namespace
