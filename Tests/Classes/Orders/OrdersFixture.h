#pragma once
// An order or customer screen on a navigation stack of the key window, for a logged-in storekeeper,
// against the in-process local service; shared by the order and customer test programs.
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "../Home/HomeScreenFixture.h"
#include "Foundation/NSNotificationCenter.h"
#include "Kits/MFMessageComposeViewController.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UINavigationController.h"

class OrdersTest : public HomeScreenCoreTest {
protected:
    using ScriptedAnswer = plumet::service::ScriptedAnswer;

    void SetUp() override {
        HomeScreenCoreTest::SetUp();
        Settings::shared().set("service.web_host", service_->webHost());
        MFMessageComposeViewController::reset();
        ServiceRequestKit::setAlertHandler([](const std::string& message) { showMessageAlert(message); });
        ServiceRequestKit::setBackToLoginHandler([this] { ++backToLogin; });
        for (const char* name : {"GETSESSION", "HUD_SHOW_NOTIFICATION", "HUD_HIDDEN_NOTIFICATION"})
            NSNotificationCenter::defaultCenter().addObserverBlock(this, name, [this, name](const NSNotification&) {
                ++posted[name];
            });
    }
    void TearDown() override {
        NSNotificationCenter::defaultCenter().removeObserver(this);
        ServiceRequestKit::setAlertHandler(nullptr);
        ServiceRequestKit::setBackToLoginHandler(nullptr);
        root_.reset();
        HomeScreenCoreTest::TearDown();
    }

public:
    // `screen` as the root of the window's navigation stack, its view loaded and first turn run.
    template <class T>
    std::shared_ptr<T> showScreen(const std::shared_ptr<T>& screen) {
        screen_ = screen;
        window->setRootViewController(UINavigationController::initWithRootViewController(screen));
        driver->settle();
        return screen;
    }
    // `screen` pushed over a plain root, as the screens that open it do.
    template <class T>
    std::shared_ptr<T> pushScreen(const std::shared_ptr<T>& screen) {
        root_ = std::make_shared<UIViewController>();
        screen_ = root_;
        auto nav = UINavigationController::initWithRootViewController(root_);
        window->setRootViewController(nav);
        driver->settle();
        screen->setHidesBottomBarWhenPushed(true);
        nav->pushViewController(screen, false);
        driver->settle();
        return screen;
    }
    bool waitFor(const std::function<bool()>& done, double seconds = 10) { return driver->runUntil(done, seconds); }
    // Lets replies under way arrive (not those the service holds), then ends animations.
    void settleReplies() {
        EXPECT_TRUE(waitForRepliesRead(*service_));
        driver->advance(1.0);
    }

    static std::string resultText(int code, const Json& data, const std::string& message = "成功") {
        Json r = {{"code", code}, {"message", message}};
        if (!data.is_null()) r["data"] = data;
        return compactJSONText(r);
    }
    static std::vector<std::string> alertTitles() {
        std::vector<std::string> out;
        for (auto& a : UIAlertView::visibleAlerts()) out.push_back(a->title());
        return out;
    }
    static std::vector<std::string> alertMessages() {
        std::vector<std::string> out;
        for (auto& a : UIAlertView::visibleAlerts()) out.push_back(a->message());
        return out;
    }
    static const std::vector<std::string>& openedURLs() { return UIApplication::sharedApplication().openedURLs(); }

protected:
    int backToLogin = 0;
    std::map<std::string, int> posted;
    std::shared_ptr<UIViewController> root_;
};
