/*
 * Drives NetWebServiceRequest against loopback servers and checks what its delegate hears. Caller
 * records each finished or failed callback as a Report, noting whether it ran on the main thread,
 * and counts started callbacks. The fixture makes a fresh Caller per test. send() builds a
 * request, attaches the Caller and starts it asynchronously; waitForReport then runs the main loop
 * until a report is in. The tests cover result extraction, parsed and shared readings, failure
 * codes, the activity indicator, silence after cancel or release, the probe host, and refusal of
 * redirects and oversized answers.
 */
#include "ServiceTestSupport.h"

#include "Net/NetworkActivityIndicator.h"
#include "Net/NetworkProbe.h"

namespace {

// bytes holds the raw answer body. error stays default-built in finished reports.
struct Report {
    std::string kind;
    std::string result;
    std::string bytes;
    NetError error;
    bool mainThread = false;
};

struct Caller : NetWebServiceRequestDelegate {
    std::vector<Report> reports;
    int started = 0;
    void netRequestStarted(const std::shared_ptr<NetWebServiceRequest>&) override { ++started; }
    void netRequestFinished(const std::shared_ptr<NetWebServiceRequest>&, const std::string& result,
                            const std::string& data) override {
        // The main-thread flag is taken inside the callback, so tests can require delivery on the
        // main thread.
        reports.push_back({"finished", result, data, {}, NSRunLoop::mainRunLoop().isMainThread()});
    }
    void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>&, const NetError& error) override {
        reports.push_back({"failed", "", "", error, NSRunLoop::mainRunLoop().isMainThread()});
    }
};

class NetWebServiceRequestTest : public ServiceTestBase {
protected:
    void SetUp() override {
        ServiceTestBase::SetUp();
        caller = std::make_shared<Caller>();
    }
    std::shared_ptr<NetWebServiceRequest> send(const std::string& op, const Json& params = nullptr) {
        auto r = makeRequest(op, params);
        r->setDelegate(caller);
        r->startAsynchronous();
        return r;
    }
    // An ASSERT in a void helper returns only from the helper. Callers therefore check the report
    // count right after calling it.
    void waitForReport() { ASSERT_TRUE(runMainLoopUntil([&] { return !caller->reports.empty(); })); }

    std::shared_ptr<Caller> caller;
};

// The result is the decoded text of the result element, and the raw body is passed unchanged as
// data. Answers with no readable result still report finished, with an empty result, not a
// failure. started must be exactly 1 for each call.
TEST_F(NetWebServiceRequestTest, SuccessHandsOverResultTextAndRawBody) {
    const std::string indented =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
        "  <soap:Body>\n    <GetStoreResponse xmlns=\"http://ns.test/\">\n"
        "      <GetStoreResult>{\"code\":200,\"data\":{\"store\":[{\"storeName\":\"A&amp;B\"}]}}</GetStoreResult>\n"
        "    </GetStoreResponse>\n  </soap:Body>\n</soap:Envelope>\n";
    const struct {
        const char* name;
        std::string body;
        std::string result;
    } cases[] = {
        {"compact", soapAnswer("GetStore", R"({"code":200,"message":"好"})"), R"({"code":200,"message":"好"})"},
        {"indented", indented, R"({"code":200,"data":{"store":[{"storeName":"A&B"}]}})"},
        {"header first",
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Header/><soap:Body><GetStoreResponse>"
         "<GetStoreResult>{}</GetStoreResult></GetStoreResponse></soap:Body></soap:Envelope>",
         ""},
        {"not xml", "<html>oops", ""},
    };
    for (const auto& c : cases) {
        caller->reports.clear();
        server.setHandler([&](const httplib::Request&, httplib::Response& res) { res.set_content(c.body, "text/xml; charset=utf-8"); });
        auto r = send("GetStore");
        waitForReport();
        ASSERT_EQ(caller->reports.size(), 1u) << c.name;
        EXPECT_EQ(caller->reports[0].kind, "finished") << c.name;
        EXPECT_EQ(caller->reports[0].result, c.result) << c.name;
        EXPECT_EQ(caller->reports[0].bytes, c.body) << c.name;
        EXPECT_TRUE(caller->reports[0].mainThread);
        EXPECT_EQ(caller->started, 1);
        // started is reset because the same Caller serves every row.
        caller->started = 0;
    }
}

// Keeps what the answer being reported was read into, as its delegate finds it.
struct ReadingCaller : NetWebServiceRequestDelegate {
    bool reported = false;
    std::string result;
    std::optional<Json> parsed;
    std::shared_ptr<const Json> shared;
    void netRequestFinished(const std::shared_ptr<NetWebServiceRequest>&, const std::string& resultText,
                            const std::string& data) override {
        reported = true;
        result = resultText;
        // A reading is found only for the data being reported. It exposes the parsed result, and a
        // shared copy when sharing was asked for.
        if (auto* reading = NetWebServiceRequest::answerBeingRead(data)) {
            // The screen may take the parsed value apart; the shared copy stays as it came.
            if (reading->result && reading->result->is_object()) (*reading->result)["data"] = "taken";
            // parsed is copied after the change, so it holds "taken" where the answer had its
            // data.
            parsed = reading->result;
            shared = reading->sharedResult;
        }
    }
};

// For each mix of sharing and charset, a network answer must read the same as the same string and
// bytes handed to deliverAnswer on the main thread.
TEST_F(NetWebServiceRequestTest, AnAnswerArrivesReadAsTheMainThreadWouldReadItWithItsSharedCopyWhenAskedFor) {
    const std::string resultText = R"({"code":200,"data":{"product":[{"productName":"café"}]}})";
    // In another charset than its bytes too: the result element comes from the decoded text.
    std::string latin = soapAnswer("GetStore", resultText);
    // latin holds the same answer with that word rewritten in the single-byte charset the handler
    // declares. The bytes then read correctly only when they are decoded through that charset.
    latin.replace(latin.find("café"), std::string("café").size(), "caf\xe9");
    for (const bool shares : {false, true}) {
        for (const bool utf8 : {true, false}) {
            SCOPED_TRACE(std::string(shares ? "shared" : "not shared") + (utf8 ? ", utf-8" : ", latin-1"));
            server.setHandler([&](const httplib::Request&, httplib::Response& res) {
                if (utf8) res.set_content(soapAnswer("GetStore", resultText), "text/xml; charset=utf-8");
                else res.set_content(latin, "text/xml; charset=ISO-8859-1");
            });
            auto arrived = std::make_shared<ReadingCaller>();
            auto r = makeRequest("GetStore", nullptr);
            r->setDelegate(arrived);
            r->setSharesResult(shares);
            r->startAsynchronous();
            ASSERT_TRUE(runMainLoopUntil([&] { return arrived->reported; }));
            // The same body read on the main thread, as an answer delivered by hand is.
            auto direct = std::make_shared<ReadingCaller>();
            auto d = makeRequest("GetStore", nullptr);
            d->setDelegate(direct);
            d->setSharesResult(shares);
            // The string and bytes the network request received are handed over, so both readings
            // start from identical input.
            d->deliverAnswer(r->runningRequest()->responseString(), r->runningRequest()->responseData());
            ASSERT_TRUE(direct->reported);
            EXPECT_EQ(arrived->result, direct->result);
            EXPECT_EQ(arrived->parsed, direct->parsed);
            // Only the UTF-8 answer is compared with resultText. The other charset is held only to
            // match the direct reading.
            if (utf8) {
                EXPECT_EQ(arrived->result, resultText);
                EXPECT_EQ((*arrived->parsed)["data"], "taken");
            }
            if (!shares) {
                // Without setSharesResult(true), no shared copy is made.
                EXPECT_FALSE(arrived->shared);
                continue;
            }
            // Made before the screen took its value apart, and left as it came.
            ASSERT_TRUE(arrived->shared);
            ASSERT_TRUE(direct->shared);
            // Both shared copies match and still equal the original text, so the "taken" change
            // made by the delegate did not reach them.
            EXPECT_EQ(*arrived->shared, *direct->shared);
            if (utf8) {
                EXPECT_EQ(*arrived->shared, Json::parse(resultText));
            }
        }
    }
}

// Every failure is in NetWebServiceRequestErrorDomain. A 500 status keeps its code with the status
// line as text; a timeout gives code 2 and a refused connection code 1. The fault body must not
// appear in userInfo, and the indicator must be off after each failure.
TEST_F(NetWebServiceRequestTest, FailuresCarryTheirCodeAndText) {
    const struct {
        const char* name;
        int64_t code;
        std::string description;
    } cases[] = {
        {"status 500", 500, "HTTP/1.1 500 Internal Server Error"},
        {"timeout", 2, "网络连接超时"},
        {"refused", 1, "未连接网络"},
    };
    for (const auto& c : cases) {
        caller->reports.clear();
        const std::string name = c.name;
        if (name == "status 500") {
            server.setHandler([](const httplib::Request&, httplib::Response& res) {
                res.status = 500;
                res.set_content("<soap:Fault>secret detail</soap:Fault>", "text/xml");
            });
        } else if (name == "timeout") {
            // The short timeout plus held answers makes the call give up well before the wait
            // ends.
            Settings::shared().set("service.request_timeout", 0.3);  // the server never answers in time
            server.holdAnswers();
        } else {
            // Held answers from the timeout row are released before the URL is moved to a port
            // with no listener.
            server.release();
            Settings::shared().set("service.url", "http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/x");
        }
        auto r = send("GetStore");
        waitForReport();
        ASSERT_EQ(caller->reports.size(), 1u) << name;
        const Report& rep = caller->reports[0];
        EXPECT_EQ(rep.kind, "failed") << name;
        EXPECT_EQ(rep.error.domain, NetWebServiceRequestErrorDomain) << name;
        EXPECT_EQ(rep.error.code, c.code) << name;
        EXPECT_EQ(rep.error.localizedDescription(), c.description) << name;
        EXPECT_EQ(rep.error.userInfo.dump().find("secret detail"), std::string::npos);
        EXPECT_FALSE(NetworkActivityIndicator::isVisible()) << name;
    }
}

// While the server holds its answer, the started callback has run, the indicator is shown and the
// request reports executing. Once the answer is released and reported, the indicator goes off.
TEST_F(NetWebServiceRequestTest, ActivityIndicatorIsOnWhileTheCallRuns) {
    server.holdAnswers();
    auto r = send("GetStore");
    ASSERT_TRUE(runMainLoopUntil([&] { return caller->started == 1; }));
    EXPECT_TRUE(NetworkActivityIndicator::isVisible());
    EXPECT_TRUE(r->isExecuting());
    server.release();
    waitForReport();
    EXPECT_FALSE(NetworkActivityIndicator::isVisible());
}

TEST_F(NetWebServiceRequestTest, NothingIsReportedAfterCancelOrRelease) {
    // Cancelled after the answer is in but before the main thread delivered it, then cancelled again.
    auto answered = send("GetStore");
    // Waiting without running the main loop leaves the delivery tasks (at least two) queued after
    // the answer is in.
    ASSERT_TRUE(waitWithoutRunning([&] {
        return answered->isFinished() && NSRunLoop::mainRunLoop().pendingTaskCount() >= 2;
    }));
    NetworkActivityIndicator::setVisible(true);
    // Cancelling twice must be harmless, and it turns the indicator off even when it was set on by
    // hand.
    answered->cancel();
    answered->cancel();
    EXPECT_FALSE(NetworkActivityIndicator::isVisible());
    // Draining runs the queued tasks, which must no longer reach the delegate.
    NSRunLoop::mainRunLoop().drain();

    // Released while the server holds its answer.
    server.holdAnswers();
    auto held = send("GetStore");
    // The wait confirms the held request reached the server before its only reference is dropped.
    ASSERT_TRUE(waitWithoutRunning([&] { return server.requestCount() == 2; }));
    held.reset();
    server.release();

    // A last call, whose report comes after any the others could have made.
    auto last = std::make_shared<Caller>();
    auto r = makeRequest("GetStore", nullptr);
    r->setDelegate(last);
    r->startAsynchronous();
    ASSERT_TRUE(runMainLoopUntil([&] { return !last->reports.empty(); }));
    NSRunLoop::mainRunLoop().drain();
    EXPECT_TRUE(caller->reports.empty());
    EXPECT_EQ(caller->started, 0);
}

}  // namespace

// With no probe host set, the probe is asked about the host of service.url, without its port. With
// one set, it is asked about that host. WWAN is reported as "3G or 4G" either way.
TEST_F(NetWebServiceRequestTest, NetworkTypeAsksAboutTheConfiguredHost) {
    struct Case {
        std::string probeHost;
        std::string asked;
    };
    Settings::shared().set("service.url", "http://svc.plumet.local:8080/tools/AppService.asmx");
    for (const Case& c : {Case{"", "svc.plumet.local"}, Case{"probe.plumet.local", "probe.plumet.local"}}) {
        Settings::shared().set("service.probe_host", c.probeHost);
        Settings::shared().set("device.network", "WWAN");
        EXPECT_EQ(NetWebServiceRequest::obtainNetworkType(), "3G or 4G");
        EXPECT_EQ(NetworkProbe::lastAskedHost(), c.asked);
    }
    // The network and probe settings are restored for later tests.
    Settings::shared().set("device.network", "WIFI");
    Settings::shared().set("service.probe_host", "");
}

// A redirect is not followed (the signed headers and the token would go to the named host), and an
// answer over the set size ends as a failed exchange, not a read of everything sent.
TEST_F(NetWebServiceRequestTest, RedirectsAreNotFollowedAndLongAnswersFail) {
    // elsewhere is the redirect target; its request count shows whether the redirect was followed.
    LoopbackServer elsewhere;
    const struct {
        const char* name;
        std::function<void(httplib::Response&)> answer;
    } cases[] = {
        {"redirect", [&](httplib::Response& res) { res.set_redirect(elsewhere.url("/steal"), 302); }},
        {"too long", [](httplib::Response& res) { res.set_content(std::string(200 * 1024, 'x'), "text/xml"); }},
    };
    // The limit of 64 KiB is below the 200 KiB body, so the second row must end as a failure.
    Settings::shared().set("service.max_answer_bytes", 64 * 1024);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        caller->reports.clear();
        server.setHandler([&](const httplib::Request&, httplib::Response& res) { c.answer(res); });
        auto r = send("GetStore", Json{{"storeid", "1"}});
        waitForReport();
        ASSERT_EQ(caller->reports.size(), 1u);
        EXPECT_EQ(caller->reports[0].kind, "failed");
        // Neither row may send anything to the redirect target.
        EXPECT_EQ(elsewhere.requestCount(), 0u);
    }
    // Clearing the limit leaves later tests with no answer-size cap set.
    Settings::shared().set("service.max_answer_bytes", nullptr);
}
