#pragma once
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include "../../Support/RepliesRead.h"
#include "AppShell/AppDelegate_iPhone.h"
#include "AppShell/BootPageViewController.h"
#include "Foundation/Keychain.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSUserDefaults.h"
#include "Home/HomeTabRoot.h"
#include "Host/HeadlessDriver.h"
#include "Kits/SocialSharing.h"
#include "Kits/WeChatClient.h"
#include "Kits/PushClient.h"
#include "LocalService/LocalService.h"
#include "AppShell/RootViewController.h"
#include "../../Support/TempDir.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "AppShell/UITabbarController_iPhone.h"

// The real app against the in-process local service, in a fresh sandbox, on the manual clock.
class AppShellFixture : public ::testing::Test {
protected:
    using Service = plumet::service::LocalService;
    using ScriptedAnswer = plumet::service::ScriptedAnswer;

    static void SetUpTestSuite() {
        plumet::service::Options options;
        options.home = serviceHome_.create("shell-service");
        options.logToStderr = false;
        // The service keeps the app's time: the signed time and the code rules move with the manual clock.
        options.clock = [] { return NSRunLoop::mainRunLoop().now(); };
        service_ = std::make_unique<Service>(
            plumet::service::ServiceSettings::load(plumet::service::ServiceSettings::defaultFile()), options);
        service_->start(0);
        NSBundle::mainBundle().addResourceDir(PLUMET_RESOURCES_DIR);
    }
    static void TearDownTestSuite() {
        service_->stop();
        service_.reset();
        serviceHome_.remove();
    }

    void SetUp() override {
        home_ = homeDir_.create("shell");
        Sandbox::setHome(home_);
        NSUserDefaults::resetStandardUserDefaults();
        NSRunLoop::mainRunLoop().reset();
        // The suite's service outlives each test, and its text-message rules count by the hour: each
        // test starts two hours past where the one before ended.
        clock_ = std::make_shared<ManualClock>(nextStart_);
        NSRunLoop::mainRunLoop().setClock(clock_);
        // The service's clock is this one, so the app signs its requests with it too.
        NSDateSetRealClock(clock_);
        NSNotificationCenter::defaultCenter().reset();
        UIApplication::sharedApplication().reset();
        UIAlertView::dismissAll();
        PushClient::reset();
        SocialSharing::reset();
        WeChatClient::reset();
        Settings::shared().loadDefaults();
        Settings::shared().set("service.url", service_->serviceUrl());
        Settings::shared().set("service.web_host", service_->webHost());
        Settings::shared().set("service.outbox", service_->outboxFile().string());
        UIScreen::mainScreen().resetToSettings();
        UIImage::clearNamedCache();
        service_->clearScripts();
        service_->clearRequests();
    }

    void TearDown() override {
        nextStart_ = std::max(nextStart_, NSRunLoop::mainRunLoop().now()) + 2 * 3600;
        UIAlertView::dismissAll();
        UIApplication::sharedApplication().setDelegate(nullptr);
        delegate_.reset();
        NSRunLoop::mainRunLoop().reset();
        NSNotificationCenter::defaultCenter().reset();
        service_->clearScripts();
        homeDir_.remove();
    }

    void launch() {
        delegate_ = std::make_shared<AppDelegate_iPhone>();
        UIApplication::sharedApplication().setDelegate(delegate_);
        UIApplication::sharedApplication().launch();
        driver_ = std::make_unique<HeadlessDriver>(delegate_->window());
    }

    // The process ends and starts again: what was synchronised stays, the rest goes.
    void restart() {
        UIAlertView::dismissAll();
        UIApplication::sharedApplication().setDelegate(nullptr);
        driver_.reset();
        delegate_.reset();
        NSRunLoop::mainRunLoop().drain();
        NSNotificationCenter::defaultCenter().reset();
        NSUserDefaults::resetStandardUserDefaults();
        service_->clearRequests();
        launch();
    }

    // Replies come from the service in real time; animations end on the manual clock.
    bool waitFor(const std::function<bool()>& done, double realSeconds = 10) {
        for (double spent = 0; spent < realSeconds && !done(); spent += 0.02) {
            NSRunLoop::mainRunLoop().runUntil(done, 0.02);
            if (!done()) driver_->advance(0.02);
        }
        if (!done()) return false;
        settle();
        return true;
    }
    // No exchange is out but those the service holds, and nothing is queued: every reply has been read.
    static bool repliesRead() { return allRepliesRead(*service_); }
    // Lets what is under way finish: queued tasks, replies on their way (not those the service holds),
    // animations.
    void settle() {
        EXPECT_TRUE(waitForRepliesRead(*service_));
        driver_->advance(1.0);
        driver_->settle();
    }

    std::shared_ptr<UIViewController> root() const { return delegate_->window()->rootViewController(); }
    std::shared_ptr<UITabbarController_iPhone> tabs() const {
        return std::dynamic_pointer_cast<UITabbarController_iPhone>(root());
    }
    // What the storekeeper sees: the top of what is presented, else of the root's stack.
    std::shared_ptr<UIViewController> visibleScreen() const {
        auto c = root();
        while (c && c->presentedViewController()) c = c->presentedViewController();
        if (auto t = std::dynamic_pointer_cast<UITabBarController>(c)) c = t->selectedViewController();
        if (auto nav = std::dynamic_pointer_cast<UINavigationController>(c)) return nav->topViewController();
        return c;
    }
    template <class T>
    std::shared_ptr<T> visible() const { return std::dynamic_pointer_cast<T>(visibleScreen()); }

    bool onLoginPage() const { return visible<RootViewController>() != nullptr; }

    static Json sentData(const plumet::service::RecordedRequest& r) {
        auto parsed = parseJSON(r.data);
        return parsed ? *parsed : Json();
    }

    // Types the account into the login page and taps the login button.
    void typeAndLogin(const std::string& user, const std::string& password) {
        auto page = visible<RootViewController>();
        ASSERT_TRUE(page);
        page->firstTextField()->setText("");
        ASSERT_TRUE(driver_->tap(page->firstTextField())) << driver_->lastError();
        ASSERT_TRUE(driver_->typeText(user));
        ASSERT_TRUE(driver_->tap(page->secondTextField())) << driver_->lastError();
        ASSERT_TRUE(driver_->typeText(password));
        page->onClick();
        ASSERT_TRUE(driver_->tapText("登录")) << driver_->lastError();
    }

    // A storekeeper who logged in once through the page, so the next start logs in silently.
    void loggedInBefore() {
        auto& defaults = NSUserDefaults::standardUserDefaults();
        defaults.setBool(true, "ISFIRSTUSE");
        defaults.synchronize();
        launch();
        ASSERT_TRUE(onLoginPage());
        typeAndLogin(service_->settings().demoUser, service_->settings().demoPassword);
        ASSERT_TRUE(waitFor([this] { return tabs() != nullptr; }));
    }

    // Every tab root built so far that fetches its store record at load has had it answered: no
    // request of this start reaches the service after a test has scripted its next answers.
    bool storeRecordsAnswered() const {
        auto bar = tabs();
        if (!bar) return true;
        for (const auto& c : bar->viewControllers()) {
            auto nav = std::dynamic_pointer_cast<UINavigationController>(c);
            auto tab = nav && !nav->viewControllers().empty()
                           ? std::dynamic_pointer_cast<HomeTabRoot>(nav->viewControllers().front())
                           : nullptr;
            auto core = tab && tab->isViewLoaded() ? tab->core() : nullptr;
            if (!core || !core->config().fetchesStoreAtLoad) continue;
            auto request = core->storeRequest();
            if (!request || !(request->isFinished() || request->isCancelled())) return false;
        }
        return true;
    }

    inline static std::unique_ptr<Service> service_;
    inline static TempDir serviceHome_;
    inline static double nextStart_ = 1765500000.0;
    TempDir homeDir_;
    std::string home_;
    std::shared_ptr<ManualClock> clock_;
    std::shared_ptr<AppDelegate_iPhone> delegate_;
    std::unique_ptr<HeadlessDriver> driver_;
};
