#pragma once
// The statistics screens in a navigation stack of the key window, logged in against the
// in-process local service, on the manual clock.
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "HomeScreenFixture.h"
#include "Common/Service/Settings/UserSqlList.h"

class StatisticsTest : public HomeScreenCoreTest {
protected:
    using ScriptedAnswer = plumet::service::ScriptedAnswer;

    void SetUp() override {
        HomeScreenCoreTest::SetUp();
        UserSqlList::shareUserSqlList()->setM_language(1);
        Settings::shared().set("service.web_host", service_->webHost());
        ServiceRequestKit::setBackToLoginHandler([this] { ++backToLogin; });
        NSNotificationCenter::defaultCenter().addObserverBlock(this, "GETSESSION", [this](const NSNotification&) { ++sessions; });
    }
    void TearDown() override {
        ServiceRequestKit::setBackToLoginHandler(nullptr);
        NSNotificationCenter::defaultCenter().removeObserver(this);
        nav.reset();
        HomeScreenCoreTest::TearDown();
    }

    // The screen pushed over a plain root, its view loaded.
    template <class T>
    std::shared_ptr<T> open(std::shared_ptr<T> screen = std::make_shared<T>()) {
        nav = UINavigationController::initWithRootViewController(std::make_shared<UIViewController>());
        window->setRootViewController(nav);
        nav->pushViewController(screen, false);
        driver->settle();
        return screen;
    }
    template <class T>
    std::shared_ptr<T> top() const { return std::dynamic_pointer_cast<T>(nav->topViewController()); }

    // Replies arrive in real time; the run loop runs until `done` holds.
    bool waitFor(const std::function<bool()>& done, double seconds = 5) {
        bool ok = driver->runUntil(done, seconds);
        driver->settle();
        return ok;
    }
    // Lets whatever is still under way arrive.
    void drain() {
        EXPECT_TRUE(waitForRepliesRead(*service_));
        driver->settle();
    }

    // A finger on the middle of the view showing `text`, whatever clear view lies over it.
    bool tapWhere(const std::string& text) {
        auto v = driver->findByText(text);
        if (!v) return false;
        CGRect b = v->bounds();
        return driver->tapAt(v->convertPointToView(CGPointMake(CGRectGetMidX(b), CGRectGetMidY(b)), nullptr));
    }

    size_t count(const std::string& op) const { return service_->requests(op).size(); }

    static std::vector<std::string> alertMessages() {
        std::vector<std::string> out;
        for (const auto& alert : UIAlertView::visibleAlerts()) out.push_back(alert->message());
        return out;
    }
    static bool alertShown(const std::string& message) {
        for (const auto& m : alertMessages())
            if (m == message) return true;
        return false;
    }
    static std::string outputPath(const std::string& name) {
        std::string dir = std::string(PLUMET_TEST_OUTPUT_DIR) + "/Statistics";
        std::filesystem::create_directories(dir);
        return dir + "/" + name;
    }

    std::shared_ptr<UINavigationController> nav;
    int backToLogin = 0;
    int sessions = 0;
};
