#pragma once
// The web page screen in a navigation stack of the key window, logged in against the in-process
// local service, whose web host is the configured one.
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "../../Home/HomeScreenFixture.h"
#include "Foundation/NSURL.h"
#include "Information/InfoWebViewController.h"
#include "Kits/MFMessageComposeViewController.h"
#include "Kits/QQClient.h"
#include "Kits/SocialSharing.h"
#include "Kits/WeChatClient.h"
#include "UIKit/UIButton.h"
#include "Common/Service/Settings/UserSqlList.h"

class InfoWebTest : public HomeScreenCoreTest {
protected:
    void SetUp() override {
        HomeScreenCoreTest::SetUp();
        Settings::shared().set("service.web_host", service_->webHost());
        WeChatClient::reset();
        WeChatClient::registerAppId(Settings::shared().string("share.wechat_app_id"), "Plumet");
        WeChatClient::setInstalled(true);
        WeChatClient::setSupportsApi(true);
        QQClient::reset();
        SocialSharing::reset();
        MFMessageComposeViewController::reset();
        UserSqlList::shareUserSqlList()->setM_language(1);
        ServiceRequestKit::setBackToLoginHandler([this] { ++backToLogin; });
        ServiceRequestKit::setAlertHandler([](const std::string& m) { showMessageAlert(m); });
    }
    void TearDown() override {
        ServiceRequestKit::setBackToLoginHandler(nullptr);
        ServiceRequestKit::setAlertHandler(nullptr);
        UserSqlList::shareUserSqlList()->setM_language(1);
        page.reset();
        HomeScreenCoreTest::TearDown();
    }

    std::string web(const std::string& path) const { return service_->webHost() + path; }
    // The same server under another name: another host as far as the screen can tell.
    std::string elsewhere(const std::string& path) const {
        return "http://localhost:" + std::to_string(service_->port()) + path;
    }

    // A new screen, set up by `configure`, as the root of the window's navigation stack.
    std::shared_ptr<InfoWebViewController> open(const std::function<void(InfoWebViewController&)>& configure = nullptr) {
        page = std::make_shared<InfoWebViewController>();
        if (configure) configure(*page);
        window->setRootViewController(UINavigationController::initWithRootViewController(page));
        driver->settle();
        return page;
    }

    // GETs and form posts of the web host (not the SOAP service) that reached the server.
    std::vector<plumet::service::RecordedRequest> pageRequests() const {
        std::vector<plumet::service::RecordedRequest> out;
        for (auto& r : service_->requests())
            if (r.operation.empty()) out.push_back(r);
        return out;
    }
    std::vector<plumet::service::RecordedRequest> pageRequests(const std::string& path) const {
        std::vector<plumet::service::RecordedRequest> out;
        for (auto& r : pageRequests())
            if (r.path == path) out.push_back(r);
        return out;
    }
    // Until anything wrongly started has reached the server and been answered.
    void drain() {
        EXPECT_TRUE(waitForRepliesRead(*service_));
    }
    bool waitFor(const std::function<bool()>& done, double seconds = 10) { return driver->runUntil(done, seconds); }

    std::shared_ptr<UIButton> rightButton() const {
        auto item = page->navigationItem()->rightBarButtonItem();
        return item ? std::dynamic_pointer_cast<UIButton>(item->customView()) : nullptr;
    }
    std::string topAlertMessage() const {
        auto alert = UIAlertView::topAlert();
        return alert ? alert->message() : "";
    }

    std::shared_ptr<InfoWebViewController> page;
    int backToLogin = 0;
};
