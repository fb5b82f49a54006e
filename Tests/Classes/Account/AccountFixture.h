#pragma once
// The account screens in the real app against the in-process service: the login page opens them.
#include <gtest/gtest.h>
#include <atomic>
#include <string>
#include "../../Support/CapturedLog.h"
#include "AppShellFixture.h"
#include "Account/ForgetPasswordViewController.h"
#include "Home/Views/HomeScreenCore.h"
#include "Home/MySalesViewController_iPhone.h"
#include "Account/Register_1_ViewController.h"
#include "Account/Register_6_ViewController.h"
#include "Account/ResetPasswordViewController.h"
#include "UIKit/UIAlertView.h"

class AccountFixture : public AppShellFixture {
protected:
    void SetUp() override {
        AppShellFixture::SetUp();
        CapturedLog::start();
    }
    void TearDown() override {
        CapturedLog::stop();
        UIActionSheet::dismissAll();
        AppShellFixture::TearDown();
    }

    // A number no other test has used in this run.
    static std::string freshNumber() {
        static std::atomic<int> next{0};
        char buf[16];
        std::snprintf(buf, sizeof buf, "1370%07d", 1000 + next++);
        return buf;
    }

    // The login page of a storekeeper who has been here before.
    void onLoginPage() {
        NSUserDefaults::standardUserDefaults().setBool(true, "ISFIRSTUSE");
        NSUserDefaults::standardUserDefaults().synchronize();
        if (delegate_) restart();
        else launch();
        ASSERT_TRUE(AppShellFixture::onLoginPage());
    }

    std::shared_ptr<Register_1_ViewController> openRegistration() {
        onLoginPage();
        if (!driver_->tapText("立即注册")) return nullptr;
        driver_->advance(0.5);
        return visible<Register_1_ViewController>();
    }

    std::shared_ptr<ForgetPasswordViewController> openForgotten(const std::string& number) {
        onLoginPage();
        auto page = visible<RootViewController>();
        page->firstTextField()->setText(number);
        if (!driver_->tapText("忘记密码")) return nullptr;
        driver_->advance(0.5);
        return visible<ForgetPasswordViewController>();
    }

    // A finger on the agreement's tick box: the larger tap area over it takes the touch.
    bool tapTickBox(const std::shared_ptr<Register_1_ViewController>& reg) {
        auto tick = reg->view()->viewWithTag(Register_1_ViewController::kTickBoxTag);
        return tick && driver_->tapAt(tick->convertPointToView(CGPointMake(7, 7), nullptr));
    }

    // Waits for replies in real time without moving the clock, so a running count keeps its number.
    bool replied(const std::function<bool()>& done, double seconds = 10) {
        const bool ok = driver_->runUntil(done, seconds);
        driver_->settle();
        return ok;
    }
    size_t sentCount(const std::string& operation) const { return service_->requests(operation).size(); }
    bool sentMore(const std::string& operation, size_t before) {
        return replied([&] { return sentCount(operation) > before; });
    }
    Json lastSent(const std::string& operation) const {
        auto all = service_->requests(operation);
        return all.empty() ? Json() : sentData(all.back());
    }
    // The alert on top once a reply has put one up.
    std::shared_ptr<UIAlertView> alertShown(double seconds = 10) {
        replied([] { return UIAlertView::topAlert() != nullptr; }, seconds);
        return UIAlertView::topAlert();
    }
    static std::string alertMessage() {
        auto a = UIAlertView::topAlert();
        return a ? a->message() : std::string();
    }
    // Presses a button of the top alert; false when there is none.
    bool press(long index) {
        auto a = UIAlertView::topAlert();
        if (!a) return false;
        a->pressButtonAtIndex(index);
        driver_->settle();
        return true;
    }

    // Fills the form and walks the registration up to the final alert (not pressed).
    void registerUpToFinalAlert(const std::shared_ptr<Register_1_ViewController>& reg, const std::string& number,
                                const std::string& password) {
        reg->myTextField()->setText(number);
        reg->myPwdField()->setText(password);
        ASSERT_TRUE(driver_->tapText("获取")) << driver_->lastError();
        ASSERT_TRUE(press(1));
        ASSERT_TRUE(alertShown()) << "the service's message";
        ASSERT_TRUE(press(0));
        ASSERT_TRUE(service_->lastSmsCode(number).has_value());
        reg->myTextField2()->setText(*service_->lastSmsCode(number));
        ASSERT_TRUE(driver_->tapText("马上注册")) << driver_->lastError();
        auto finalAlert = alertShown();
        ASSERT_TRUE(finalAlert);
        ASSERT_EQ(finalAlert->tag(), Register_1_ViewController::kFinalAlertTag) << finalAlert->message();
    }

    // A registered account on the store creation screen.
    std::shared_ptr<Register_6_ViewController> reachStoreCreation(const std::string& number,
                                                                 const std::string& password) {
        auto reg = openRegistration();
        if (!reg) return nullptr;
        registerUpToFinalAlert(reg, number, password);
        if (::testing::Test::HasFatalFailure()) return nullptr;
        press(1);
        driver_->advance(0.5);
        return visible<Register_6_ViewController>();
    }

    // A storekeeper who registered and created a store, back on the tab bar after a fresh start.
    void freshStorekeeper(const std::string& number, const std::string& password) {
        auto store = reachStoreCreation(number, password);
        ASSERT_TRUE(store);
        store->firstTextField()->setText("店" + number.substr(5));
        ASSERT_TRUE(driver_->tap(store->navigationItem()->rightBarButtonItem()->customView()));
        ASSERT_TRUE(press(1));
        ASSERT_TRUE(alertShown());
        ASSERT_EQ(alertMessage(), "恭喜您，MorvalePlumet创建成功!");
        press(0);
        restart();
        ASSERT_TRUE(waitFor([this] { return tabs() != nullptr; }));
        settle();
        UIAlertView::dismissAll();
    }

    // The app logged in on a screen of this height: the first call starts it and logs in, a later
    // one starts it again on the kept session.
    void loggedInOnScreen(int height) {
        Settings::shared().set("device.screen_height", height);
        UIScreen::mainScreen().resetToSettings();
        if (!delegate_) {
            loggedInBefore();
        } else {
            restart();
            ASSERT_TRUE(waitFor([this] { return tabs() != nullptr; }));
        }
    }

    // The forms' picture at their bottom, among the views in the window; nullptr when there is none.
    std::shared_ptr<UIImageView> footerPicture() const {
        std::shared_ptr<UIImageView> footer;
        for (const auto& v : driver_->findAll<UIImageView>())
            if (v->image() && v->image()->name() == "kq_feedback_kq.png" && v->window()) footer = v;
        return footer;
    }

    // An entry of the Me tab's settings menu.
    template <class T>
    std::shared_ptr<T> openFromSettings(const std::string& entry) {
        tabs()->setSelectedIndex(2);
        settle();
        auto me = visible<MySalesViewController_iPhone>();
        if (!me) return nullptr;
        // A new store's me page first says that no bank card is bound.
        replied([&] { return me->core()->meChain() != HomeScreenCore::MeChain::Running && me->core()->meChain() != HomeScreenCore::MeChain::NotStarted; });
        replied([] { return UIAlertView::topAlert() != nullptr; }, 1);
        UIAlertView::dismissAll();
        auto more = me->navigationItem()->rightBarButtonItem();
        if (!more || !driver_->tap(more->customView())) {
            ADD_FAILURE() << "settings button: " << driver_->lastError();
            return nullptr;
        }
        if (!driver_->tapText(entry)) {
            ADD_FAILURE() << entry << ": " << driver_->lastError();
            return nullptr;
        }
        driver_->advance(0.5);
        return visible<T>();
    }

    static bool logMentions(const std::string& part) { return CapturedLog::logMentions(part); }
};
