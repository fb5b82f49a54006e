#include "ServiceClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

    int connectRaw() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(service->port()));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        return fd;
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

}  // namespace
}  // namespace plumet::service::test
