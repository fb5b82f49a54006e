// The whole road of a request: the app's request object and request kit talking to the real local
// service over loopback, each side reading the same settings. What one side signs, the other checks.
#include <gtest/gtest.h>

#include <filesystem>

#include "Foundation/NSBundle.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSUserDefaults.h"
#include "LocalService/LocalService.h"
#include "Common/Service/NetWebServiceRequest.h"
#include "Common/Service/ServiceRequestKit.h"
#include "Common/Service/SoapEnvelope.h"

namespace {

using plumet::service::LocalService;
using plumet::service::Options;
using plumet::service::ScriptedAnswer;
using plumet::service::ServiceSettings;

// Screen plays the app screen's part: as a ServiceRequestKit it receives the kit's callbacks and
// only records them, so each test reads the outcome from its three vectors.
class Screen : public NSObject, public ServiceRequestKit {
public:
    // One entry per success: the request's tag (103 for VerifyAccount, 104 for GetStore in these
    // tests) and the result the kit handed on; tests read its "data" member.
    std::vector<std::pair<int64_t, Json>> succeeded;
    std::vector<std::string> alerts;
    std::vector<int64_t> failures;

    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& r, const Json& result) override {
        succeeded.emplace_back(r->tag(), result);
    }
    // An alert is how a refusal reaches this screen; the markup-password test expects exactly one,
    // with text in it.
    void showAlert(const std::string& message) override { alerts.push_back(message); }
    // Only the error code is kept; the scripted-failure test compares it with 500 for a status
    // answer and 2 for a held one.
    void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>&, const NetError& error) override {
        failures.push_back(error.code);
    }

    // Builds the request as a screen would: null params give the envelope with no parameters, any
    // other params go in as their JSON text; userInfo keeps the params and the tag tells the
    // successes apart.
    void send(const std::string& op, const Json& params, int64_t tag) {
        std::string envelope = params.is_null() ? SoapEnvelope::none(op) : SoapEnvelope::parameters(op, params.dump());
        auto r = NetWebServiceRequest::serviceRequestUrl(SoapEnvelope::serviceURL(), SoapEnvelope::soapAction(op), op,
                                                         envelope);
        r->setTag(tag);
        r->setUserInfo(params);
        // shared_from_this needs Screen to be owned by a shared_ptr, which SetUp's make_shared
        // gives; the request calls back through this delegate.
        r->setDelegate(std::static_pointer_cast<Screen>(shared_from_this()));
        r->startAsynchronous();
        // Recorded after the start so that roundTrip's wait can poll runningRequest() for when it
        // is finished.
        setRunningRequest(r);
    }
};

class RequestRoadTest : public ::testing::Test {
protected:
    // The order matters: loop and notification center are emptied before anything registers with
    // them, the temporary home is set before the user defaults are reset and the settings loaded,
    // and the service must be running before its URL can be written into the app's settings.
    void SetUp() override {
        NSRunLoop::mainRunLoop().reset();
        NSNotificationCenter::defaultCenter().reset();
        Sandbox::setHome(Sandbox::makeTemporaryHome("road-app"));
        serviceHome = Sandbox::home() + "/service";
        NSUserDefaults::resetStandardUserDefaults();
        settings = ServiceSettings::load(ServiceSettings::defaultFile());
        service = std::make_unique<LocalService>(settings, Options{serviceHome, "", false});
        // Port 0 lets the service pick a free port; a result of 0 or less means it did not start,
        // and ASSERT ends the test there.
        int port = service->start(0);
        ASSERT_GT(port, 0);
        Settings::shared().set("service.url", service->serviceUrl());
        // Leaves no timeout set from an earlier test; only the scripted-failure test sets one, of
        // a second.
        Settings::shared().set("service.request_timeout", nullptr);
        // Counts GETSESSION notifications: the tests expect none when the service accepts a
        // signature and one when it refuses it.
        NSNotificationCenter::defaultCenter().addObserverBlock(this, "GETSESSION",
                                                               [this](const NSNotification&) { ++getSession; });
        screen = std::make_shared<Screen>();
    }
    // Undoes SetUp in reverse: the screen goes before the service stops, then queued tasks and
    // observers are cleared and settings restored; remove_all takes an error_code so a failed
    // removal does not throw.
    void TearDown() override {
        screen.reset();
        service->stop();
        service.reset();
        NSRunLoop::mainRunLoop().reset();
        NSNotificationCenter::defaultCenter().reset();
        Settings::shared().loadDefaults();
        std::error_code ec;
        std::filesystem::remove_all(Sandbox::home(), ec);
    }

    // Sends and runs the main loop until the kit has read the answer and nothing more is on its way.
    void roundTrip(const std::string& op, const Json& params, int64_t tag, size_t expectedRequests = 1) {
        // Counting from here makes the wait look only at the requests this call causes, whatever
        // earlier steps sent.
        size_t before = service->requests().size();
        screen->send(op, params, tag);
        // Done when the service has logged the expected number of new requests, the running
        // request is finished and the loop has no task left, so delegate calls queued after the
        // answer have run; 60 is the limit runUntil gets, and a timeout fails the test.
        ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntil(
            [&] {
                auto r = screen->runningRequest();
                return service->requests().size() >= before + expectedRequests && r && r->isFinished() &&
                       NSRunLoop::mainRunLoop().pendingTaskCount() == 0;
            }, 60));
    }

    void logIn() {
        // Logs in to the demo account under tag 103 and keeps the issued token where the tests
        // read it back.
        roundTrip("VerifyAccount", {{"username", settings.demoUser}, {"password", settings.demoPassword}}, 103);
        ASSERT_EQ(screen->succeeded.size(), 1u);
        const Json& data = screen->succeeded.back().second["data"];
        ASSERT_TRUE(data.contains("access_token"));
        // Stored under received_token and synchronized; GetStore's w_atoken header is later
        // compared with this value.
        NSUserDefaults::standardUserDefaults().setObject(data["access_token"], "received_token");
        NSUserDefaults::standardUserDefaults().synchronize();
        // Cleared so that each test counts successes from its own requests only.
        screen->succeeded.clear();
    }

    ServiceSettings settings;
    std::string serviceHome;
    std::unique_ptr<LocalService> service;
    std::shared_ptr<Screen> screen;
    // Raised by the GETSESSION observer that SetUp registers.
    int getSession = 0;
};

TEST_F(RequestRoadTest, LoginThenStoreRecordWithTheIssuedToken) {
    logIn();
    roundTrip("GetStore", nullptr, 104);
    ASSERT_EQ(screen->succeeded.size(), 1u);
    const Json& store = screen->succeeded[0].second["data"]["store"];
    ASSERT_TRUE(store.is_array());
    ASSERT_FALSE(store.empty());
    // Compares dump() with the decimal text of demoStoreId, so the id must arrive as a JSON
    // number; a string would dump with quotes.
    EXPECT_EQ(store[0]["id"].dump(), std::to_string(service->demoStoreId()));
    auto got = service->requests("GetStore");
    ASSERT_EQ(got.size(), 1u);
    // The header the service received must hold the token the login stored.
    EXPECT_EQ(got[0].header("w_atoken").value_or(""),
              NSUserDefaults::standardUserDefaults().stringForKey("received_token").value_or("?"));
    EXPECT_EQ(getSession, 0);
}

TEST_F(RequestRoadTest, SignatureCoversTheUnescapedDataEvenWithMarkupCharacters) {
    // A password with markup characters travels escaped and is signed unescaped; the service must
    // accept the signature and answer the login on its merits: a refusal with its message.
    roundTrip("VerifyAccount", {{"username", settings.demoUser}, {"password", "a&b<c>d"}}, 103);
    EXPECT_EQ(getSession, 0) << "the service took the signature for a forgery";
    ASSERT_EQ(screen->alerts.size(), 1u);
    EXPECT_FALSE(screen->alerts[0].empty());
    auto got = service->requests("VerifyAccount");
    ASSERT_EQ(got.size(), 1u);
    // rawData keeps the text as it was sent, escaped, while data holds the unescaped JSON, whose
    // password equals the original.
    EXPECT_NE(got[0].rawData.find("a&amp;b&lt;c&gt;d"), std::string::npos);
    EXPECT_EQ(Json::parse(got[0].data)["password"], "a&b<c>d");
}

TEST_F(RequestRoadTest, AWrongSecretIsAnIllegalRequest) {
    // The app now signs with a secret set here instead of the one in the settings file the service
    // loaded; the request must end with no success and one GETSESSION.
    Settings::shared().set("service.sign_secret", "00000000000000000000000000000000");
    roundTrip("VerifyAccount", {{"username", settings.demoUser}, {"password", settings.demoPassword}}, 103);
    EXPECT_TRUE(screen->succeeded.empty());
    EXPECT_EQ(getSession, 1);
}

TEST_F(RequestRoadTest, AnExpiredTokenIsRenewedAndTheNewOneWorks) {
    logIn();
    std::string old = NSUserDefaults::standardUserDefaults().stringForKey("received_token").value_or("");
    service->expireToken(old);
    // Two requests are awaited: GetStore, answered as expired, and the renewal the kit then sends
    // by itself.
    roundTrip("GetStore", nullptr, 104, 2);  // GetStore, then the renewal
    EXPECT_TRUE(screen->succeeded.empty()) << "the failed request is not repeated";
    auto renewals = service->requests("assign_new_access_token");
    ASSERT_EQ(renewals.size(), 1u);
    // The renewal names the expired token as referer_token.
    EXPECT_EQ(Json::parse(renewals[0].data)["referer_token"], old);
    std::string renewed = NSUserDefaults::standardUserDefaults().stringForKey("received_token").value_or("");
    EXPECT_FALSE(renewed.empty());
    EXPECT_NE(renewed, old);

    // The kit now carries the renewed token, so this GetStore succeeds under tag 104.
    roundTrip("GetStore", nullptr, 104);
    ASSERT_EQ(screen->succeeded.size(), 1u);
    EXPECT_EQ(screen->succeeded[0].first, 104);
}

TEST_F(RequestRoadTest, ScriptedFailuresReachTheScreenAsErrors) {
    struct Case {
        ScriptedAnswer answer;
        int64_t code;
    };
    // A one-second timeout lets the held case end quickly on the app's side.
    Settings::shared().set("service.request_timeout", 1.0);
    const std::vector<Case> cases = {
        {ScriptedAnswer::withStatus(500), 500},
        {ScriptedAnswer::held(), 2},   // out until the app gives up
    };
    for (const auto& c : cases) {
        // Cleared per case so that failures[0] belongs to the case at hand.
        screen->failures.clear();
        // The service answers the next GetStore as scripted instead of normally.
        service->scriptNext("GetStore", c.answer);
        screen->send("GetStore", nullptr, 104);
        ASSERT_TRUE(NSRunLoop::mainRunLoop().runUntil([&] { return !screen->failures.empty(); }, 60));
        EXPECT_EQ(screen->failures[0], c.code);
    }
    // Lets the held answer go before TearDown stops the service.
    service->releaseHeld();
}

}  // namespace
