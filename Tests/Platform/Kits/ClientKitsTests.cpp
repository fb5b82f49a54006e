/*
 * Checks two static client facades, PushClient and WeChatClient, whose state lives for the process
 * and is read back through record(), sentRequests() and handledURLs(). PushClient keeps the id and
 * key from start, records launches, device tokens and notifications, and runs the action given to
 * onReregister on launch and on reregister. WeChatClient needs registerAppId first. It consumes
 * only return URLs whose scheme matches that id, case ignored, turning them into response objects
 * for the delegate's onResp. It also records sent requests while the app counts as installed. Each
 * fixture resets its client before and after every test.
 */
#include <gtest/gtest.h>

#include "Kits/WeChatClient.h"
#include "Kits/PushClient.h"

namespace {

// Reset on both sides, so no test sees tokens, launches or flags left by another.
class PushClientTest : public ::testing::Test {
protected:
    void SetUp() override { PushClient::reset(); }
    void TearDown() override { PushClient::reset(); }
};

// Both flag values run in one test, with a reset at the start of each pass. In both cases the
// success callback runs once and the launch options are kept. The action registered after start
// runs at handleLaunch.
TEST_F(PushClientTest, LaunchRunsTheReregistrationActionUnlessUnregistered) {
    for (bool unregistered : {false, true}) {
        PushClient::reset();
        PushClient::setUnregistered(unregistered);
        int registrations = 0, successes = 0;
        PushClient::start(2291475038u, "QWRNTK50638H");
        PushClient::onReregister([&] {
            // The count rises only when the action runs and the client still reports itself
            // registered.
            if (!PushClient::isUnregistered()) ++registrations;
        });
        PushClient::handleLaunch(Json{{"k", 1}}, [&] { ++successes; }, nullptr);
        EXPECT_EQ(registrations, unregistered ? 0 : 1) << unregistered;
        EXPECT_EQ(successes, 1);
        EXPECT_EQ(PushClient::record().accessId, 2291475038u);
        EXPECT_EQ(PushClient::record().accessKey, "QWRNTK50638H");
        ASSERT_EQ(PushClient::record().launches.size(), 1u);
        EXPECT_EQ(PushClient::record().launches[0], (Json{{"k", 1}}));
    }
}

// Without start, handleLaunch calls only the error callback, runs no action, and accepts a null
// success callback.
TEST_F(PushClientTest, LaunchBeforeStartReportsAnErrorAndRegistersNothing) {
    int runs = 0, errors = 0;
    PushClient::onReregister([&] { ++runs; });
    PushClient::handleLaunch(Json::object(), nullptr, [&] { ++errors; });
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(errors, 1);
}

// The launch and the explicit reregister each run the action once, and the record counts both
// runs.
TEST_F(PushClientTest, ServiceReregistrationRunsTheActionAgain) {
    int runs = 0;
    PushClient::start(1, "k");
    PushClient::onReregister([&] { ++runs; });
    PushClient::handleLaunch(Json::object(), nullptr, nullptr);
    PushClient::reregister();
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(PushClient::record().reregisterRuns, 2);
}

// The raw bytes 01 23 AB CD come back as the lowercase hex "0123abcd", which is also recorded.
// Once registration is set to fail, only the failure callback runs and no token is added.
TEST_F(PushClientTest, RegisterDeviceRecordsTheTokenAsHex) {
    int ok = 0;
    std::string token = PushClient::registerDeviceToken(std::string("\x01\x23\xAB\xCD", 4), [&] { ++ok; }, nullptr);
    EXPECT_EQ(token, "0123abcd");
    EXPECT_EQ(ok, 1);
    ASSERT_EQ(PushClient::record().registeredTokens.size(), 1u);
    EXPECT_EQ(PushClient::record().registeredTokens[0], "0123abcd");

    int failed = 0;
    PushClient::setRegistrationFails(true);
    PushClient::registerDeviceToken(std::string("\x02", 1), [&] { ++ok; }, [&] { ++failed; });
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(PushClient::record().registeredTokens.size(), 1u);
}

// Notifications are appended in arrival order, so the second one received is at index 1.
TEST_F(PushClientTest, ReceivedNotificationsAreKeptInOrder) {
    PushClient::notificationReceived(Json{{"scarf", "a"}});
    PushClient::notificationReceived(Json{{"scarf", "b"}});
    ASSERT_EQ(PushClient::record().receivedNotifications.size(), 2u);
    EXPECT_EQ(PushClient::record().receivedNotifications[1]["scarf"], "b");
}

// Keeps every response passed to onResp, in order, so a test can count them and check their types.
struct RecordingWXDelegate : WeChatClientDelegate {
    std::vector<std::shared_ptr<WeChatResponse>> responses;
    void onResp(const std::shared_ptr<WeChatResponse>& resp) override { responses.push_back(resp); }
};

class WeChatClientTest : public ::testing::Test {
protected:
    // The scheme of the return URLs in these tests is this registered app id.
    void SetUp() override {
        WeChatClient::reset();
        WeChatClient::registerAppId("wx5c3a0d9b71e4f2b8", "Ostrand");
    }
    void TearDown() override { WeChatClient::reset(); }
};

// For each code, the URL from paymentResultURL is consumed and yields exactly one
// WeChatPayResponse carrying that same code.
TEST_F(WeChatClientTest, PaymentResponseReachesOnRespWithItsErrorCode) {
    struct Case {
        int code;
    } cases[] = {{WeChatOk}, {WeChatCancelled}, {WeChatFailed}};
    for (const auto& c : cases) {
        auto delegate = std::make_shared<RecordingWXDelegate>();
        EXPECT_TRUE(WeChatClient::handleReturnURL(WeChatClient::paymentResultURL(c.code), delegate));
        ASSERT_EQ(delegate->responses.size(), 1u);
        auto pay = std::dynamic_pointer_cast<WeChatPayResponse>(delegate->responses[0]);
        ASSERT_TRUE(pay) << "a payment answer is a WeChatPayResponse";
        EXPECT_EQ(pay->code, c.code);
    }
}

TEST_F(WeChatClientTest, MessageAnswerIsNoPaymentResponse) {
    auto delegate = std::make_shared<RecordingWXDelegate>();
    EXPECT_TRUE(WeChatClient::handleReturnURL(WeChatClient::messageResultURL(WeChatCancelled), delegate));
    EXPECT_TRUE(WeChatClient::handleReturnURL("wx5c3a0d9b71e4f2b8://", delegate)) << "a plain launch is WeChat's too";
    ASSERT_EQ(delegate->responses.size(), 1u);
    EXPECT_FALSE(std::dynamic_pointer_cast<WeChatPayResponse>(delegate->responses[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<WeChatMessageResponse>(delegate->responses[0]));
    EXPECT_EQ(delegate->responses[0]->code, WeChatCancelled);
}

// Another scheme, another app id, an http URL and plain text are all refused with no response.
// handledURLs still lists all four, so it records every URL offered, consumed or not.
TEST_F(WeChatClientTest, ForeignURLsAreNotConsumed) {
    auto delegate = std::make_shared<RecordingWXDelegate>();
    for (const char* url : {"tencent5936041827://qzapp/mqzone/0", "wx0000000000000000://pay/?ret=0", "http://x/y",
                            "not a url"}) {
        EXPECT_FALSE(WeChatClient::handleReturnURL(url, delegate)) << url;
    }
    EXPECT_TRUE(delegate->responses.empty());
    EXPECT_EQ(WeChatClient::handledURLs().size(), 4u);
}

// The same id in upper case is still matched and answered.
TEST_F(WeChatClientTest, SchemeMatchIgnoresCase) {
    auto delegate = std::make_shared<RecordingWXDelegate>();
    EXPECT_TRUE(WeChatClient::handleReturnURL("WX5C3A0D9B71E4F2B8://pay/?ret=0", delegate));
    EXPECT_EQ(delegate->responses.size(), 1u);
}

// A request sent while installed is recorded with its fields intact. After setInstalled(false),
// isInstalled and supportsApi both report false, and send fails without recording anything.
TEST_F(WeChatClientTest, SendReqRecordsPaymentOnlyWhenWeChatCanTakeIt) {
    auto req = std::make_shared<WeChatPayRequest>();
    req->partnerId = "6093517284";
    req->prepayId = "wx201410272009395522657a690389285100";
    req->nonceStr = "5K8264ILTKCH16CQ2502SI8ZNMTM67VS";
    req->timeStamp = 1412000000;
    req->package = "Sign=WXPay";
    req->sign = "C380BEC2BFD727A4B6845133519F3AD6";
    EXPECT_TRUE(WeChatClient::send(req));
    ASSERT_EQ(WeChatClient::sentRequests().size(), 1u);
    auto sent = std::dynamic_pointer_cast<WeChatPayRequest>(WeChatClient::sentRequests()[0]);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->prepayId, req->prepayId);
    EXPECT_EQ(sent->timeStamp, 1412000000u);

    WeChatClient::setInstalled(false);
    EXPECT_FALSE(WeChatClient::isInstalled());
    EXPECT_FALSE(WeChatClient::supportsApi()) << "a missing app supports nothing";
    EXPECT_FALSE(WeChatClient::send(req));
    EXPECT_EQ(WeChatClient::sentRequests().size(), 1u);
}

// After a reset there is no app id, so the formerly registered scheme is not consumed, send fails,
// and registering an empty id is refused.
TEST_F(WeChatClientTest, UnregisteredClientConsumesNothing) {
    WeChatClient::reset();
    auto delegate = std::make_shared<RecordingWXDelegate>();
    EXPECT_FALSE(WeChatClient::handleReturnURL("wx5c3a0d9b71e4f2b8://pay/?ret=0", delegate));
    EXPECT_FALSE(WeChatClient::send(std::make_shared<WeChatPayRequest>()));
    EXPECT_FALSE(WeChatClient::registerAppId("", "x"));
}

}  // namespace
