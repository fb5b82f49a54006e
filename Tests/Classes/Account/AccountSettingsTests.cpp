#include "AccountFixture.h"
#include "ChangePasswordViewController.h"
#include "Foundation/Keychain.h"

namespace {

class ChangePassword : public AccountFixture {
protected:
    void SetUp() override {
        AccountFixture::SetUp();
        number = freshNumber();
        freshStorekeeper(number, "secret12");
        ASSERT_FALSE(HasFatalFailure());
        screen = openFromSettings<ChangePasswordViewController>("修改密码");
        ASSERT_TRUE(screen);
        service_->clearRequests();
    }
    void fill(const std::string& current, const std::string& fresh, const std::string& again) {
        screen->field()[0]->setText(current);
        screen->field()[1]->setText(fresh);
        screen->field()[2]->setText(again);
    }
    std::string number;
    std::shared_ptr<ChangePasswordViewController> screen;
};

TEST_F(ChangePassword, TheFieldsAreCheckedInOrderAndAnyLengthIsSent) {
    struct Case {
        const char* current;
        const char* fresh;
        const char* again;
        const char* alert;   // nullptr: sent
    };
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
        if (c.alert) {
            EXPECT_EQ(alertMessage(), c.alert);
            press(0);
            EXPECT_EQ(sentCount("ChangePassword"), 0u);
        }
    }
    ASSERT_TRUE(sentMore("ChangePassword", 0));
    EXPECT_EQ(lastSent("ChangePassword"), (Json{{"Oldpassword", "secret12"}, {"Newpassword", "x"}}));
    ASSERT_TRUE(alertShown());
    EXPECT_EQ(alertMessage(), "修改密码失败!") << "the service refuses one character, and its message is not shown";
    press(0);
    EXPECT_EQ(Keychain::shared().stringForItem("PASSWORD"), "secret12");
    EXPECT_TRUE(screen->field()[0]->isSecureTextEntry());
}

TEST_F(ChangePassword, A200KeepsTheNewPasswordBeforeTheAlertAndTheNextStartUsesIt) {
    fill("secret12", "secret34", "secret34");
    service_->scriptNext("ChangePassword", ScriptedAnswer::delayed(0.5));
    ASSERT_TRUE(driver_->tapText("改好了"));
    ASSERT_TRUE(sentMore("ChangePassword", 0));
    screen->field()[1]->setText("typedlater");
    ASSERT_TRUE(driver_->tapText("改好了"));
    EXPECT_FALSE(UIAlertView::topAlert());
    ASSERT_TRUE(alertShown(5));
    EXPECT_EQ(alertMessage(), "修改密码成功!");
    EXPECT_EQ(sentCount("ChangePassword"), 1u) << "the second tap waited";
    EXPECT_EQ(Keychain::shared().stringForItem("PASSWORD"), "secret34") << "what was sent, before the alert is closed";
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().objectForKey("PASSWORD"));
    press(0);
    driver_->advance(0.5);
    EXPECT_FALSE(visible<ChangePasswordViewController>()) << "its button goes back";

    restart();
    ASSERT_TRUE(waitFor([this] { return tabs() != nullptr; }));
    EXPECT_EQ(sentData(service_->requests("VerifyAccount").back()).value("password", ""), "secret34");
}

TEST_F(ChangePassword, AnExpiredTokenIsRenewedSilently) {
    const std::string before = NSUserDefaults::standardUserDefaults().stringForKey("received_token").value_or("");
    service_->expireToken(before);
    fill("secret12", "secret34", "secret34");
    ASSERT_TRUE(driver_->tapText("改好了"));
    ASSERT_TRUE(sentMore("assign_new_access_token", 0));
    ASSERT_TRUE(replied([&] { return NSUserDefaults::standardUserDefaults().stringForKey("received_token") != before; }));
    EXPECT_FALSE(UIAlertView::topAlert());
    EXPECT_EQ(Keychain::shared().stringForItem("PASSWORD"), "secret12");
    EXPECT_EQ(sentCount("ChangePassword"), 1u) << "not repeated";
}

}  // namespace
