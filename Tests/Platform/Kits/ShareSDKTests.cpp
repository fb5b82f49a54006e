/*
 * Exercises the ShareSDK sharing kit: connector registration, hand-off of return URLs from other
 * apps, and the staged reports of a post. Each test starts from a reset main run loop on a manual
 * clock and a reset kit and WeChat API. One app key is registered and eight platforms are
 * connected; teardown resets the same pieces. Posts never report synchronously: draining the run
 * loop delivers a begin report, then a final report that carries an error only on failure. The kit
 * records every post with its route and content, and lets tests choose the outcome or the
 * client-installed flag per platform.
 */
#include <gtest/gtest.h>

#include "Foundation/NSRunLoop.h"
#include "Kits/QQApiInterface.h"
#include "Kits/ShareSDK.h"
#include "Kits/WXApi.h"

namespace {

// One captured callback: the platform, the state, whether an error object came with it, and the
// end flag that marks a post's last report.
struct Report {
    ShareType type;
    SSResponseState state;
    bool hasError;
    bool end;
};

// Records the errCode of each response forwarded to the WeChat delegate; an empty vector shows
// that nothing reached it.
struct PayDelegate : WXApiDelegate {
    std::vector<int> codes;
    void onResp(const std::shared_ptr<BaseResp>& resp) override { codes.push_back(resp->errCode); }
};

class ShareKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        NSRunLoop::mainRunLoop().reset();
        // With a manual clock, queued work runs only when the test drains or advances the run
        // loop, which keeps report order deterministic.
        NSRunLoop::mainRunLoop().setClock(std::make_shared<ManualClock>());
        ShareSDK::reset();
        WXApi::reset();
        ShareSDK::registerApp("a8e0b5d3f7c9");
        WXApi::registerApp("wx5c3a0d9b71e4f2b8", "Ostrand");
        // The order of these connect calls is the order connectors() must return, as the first
        // test checks.
        ShareSDK::connectWeChatSessionWithAppId("wx5c3a0d9b71e4f2b8");
        ShareSDK::connectWeChatTimelineWithAppId("wx5c3a0d9b71e4f2b8");
        ShareSDK::connectQZoneWithAppKey("5936041827", "RqwTbnHuEkodpYaZ");
        ShareSDK::connectSinaWeiboWithAppKey("8815240736", "1d4a", "");
        ShareSDK::connectTencentWeiboWithAppKey("5936041827", "s", "http://t.qq.local/app");
        ShareSDK::connectRenRenWithAppId("518460", "c7b3", "e5f8");
        ShareSDK::connectQQWithQZoneAppKey("5936041827");
        ShareSDK::connectDoubanWithAppKey("7a1f", "b8d0", "http://www.douban.local/accounts/apptokens");
    }
    void TearDown() override {
        ShareSDK::reset();
        WXApi::reset();
        NSRunLoop::mainRunLoop().reset();
    }

    // The handler captures this, so it must not outlive the fixture. It appends every report,
    // including those that are not final.
    SSPublishContentEventHandler recorder() {
        return [this](ShareType type, SSResponseState state, const std::shared_ptr<ISSPlatformShareInfo>&,
                      const std::shared_ptr<ICMErrorInfo>& error, bool end) {
            reports.push_back({type, state, error != nullptr, end});
        };
    }
    // News-type content; its url is later read back from the recorded post.
    std::shared_ptr<ISSContent> news() {
        return ShareSDK::content("text", "text", nullptr, "title", "http://127.0.0.1:8080/p/1.html", "desc",
                                 SSPublishContentMediaTypeNews);
    }

    std::vector<Report> reports;
};

// Index 2 is the QZone connector and index 7 the Douban connector, so the secret and redirect
// values passed in SetUp must be stored under those keys.
TEST_F(ShareKitTest, ConnectorsKeepTheirValuesInOrder) {
    const auto& c = ShareSDK::connectors();
    ASSERT_EQ(c.size(), 8u);
    std::vector<ShareType> order;
    for (const auto& x : c) order.push_back(x.type);
    EXPECT_EQ(order, (std::vector<ShareType>{ShareTypeWeixiSession, ShareTypeWeixiTimeline, ShareTypeQQSpace,
                                              ShareTypeSinaWeibo, ShareTypeTencentWeibo, ShareTypeRenren, ShareTypeQQ,
                                              ShareTypeDouBan}));
    EXPECT_EQ(c[2].values["appSecret"], "RqwTbnHuEkodpYaZ");
    EXPECT_EQ(c[7].values["redirectUri"], "http://www.douban.local/accounts/apptokens");
    EXPECT_EQ(ShareSDK::registeredAppKey(), "a8e0b5d3f7c9");
}

// A URL is consumed only when its scheme is built from a connected key: tencent plus the QZone
// key, QQ plus that key in hex, the two Sina Weibo prefixes with its key, or rm plus the Renren
// id. An unknown key, the app's own scheme, a web URL and an empty string are all refused, and
// none of them reaches the delegate.
TEST_F(ShareKitTest, URLHandOffConsumesOnlyRegisteredPlatformAnswers) {
    struct Case {
        const char* url;
        bool consumed;
    } cases[] = {
        {"tencent5936041827://qzapp/mqzone/0?generalpastboard=1", true},
        {"QQ161D0CF63://response_from_qq?source=qq", true},  // 5936041827 in hexadecimal
        {"sinaweibosso.8815240736://response", true},
        {"wb8815240736://response?id=1", true},
        {"rm518460://success", true},
        {"tencent1234://qzapp", false},
        {"plumet://open", false},
        {"http://127.0.0.1:8080/rua.html", false},
        {"", false},
    };
    auto delegate = std::make_shared<PayDelegate>();
    for (const auto& c : cases) EXPECT_EQ(ShareSDK::handleOpenURL(c.url, delegate), c.consumed) << c.url;
    EXPECT_TRUE(delegate->codes.empty());
}

TEST_F(ShareKitTest, WeChatAnswerIsConsumedAndReachesTheWeChatDelegate) {
    auto delegate = std::make_shared<PayDelegate>();
    // Uses the overload that also takes a source application and an empty Json. The WeChat payment
    // URL is consumed, and its cancel code is delivered once to the delegate.
    EXPECT_TRUE(ShareSDK::handleOpenURL(WXApi::paymentResultURL(WXErrCodeUserCancel), "com.tencent.xin", Json(), delegate));
    EXPECT_EQ(delegate->codes, (std::vector<int>{WXErrCodeUserCancel}));
    EXPECT_TRUE(WXApi::handledURLs().empty()) << "the kit passes it on internally, the app did not call WXApi";
}

// After a reset that leaves only the app key, URLs for formerly connected platforms are refused.
// Consumption therefore depends on the current connectors, not only on the shape of the scheme.
TEST_F(ShareKitTest, URLOfAPlatformNotConnectedIsNotConsumed) {
    ShareSDK::reset();
    ShareSDK::registerApp("a8e0b5d3f7c9");
    auto delegate = std::make_shared<PayDelegate>();
    EXPECT_FALSE(ShareSDK::handleOpenURL("wx5c3a0d9b71e4f2b8://pay/?ret=0", delegate));
    EXPECT_FALSE(ShareSDK::handleOpenURL("tencent5936041827://qzapp", delegate));
    EXPECT_TRUE(delegate->codes.empty());
}

// setOutcome chooses each platform's final state before the post. After the drain there are
// exactly two reports: begin with end false, then the chosen outcome with end true, carrying an
// error object only for Fail.
TEST_F(ShareKitTest, DirectPostReportsBeginThenTheChosenOutcomeOnLaterTurns) {
    struct Case {
        ShareType type;
        SSResponseState outcome;
    } cases[] = {{ShareTypeWeixiSession, SSResponseStateSuccess},
                 {ShareTypeWeixiTimeline, SSResponseStateFail},
                 {ShareTypeQQSpace, SSResponseStateCancel},
                 {ShareTypeQQ, SSResponseStateSuccess}};
    for (const auto& c : cases) {
        reports.clear();
        ShareSDK::setOutcome(c.type, c.outcome);
        ShareSDK::shareContent(news(), c.type, nullptr, false, recorder());
        EXPECT_TRUE(reports.empty()) << "results come on a later turn";
        NSRunLoop::mainRunLoop().drain();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0].state, SSResponseStateBegin);
        EXPECT_FALSE(reports[0].end);
        EXPECT_EQ(reports[1].type, c.type);
        EXPECT_EQ(reports[1].state, c.outcome);
        EXPECT_EQ(reports[1].hasError, c.outcome == SSResponseStateFail);
        EXPECT_TRUE(reports[1].end);
        EXPECT_EQ(ShareSDK::posts().back().route, ShareRoute::Direct);
        EXPECT_EQ(ShareSDK::posts().back().content->url, "http://127.0.0.1:8080/p/1.html");
    }
}

// The installed flag persists after the loop. The last pass set it false, so Sina Weibo reads as
// not installed, while QQ, never set here, reads as installed.
TEST_F(ShareKitTest, ClientPostFailsWhenThePlatformAppIsMissing) {
    for (bool installed : {true, false}) {
        reports.clear();
        ShareSDK::setClientInstalled(ShareTypeSinaWeibo, installed);
        ShareSDK::clientShareContent(news(), ShareTypeSinaWeibo, false, recorder());
        NSRunLoop::mainRunLoop().drain();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[1].state, installed ? SSResponseStateSuccess : SSResponseStateFail);
        EXPECT_EQ(ShareSDK::posts().back().route, ShareRoute::Client);
    }
    EXPECT_FALSE(ShareSDK::isClientInstalled(ShareTypeSinaWeibo));
    EXPECT_TRUE(ShareSDK::isClientInstalled(ShareTypeQQ));
}

// With both apps marked missing, direct posts to QQ and to both WeChat targets fail, while QZone
// still succeeds. The app check therefore applies only to those three.
TEST_F(ShareKitTest, DirectPostToWeChatOrQQNeedsTheirApp) {
    QQApiInterface::setQQInstalled(false);
    WXApi::setWXAppInstalled(false);
    for (ShareType type : {ShareTypeQQ, ShareTypeWeixiSession, ShareTypeWeixiTimeline, ShareTypeQQSpace}) {
        reports.clear();
        ShareSDK::shareContent(news(), type, nullptr, false, recorder());
        NSRunLoop::mainRunLoop().drain();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[1].state, type == ShareTypeQQSpace ? SSResponseStateSuccess : SSResponseStateFail) << type;
    }
    // TearDown does not reset QQApiInterface, so its installed flag is restored here; WXApi is
    // reset in TearDown.
    QQApiInterface::reset();
}

// The first post has no registration and the second has registration but no connector. Both are
// queued before a single drain, so the four reports arrive in post order, with each post's final
// report at indexes 1 and 3.
TEST_F(ShareKitTest, PostWithoutRegistrationOrConnectorFails) {
    ShareSDK::reset();
    ShareSDK::shareContent(news(), ShareTypeQQ, nullptr, false, recorder());
    ShareSDK::registerApp("a8e0b5d3f7c9");
    ShareSDK::shareContent(news(), ShareTypeQQ, nullptr, false, recorder());
    NSRunLoop::mainRunLoop().drain();
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[1].state, SSResponseStateFail);
    EXPECT_EQ(reports[3].state, SSResponseStateFail);
}

}  // namespace
