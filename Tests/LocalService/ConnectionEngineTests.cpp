// The connection engine under clients that cost it memory or workers: what it holds stays bounded,
// and a failure or a busy moment ends no more than it must.
#include "ServiceClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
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

    // `receiveBuffer` > 0: a small window, so that what the client does not read stays with the service.
    int connectRaw(int receiveBuffer = 0) const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(service->port()));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        return fd;
    }

    // Sends what the connection takes; false once it refuses more (the service ended it).
    static bool sendAll(int fd, const std::string& text) {
        for (size_t at = 0; at < text.size();) {
            const ssize_t n = ::send(fd, text.data() + at, text.size() - at, MSG_NOSIGNAL);
            if (n <= 0) return false;
            at += static_cast<size_t>(n);
        }
        return true;
    }

    // The status lines of the next answers (with Content-Length bodies), interim ones included; fewer
    // when the connection ends or nothing comes for `quietMs`.
    static std::vector<std::string> readStatuses(int fd, size_t count, std::string& in, int quietMs = 10000,
                                                 std::vector<std::string>* bodies = nullptr) {
        std::vector<std::string> statuses;
        while (statuses.size() < count) {
            const auto end = in.find("\r\n\r\n");
            if (end != std::string::npos) {
                const std::string head = in.substr(0, end + 2);
                size_t length = 0;
                if (const auto at = head.find("Content-Length: "); at != std::string::npos)
                    length = std::strtoul(head.c_str() + at + 16, nullptr, 10);
                if (in.size() >= end + 4 + length) {
                    statuses.push_back(head.substr(0, head.find("\r\n")));
                    if (bodies) bodies->push_back(in.substr(end + 4, length));
                    in.erase(0, end + 4 + length);
                    continue;
                }
            }
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, quietMs) != 1) break;
            char buf[16384];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            in.append(buf, static_cast<size_t>(n));
        }
        return statuses;
    }

    std::string signedPost(const Call& call, const std::string& framing) const {
        std::string request = "POST /tools/AppService.asmx HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                              "Content-Type: text/xml; charset=utf-8\r\n" + framing;
        for (const auto& [k, v] : signedHeaders(call.operation, call.params ? call.params->dump() : "", call.token))
            request += k + ": " + v + "\r\n";
        return request + "\r\n";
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
    std::thread sender([&] { sendAll(fd, pipeline); });
    // Until the answering stops: recorded requests stay the same over a while (a generous bound).
    size_t answered = 0;
    const auto giveUp = Clock::now() + std::chrono::seconds(30);
    for (size_t still = 0; still < 5 && Clock::now() < giveUp;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const size_t now = recorded(path);
        still = now == answered && now > 0 ? still + 1 : 0;
        answered = now;
    }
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
        const auto statuses = readStatuses(fd, 1, in, 1000);
        if (!statuses.empty() && statuses[0] == "HTTP/1.1 503 Service Unavailable") ++refused;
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
    ASSERT_EQ(readStatuses(fd, 1, in), std::vector<std::string>{"HTTP/1.1 100 Continue"});

    const size_t workers = std::max(2u, std::thread::hardware_concurrency());
    service->scriptNext("GetStore", ScriptedAnswer::occupying(4), static_cast<int>(workers));
    std::vector<std::thread> busy;
    for (size_t i = 0; i < workers; ++i) busy.emplace_back([&] { call("GetStore", std::nullopt, token); });
    const auto giveUp = Clock::now() + std::chrono::seconds(10);
    while (service->requests("GetStore").size() < workers && Clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(service->requests("GetStore").size(), workers) << "every worker is busy";

    ASSERT_TRUE(sendAll(fd, body));   // within the request's time; no worker reads it before it is up
    std::vector<std::string> bodies;
    EXPECT_EQ(readStatuses(fd, 1, in, 20000, &bodies), std::vector<std::string>{"HTTP/1.1 200 OK"});
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find("access_token"), std::string::npos);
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
