#pragma once
// The full home screen with the me panel's and the sharing's platform pieces in a known state.
#include <string>
#include "HomeScreenFixture.h"
#include "Kits/MFMessageComposeViewController.h"
#include "Kits/QQClient.h"
#include "Kits/SocialSharing.h"
#include "UIKit/UIBarButtonItem.h"
#include "Common/Service/Settings/UserSqlList.h"

class HomeMeTest : public HomeScreenCoreTest {
protected:
    void SetUp() override {
        HomeScreenCoreTest::SetUp();
        UserSqlList::shareUserSqlList()->setM_language(1);
        SocialSharing::reset();
        QQClient::reset();
        MFMessageComposeViewController::reset();
    }
    void TearDown() override {
        SocialSharing::reset();
        QQClient::reset();
        MFMessageComposeViewController::reset();
        UserSqlList::shareUserSqlList()->setM_language(1);
        HomeScreenCoreTest::TearDown();
    }

    std::shared_ptr<UINavigationController> stack() const { return screen_->navigationController(); }
    template <class T>
    std::shared_ptr<T> topAs() const { return std::dynamic_pointer_cast<T>(stack()->topViewController()); }

    // The home screen on its me panel, the rebate chain answered.
    std::shared_ptr<HomeScreenCore> showMePanel() {
        auto c = show();
        // The first loads' chain (store record, then the store list) is over before the panel is chosen.
        sent("GetStoreProductListV2");
        EXPECT_TRUE(driver->runUntil([&] {
            auto r = c->runningRequest();
            return r && r->tag() == HomeScreenCore::kStoreListTag && r->isFinished();
        }, 60));
        driver->settle();
        c->goSale();
        EXPECT_TRUE(driver->runUntil([&] { return c->salesRank.has_value(); }, 60));
        driver->settle();
        return c;
    }

    static bool alertShown(const std::string& message) {
        for (const auto& alert : UIAlertView::visibleAlerts())
            if (alert->message() == message) return true;
        return false;
    }

    static std::string pngPath(const std::string& name) {
        std::string dir = std::string(PLUMET_TEST_OUTPUT_DIR) + "/HomeMe";
        std::filesystem::create_directories(dir);
        return dir + "/" + name;
    }
};
