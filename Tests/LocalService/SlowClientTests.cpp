#include "ServiceClient.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace plumet::service::test {
namespace {

class SlowClientTest : public ::testing::Test, public ServiceFixtureBase {
protected:
    void SetUp() override {
        service.reset();
        Options options = serviceOptions(home);
        options.requestSeconds = 3;
        service = std::make_unique<LocalService>(settings, options);
        service->start(0);
    }

    // Still open as far as the client can tell: nothing more to read and no end seen.
    static bool stillOpen(int fd) {
        char buf[512];
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) continue;   // an answer before the end (a 400) is read past
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }
};

// Clients that send one header line at a time, more of them than the service used to have workers,
// neither keep others waiting nor hold the service past the time a request may take.
TEST_F(SlowClientTest, TricklingClientsAreCutOffAndOthersAreServedMeanwhile) {
    using Clock = std::chrono::steady_clock;
    std::vector<int> slow;
    for (int i = 0; i < 12; ++i) {
        slow.push_back(connectRaw());
        const std::string start = "POST /tools/AppService.asmx HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        ::send(slow.back(), start.data(), start.size(), MSG_NOSIGNAL);
    }
    const auto began = Clock::now();
    auto trickle = [&] {
        for (int fd : slow) ::send(fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL);
    };
    trickle();

    const Json login = {{"username", settings.demoUser}, {"password", settings.demoPassword}};
    const Reply normal = post(envelope(Call{"VerifyAccount", login, ""}), signedHeaders("VerifyAccount", login.dump(), ""), 2);
    EXPECT_TRUE(normal.delivered);
    EXPECT_EQ(normal.code(), 200) << normal.body;
    // Answered while the slow clients are still connected, not once they were cut off.
    for (int fd : slow) EXPECT_TRUE(stillOpen(fd));

    // Well within a header line per second, yet cut off once the request's time is up.
    std::vector<bool> open(slow.size(), true);
    while (Clock::now() - began < std::chrono::seconds(8)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        trickle();
        bool any = false;
        for (size_t i = 0; i < slow.size(); ++i) {
            if (open[i]) open[i] = stillOpen(slow[i]);
            any = any || open[i];
        }
        if (!any) break;
    }
    for (size_t i = 0; i < slow.size(); ++i) EXPECT_FALSE(open[i]) << "slow client " << i << " still connected";
    for (int fd : slow) ::close(fd);
}

// Kept-alive connections that wait for their next request, more of them than the service has threads,
// neither keep a new client waiting nor are closed before their idle time is up.
TEST_F(SlowClientTest, IdleKeptAliveConnectionsHoldNoWorker) {
    std::vector<int> idle;
    for (int i = 0; i < 300; ++i) {
        idle.push_back(connectRaw());
        EXPECT_TRUE(sendAll(idle.back(), "GET /nothing-here HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
        std::string in;
        const auto answers = readAnswers(idle.back(), 1, in);
        ASSERT_EQ(answers.size(), 1u) << "connection " << i;
        EXPECT_EQ(answers[0].status, "HTTP/1.1 404 Not Found");
    }
    const Json login = {{"username", settings.demoUser}, {"password", settings.demoPassword}};
    const Reply normal = post(envelope(Call{"VerifyAccount", login, ""}), signedHeaders("VerifyAccount", login.dump(), ""), 2);
    EXPECT_TRUE(normal.delivered);
    EXPECT_EQ(normal.code(), 200) << normal.body;
    // And each can still be used again.
    for (int fd : idle) {
        EXPECT_TRUE(stillOpen(fd));
        EXPECT_TRUE(sendAll(fd, "GET /nothing-here HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    }
    for (int fd : idle) {
        std::string in;
        EXPECT_EQ(readAnswers(fd, 1, in).size(), 1u);
        ::close(fd);
    }
}

// However the bytes of requests come, each request gets one answer, in order, on the same connection.
TEST_F(SlowClientTest, RequestsAreAnsweredWholeHoweverTheirBytesCome) {
    const Json login = {{"username", settings.demoUser}, {"password", settings.demoPassword}};
    const Call verify{"VerifyAccount", login, ""};
    const std::string body = envelope(verify);
    const std::string get = "GET /nothing-here HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    std::string chunked;
    for (size_t at = 0; at < body.size(); at += 100) {
        const std::string piece = body.substr(at, 100);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
        chunked += size + piece + "\r\n";
    }
    chunked += "0\r\n\r\n";
    const std::string lengthHeader = "Content-Length: " + std::to_string(body.size()) + "\r\n";
    const std::string post = signedPost(verify, lengthHeader) + body;

    struct Case {
        const char* name;
        std::vector<std::string> parts;   // sent one after the other, a moment apart
        std::vector<std::string> statuses;
    };
    const std::vector<Case> cases = {
        {"two requests in one write", {get + post}, {"HTTP/1.1 404 Not Found", "HTTP/1.1 200 OK"}},
        {"a request a byte at first, then the rest", {post.substr(0, 1), post.substr(1, 40), post.substr(41)}, {"HTTP/1.1 200 OK"}},
        {"the body apart from the header", {signedPost(verify, lengthHeader), body, get}, {"HTTP/1.1 200 OK", "HTTP/1.1 404 Not Found"}},
        {"a body in chunks", {signedPost(verify, "Transfer-Encoding: chunked\r\n") + chunked.substr(0, 150), chunked.substr(150)}, {"HTTP/1.1 200 OK"}},
        {"one request and half of the next", {post + post.substr(0, 70), post.substr(70)}, {"HTTP/1.1 200 OK", "HTTP/1.1 200 OK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = connectRaw();
        for (const std::string& part : c.parts) {
            EXPECT_TRUE(sendAll(fd, part));
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        std::string in;
        const auto answers = readAnswers(fd, c.statuses.size(), in);
        ASSERT_EQ(answers.size(), c.statuses.size());
        for (size_t i = 0; i < answers.size(); ++i) {
            EXPECT_EQ(answers[i].status, c.statuses[i]) << "answer " << i;
            if (c.statuses[i] == "HTTP/1.1 200 OK") {
                EXPECT_NE(answers[i].body.find("access_token"), std::string::npos);
            }
        }
        EXPECT_TRUE(in.empty()) << in;
        EXPECT_TRUE(stillOpen(fd));
        ::close(fd);
    }
}

// A client that asks before sending its body is told to go on once, and answered once the body came.
TEST_F(SlowClientTest, ExpectedContinuationIsAnsweredOnce) {
    const Json login = {{"username", settings.demoUser}, {"password", settings.demoPassword}};
    const Call verify{"VerifyAccount", login, ""};
    const std::string body = envelope(verify);
    const int fd = connectRaw();
    EXPECT_TRUE(sendAll(fd, signedPost(verify, "Content-Length: " + std::to_string(body.size()) + "\r\nExpect: 100-continue\r\n")));
    std::string in;
    const auto interim = readAnswers(fd, 1, in);
    ASSERT_EQ(interim.size(), 1u);
    EXPECT_EQ(interim[0].status, "HTTP/1.1 100 Continue");
    EXPECT_TRUE(sendAll(fd, body));
    const auto answers = readAnswers(fd, 1, in);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, "HTTP/1.1 200 OK");
    EXPECT_NE(answers[0].body.find("access_token"), std::string::npos);
    EXPECT_TRUE(in.empty()) << in;
    ::close(fd);
}

// Answers that wait, on more connections at once than the service has workers, keep no other request
// waiting: those scripted to wait a while, and those held until the test lets them go.
TEST_F(SlowClientTest, WaitingAnswersKeepNoOtherRequestWaiting) {
    struct Case {
        const char* what;
        ScriptedAnswer answer;
        bool held;   // released by the test; else answered once its delay is up
    } cases[] = {
        // Long enough that none is answered before the other call is, however slowly a loaded machine
        // starts the callers.
        {"delayed", ScriptedAnswer::delayed(20), false},
        // Still out until released: a fact, not a race with a clock.
        {"held", ScriptedAnswer::held(), true},
    };
    const std::string token = login();
    const size_t waiting = 2 * std::max(2u, std::thread::hardware_concurrency()) + 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        service->clearRequests();
        service->scriptNext("GetStore", c.answer, static_cast<int>(waiting));
        std::atomic<size_t> answered{0};
        std::vector<std::thread> callers;
        for (size_t i = 0; i < waiting; ++i)
            callers.emplace_back([&] {
                if (call("GetStore", std::nullopt, token).code() == 200) ++answered;
            });
        if (c.held) {
            service->waitForHeld(waiting, std::chrono::seconds(30));
            EXPECT_EQ(service->heldAnswers(), waiting) << "every held request reached its answer";
        } else {
            ASSERT_TRUE(service->waitForRequests("GetStore", waiting, std::chrono::seconds(60)));
            ASSERT_EQ(service->requests("GetStore").size(), waiting) << "every delayed request reached its answer";
        }

        const Reply other =
            call("VerifyAccount", Json{{"username", settings.demoUser}, {"password", settings.demoPassword}});
        EXPECT_EQ(other.code(), 200) << other.body;
        EXPECT_EQ(answered.load(), 0u);   // they still wait
        if (c.held) service->releaseHeld("GetStore");
        for (auto& t : callers) t.join();
        EXPECT_EQ(answered.load(), waiting);
    }
}

// Pictures asked for the first time are drawn on a queue of their own, a few waiting at most (more are
// refused for now); a SOAP call that comes during a burst of them is answered while they are still drawn.
TEST_F(SlowClientTest, PicturesBeingDrawnKeepNoSoapCallWaiting) {
    const size_t pictures = 48;
    std::atomic<size_t> drawn{0}, refused{0};
    std::vector<std::thread> viewers;
    for (size_t i = 0; i < pictures; ++i)
        viewers.emplace_back([&, i] {
            auto res = get("/images/product/" + std::to_string(1 + i) + ".png");
            ASSERT_TRUE(res);
            if (res->status == 200) ++drawn;
            else if (res->status == 503) ++refused;
            else ADD_FAILURE() << "status " << res->status;
        });
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (service->requests().size() < pictures / 2 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(service->requests().size(), pictures / 2) << "the pictures were asked for";

    const Reply other = call("VerifyAccount", Json{{"username", settings.demoUser}, {"password", settings.demoPassword}});
    const size_t drawnBefore = drawn.load();
    EXPECT_EQ(other.code(), 200) << other.body;
    for (auto& t : viewers) t.join();
    EXPECT_EQ(drawn + refused, pictures);
    EXPECT_LT(drawnBefore, drawn.load()) << "the call waited for the pictures";
    // Whatever was refused is drawn when asked again.
    auto again = get("/images/product/" + std::to_string(pictures) + ".png");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
}

}  // namespace
}  // namespace plumet::service::test
