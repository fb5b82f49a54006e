#pragma once
// The home screen in a navigation stack of the key window, against the in-process local service;
// shared by the home-screen test programs.
#include <gtest/gtest.h>
#include <filesystem>
#include <memory>
#include <string>
#include "../../Support/RepliesRead.h"
#include "../../Support/DemoLogin.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSUserDefaults.h"
#include "Home/Views/HomeScreenCore.h"
#include "HomeViewsFixture.h"
#include "Foundation/NSDate.h"
#include "LocalService/LocalService.h"
#include "Home/Views/MyShop_1_ViewController.h"
#include "Common/Service/SoapEnvelope.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UINavigationController.h"
#include "../../Support/TempDir.h"

class HomeScreenCoreTest : public HomeViewsTest {
protected:
    using Service = plumet::service::LocalService;

    static void SetUpTestSuite() {
        plumet::service::Options options;
        options.home = serviceHome_.create("home-service");
        options.logToStderr = false;
        // The service keeps the app's time: the signed time moves with the manual clock.
        options.clock = [] { return NSRunLoop::mainRunLoop().now(); };
        service_ = std::make_unique<Service>(
            plumet::service::ServiceSettings::load(plumet::service::ServiceSettings::defaultFile()), options);
        service_->start(0);
    }
    static void TearDownTestSuite() {
        service_->stop();
        service_.reset();
        serviceHome_.remove();
    }

    // A test that changes the service's store for good gives the tests after it in its suite a
    // service in its first state again, so each passes alone and with the rest of its program.
    static void renewService() {
        TearDownTestSuite();
        SetUpTestSuite();
        Settings::shared().set("service.url", service_->serviceUrl());
    }

    void SetUp() override {
        HomeViewsTest::SetUp();
        // The service's clock is the manual one, so the app signs its requests with it too.
        NSDateSetRealClock(clock);
        home_ = homeDir_.create("home");
        Sandbox::setHome(home_);
        NSUserDefaults::resetStandardUserDefaults();
        NSNotificationCenter::defaultCenter().reset();
        Settings::shared().loadDefaults();
        Settings::shared().set("service.url", service_->serviceUrl());
        logIn();
        service_->clearScripts();
        service_->clearRequests();
    }
    void TearDown() override {
        UIAlertView::dismissAll();
        screen_.reset();
        HomeViewsTest::TearDown();
        service_->clearScripts();
        homeDir_.remove();
    }

    // Shows the full home screen (or a tab's core on a plain screen) and runs its first turn.
    std::shared_ptr<HomeScreenCore> show(const HomeTabConfig* tab = nullptr) {
        if (tab) {
            screen_ = std::make_shared<TabScreen>();
            static_cast<TabScreen&>(*screen_).core = HomeScreenCore::initWithScreen(screen_, *tab);
        } else {
            screen_ = MyShop_1_ViewController::init();
        }
        window->setRootViewController(UINavigationController::initWithRootViewController(screen_));
        driver->settle();
        return core();
    }
    std::shared_ptr<HomeScreenCore> core() const {
        if (auto home = std::dynamic_pointer_cast<MyShop_1_ViewController>(screen_)) return home->core();
        return static_cast<TabScreen&>(*screen_).core;
    }
    // The requests of an operation that reached the service, waiting a little for `count` of them.
    std::vector<plumet::service::RecordedRequest> sent(const std::string& op, size_t count = 1) {
        driver->runUntil([&] { return service_->requests(op).size() >= count; }, 60);
        return service_->requests(op);
    }
    // No exchange is out but those the service holds, and nothing is queued: every reply has been read.
    static bool repliesRead() { return allRepliesRead(*service_); }
    static Json dataOf(const plumet::service::RecordedRequest& r) { return Json::parse(r.data.empty() ? "null" : r.data); }
    static std::string stored(const std::string& key) { return textOrEmpty(NSUserDefaults::standardUserDefaults().objectForKey(key)); }
    static void store(const std::string& key, const std::string& value) {
        NSUserDefaults::standardUserDefaults().setObject(value, key);
    }

    // The home screen is shown to a logged-in storekeeper: the demo account's token is kept.
    void logIn() {
        auto login = std::make_shared<DemoLogin>();
        login->send(service_->settings().demoUser, service_->settings().demoPassword);
        ASSERT_TRUE(driver->runUntil(DemoLogin::tokenKept, 60));
    }

    // A plain screen that hands its view's life to a tab-configured core.
    class TabScreen : public UIViewController {
    public:
        std::shared_ptr<HomeScreenCore> core;
        void viewDidLoad() override { core->viewDidLoad(); }
        void viewWillAppear(bool) override { core->viewWillAppear(); }
    };

    inline static std::unique_ptr<Service> service_;
    inline static TempDir serviceHome_;
    TempDir homeDir_;
    std::string home_;
    std::shared_ptr<UIViewController> screen_;
};
