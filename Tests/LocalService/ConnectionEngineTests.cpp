// The connection engine under clients that cost it memory or workers: what it holds stays bounded,
// and a failure or a busy moment ends no more than it must.
#include "ServiceClient.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace plumet::service::test {
namespace {

using Clock = std::chrono::steady_clock;

class ConnectionEngineTest : public ::testing::Test, public ServiceFixtureBase {
protected:
    // A fresh service with these settings and a request time of `requestSeconds`.
    void restart(const ServiceSettings& changed, double requestSeconds) {
        service.reset();
        Options options = serviceOptions(home);
        options.requestSeconds = requestSeconds;
        service = std::make_unique<LocalService>(changed, options);
        service->start(0);
    }

    Json demoLogin() const { return {{"username", settings.demoUser}, {"password", settings.demoPassword}}; }

    size_t recorded(const std::string& path) const {
        size_t n = 0;
        for (const auto& r : service->requests())
            if (r.path == path) ++n;
        return n;
    }
};

// Pipelined picture requests whose answers are never read: the service answers them only while what
// waits to go out stays under its mark, so it holds a bounded part of their answers, not all of them.
TEST_F(ConnectionEngineTest, PipelinedRequestsNeverReadAreAnsweredOnlyUpToTheMark) {
    const std::string path = "/images/banner/1.png";
    auto first = get(path);   // drawn once, so what follows only reads it
    ASSERT_TRUE(first && first->status == 200);
    const size_t pictureBytes = first->body.size();
    // Answers of ten times more than the mark and what the sockets hold between them.
    const size_t requests = 10 * (1 << 20) / pictureBytes + 2000;
    std::string pipeline;
    for (size_t i = 0; i < requests; ++i) pipeline += "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    service->clearRequests();

    const int fd = connectRaw(4096);
    ASSERT_GE(fd, 0);
    std::thread sender([&] { sendAll(fd, pipeline); });
    // The connection stops taking requests once its waiting answers pass the mark.
    EXPECT_TRUE(service->waitForConnectionsAtMark(1, std::chrono::seconds(30)));
    const size_t answered = recorded(path);
    EXPECT_GT(answered, 0u);
    // The mark (1 MiB) and the kernel's buffers between the two ends (some megabytes) hold far fewer
    // answers than were asked for.
    EXPECT_LT(answered, requests / 2) << "of " << requests << " answers of " << pictureBytes << " bytes";
    // Another client is served meanwhile.
    EXPECT_EQ(call("VerifyAccount", demoLogin()).code(), 200);
    ::shutdown(fd, SHUT_RDWR);
    sender.join();
    ::close(fd);
}

// Many large bodies sent in part: the service holds no more of them than its budget, refusing the rest
// (503), and once their clients leave it serves again.
TEST_F(ConnectionEngineTest, HalfSentBodiesAreHeldWithinTheBudget) {
    ServiceSettings small = settings;
    small.requestBudgetBytes = 4 << 20;
    restart(small, 60);   // none is cut off for its time while the others come
    const Call verify{"VerifyAccount", demoLogin(), ""};
    const size_t clients = 16, sent = 1 << 20;
    const std::string head = signedPost(verify, "Content-Length: " + std::to_string(8 << 20) + "\r\n");
    std::vector<int> fds;
    for (size_t i = 0; i < clients; ++i) {
        fds.push_back(connectRaw());
        sendAll(fds.back(), head + std::string(sent, 'x'));
    }
    size_t refused = 0;
    for (int fd : fds) {
        std::string in;
        const auto answers = readAnswers(fd, 1, in, 1000);
        if (!answers.empty() && answers[0].status == "HTTP/1.1 503 Service Unavailable") ++refused;
    }
    // Four of them fill the budget; every other one was refused rather than read.
    EXPECT_GE(refused, clients - small.requestBudgetBytes / sent);
    for (int fd : fds) ::close(fd);

    const auto giveUp = Clock::now() + std::chrono::seconds(30);
    Reply again;
    while (Clock::now() < giveUp && (again = call("VerifyAccount", demoLogin())).status == 503)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(again.code(), 200) << again.status << " " << again.body;
}

// A failure in one connection's turn (no memory for its answer) ends that connection, and the service
// goes on answering the next request.
TEST_F(ConnectionEngineTest, AllocationFailureInOneTurnEndsOnlyThatConnection) {
    const std::string token = login();
    service->scriptNext("GetStore", ScriptedAnswer::allocationFailure());
    const Reply failed = call("GetStore", std::nullopt, token);
    EXPECT_FALSE(failed.delivered);
    const Reply next = call("GetStore", std::nullopt, token);
    EXPECT_EQ(next.code(), 200) << next.body;
}

// A request whose last bytes came before its deadline, while every worker was busy past it, is
// answered once a worker is free, not cut off for the time it waited.
TEST_F(ConnectionEngineTest, RequestCompletedBeforeItsDeadlineWhileWorkersAreBusyIsAnswered) {
    restart(settings, 2);
    const std::string token = login();
    const Call verify{"VerifyAccount", demoLogin(), ""};
    const std::string body = envelope(verify);
    const int fd = connectRaw();
    // The head first; told to go on, the service has read it, and the request's time runs.
    ASSERT_TRUE(sendAll(fd, signedPost(verify, "Content-Length: " + std::to_string(body.size()) +
                                                   "\r\nExpect: 100-continue\r\n")));
    std::string in;
    const auto interim = readAnswers(fd, 1, in, 10000);
    ASSERT_EQ(interim.size(), 1u);
    ASSERT_EQ(interim[0].status, "HTTP/1.1 100 Continue");

    const size_t workers = std::max(2u, std::thread::hardware_concurrency());
    service->scriptNext("GetStore", ScriptedAnswer::occupying(4), static_cast<int>(workers));
    std::vector<std::thread> busy;
    for (size_t i = 0; i < workers; ++i) busy.emplace_back([&] { call("GetStore", std::nullopt, token); });
    ASSERT_TRUE(service->waitForRequests("GetStore", workers, std::chrono::seconds(60)));
    ASSERT_EQ(service->requests("GetStore").size(), workers) << "every worker is busy";

    ASSERT_TRUE(sendAll(fd, body));   // within the request's time; no worker reads it before it is up
    const auto answers = readAnswers(fd, 1, in, 20000);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].status, "HTTP/1.1 200 OK");
    EXPECT_NE(answers[0].body.find("access_token"), std::string::npos);
    for (auto& t : busy) t.join();
    ::close(fd);
}

// Pictures of ids the web host has are drawn; any other id is not found, and nothing is stored for it.
TEST_F(ConnectionEngineTest, PicturesOfUnknownIdsAreNotFound) {
    struct Case {
        std::string path;
        int status;
    } cases[] = {
        {"/images/product/7.png", 200},    {"/images/product/9999.png", 404}, {"/images/product/07.png", 404},
        {"/images/banner/2.png", 200},     {"/images/banner/777.png", 404},   {"/images/store/15.png", 200},
        {"/images/store/123456.png", 404}, {"/images/news/1.png", 200},       {"/images/news/424242.png", 404},
        {"/images/poster/1.png", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto res = get(c.path);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
    }
    size_t stored = 0;
    for (const auto& entry : std::filesystem::directory_iterator(home / "pictures")) {
        (void)entry;
        ++stored;
    }
    EXPECT_EQ(stored, 4u);
}

}  // namespace
}  // namespace plumet::service::test
