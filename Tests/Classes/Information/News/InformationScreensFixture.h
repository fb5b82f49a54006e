#pragma once
// The information screens pushed on a navigation stack of the key window, on a screen of either
// height, for a logged-in storekeeper against the in-process local service.
#include <memory>
#include "HomeScreenFixture.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "Common/Service/ServiceRequestKit.h"
#include "Common/Service/Settings/UserSqlList.h"

class InformationScreensTest : public HomeScreenCoreTest {
protected:
    void SetUp() override {
        HomeScreenCoreTest::SetUp();
        UserSqlList::shareUserSqlList()->setM_language(1);
        // As the application delegate does: the request kit's alerts are the app's message alerts.
        ServiceRequestKit::setAlertHandler([](const std::string& message) { showMessageAlert(message); });
    }
    void TearDown() override {
        ServiceRequestKit::setAlertHandler(nullptr);
        UserSqlList::shareUserSqlList()->setM_language(1);
        nav.reset();
        HomeScreenCoreTest::TearDown();
    }

    // A key window on a 320-point-wide screen of this height.
    void useScreenHeight(CGFloat height) {
        UIAlertView::dismissAll();
        nav.reset();
        UIScreen::mainScreen().setBoundsSize(CGSizeMake(320, height));
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, height));
        window->makeKeyAndVisible();
        driver = std::make_unique<HeadlessDriver>(window);
    }

    // The screen pushed over a plain root, as the menus open it.
    template <class T>
    std::shared_ptr<T> open() {
        auto screen = std::make_shared<T>();
        nav = UINavigationController::initWithRootViewController(std::make_shared<UIViewController>());
        window->setRootViewController(nav);
        screen->setHidesBottomBarWhenPushed(true);
        nav->pushViewController(screen, true);
        driver->settle();
        driver->advance(1);
        return screen;
    }

    static bool alertShown(const std::string& title, const std::string& message) {
        for (const auto& alert : UIAlertView::visibleAlerts())
            if (alert->title() == title && alert->message() == message) return true;
        return false;
    }

    std::shared_ptr<UINavigationController> nav;
};
