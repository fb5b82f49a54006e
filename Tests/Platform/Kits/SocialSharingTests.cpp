/*
 * Covers the SocialSharing kit's connectors, return-URL hand-off and post reporting. Platforms are
 * named by the SharePlatform enum and settings are passed as key/value maps. SetUp puts the main
 * run loop on a manual clock, resets SocialSharing and WeChatClient, starts with one app key and
 * connects eight platforms; TearDown resets the same three. Posts report nothing synchronously: a
 * drain delivers a Begun report, then one final report with end set that carries an error only
 * when the state is Failed. Tests choose outcomes and client-app presence per platform and read
 * each post back from posts().
 */
#include <gtest/gtest.h>

#include "Foundation/NSRunLoop.h"
#include "Kits/QQClient.h"
#include "Kits/SocialSharing.h"
#include "Kits/WeChatClient.h"

namespace {

// Keeps only whether an error came, not the pointer itself, so reports can be compared after the
// callback returns.
struct Report {
    SharePlatform type;
    ShareState state;
    bool hasError;
    bool end;
};

// Collects the codes forwarded to the WeChat client delegate; it stays empty when a URL belongs to
// another platform or is refused.
struct PayDelegate : WeChatClientDelegate {
    std::vector<int> codes;
    void onResp(const std::shared_ptr<WeChatResponse>& resp) override { codes.push_back(resp->code); }
};

class ShareKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        NSRunLoop::mainRunLoop().reset();
        // No queued report runs until the test drains or advances the loop, so the tests control
        // exactly when reports arrive.
        NSRunLoop::mainRunLoop().setClock(std::make_shared<ManualClock>());
        SocialSharing::reset();
        WeChatClient::reset();
        SocialSharing::start("a8e0b5d3f7c9");
        WeChatClient::registerAppId("wx5c3a0d9b71e4f2b8", "Ostrand");
        // The connection order here is the order connectors() returns. Each map holds only the
        // keys that platform uses, and Sina Weibo's empty redirectUri is still stored.
        SocialSharing::connect(SharePlatform::WeChatFriends, {{"appId", "wx5c3a0d9b71e4f2b8"}});
        SocialSharing::connect(SharePlatform::WeChatMoments, {{"appId", "wx5c3a0d9b71e4f2b8"}});
        SocialSharing::connect(SharePlatform::QZone, {{"appKey", "5936041827"}, {"appSecret", "RqwTbnHuEkodpYaZ"}});
        SocialSharing::connect(SharePlatform::SinaWeibo, {{"appKey", "8815240736"}, {"appSecret", "1d4a"}, {"redirectUri", ""}});
        SocialSharing::connect(SharePlatform::TencentWeibo, {{"appKey", "5936041827"}, {"appSecret", "s"}, {"redirectUri", "http://t.qq.local/app"}});
        SocialSharing::connect(SharePlatform::Renren, {{"appId", "518460"}, {"appKey", "c7b3"}, {"appSecret", "e5f8"}});
        SocialSharing::connect(SharePlatform::QQFriends, {{"appKey", "5936041827"}});
        SocialSharing::connect(SharePlatform::Douban, {{"appKey", "7a1f"}, {"appSecret", "b8d0"}, {"redirectUri", "http://www.douban.local/accounts/apptokens"}});
    }
    void TearDown() override {
        SocialSharing::reset();
        WeChatClient::reset();
        NSRunLoop::mainRunLoop().reset();
    }

    // The handler captures this, so it must not outlive the fixture. It appends every report, the
    // Begun ones included.
    ShareReport recorder() {
        return [this](SharePlatform type, ShareState state, const std::shared_ptr<SharePostInfo>&,
                      const std::shared_ptr<ShareError>& error, bool end) {
            reports.push_back({type, state, error != nullptr, end});
        };
    }
    std::shared_ptr<ShareContent> news() {
        return SocialSharing::makeContent("text", "text", nullptr, "title", "http://127.0.0.1:8080/p/1.html", "desc",
                                 ShareMedia::News);
    }

    std::vector<Report> reports;
};

// Index 2 must be QZone and index 7 Douban, so the values looked up there come from the maps
// passed in SetUp, in the same order.
TEST_F(ShareKitTest, ConnectorsKeepTheirValuesInOrder) {
    const auto& c = SocialSharing::connectors();
    ASSERT_EQ(c.size(), 8u);
    std::vector<SharePlatform> order;
    for (const auto& x : c) order.push_back(x.type);
    EXPECT_EQ(order, (std::vector<SharePlatform>{SharePlatform::WeChatFriends, SharePlatform::WeChatMoments, SharePlatform::QZone,
                                              SharePlatform::SinaWeibo, SharePlatform::TencentWeibo, SharePlatform::Renren, SharePlatform::QQFriends,
                                              SharePlatform::Douban}));
    EXPECT_EQ(c[2].values["appSecret"], "RqwTbnHuEkodpYaZ");
    EXPECT_EQ(c[7].values["redirectUri"], "http://www.douban.local/accounts/apptokens");
    EXPECT_EQ(SocialSharing::registeredAppKey(), "a8e0b5d3f7c9");
}

// Only schemes made from a connected platform's key or id are consumed: tencent or QQ-hex with the
// QZone key, the two Sina Weibo prefixes, and rm with the Renren id. A key matching no connector,
// the app's own scheme, a web URL and an empty string all return false, and nothing reaches the
// delegate.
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
    for (const auto& c : cases) EXPECT_EQ(SocialSharing::handleReturnURL(c.url, delegate), c.consumed) << c.url;
    EXPECT_TRUE(delegate->codes.empty());
}

TEST_F(ShareKitTest, WeChatAnswerIsConsumedAndReachesTheWeChatDelegate) {
    auto delegate = std::make_shared<PayDelegate>();
    // The WeChat payment URL is consumed with no source-app argument, and its cancel code reaches
    // the delegate exactly once.
    EXPECT_TRUE(SocialSharing::handleReturnURL(WeChatClient::paymentResultURL(WeChatCancelled), delegate));
    EXPECT_EQ(delegate->codes, (std::vector<int>{WeChatCancelled}));
    EXPECT_TRUE(WeChatClient::handledURLs().empty()) << "the kit passes it on internally, the app did not call WeChatClient";
}

// After a reset and start with no connect calls, even well-formed platform URLs are refused,
// including the WeChat one.
TEST_F(ShareKitTest, URLOfAPlatformNotConnectedIsNotConsumed) {
    SocialSharing::reset();
    SocialSharing::start("a8e0b5d3f7c9");
    auto delegate = std::make_shared<PayDelegate>();
    EXPECT_FALSE(SocialSharing::handleReturnURL("wx5c3a0d9b71e4f2b8://pay/?ret=0", delegate));
    EXPECT_FALSE(SocialSharing::handleReturnURL("tencent5936041827://qzapp", delegate));
    EXPECT_TRUE(delegate->codes.empty());
}

// Each case sets the final state before posting. After the drain exactly two reports exist, and
// the post is recorded as Direct with the content's url.
TEST_F(ShareKitTest, DirectPostReportsBeginThenTheChosenOutcomeOnLaterTurns) {
    struct Case {
        SharePlatform type;
        ShareState outcome;
    } cases[] = {{SharePlatform::WeChatFriends, ShareState::Succeeded},
                 {SharePlatform::WeChatMoments, ShareState::Failed},
                 {SharePlatform::QZone, ShareState::Cancelled},
                 {SharePlatform::QQFriends, ShareState::Succeeded}};
    for (const auto& c : cases) {
        reports.clear();
        SocialSharing::setOutcome(c.type, c.outcome);
        SocialSharing::postDirect(news(), c.type, recorder());
        EXPECT_TRUE(reports.empty()) << "results come on a later turn";
        NSRunLoop::mainRunLoop().drain();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0].state, ShareState::Begun);
        EXPECT_FALSE(reports[0].end);
        EXPECT_EQ(reports[1].type, c.type);
        EXPECT_EQ(reports[1].state, c.outcome);
        EXPECT_EQ(reports[1].hasError, c.outcome == ShareState::Failed);
        EXPECT_TRUE(reports[1].end);
        EXPECT_EQ(SocialSharing::posts().back().route, ShareRoute::Direct);
        EXPECT_EQ(SocialSharing::posts().back().content->url, "http://127.0.0.1:8080/p/1.html");
    }
}

// setClientApp persists: the last pass leaves Sina Weibo without its app, while QQFriends, never
// set here, still counts as installed.
TEST_F(ShareKitTest, ClientPostFailsWhenThePlatformAppIsMissing) {
    for (bool installed : {true, false}) {
        reports.clear();
        SocialSharing::setClientApp(SharePlatform::SinaWeibo, installed);
        SocialSharing::postThroughClient(news(), SharePlatform::SinaWeibo, recorder());
        NSRunLoop::mainRunLoop().drain();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[1].state, installed ? ShareState::Succeeded : ShareState::Failed);
        EXPECT_EQ(SocialSharing::posts().back().route, ShareRoute::Client);
    }
    EXPECT_FALSE(SocialSharing::hasClientApp(SharePlatform::SinaWeibo));
    EXPECT_TRUE(SocialSharing::hasClientApp(SharePlatform::QQFriends));
}

// With the QQ and WeChat clients marked missing, direct posts to QQ friends and both WeChat
// targets fail, while QZone still succeeds.
TEST_F(ShareKitTest, DirectPostToWeChatOrQQNeedsTheirApp) {
    QQClient::setInstalled(false);
    WeChatClient::setInstalled(false);
    for (SharePlatform type : {SharePlatform::QQFriends, SharePlatform::WeChatFriends, SharePlatform::WeChatMoments, SharePlatform::QZone}) {
        reports.clear();
        SocialSharing::postDirect(news(), type, recorder());
        NSRunLoop::mainRunLoop().drain();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[1].state, type == SharePlatform::QZone ? ShareState::Succeeded : ShareState::Failed) << static_cast<int>(type);
    }
    // TearDown does not reset QQClient, so its installed flag is restored here; WeChatClient is
    // reset in TearDown.
    QQClient::reset();
}

// The first post is made before start and the second after start with no connector; both fail.
// They are queued before one drain, so the four reports arrive in post order, with each final
// report at indexes 1 and 3.
TEST_F(ShareKitTest, PostWithoutRegistrationOrConnectorFails) {
    SocialSharing::reset();
    SocialSharing::postDirect(news(), SharePlatform::QQFriends, recorder());
    SocialSharing::start("a8e0b5d3f7c9");
    SocialSharing::postDirect(news(), SharePlatform::QQFriends, recorder());
    NSRunLoop::mainRunLoop().drain();
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[1].state, ShareState::Failed);
    EXPECT_EQ(reports[3].state, ShareState::Failed);
}

}  // namespace
