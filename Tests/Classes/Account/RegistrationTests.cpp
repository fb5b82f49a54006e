/*
 * Drives the registration form through the fixture's UI driver and a scripted test service,
 * checking which alert each tap raises and which requests reach the service. Each test opens the
 * form, fills its three text fields, taps buttons by their labels and answers alerts by button
 * index. It then reads the service's request log through sentCount, sentMore and lastSent. Replies
 * can be scripted per operation or held until released, which lets the tests cover refusals, token
 * renewal and taps made while a request is out. Results are read back from the user defaults and
 * the keychain.
 */
#include "AccountFixture.h"
#include "Foundation/Keychain.h"
#include "Information/PreviewViewController.h"

namespace {

using Registration = AccountFixture;

// The form's checks, in their order: the first that fails shows its alert and nothing is sent.
TEST_F(Registration, RegisterChecksTheFormInOrder) {
    // Rows are ordered so each gets one check further than the row before: the unticked empty form
    // stops at the agreement, and a valid password with no number stops at the number, so the
    // number is checked before the password.
    struct Case {
        bool ticked;
        const char* number;
        std::string password;
        const char* code;
        const char* alert;   // nullptr: the code check is sent
    };
    const char* agreement = "请同意MorvalePlumet使用条款和隐私政策";
    const char* number = "请输入号码 !";
    const char* password = "请设置密码（6-16位数字和字母）";
    // Password length is counted in UTF-16 units. "1234" plus the four-byte UTF-8 character is 6
    // units and meets the 6-16 rule, so that row stops at the code. "123" plus the same character
    // is 5 units and fails, as do "12345" (5) and the 17-character password.
    const Case cases[] = {
        {false, "", "", "", agreement},
        {true, "", "secret", "123456", number},
        {true, "13700000001", "12345", "123456", password},
        {true, "13700000001", "12345678901234567", "123456", password},
        {true, "13700000001", "1234\xF0\x9F\x98\x80", "", "请输入验证码"},   // 6 units: 4 + a surrogate pair
        {true, "13700000001", "123\xF0\x9F\x98\x80", "123456", password},    // 5 units
        {true, "13700000001", "abcdef", "", "请输入验证码"},
        {true, "13700000001", "abcdefghijklmnop", "654321", nullptr},
    };
    auto reg = openRegistration();
    ASSERT_TRUE(reg);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.number) + " / " + c.password + " / " + c.code);
        // One form serves every row, so the tick box keeps the state the previous row left it in
        // and is tapped only when this row needs the other state.
        if (reg->isRead() != c.ticked) {
            ASSERT_TRUE(tapTickBox(reg));
        }
        reg->myTextField()->setText(c.number);
        reg->myPwdField()->setText(c.password);
        reg->myTextField2()->setText(c.code);
        // Counting before the tap lets each row check only the requests its own tap caused.
        const size_t before = sentCount("VerifySignCode");
        ASSERT_TRUE(driver_->tapText("马上注册")) << driver_->lastError();
        if (c.alert) {
            ASSERT_TRUE(UIAlertView::topAlert());
            EXPECT_EQ(alertMessage(), c.alert);
            press(0);
            // Waiting until every reply has been read makes the unchanged count meaningful,
            // because a request sent by the tap would have been logged by then.
            ASSERT_TRUE(waitForRepliesRead(*service_));
            EXPECT_EQ(sentCount("VerifySignCode"), before);
        } else {
            EXPECT_FALSE(UIAlertView::topAlert());
            ASSERT_TRUE(sentMore("VerifySignCode", before));
            // The code check carries only the code; neither the number nor the password is in its
            // body.
            EXPECT_EQ(lastSent("VerifySignCode"), (Json{{"SignCode", c.code}}));
        }
    }
}

// The tick box starts accepted and shows an image in its normal state only while the agreement is
// accepted.
TEST_F(Registration, TheTickBoxShowsTheAgreementState) {
    auto reg = openRegistration();
    ASSERT_TRUE(reg);
    auto tick = std::dynamic_pointer_cast<UIButton>(reg->view()->viewWithTag(Register_1_ViewController::kTickBoxTag));
    ASSERT_TRUE(tick);
    EXPECT_TRUE(tick->imageForState(UIControlStateNormal));
    ASSERT_TRUE(tapTickBox(reg));
    EXPECT_FALSE(reg->isRead());
    EXPECT_FALSE(tick->imageForState(UIControlStateNormal));
    ASSERT_TRUE(tapTickBox(reg));
    EXPECT_TRUE(reg->isRead());
}

TEST_F(Registration, TheAgreementPageIsTheWebHostsRegistrationPage) {
    auto reg = openRegistration();
    ASSERT_TRUE(reg);
    ASSERT_TRUE(driver_->tapText("MorvalePlumet注册使用协议"));
    // Advancing half a second lets the page come up before it is looked for.
    driver_->advance(0.5);
    auto page = visible<PreviewViewController>();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->discountUrl(), service_->webHost() + "/rua.html");
}

// The code button first checks for a number, then asks for confirmation. Only the confirmation's
// second button sends VerifyPhoneNumber, and only a 200 reply starts the countdown and stores the
// received token.
TEST_F(Registration, GettingACodeAsksFirstAndCountsOnlyAfterA200) {
    auto reg = openRegistration();
    ASSERT_TRUE(reg);
    ASSERT_TRUE(driver_->tapText("获取"));
    EXPECT_EQ(alertMessage(), "请输入号码 !") << "no confirmation for an empty number";
    press(0);

    reg->myTextField()->setText("1370000");   // malformed: the service refuses
    ASSERT_TRUE(driver_->tapText("获取"));
    ASSERT_TRUE(UIAlertView::topAlert());
    EXPECT_EQ(UIAlertView::topAlert()->title(), "确认手机号码");
    EXPECT_EQ(alertMessage(), "我们将发送验证码短信到这个号码:\n1370000");
    press(0);
    ASSERT_TRUE(waitForRepliesRead(*service_));
    EXPECT_EQ(sentCount("VerifyPhoneNumber"), 0u) << "取消 sends nothing";

    ASSERT_TRUE(driver_->tapText("获取"));
    press(1);
    ASSERT_TRUE(alertShown());
    EXPECT_EQ(alertMessage(), "请输入正确的手机号码") << "202: the service's message";
    EXPECT_EQ(lastSent("VerifyPhoneNumber"), (Json{{"phoneNumber", "1370000"}}));
    press(0);
    // After the refusal the code button stays shown and no count starts, so the user can ask
    // again.
    EXPECT_FALSE(reg->countdown().getCodeBtn->isHidden());
    EXPECT_FALSE(reg->countdown().isCounting());

    const std::string number = freshNumber();
    reg->myTextField()->setText(number);
    ASSERT_TRUE(driver_->tapText("获取"));
    press(1);
    ASSERT_TRUE(alertShown());
    EXPECT_EQ(alertMessage(), "验证码已发送，请注意查收");
    press(0);
    // After the 200 the countdown view replaces both the code button and the resend button, and a
    // token is kept under received_token.
    EXPECT_TRUE(reg->countdown().isCounting());
    EXPECT_FALSE(reg->countdown().timeOutView->isHidden());
    EXPECT_TRUE(reg->countdown().getCodeBtn->isHidden());
    EXPECT_TRUE(reg->countdown().resetSend->isHidden());
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().stringForKey("received_token").value_or("").empty());
}

// How each reply is read, by what was asked.
TEST_F(Registration, RepliesAreReadByWhatWasAsked) {
    struct Case {
        const char* why;
        const char* operation;
        ScriptedAnswer answer;
        const char* alert;   // "" for none
    };
    const Case cases[] = {
        {"a refused code shows the fixed text", "VerifySignCode", ScriptedAnswer::withCode(202, "验证码已过期"), "输入的验证码错误!"},
        {"any other code too", "VerifySignCode", ScriptedAnswer::withCode(500, "x"), "输入的验证码错误!"},
        {"a refused password shows the service's message", "VerifyPassword", ScriptedAnswer::withCode(202, "密码太简单"),
         "密码太简单"},
        {"an expired token is renewed, silently", "VerifySignCode", ScriptedAnswer::withCode(40104, "过期"), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each row starts with an empty request log and its own fresh form, so the single
        // VerifySignCode expected below belongs to this row.
        service_->clearRequests();
        auto reg = openRegistration();
        ASSERT_TRUE(reg);
        const std::string number = freshNumber();
        reg->myTextField()->setText(number);
        reg->myPwdField()->setText("secret12");
        ASSERT_TRUE(driver_->tapText("获取"));
        press(1);
        ASSERT_TRUE(alertShown());
        press(0);
        // The test service records the code it sent to each number. Filling that code in gets the
        // check accepted unless the row scripts another answer.
        reg->myTextField2()->setText(service_->lastSmsCode(number).value_or(""));
        // The scripted answer replaces only the next reply to this operation. VerifyPassword is
        // reached only after the code is accepted, so that row goes one step further.
        service_->scriptNext(c.operation, c.answer);
        ASSERT_TRUE(driver_->tapText("马上注册"));
        // Waiting for the form to stop waiting puts the checks after the scripted reply has been
        // handled.
        ASSERT_TRUE(replied([&] { return !reg->isWaiting(); }));
        // An empty alert marks the 40104 row. There the token is renewed through
        // assign_new_access_token with no alert, and the code check is not sent again.
        if (*c.alert) {
            ASSERT_TRUE(alertShown());
            EXPECT_EQ(alertMessage(), c.alert);
        } else {
            ASSERT_TRUE(sentMore("assign_new_access_token", 0));
            EXPECT_FALSE(UIAlertView::topAlert());
            EXPECT_EQ(sentCount("VerifySignCode"), 1u) << "the check is not repeated";
        }
        // Clearing the alerts keeps one row's alert from being read by the next row.
        UIAlertView::dismissAll();
    }
}

TEST_F(Registration, AResendStoresOnlyTheTokenAnd40105LeavesForTheLoginPage) {
    auto reg = openRegistration();
    ASSERT_TRUE(reg);
    const std::string number = freshNumber();
    reg->myTextField()->setText(number);
    ASSERT_TRUE(driver_->tapText("获取"));
    press(1);
    ASSERT_TRUE(alertShown());
    press(0);
    // Sixty simulated seconds bring the resend button back. The token stored by the first request
    // is kept to compare with the resend's header.
    driver_->advance(60);
    ASSERT_FALSE(reg->countdown().resetSend->isHidden());
    const std::string firstToken = NSUserDefaults::standardUserDefaults().stringForKey("received_token").value_or("");

    reg->myTextField()->setText("");   // a resend checks nothing
    ASSERT_TRUE(driver_->tapText("重新获取"));
    // One VerifyPhoneNumber is already logged, so sentMore waits for a second one. It goes out
    // with the empty number and the stored token in its w_atoken header.
    ASSERT_TRUE(sentMore("VerifyPhoneNumber", 1));
    EXPECT_EQ(lastSent("VerifyPhoneNumber"), (Json{{"phoneNumber", ""}}));
    EXPECT_EQ(service_->requests("VerifyPhoneNumber").back().header("w_atoken"), firstToken);
    ASSERT_TRUE(replied([&] { return !reg->isWaiting(); }));
    EXPECT_FALSE(UIAlertView::topAlert()) << "a refused resend shows nothing";
    EXPECT_TRUE(reg->countdown().isCounting()) << "the count runs on";

    reg->myTextField()->setText(number);
    service_->scriptNext("VerifyPhoneNumber", ScriptedAnswer::withCode(40105, "登录已失效"));
    // Another sixty seconds must pass before the resend button shows again.
    driver_->advance(60);
    ASSERT_TRUE(driver_->tapText("重新获取"));
    // A 40105 reply dismisses the registration screens and lands on the login page.
    ASSERT_TRUE(replied([this] { return AppShellFixture::onLoginPage(); }));
    EXPECT_FALSE(root()->presentedViewController()) << "the registration stack is gone";
}

// P1: what is stored is what was sent.
TEST_F(Registration, TheFinalAlertStoresTheNumberAndPasswordThatWereSent) {
    auto reg = openRegistration();
    ASSERT_TRUE(reg);
    const std::string number = freshNumber();
    registerUpToFinalAlert(reg, number, "secret12");
    ASSERT_FALSE(HasFatalFailure());
    // The fields are changed while the final alert is up. This shows that cancelling stores
    // nothing and that confirming stores the values that were sent, not what the fields hold by
    // then.
    reg->myTextField()->setText("13799999999");
    reg->myPwdField()->setText("changed99");
    ASSERT_TRUE(press(0));   // 取消
    auto& defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_FALSE(defaults.objectForKey("REGUSER"));
    EXPECT_FALSE(Keychain::shared().stringForItem("REGPASSWORD"));
    EXPECT_EQ(visible<Register_1_ViewController>(), reg) << "the form stays";
    EXPECT_FALSE(reg->countdown().isCounting()) << "frozen after the accepted check";
    EXPECT_TRUE(reg->countdown().getCodeBtn->isHidden());
    EXPECT_TRUE(reg->countdown().resetSend->isHidden());

    // Again: the same code is checked once more, and the password is set anew.
    reg->myTextField()->setText(number);
    reg->myPwdField()->setText("secret34");
    // The code was already accepted, so this tap leads straight back to the final alert, which is
    // told apart by its tag.
    ASSERT_TRUE(driver_->tapText("马上注册"));
    ASSERT_TRUE(alertShown());
    ASSERT_EQ(UIAlertView::topAlert()->tag(), Register_1_ViewController::kFinalAlertTag);
    reg->myTextField()->setText("13799999999");
    reg->myPwdField()->setText("changed99");
    ASSERT_TRUE(press(1));   // 确定
    // REGUSER and the keychain item hold the second round's sent values, not the ones typed in
    // afterwards.
    EXPECT_EQ(defaults.stringForKey("REGUSER"), number);
    EXPECT_EQ(Keychain::shared().stringForItem("REGPASSWORD"), "secret34");
    EXPECT_FALSE(defaults.objectForKey("REGPASSWORD")) << "no password in the user defaults";
    driver_->advance(0.5);
    // Confirming moves on to the store-creation screen.
    EXPECT_TRUE(visible<Register_6_ViewController>());
}

TEST_F(Registration, BackDismissesTheWholeRegistrationAndStopsTheCount) {
    // The weak pointer outlives the block that holds the test's strong reference, so its expiry
    // shows that nothing else keeps the form alive.
    std::weak_ptr<Register_1_ViewController> weak;
    {
        auto reg = openRegistration();
        ASSERT_TRUE(reg);
        weak = reg;
        reg->myTextField()->setText(freshNumber());
        ASSERT_TRUE(driver_->tapText("获取"));
        press(1);
        ASSERT_TRUE(alertShown());
        press(0);
        ASSERT_TRUE(reg->countdown().isCounting());
        // Back is the custom view of the left bar button item. Tapping it dismisses the whole
        // registration and stops the countdown.
        auto back = reg->navigationItem()->leftBarButtonItem()->customView();
        ASSERT_TRUE(driver_->tap(back));
        driver_->advance(0.5);
        EXPECT_TRUE(AppShellFixture::onLoginPage());
        EXPECT_FALSE(reg->countdown().isCounting());
    }
    driver_->advance(2);
    EXPECT_TRUE(weak.expired()) << "nothing keeps the screen once it has gone";
}

// P2: a code request or check that is out is not cancelled by a later tap.
TEST_F(Registration, TheSendingButtonsWaitForTheReplyThatIsOut) {
    auto reg = openRegistration();
    ASSERT_TRUE(reg);
    const std::string number = freshNumber();
    reg->myTextField()->setText(number);
    reg->myPwdField()->setText("secret12");
    reg->myTextField2()->setText("123456");
    // Holding the reply keeps the code request out until releaseHeld, so the taps below happen
    // while it is pending.
    service_->scriptNext("VerifyPhoneNumber", ScriptedAnswer::held());
    ASSERT_TRUE(driver_->tapText("获取"));
    press(1);
    ASSERT_TRUE(sentMore("VerifyPhoneNumber", 0));
    // Neither this register tap nor the second code tap may send anything or ask for confirmation
    // while the request is out.
    ASSERT_TRUE(driver_->tapText("马上注册"));
    ASSERT_TRUE(driver_->tapText("获取"));
    EXPECT_FALSE(UIAlertView::topAlert()) << "no confirmation while the request is out";
    service_->releaseHeld();
    ASSERT_TRUE(alertShown(5));
    EXPECT_EQ(alertMessage(), "验证码已发送，请注意查收") << "the reply arrived";
    // The register tap sent no code check, and only the first code request went out.
    EXPECT_EQ(sentCount("VerifySignCode"), 0u);
    EXPECT_EQ(sentCount("VerifyPhoneNumber"), 1u);
}

}  // namespace
