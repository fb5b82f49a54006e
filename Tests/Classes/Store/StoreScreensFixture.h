#pragma once
// The store screens on the home screen's navigation stack, against the in-process local service.
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include "../Home/Panels/HomePanelsFixture.h"
#include "Foundation/NSCrypto.h"
#include "Kits/StatusOverlay.h"
#include "UIKit/UIAlertView.h"

class StoreScreensTest : public HomePanelsTest {
protected:
    using ScriptedAnswer = plumet::service::ScriptedAnswer;

    void SetUp() override {
        HomePanelsTest::SetUp();
        Settings::shared().set("service.web_host", service_->webHost());
    }
    void TearDown() override {
        StatusOverlay::hide();
        UIActionSheet::dismissAll();
        HomePanelsTest::TearDown();
    }

    // A plain first screen that hears what the store screens report.
    class Opener : public UIViewController, public FinishDelegate, public GetStoreDataDelegate, public GetProductDataDelegate {
    public:
        std::vector<std::vector<std::string>> selected;
        int stores = 0, products = 0;
        void selectData(const std::vector<std::string>& ids) override { selected.push_back(ids); }
        void getStore() override { ++stores; }
        void getProduct() override { ++products; }
    };

    // A key window of a 320-point-wide screen of this height, in place of the fixture's 480-point one:
    // a taller screen in a shorter window would hide what lies below 480 from the finger.
    void useScreenHeight(CGFloat height) {
        UIScreen::mainScreen().setBoundsSize(CGSizeMake(320, height));
        window = std::make_shared<UIWindow>(CGRectMake(0, 0, 320, height));
        window->makeKeyAndVisible();
        driver = std::make_unique<HeadlessDriver>(window);
    }

    // `screen` pushed over an Opener, its first turn run.
    template <class T>
    std::shared_ptr<T> open(const std::shared_ptr<T>& screen) {
        opener = std::make_shared<Opener>();
        window->setRootViewController(UINavigationController::initWithRootViewController(opener));
        driver->settle();
        opener->navigationController()->pushViewController(screen, false);
        driver->settle();
        return screen;
    }
    std::shared_ptr<UIViewController> top() const {
        auto nav = opener ? opener->navigationController() : nullptr;
        return nav ? nav->topViewController() : nullptr;
    }
    // A new login only after a case left the session: one while a token is held would race the
    // requests still using it.
    void logInAgainIfLeft() {
        if (!NSUserDefaults::standardUserDefaults().stringForKey("received_token")) logIn();
    }
    // The text of the alert in front, "" when none.
    static std::string alertMessage() {
        auto alert = UIAlertView::topAlert();
        return alert ? alert->message() : "";
    }
    // Until the request has had its answer (or went away).
    void waitFor(const std::shared_ptr<NetWebServiceRequest>& r, double seconds = 5) {
        driver->runUntil([&] { return !r || r->isFinished() || r->isCancelled(); }, seconds);
        driver->settle();
    }
    // Until `count` requests of the operation reached the service and the run loop has had their answers.
    std::vector<plumet::service::RecordedRequest> sentAndSettled(const std::string& op, size_t count = 1) {
        auto all = sent(op, count);
        EXPECT_TRUE(waitForRepliesRead(*service_));
        driver->settle();
        return all;
    }

    std::shared_ptr<Opener> opener;
};
