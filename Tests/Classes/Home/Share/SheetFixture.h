/*
 * Supplies the shared setup for the share panel tests. RecordingOwner plays a sharing screen that
 * owns the panel's views, logs each delegate call and can hide the panel in three ways. SheetTest
 * gives each test a window with a white host, a reset and registered sharing kit, Chinese texts
 * and a fresh owner. openPanel is the usual entry: the owner builds the views into host and slides
 * them to the shown frame, and the driver settles the layout so the grid exists when it returns.
 */
#pragma once
#include <gtest/gtest.h>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>
#include "Foundation/NSBundle.h"
#include "Foundation/NSRunLoop.h"
#include "Host/HeadlessDriver.h"
#include "Kits/QQClient.h"
#include "Kits/SocialSharing.h"
#include "Kits/WeChatClient.h"
#include "../HomeViewsFixture.h"
#include "Home/Share/MySheetView.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"
#include "Common/Service/Settings/UserSqlList.h"
#include "../../../Support/TempDir.h"

// An owner that follows the sharing screens' pattern and writes down every message it hears.
class RecordingOwner : public NSObject, public MySheetViewDelegate {
public:
    // Names of the delegate calls in arrival order; tests compare the whole list.
    std::vector<std::string> calls;
    // Holds the layer, holder and sheet; assigning a fresh MySheetShareViews drops the owner's
    // references to them.
    MySheetShareViews views;
    // What hideView does besides being written down.
    enum class OnHide { Nothing, SlideOut, DropPanel } onHide = OnHide::Nothing;

    // The holder's frame after sliding out: y 570 lies below the 480-point screen.
    static constexpr CGRect kHiddenFrame{{0, 570}, {320, 425}};

    // Passes itself twice, once as the panel's delegate and once as the receiver of
    // onClickShareHide.
    void open(const std::shared_ptr<UIView>& host, CGRect shownFrame) {
        auto self = std::static_pointer_cast<RecordingOwner>(shared_from_this());
        views.createShareView(host, self, self, &RecordingOwner::onClickShareHide);
        views.slideIn(shownFrame);
    }
    // Reached by a tap outside the grid; it logs the call, then slides the holder to kHiddenFrame.
    void onClickShareHide() {
        calls.push_back("onClickShareHide");
        views.slideOut(kHiddenFrame);
    }

    // DropPanel detaches both views and resets the set, so the owner keeps no reference to the
    // panel; the lifetime tests rely on this to let it expire.
    void hideView() override {
        calls.push_back("hideView");
        if (onHide == OnHide::SlideOut) views.slideOut(kHiddenFrame);
        if (onHide == OnHide::DropPanel) {
            views.shareView->removeFromSuperview();
            views.shareChildView->removeFromSuperview();
            views = MySheetShareViews{};
        }
    }
    void hideViewShop() override { calls.push_back("hideViewShop"); }
    void openIntegralView() override { calls.push_back("openIntegralView"); }
    void openIntegralDes() override { calls.push_back("openIntegralDes"); }
    void openFacebookView() override { calls.push_back("openFacebookView"); }
    void openTwitterView() override { calls.push_back("openTwitterView"); }
    void openPinterestView() override { calls.push_back("openPinterestView"); }
    void openLinkedinView() override { calls.push_back("openLinkedinView"); }
    void openEdit() override { calls.push_back("openEdit"); }
    void openPreview() override { calls.push_back("openPreview"); }
    void openCopyInfo() override { calls.push_back("openCopyInfo"); }
    void openWenxinView() override { calls.push_back("openWenxinView"); }
    void openFirendsView() override { calls.push_back("openFirendsView"); }
    void openQQWeiBoView() override { calls.push_back("openQQWeiBoView"); }
    void openSinaWeiBoView() override { calls.push_back("openSinaWeiBoView"); }
    void openQQZoneView() override { calls.push_back("openQQZoneView"); }
    void openMessageView() override { calls.push_back("openMessageView"); }
    void openDeleteView() override { calls.push_back("openDeleteView"); }
    void openQQView() override { calls.push_back("openQQView"); }
    void openRenRenView() override { calls.push_back("openRenRenView"); }
};

// A key window of a 320 x 480 screen with a host view, a fresh run loop on the manual clock, the
// app's pictures, a fresh sandbox, Chinese texts and a registered sharing kit with every platform.
class SheetTest : public HomeViewsTest {
protected:
    // Where the home screen slides the grid on a 480-point screen.
    static constexpr CGRect kShownFrame{{0, 302}, {320, 178}};

    void SetUp() override {
        Sandbox::setHome(sandbox.create("plumet-sheet"));
        HomeViewsTest::SetUp();
        // Language 1 selects the Chinese texts; tests switch to 0 for English, and TearDown sets 1
        // back.
        UserSqlList::shareUserSqlList()->setM_language(1);
        // Resetting the kits before registering keeps preset outcomes, client flags and posts from
        // earlier tests from carrying over.
        SocialSharing::reset();
        WeChatClient::reset();
        QQClient::reset();
        SocialSharing::start("sheet-test");
        SocialSharing::connect(SharePlatform::WeChatFriends, {{"appId", "wx-test"}});
        SocialSharing::connect(SharePlatform::WeChatMoments, {{"appId", "wx-test"}});
        SocialSharing::connect(SharePlatform::QZone, {{"appKey", "qz"}, {"appSecret", "qz"}});
        SocialSharing::connect(SharePlatform::SinaWeibo, {{"appKey", "sina"}, {"appSecret", "sina"}, {"redirectUri", "http://127.0.0.1/"}});
        SocialSharing::connect(SharePlatform::TencentWeibo, {{"appKey", "tx"}, {"appSecret", "tx"}, {"redirectUri", "http://127.0.0.1/"}});
        SocialSharing::connect(SharePlatform::Renren, {{"appId", "rr"}, {"appKey", "rr"}, {"appSecret", "rr"}});
        SocialSharing::connect(SharePlatform::QQFriends, {{"appKey", "qq"}});
        // Only WeChatFriends, WeChatMoments and QQFriends are marked as having an installed
        // client.
        for (SharePlatform t : {SharePlatform::WeChatFriends, SharePlatform::WeChatMoments, SharePlatform::QQFriends}) SocialSharing::setClientApp(t, true);

        // A white host the size of the 320 × 480 screen; the render test expects it to show
        // through the clear layer.
        host = std::make_shared<UIView>(CGRectMake(0, 0, 320, 480));
        host->setBackgroundColor(UIColor::whiteColor());
        window->addSubview(host);
        owner = std::make_shared<RecordingOwner>();
    }
    // Alerts and kit state are cleared before the owner and host are released and the base
    // teardown runs.
    void TearDown() override {
        UIAlertView::dismissAll();
        SocialSharing::reset();
        owner.reset();
        host.reset();
        HomeViewsTest::TearDown();
        UserSqlList::shareUserSqlList()->setM_language(1);
        sandbox.remove();
    }

    // Opens the panel as the home screen does and lets the layout pass build it.
    std::shared_ptr<MySheetView> openPanel(CGRect shown = kShownFrame) {
        // The owner keeps the strong references, so dropping the returned pointer does not close
        // the panel.
        owner->open(host, shown);
        driver->settle();
        return owner->views.m_sheetView;
    }

    static std::string outputDir() {
        // The directory is created on every call if it is missing.
        std::string dir = std::string(PLUMET_TEST_OUTPUT_DIR) + "/HomeShare";
        std::filesystem::create_directories(dir);
        return dir;
    }

    std::shared_ptr<UIView> host;
    std::shared_ptr<RecordingOwner> owner;
    TempDir sandbox;
};

// Formats a rect for failure messages; std::to_string prints six decimals per value.
inline std::string describeRect(CGRect r) {
    return "(" + std::to_string(r.origin.x) + ", " + std::to_string(r.origin.y) + ", " + std::to_string(r.size.width) +
           ", " + std::to_string(r.size.height) + ")";
}
