/*
 * Tests how ServiceRequestKit reads service answers for a screen and handles expired and renewed
 * access tokens. It checks which answers reach requestSucceeded, alerts or notifications, how an
 * expired token is renewed and stored, and when a refused renewal ends the session through the
 * back-to-login handler. KitScreen records what the kit reports to it. The fixture seeds logged-in
 * defaults and counts GETSESSION and HUD_HIDDEN_NOTIFICATION posts and back-to-login calls.
 * Several tests hold server answers, or gate handlers with promises, to fix the order in which
 * concurrent renewals are read. They then run the main loop until requests finish and no tasks are
 * pending.
 */
#include "ServiceTestSupport.h"

#include <atomic>
#include <future>
#include <optional>

#include "Foundation/NSObject.h"
#include "Common/Service/ServiceRequestKit.h"

namespace {

// A screen as the app has them: an NSObject that carries the kit.
class KitScreen : public NSObject, public ServiceRequestKit {
public:
    // One entry per success the kit reports, in order: the request's tag and the parsed result.
    std::vector<std::pair<int64_t, Json>> succeeded;
    std::vector<int64_t> otherCodes;
    std::vector<std::string> alerts;
    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& r, const Json& result) override {
        succeeded.emplace_back(r->tag(), result);
    }
    void requestOtherCode(const std::shared_ptr<NetWebServiceRequest>& r, const Json& result) override {
        // Keeps only the code the kit reads from the answer.
        otherCodes.push_back(resultCode(result));
    }
    // Collects alert messages instead of showing them, so cases can compare them exactly.
    void showAlert(const std::string& message) override { alerts.push_back(message); }

    // Builds a SOAP request for op with params as its data, tags it, and makes this screen its
    // delegate. It registers the request with the kit only after starting it.
    void send(const std::string& op, const Json& params, int64_t tag) {
        auto r = NetWebServiceRequest::serviceRequestUrl(SoapEnvelope::serviceURL(), SoapEnvelope::soapAction(op), op,
                                                         SoapEnvelope::parameters(op, params.dump()));
        r->setTag(tag);
        r->setUserInfo(params);
        // The screen must already be held by a shared_ptr for shared_from_this to work; every test
        // here creates it with make_shared.
        r->setDelegate(std::static_pointer_cast<KitScreen>(shared_from_this()));
        r->startAsynchronous();
        // Becoming the running request is what the silencing test relies on: a later send replaces
        // this request as the one the kit reports for.
        setRunningRequest(r);
    }
};

class ServiceRequestKitTest : public ServiceTestBase {
protected:
    void SetUp() override {
        ServiceTestBase::SetUp();
        screen = std::make_shared<KitScreen>();
        // Records these two names in the order they are posted, with the fixture as observer.
        for (const char* name : {"GETSESSION", "HUD_HIDDEN_NOTIFICATION"}) {
            NSNotificationCenter::defaultCenter().addObserverBlock(this, name, [this](const NSNotification& n) {
                posted.push_back(n.name);
            });
        }
        // Counts calls instead of navigating. TearDown clears the handler so the captured this
        // cannot be called after the fixture is gone.
        ServiceRequestKit::setBackToLoginHandler([this] { ++backToLogin; });
        // Seeds a logged-in session. The invalid-login test checks which of these keys are
        // cleared, which is emptied, and which (USER, SHOPID) survive.
        auto& d = NSUserDefaults::standardUserDefaults();
        d.setObject("old-token", "received_token");
        d.setBool(true, "ISLOGIN");
        d.setObject("pw", "PASSWORD");
        d.setObject("reg", "REGPASSWORD");
        d.setObject("a@b.c", "change_mail");
        d.setObject("6222", "bank_card");
        d.setObject("13800138000", "USER");
        d.setObject("9", "SHOPID");
        d.synchronize();
        // The password is also stored in the keychain, so clearing it there can be checked.
        Keychain::shared().setStringForItem("PASSWORD", "pw");
    }
    void TearDown() override {
        ServiceRequestKit::setBackToLoginHandler(nullptr);
        ServiceTestBase::TearDown();
    }

    // The service answers the screen's operation with `text` and a renewal with a new token.
    void answerWith(const std::string& text) {
        // Renewals always get a fixed new token and every other operation gets text. A 40104
        // answer therefore leads to exactly one renewal, which succeeds.
        server.setHandler([text](const httplib::Request& req, httplib::Response& res) {
            std::string op = operationOf(req);
            std::string result = op == "assign_new_access_token"
                                     ? R"({"code":200,"message":"","data":{"access_token":"new-token"}})"
                                     : text;
            res.set_content(soapAnswer(op, result), "text/xml; charset=utf-8");
        });
    }

    // Sends one request and runs until the answer has been read (and the renewal, if any, too).
    void exchange(const std::string& text, size_t expectedRequests = 1) {
        answerWith(text);
        size_t before = server.requestCount();
        screen->send("GetStoreProductListV2", {{"pageindex", "1"}}, 5);
        // Waits for the expected number of requests, for the screen's running request (the
        // renewal, when one was made) to finish, and for an empty main-loop queue, so callbacks
        // posted back have run. drain then runs anything left.
        ASSERT_TRUE(runMainLoopUntil([&] {
            return server.requestCount() == before + expectedRequests && !screen->runningRequest()->isExecuting() &&
                   screen->runningRequest()->isFinished() && NSRunLoop::mainRunLoop().pendingTaskCount() == 0;
        }));
        NSRunLoop::mainRunLoop().drain();
    }

    // Replaced per test in SetUp, and replaced again by tests that need a subclass or a new
    // screen.
    std::shared_ptr<KitScreen> screen;
    std::vector<std::string> posted;
    // Never reset by SetUp, since each test gets a fresh fixture; the loop tests reset it per
    // case.
    int backToLogin = 0;
};

TEST_F(ServiceRequestKitTest, AnswersAreReadByTheRule) {
    // Cases cover answers the kit handles differently. A 202 shows its message as an alert. The
    // bare illegal-request text posts GETSESSION, while the same words inside a JSON string do
    // not. Raw control characters, inside strings or between tokens, still parse. Text with no
    // JSON neither succeeds nor alerts.
    const struct {
        const char* name;
        std::string text;
        bool succeeds;
        std::vector<std::string> alerts;
        std::vector<std::string> posted;
    } cases[] = {
        {"200", R"({"code":200,"message":"","data":{"list":[]}})", true, {}, {"HUD_HIDDEN_NOTIFICATION"}},
        {"200 as text", R"({"code":"200","data":[]})", true, {}, {"HUD_HIDDEN_NOTIFICATION"}},
        {"202", R"({"code":202,"message":"店铺名称已存在"})", false, {"店铺名称已存在"}, {"HUD_HIDDEN_NOTIFICATION"}},
        {"illegal", "非法请求", false, {}, {"GETSESSION", "HUD_HIDDEN_NOTIFICATION"}},
        {"illegal in a product name", R"({"code":200,"data":[{"title":"非法请求牌茶杯"}]})", true, {}, {"HUD_HIDDEN_NOTIFICATION"}},
        {"raw control characters in a string", "{\"code\":200,\"data\":{\"desc\":\"a\nb\tc\"}}", true, {}, {"HUD_HIDDEN_NOTIFICATION"}},
        {"raw line breaks between tokens", "{\n\"code\":200,\r\n\"data\":{}\n}", true, {}, {"HUD_HIDDEN_NOTIFICATION"}},
        {"no JSON", "Server busy", false, {}, {"HUD_HIDDEN_NOTIFICATION"}},
    };
    // The recording lists are cleared per case. backToLogin is not, since no case may raise it,
    // and the token stays old-token because no case answers 40104.
    for (const auto& c : cases) {
        screen->succeeded.clear();
        screen->alerts.clear();
        screen->otherCodes.clear();
        posted.clear();
        // Each case sends tag 5 to GetStoreProductListV2 and expects one request.
        exchange(c.text);
        EXPECT_EQ(screen->succeeded.size(), c.succeeds ? 1u : 0u) << c.name;
        EXPECT_EQ(screen->alerts, c.alerts) << c.name;
        EXPECT_EQ(posted, c.posted) << c.name;
        EXPECT_EQ(backToLogin, 0) << c.name;
        EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("received_token"), "old-token") << c.name;
    }
}

TEST_F(ServiceRequestKitTest, ControlCharactersInsideStringsAreKept) {
    // The newline and tab are sent unescaped inside the JSON string.
    exchange("{\"code\":200,\"data\":{\"desc\":\"a\nb\tc\"}}");
    ASSERT_EQ(screen->succeeded.size(), 1u);
    EXPECT_EQ(screen->succeeded[0].first, 5);
    // They reach the parsed result as the characters themselves.
    EXPECT_EQ(screen->succeeded[0].second["data"]["desc"], "a\nb\tc");
}

// A screen that reads the answer again itself, as several do, and another body besides.
class RereadingScreen : public KitScreen {
public:
    // Reads the same body before and after the kit's own handling, with an unrelated body and a
    // copy read in between. Each reading must depend only on the body read.
    void netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& r, const std::string& result,
                            const std::string& responseData) override {
        texts.push_back(replyText(responseData));
        results.push_back(serviceResult(responseData));
        // A body built on its own, with code 202, read between readings of the delivered one.
        const std::string other = soapAnswer("GetStore", R"({"code":202})");
        results.push_back(serviceResult(other));
        texts.push_back(replyText(std::string(responseData)));  // a copy is another body, read on its own
        // The kit's handling, run here in the middle, must not change what a later read of the
        // same body returns.
        KitScreen::netRequestFinished(r, result, responseData);
        results.push_back(serviceResult(responseData));
    }
    std::vector<std::string> texts;
    std::vector<Json> results;
};

TEST_F(ServiceRequestKitTest, AScreenThatReadsTheAnswerAgainGetsTheSameReading) {
    auto rereading = std::make_shared<RereadingScreen>();
    screen = rereading;
    const std::string text = "{\"code\":200,\"data\":{\"desc\":\"a\nb\"}}";
    exchange(text);
    const Json expected = {{"code", 200}, {"data", {{"desc", "a\nb"}}}};
    // Both readings return the service's raw JSON text, the unescaped newline included, once from
    // the delivered body and once from its copy.
    EXPECT_EQ(rereading->texts, (std::vector<std::string>{text, text}));
    ASSERT_EQ(rereading->results.size(), 3u);
    EXPECT_EQ(rereading->results[0], expected);
    // The unrelated body is read as itself, not as the delivered answer.
    EXPECT_EQ(rereading->results[1], (Json{{"code", 202}}));
    EXPECT_EQ(rereading->results[2], expected);
    ASSERT_EQ(rereading->succeeded.size(), 1u);
    EXPECT_EQ(rereading->succeeded[0].second, expected);
    // Outside the delivery the same body is read from its bytes.
    EXPECT_EQ(ServiceRequestKit::serviceResult(soapAnswer("GetStore", text)), expected);
}

TEST_F(ServiceRequestKitTest, ExpiredTokenIsRenewedAndStored) {
    // 40104 makes the kit send assign_new_access_token, so two requests are expected.
    exchange(R"({"code":40104,"message":"token expired"})", 2);
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    const RecordedRequest& renewal = seen[1];
    EXPECT_EQ(renewal.header("SOAPAction"), "http://ns.test/assign_new_access_token");
    // The renewal carries the stored token as referer_token, and its sign covers that body data.
    EXPECT_EQ(parseJSON(dataOf(renewal.body)), Json({{"referer_token", "old-token"}}));
    EXPECT_EQ(renewal.header("w_sign"), expectedSign([&](const std::string& n) { return renewal.header(n); }, dataOf(renewal.body)));
    // The renewal replaces the screen's running request, which is why exchange waited on it.
    EXPECT_EQ(screen->runningRequest()->tag(), ServiceRequestKit::kNewTokenTag);
    // The renewal's 200 answer stores its access_token.
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("received_token"), "new-token");
    EXPECT_TRUE(screen->succeeded.empty());  // the failed request is not sent again
    EXPECT_EQ(posted, (std::vector<std::string>{"HUD_HIDDEN_NOTIFICATION"}));  // the renewal's reply shows nothing
}

TEST_F(ServiceRequestKitTest, RenewalWithoutTokenSendsEmptyParametersAndKeepsStateOnRefusal) {
    // With no token stored, the renewal's data is {} and its sign is computed over an empty string
    // rather than over {}.
    NSUserDefaults::standardUserDefaults().removeObjectForKey("received_token");
    server.setHandler([](const httplib::Request& req, httplib::Response& res) {
        res.set_content(soapAnswer(operationOf(req), R"({"code":202,"message":"no"})"), "text/xml");
    });
    screen->sendNewTokenRequest();
    ASSERT_TRUE(runMainLoopUntil([&] { return screen->runningRequest()->isFinished() && NSRunLoop::mainRunLoop().pendingTaskCount() == 0; }));
    NSRunLoop::mainRunLoop().drain();
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(dataOf(seen[0].body), "{}");
    EXPECT_EQ(seen[0].header("w_sign"), expectedSign([&](const std::string& n) { return seen[0].header(n); }, ""));
    // A 202 refusal leaves the token absent, the login flag set and nothing shown.
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().objectForKey("received_token"));
    EXPECT_TRUE(screen->alerts.empty());
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(backToLogin, 0);
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("ISLOGIN"));
}

// A renewal's answer: a new token is kept; the token still held refused as an ended session (spent by
// a renewal whose answer was lost) ends the session for the login page, as no later renewal of it can
// succeed; such a refusal another renewal has overtaken meanwhile, or any other answer, changes nothing.
TEST_F(ServiceRequestKitTest, ARefusedRenewalOfTheHeldTokenGoesBackToLogin) {
    const struct {
        const char* name;
        std::string answer;
        const char* storedMeanwhile;  // a token stored while the renewal was out, if any
        bool backToLogin;
        std::optional<std::string> tokenAfter;
    } cases[] = {
        {"renewed", R"({"code":200,"data":{"access_token":"new-token"}})", nullptr, false, "new-token"},
        {"spent", R"({"code":40105,"message":"登录已失效，请重新登录"})", nullptr, true, std::nullopt},
        {"unknown", R"({"code":202,"message":"access_token无效"})", nullptr, false, "old-token"},
        {"overtaken", R"({"code":40105,"message":"登录已失效，请重新登录"})", "newer-token", false, "newer-token"},
        {"no code", "Server busy", nullptr, false, "old-token"},
    };
    // Each case starts from old-token and a set login flag, so the outcome depends only on its
    // answer and on any token stored meanwhile.
    auto& d = NSUserDefaults::standardUserDefaults();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        d.setObject("old-token", "received_token");
        d.setBool(true, "ISLOGIN");
        backToLogin = 0;
        posted.clear();
        const std::string answer = c.answer;
        server.setHandler([answer](const httplib::Request& req, httplib::Response& res) {
            res.set_content(soapAnswer(operationOf(req), answer), "text/xml; charset=utf-8");
        });
        const size_t before = server.requestCount();
        // Holding answers lets the test change the stored token after the renewal is sent but
        // before its answer is read.
        server.holdAnswers();
        screen->sendNewTokenRequest();
        // Waits without running the main loop, so no answer can be processed yet.
        ASSERT_TRUE(waitWithoutRunning([&] { return server.requestCount() == before + 1; }));
        // Overtaken case: the stored token no longer matches the one renewed, so the 40105 refusal
        // must not end the session.
        if (c.storedMeanwhile) d.setObject(c.storedMeanwhile, "received_token");
        server.release();
        ASSERT_TRUE(runMainLoopUntil([&] { return screen->runningRequest()->isFinished() && NSRunLoop::mainRunLoop().pendingTaskCount() == 0; }));
        NSRunLoop::mainRunLoop().drain();
        // The renewal always sends the token held when it was sent, even when a newer token was
        // stored meanwhile.
        EXPECT_EQ(parseJSON(dataOf(server.requests().back().body)), Json({{"referer_token", "old-token"}}));
        EXPECT_EQ(backToLogin, c.backToLogin ? 1 : 0);
        EXPECT_EQ(d.boolForKey("ISLOGIN"), !c.backToLogin);
        // std::nullopt means the key is gone, which happens only when the refusal ended the
        // session.
        EXPECT_EQ(d.stringForKey("received_token"), c.tokenAfter);
        EXPECT_TRUE(screen->alerts.empty());
        EXPECT_TRUE(posted.empty());
    }
}

// Two screens renew the same token at once: the service answers one and refuses the other as spent.
// A refusal read while the other renewal is still out leaves the session to that one's answer.
TEST_F(ServiceRequestKitTest, ARefusalReadWhileAnotherRenewalOfTheTokenIsOutWaitsForItsAnswer) {
    const struct {
        const char* name;
        std::string firstAnswer;  // the renewal sent first, answered after the other's refusal is read
        bool backToLogin;
        std::optional<std::string> tokenAfter;
    } cases[] = {
        {"the other renews", R"({"code":200,"data":{"access_token":"new-token"}})", false, "new-token"},
        {"the other is refused too", R"({"code":40105,"message":"登录已失效，请重新登录"})", true, std::nullopt},
    };
    auto& d = NSUserDefaults::standardUserDefaults();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        d.setObject("old-token", "received_token");
        d.setBool(true, "ISLOGIN");
        backToLogin = 0;
        auto first = std::make_shared<KitScreen>();
        auto second = std::make_shared<KitScreen>();
        std::promise<void> answerFirst;
        std::shared_future<void> firstMayAnswer = answerFirst.get_future().share();
        // Lets the held answer go however the case ends, so the server can stop.
        std::shared_ptr<void> letGo(nullptr, [&](void*) { try { answerFirst.set_value(); } catch (...) {} });
        // Counts handler entries across server threads; entry 0 is the first renewal, which is
        // held.
        auto seen = std::make_shared<std::atomic<int>>(0);
        // Told once the first renewal's handler holds it: a request is recorded before its handler
        // runs, so the second could otherwise reach the handler first and take the held answer.
        auto firstHeld = std::make_shared<std::promise<void>>();
        const std::string firstAnswer = c.firstAnswer;
        server.setHandler([=](const httplib::Request& req, httplib::Response& res) {
            if (seen->fetch_add(1) == 0) {
                firstHeld->set_value();
                // The wait is bounded so a failed assertion cannot block the server thread
                // forever; letGo releases it when the case ends.
                firstMayAnswer.wait_for(std::chrono::seconds(60));
                res.set_content(soapAnswer(operationOf(req), firstAnswer), "text/xml; charset=utf-8");
            } else {
                res.set_content(soapAnswer(operationOf(req), R"({"code":40105,"message":"登录已失效，请重新登录"})"),
                                "text/xml; charset=utf-8");
            }
        });
        first->sendNewTokenRequest();
        // The second renewal is sent only after the first is held in the handler, so the second
        // always gets the 40105 refusal.
        ASSERT_EQ(firstHeld->get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
        second->sendNewTokenRequest();
        ASSERT_TRUE(runMainLoopUntil([&] { return second->runningRequest()->isFinished() && NSRunLoop::mainRunLoop().pendingTaskCount() == 0; }));
        // Read while the first renewal is still out, that refusal must leave the session alone.
        EXPECT_EQ(backToLogin, 0) << "a refusal ended the session while the other renewal was out";
        EXPECT_TRUE(d.boolForKey("ISLOGIN"));

        // After this set_value, letGo's own call throws, and its catch swallows the error.
        answerFirst.set_value();
        ASSERT_TRUE(runMainLoopUntil([&] { return first->runningRequest()->isFinished() && NSRunLoop::mainRunLoop().pendingTaskCount() == 0; }));
        NSRunLoop::mainRunLoop().drain();
        // Only the held renewal's own answer decides: a 200 keeps the session with new-token, and
        // a second refusal ends it once.
        EXPECT_EQ(backToLogin, c.backToLogin ? 1 : 0);
        EXPECT_EQ(d.boolForKey("ISLOGIN"), !c.backToLogin);
        EXPECT_EQ(d.stringForKey("received_token"), c.tokenAfter);
    }
}

// Two requests answered "token expired" at once make one renewal of the token. The other answer, read
// while that renewal is out, waits for its answer; read after its refusal has ended the session, it
// finds no token to renew. No renewal without a token reaches the service, and the session goes back
// to the login page once (or goes on with the renewed token).
TEST_F(ServiceRequestKitTest, TwoRequestsAnsweredTokenExpiredAtOnceMakeOneRenewal) {
    const std::string spent = R"({"code":40105,"message":"登录已失效，请重新登录"})";
    const std::string renewed = R"({"code":200,"data":{"access_token":"new-token"}})";
    const struct {
        const char* name;
        bool secondReadWhileOut;  // else once the renewal's answer has been read
        std::string renewalAnswer;
        int backToLogin;
        std::optional<std::string> tokenAfter;
    } cases[] = {
        {"the second read after the refusal", false, spent, 1, std::nullopt},
        {"the second read while the renewal is out, which is refused", true, spent, 1, std::nullopt},
        {"the second read while the renewal is out, which renews", true, renewed, 0, "new-token"},
    };
    auto& d = NSUserDefaults::standardUserDefaults();
    // Picks renewals out of all recorded requests by their SOAPAction suffix, because the server
    // also records the two ordinary requests.
    const auto renewals = [this] {
        std::vector<RecordedRequest> out;
        for (const auto& r : server.requests())
            if (r.header("SOAPAction").ends_with("/assign_new_access_token")) out.push_back(r);
        return out;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        d.setObject("old-token", "received_token");
        d.setBool(true, "ISLOGIN");
        backToLogin = 0;
        const size_t renewalsBefore = renewals().size();
        auto first = std::make_shared<KitScreen>();
        auto second = std::make_shared<KitScreen>();
        // The second request's answer and the renewal's each go when the test lets them (or when the
        // case ends, so that the server can stop).
        std::promise<void> secondGoes, renewalGoes;
        std::shared_future<void> secondMay = secondGoes.get_future().share(), renewalMay = renewalGoes.get_future().share();
        std::shared_ptr<void> letGo(nullptr, [&](void*) {
            for (auto* p : {&secondGoes, &renewalGoes}) try { p->set_value(); } catch (...) {}
        });
        const std::string renewalAnswer = c.renewalAnswer;
        // Both ordinary requests are answered 40104. The second request's answer and the renewal's
        // are held, so the first request's expiry is read first and triggers the one renewal.
        server.setHandler([=](const httplib::Request& req, httplib::Response& res) {
            const std::string op = operationOf(req);
            std::string answer = R"({"code":40104,"message":"access_token已过期"})";
            if (op == "GetStoreProductListV2") secondMay.wait_for(std::chrono::seconds(60));
            if (op == "assign_new_access_token") {
                renewalMay.wait_for(std::chrono::seconds(60));
                answer = renewalAnswer;
            }
            res.set_content(soapAnswer(op, answer), "text/xml; charset=utf-8");
        });
        first->send("GetStore", Json::object(), 1);
        second->send("GetStoreProductListV2", {{"pageindex", "1"}}, 2);
        const auto quietAfter = [](const std::shared_ptr<KitScreen>& screen) {
            return runMainLoopUntil([&] {
                return screen->runningRequest()->isFinished() && NSRunLoop::mainRunLoop().pendingTaskCount() == 0;
            });
        };
        // Releases the second request's 40104 while the renewal is still held; that answer must
        // neither make a second renewal nor end the session yet.
        if (c.secondReadWhileOut) {
            ASSERT_TRUE(runMainLoopUntil([&] { return renewals().size() == renewalsBefore + 1; }));
            secondGoes.set_value();
            ASSERT_TRUE(quietAfter(second));
            EXPECT_EQ(backToLogin, 0);
            renewalGoes.set_value();
        } else {
            // Lets the renewal's refusal be read first, waiting until the first screen's running
            // request is the finished renewal.
            renewalGoes.set_value();
            ASSERT_TRUE(runMainLoopUntil([&] {
                return first->runningRequest()->tag() == ServiceRequestKit::kNewTokenTag && first->runningRequest()->isFinished();
            }));
            // The second request's 40104 then finds the token removed, so no renewal is sent for
            // it.
            secondGoes.set_value();
            ASSERT_TRUE(quietAfter(second));
        }
        ASSERT_TRUE(quietAfter(first));
        NSRunLoop::mainRunLoop().drain();
        const auto sent = renewals();
        // Exactly one renewal in every case, and it carries old-token.
        ASSERT_EQ(sent.size(), renewalsBefore + 1);
        EXPECT_EQ(parseJSON(dataOf(sent.back().body)), Json({{"referer_token", "old-token"}}));
        // At most one back-to-login call, even when both requests end up refused.
        EXPECT_EQ(backToLogin, c.backToLogin);
        EXPECT_EQ(d.stringForKey("received_token"), c.tokenAfter);
    }
}

// A renewal cancelled before its answer (its screen gone) does not hold back the refusal of another.
TEST_F(ServiceRequestKitTest, ARenewalCancelledUnansweredLeavesTheRefusalToEndTheSession) {
    auto& d = NSUserDefaults::standardUserDefaults();
    server.setHandler([](const httplib::Request& req, httplib::Response& res) {
        res.set_content(soapAnswer(operationOf(req), R"({"code":40105,"message":"登录已失效，请重新登录"})"),
                        "text/xml; charset=utf-8");
    });
    auto gone = std::make_shared<KitScreen>();
    // Holding answers keeps the first renewal unanswered while its screen clears it.
    server.holdAnswers();
    gone->sendNewTokenRequest();
    ASSERT_TRUE(waitWithoutRunning([&] { return server.requestCount() == 1; }));
    // Clearing cancels the held renewal, so it no longer counts as a renewal of the token that is
    // still out.
    gone->clearRequest();
    server.release();
    // This renewal is refused with 40105 and, with no other renewal out, ends the session.
    screen->sendNewTokenRequest();
    ASSERT_TRUE(runMainLoopUntil([&] { return screen->runningRequest()->isFinished() && NSRunLoop::mainRunLoop().pendingTaskCount() == 0; }));
    NSRunLoop::mainRunLoop().drain();
    EXPECT_EQ(backToLogin, 1);
    EXPECT_FALSE(d.boolForKey("ISLOGIN"));
}

TEST_F(ServiceRequestKitTest, InvalidLoginClearsTheSessionAndGoesBackToLogin) {
    // 40105 on an ordinary request ends the session without a renewal.
    exchange(R"({"code":40105,"message":"login elsewhere"})");
    auto& d = NSUserDefaults::standardUserDefaults();
    EXPECT_EQ(backToLogin, 1);
    EXPECT_FALSE(d.boolForKey("ISLOGIN"));
    EXPECT_FALSE(d.objectForKey("PASSWORD"));
    EXPECT_FALSE(Keychain::shared().stringForItem("PASSWORD"));
    // bank_card is emptied rather than removed, unlike the keys checked next.
    EXPECT_EQ(d.stringForKey("bank_card"), "");
    for (const char* gone : {"received_token", "REGPASSWORD", "change_mail"}) EXPECT_FALSE(d.objectForKey(gone)) << gone;
    // The user name and shop id survive the logout.
    EXPECT_EQ(d.stringForKey("USER"), "13800138000");
    EXPECT_EQ(d.stringForKey("SHOPID"), "9");
    // Stored on disk, not only in memory.
    NSUserDefaults::resetStandardUserDefaults();
    // Re-read after the reset, so the cleared values must have reached the stored defaults.
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("ISLOGIN"));
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().objectForKey("received_token"));
}

TEST_F(ServiceRequestKitTest, ANewRunningRequestSilencesThePreviousOne) {
    answerWith(R"({"code":200,"data":{}})");
    // Holding answers lets both requests be out at once, so the second send replaces the first as
    // the running request.
    server.holdAnswers();
    screen->send("GetStore", Json::object(), 1);
    ASSERT_TRUE(waitWithoutRunning([&] { return server.requestCount() == 1; }));
    screen->send("GetStore", Json::object(), 2);
    ASSERT_TRUE(waitWithoutRunning([&] { return server.requestCount() == 2; }));
    server.release();
    ASSERT_TRUE(runMainLoopUntil([&] { return !screen->succeeded.empty(); }));
    // Clearing after the second request's success leaves no running request.
    screen->clearRequest();
    EXPECT_FALSE(screen->runningRequest());
    // A third call tells when any late report of the first would have come.
    screen->send("GetStore", Json::object(), 3);
    ASSERT_TRUE(runMainLoopUntil([&] { return screen->succeeded.size() >= 2; }));
    NSRunLoop::mainRunLoop().drain();
    // Only tags 2 and 3 succeed: the first request was answered but is never reported.
    ASSERT_EQ(screen->succeeded.size(), 2u);
    EXPECT_EQ(screen->succeeded[0].first, 2);
    EXPECT_EQ(screen->succeeded[1].first, 3);
}

TEST_F(ServiceRequestKitTest, ReleasingTheScreenCancelsItsRequest) {
    answerWith(R"({"code":200,"data":{}})");
    server.holdAnswers();
    screen->send("GetStore", Json::object(), 1);
    ASSERT_TRUE(waitWithoutRunning([&] { return server.requestCount() == 1; }));
    std::weak_ptr<NetWebServiceRequest> request = screen->runningRequest();
    // Dropping the only shared_ptr destroys the screen, and its running request with it, as
    // expired() shows.
    screen.reset();
    EXPECT_TRUE(request.expired());
    // The held first answer goes out after its request is gone; only the new screen's request
    // should be read.
    server.release();
    screen = std::make_shared<KitScreen>();
    screen->send("GetStore", Json::object(), 2);
    ASSERT_TRUE(runMainLoopUntil([&] { return !screen->succeeded.empty(); }));
    NSRunLoop::mainRunLoop().drain();
    EXPECT_EQ(posted, (std::vector<std::string>{"HUD_HIDDEN_NOTIFICATION"}));  // one reply read, not two
}

}  // namespace
