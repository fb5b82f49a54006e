#include <gtest/gtest.h>

#include "Kits/QQApiInterface.h"
#include "Kits/WXApi.h"
#include "Kits/XGPush.h"

namespace {

class PushClientTest : public ::testing::Test {
protected:
    void SetUp() override { XGPush::reset(); }
    void TearDown() override { XGPush::reset(); }
};

TEST_F(PushClientTest, LaunchRunsTheReregistrationActionUnlessUnregistered) {
    for (bool unregistered : {false, true}) {
        XGPush::reset();
        XGPush::setUnRegisterStatus(unregistered);
        int registrations = 0, successes = 0;
        XGPush::startApp(2291475038u, "QWRNTK50638H");
        XGPush::initForReregister([&] {
            if (!XGPush::isUnRegisterStatus()) ++registrations;
        });
        XGPush::handleLaunching(Json{{"k", 1}}, [&] { ++successes; }, nullptr);
        EXPECT_EQ(registrations, unregistered ? 0 : 1) << unregistered;
        EXPECT_EQ(successes, 1);
        EXPECT_EQ(XGPush::record().accessId, 2291475038u);
        EXPECT_EQ(XGPush::record().accessKey, "QWRNTK50638H");
        ASSERT_EQ(XGPush::record().launches.size(), 1u);
        EXPECT_EQ(XGPush::record().launches[0], (Json{{"k", 1}}));
    }
}

TEST_F(PushClientTest, LaunchBeforeStartReportsAnErrorAndRegistersNothing) {
    int runs = 0, errors = 0;
    XGPush::initForReregister([&] { ++runs; });
    XGPush::handleLaunching(Json::object(), nullptr, [&] { ++errors; });
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(errors, 1);
}

TEST_F(PushClientTest, ServiceReregistrationRunsTheActionAgain) {
    int runs = 0;
    XGPush::startApp(1, "k");
    XGPush::initForReregister([&] { ++runs; });
    XGPush::handleLaunching(Json::object(), nullptr, nullptr);
    XGPush::reregister();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(XGPush::record().reregisterRuns, 2);
}

TEST_F(PushClientTest, RegisterDeviceRecordsTheTokenAsHex) {
    int ok = 0;
    std::string token = XGPush::registerDevice(std::string("\x01\x23\xAB\xCD", 4), [&] { ++ok; }, nullptr);
    EXPECT_EQ(token, "0123abcd");
    EXPECT_EQ(ok, 1);
    ASSERT_EQ(XGPush::record().registeredTokens.size(), 1u);
    EXPECT_EQ(XGPush::record().registeredTokens[0], "0123abcd");

    int failed = 0;
    XGPush::setRegistrationFails(true);
    XGPush::registerDevice(std::string("\x02", 1), [&] { ++ok; }, [&] { ++failed; });
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(XGPush::record().registeredTokens.size(), 1u);
}

TEST_F(PushClientTest, ReceivedNotificationsAreKeptInOrder) {
    XGPush::handleReceiveNotification(Json{{"scarf", "a"}});
    XGPush::handleReceiveNotification(Json{{"scarf", "b"}});
    ASSERT_EQ(XGPush::record().receivedNotifications.size(), 2u);
    EXPECT_EQ(XGPush::record().receivedNotifications[1]["scarf"], "b");
}

struct RecordingWXDelegate : WXApiDelegate {
    std::vector<std::shared_ptr<BaseResp>> responses;
    void onResp(const std::shared_ptr<BaseResp>& resp) override { responses.push_back(resp); }
};

class WeChatClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        WXApi::reset();
        WXApi::registerApp("wx5c3a0d9b71e4f2b8", "Ostrand");
    }
    void TearDown() override { WXApi::reset(); }
};

TEST_F(WeChatClientTest, PaymentResponseReachesOnRespWithItsErrorCode) {
    struct Case {
        int errCode;
    } cases[] = {{WXSuccess}, {WXErrCodeUserCancel}, {WXErrCodeCommon}};
    for (const auto& c : cases) {
        auto delegate = std::make_shared<RecordingWXDelegate>();
        EXPECT_TRUE(WXApi::handleOpenURL(WXApi::paymentResultURL(c.errCode), delegate));
        ASSERT_EQ(delegate->responses.size(), 1u);
        auto pay = std::dynamic_pointer_cast<PayResp>(delegate->responses[0]);
        ASSERT_TRUE(pay) << "a payment answer is a PayResp";
        EXPECT_EQ(pay->errCode, c.errCode);
    }
}

TEST_F(WeChatClientTest, MessageAnswerIsNoPaymentResponse) {
    auto delegate = std::make_shared<RecordingWXDelegate>();
    EXPECT_TRUE(WXApi::handleOpenURL(WXApi::messageResultURL(WXErrCodeUserCancel), delegate));
    EXPECT_TRUE(WXApi::handleOpenURL("wx5c3a0d9b71e4f2b8://", delegate)) << "a plain launch is WeChat's too";
    ASSERT_EQ(delegate->responses.size(), 1u);
    EXPECT_FALSE(std::dynamic_pointer_cast<PayResp>(delegate->responses[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<SendMessageToWXResp>(delegate->responses[0]));
    EXPECT_EQ(delegate->responses[0]->errCode, WXErrCodeUserCancel);
}

TEST_F(WeChatClientTest, ForeignURLsAreNotConsumed) {
    auto delegate = std::make_shared<RecordingWXDelegate>();
    for (const char* url : {"tencent5936041827://qzapp/mqzone/0", "wx0000000000000000://pay/?ret=0", "http://x/y",
                            "not a url"}) {
        EXPECT_FALSE(WXApi::handleOpenURL(url, delegate)) << url;
    }
    EXPECT_TRUE(delegate->responses.empty());
    EXPECT_EQ(WXApi::handledURLs().size(), 4u);
}

TEST_F(WeChatClientTest, SchemeMatchIgnoresCase) {
    auto delegate = std::make_shared<RecordingWXDelegate>();
    EXPECT_TRUE(WXApi::handleOpenURL("WX5C3A0D9B71E4F2B8://pay/?ret=0", delegate));
    EXPECT_EQ(delegate->responses.size(), 1u);
}

TEST_F(WeChatClientTest, SendReqRecordsPaymentOnlyWhenWeChatCanTakeIt) {
    auto req = std::make_shared<PayReq>();
    req->partnerId = "6093517284";
    req->prepayId = "wx201410272009395522657a690389285100";
    req->nonceStr = "5K8264ILTKCH16CQ2502SI8ZNMTM67VS";
    req->timeStamp = 1412000000;
    req->package = "Sign=WXPay";
    req->sign = "C380BEC2BFD727A4B6845133519F3AD6";
    EXPECT_TRUE(WXApi::sendReq(req));
    ASSERT_EQ(WXApi::sentRequests().size(), 1u);
    auto sent = std::dynamic_pointer_cast<PayReq>(WXApi::sentRequests()[0]);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->prepayId, req->prepayId);
    EXPECT_EQ(sent->timeStamp, 1412000000u);

    WXApi::setWXAppInstalled(false);
    EXPECT_FALSE(WXApi::isWXAppInstalled());
    EXPECT_FALSE(WXApi::isWXAppSupportApi()) << "a missing app supports nothing";
    EXPECT_FALSE(WXApi::sendReq(req));
    EXPECT_EQ(WXApi::sentRequests().size(), 1u);
}

TEST_F(WeChatClientTest, UnregisteredClientConsumesNothing) {
    WXApi::reset();
    auto delegate = std::make_shared<RecordingWXDelegate>();
    EXPECT_FALSE(WXApi::handleOpenURL("wx5c3a0d9b71e4f2b8://pay/?ret=0", delegate));
    EXPECT_FALSE(WXApi::sendReq(std::make_shared<PayReq>()));
    EXPECT_FALSE(WXApi::registerApp("", "x"));
}

TEST(QQClientCheck, SupportNeedsAnInstalledClient) {
    struct Case {
        bool installed, supported, expectInstalled, expectSupported;
    } cases[] = {{true, true, true, true}, {true, false, true, false}, {false, true, false, false}};
    for (const auto& c : cases) {
        QQApiInterface::setQQInstalled(c.installed);
        QQApiInterface::setQQSupportApi(c.supported);
        EXPECT_EQ(QQApiInterface::isQQInstalled(), c.expectInstalled);
        EXPECT_EQ(QQApiInterface::isQQSupportApi(), c.expectSupported);
    }
    QQApiInterface::reset();
    EXPECT_TRUE(QQApiInterface::isQQInstalled());
}

}  // namespace
