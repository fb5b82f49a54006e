// The connection engine under clients that cost it memory or workers: what it holds stays bounded,
// and a failure or a busy moment ends no more than it must.
#include "ServiceClient.h"

#include "Connections.h"
#include "EngineShared.h"
#include "Foundation/NSCrypto.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace plumet::service::test {
namespace {

using Clock = std::chrono::steady_clock;

// Moves the first whole answer in `in` (Content-Length framed) to `answers`; false when none is whole yet.
bool takeAnswer(std::string& in, std::vector<RawAnswer>& answers) {
    const auto end = in.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    const std::string head = in.substr(0, end + 2);
    size_t length = 0;
    if (const auto at = head.find("Content-Length: "); at != std::string::npos)
        length = std::strtoul(head.c_str() + at + 16, nullptr, 10);
    if (in.size() < end + 4 + length) return false;
    answers.push_back(RawAnswer{head.substr(0, head.find("\r\n")), in.substr(end + 4, length)});
    in.erase(0, end + 4 + length);
    return true;
}

struct Taken {
    std::vector<RawAnswer> answers;
    size_t bytes = 0;   // all that came, whole answers or not
    // How far behind its own pace the reader fell at worst, woken that late from a wait for its next
    // read: on a busy machine its thread may get no CPU for seconds, and then it reads slower than it
    // means to, whatever the service does.
    Clock::duration late{};
};

// What a client reading at about `rate` bytes a second, at most `step` at a time, has taken once
// `count` answers came whole, the connection ended or nothing came for `quietMs`. One slow to start (a
// phone's radio waking) reads first `slowStart` after its answer began to come. What it has taken so far
// is kept in `progress` too, when given, for a test to wait on.
Taken readAt(int fd, size_t count, size_t rate, size_t step, int quietMs = 15000,
             std::chrono::milliseconds slowStart = std::chrono::milliseconds(0), std::atomic<size_t>* progress = nullptr) {
    Taken taken;
    std::string in;
    std::vector<char> buf(step);
    auto began = Clock::now();
    while (taken.answers.size() < count) {
        // Late from its own sleep only: waiting for bytes the service has not sent yet is no lateness.
        const auto due = std::max(Clock::now(), began + std::chrono::microseconds(taken.bytes * 1000000 / rate));
        std::this_thread::sleep_until(due);
        taken.late = std::max(taken.late, Clock::now() - due);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, quietMs) != 1) break;
        if (taken.bytes == 0 && slowStart.count() > 0) {
            began = Clock::now() + slowStart;
            std::this_thread::sleep_until(began);
        }
        const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
        if (n <= 0) break;
        taken.bytes += static_cast<size_t>(n);
        if (progress) progress->store(taken.bytes);
        in.append(buf.data(), static_cast<size_t>(n));
        while (taken.answers.size() < count && takeAnswer(in, taken.answers)) {
        }
    }
    return taken;
}

// Clients' sockets and threads, which a test that ends early (an ASSERT) must not leave joinable: the
// sockets are shut down first, so that no thread still waits on them, then the threads are joined.
struct Clients {
    std::vector<int> fds;
    std::vector<std::thread> threads;

    int open(int fd) {
        fds.push_back(fd);
        return fd;
    }
    void join() {
        for (auto& t : threads)
            if (t.joinable()) t.join();
    }
    void close() {
        for (int fd : fds) ::close(fd);
        fds.clear();
    }
    ~Clients() {
        for (int fd : fds) ::shutdown(fd, SHUT_RDWR);
        join();
        close();
    }
};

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

    // Whether `done` came true within `realLimit`, asked as the engine's counts change.
    bool waitUntil(const std::function<bool()>& done, std::chrono::seconds realLimit = std::chrono::seconds(60)) {
        return service->waitForConnections(done, realLimit);
    }

    Json demoLogin() const { return {{"username", settings.demoUser}, {"password", settings.demoPassword}}; }

    // An upload of `bytes` (a JPEG to the service), by its path on the web host; "" when refused.
    std::string uploadedPicture(size_t bytes) {
        const std::string jpeg = std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20) +
                                 std::string(bytes - 22, '\x42') + "\xFF\xD9";
        const Reply r = upload(Base64Encode(jpeg), login());
        EXPECT_EQ(r.code(), 200) << r.result;
        const std::string name = r.json.is_object() && r.json.contains("data") ? r.json["data"].value("filename", "") : "";
        return name.empty() ? "" : "/images/upload/" + name;
    }

    static std::string pipelinedGets(const std::string& path, size_t count) {
        std::string gets;
        for (size_t i = 0; i < count; ++i) gets += "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        return gets;
    }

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

// Large bodies sent in part on more connections than the budget holds: none is refused. Those that do
// not fit wait in their sockets, unread; a small call is still read and answered; once holders leave,
// the ones that waited are read and answered.
TEST_F(ConnectionEngineTest, LargeBodiesWaitForTheBudgetAndLeaveRoomForSmallCalls) {
    ServiceSettings small = settings;
    small.requestBudgetBytes = 8 << 20;   // a connection holds at most 1 MiB; 2 MiB are kept for small calls
    restart(small, 60);                   // none is cut off for its time while the others come
    const Call verify{"VerifyAccount", demoLogin(), ""};
    const size_t body = 768 << 10;        // as much as one connection may hold, with its head
    const std::string head = signedPost(verify, "Content-Length: " + std::to_string(body) + "\r\n");
    const size_t clients = 10;            // the part for large bodies (6 MiB) holds fewer than eight
    Clients senders;
    const std::vector<int>& fds = senders.fds;
    for (size_t i = 0; i < clients; ++i) {
        const int fd = senders.open(connectRaw());
        senders.threads.emplace_back([&, fd] { sendAll(fd, head + std::string(body - 1, 'x')); });
    }
    ASSERT_TRUE(waitUntil([&] { return service->requestBytesHeld() >= (6 << 20) - body; }));

    const Reply smallCall = call("VerifyAccount", demoLogin());
    EXPECT_EQ(smallCall.code(), 200) << smallCall.status << " " << smallCall.body;
    for (int fd : fds) {
        char c;
        EXPECT_EQ(::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT), -1) << "a large body was answered (refused?) early";
    }

    // Half of them leave; every other one is read whole once its last byte comes, and answered.
    for (size_t i = 0; i < clients / 2; ++i) ::shutdown(fds[i], SHUT_RDWR);
    senders.join();
    for (size_t i = clients / 2; i < clients; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(sendAll(fds[i], "x"));
        std::string in;
        const auto answers = readAnswers(fds[i], 1, in, 30000);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_NE(answers[0].status, "HTTP/1.1 503 Service Unavailable");
    }
}

// Large bodies that come a piece at a time on more connections than the budget holds, each piece read as
// it comes: had each connection held its pieces, the budget would be full of parts of bodies, none whole,
// until their time ran out. They are all answered.
TEST_F(ConnectionEngineTest, LargeBodiesComingInPiecesAllOverTheBudgetAreAllAnswered) {
    ServiceSettings small = settings;
    small.requestBudgetBytes = 8 << 20;   // 6 MiB for large bodies: seven of these at once, not twelve
    restart(small, 60);
    const Call verify{"VerifyAccount", demoLogin(), ""};
    const size_t body = 768 << 10;
    const std::string head = signedPost(verify, "Content-Length: " + std::to_string(body) + "\r\n");
    const size_t clients = 12, piece = 32 << 10;
    Clients senders;
    for (size_t i = 0; i < clients; ++i) {
        const int fd = senders.open(connectRaw());
        ASSERT_GE(fd, 0);
        // Twelve senders at once: each body comes in pieces, each read as it comes.
        senders.threads.emplace_back([&, fd] {
            if (!sendAll(fd, head)) return;
            // At a line's pace, about 2 MB/s: sent at once, a whole body could be in the socket before
            // its first read, and be read whole.
            const auto began = Clock::now();
            for (size_t sent = 0; sent < body; sent += piece) {
                std::this_thread::sleep_until(began + std::chrono::microseconds(sent * 1000000 / (2 << 20)));
                if (!sendAll(fd, std::string(std::min(piece, body - sent), 'x'))) return;
            }
        });
    }
    for (size_t i = 0; i < clients; ++i) {
        SCOPED_TRACE(i);
        std::string in;
        const auto answers = readAnswers(senders.fds[i], 1, in, 20000);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_NE(answers[0].status, "HTTP/1.1 503 Service Unavailable");
    }
}

// Two large bodies sent at once on each of many connections: the second waits in its socket until the
// first was answered. Had each connection read part of its second behind its first, those parts would
// fill the budget and none would ever be whole.
TEST_F(ConnectionEngineTest, LargeBodiesSentTwoAtOnceOnManyConnectionsAreAllAnswered) {
    ServiceSettings small = settings;
    small.requestBudgetBytes = 8 << 20;
    restart(small, 60);
    const Call verify{"VerifyAccount", demoLogin(), ""};
    const size_t body = 768 << 10;
    const std::string request =
        signedPost(verify, "Content-Length: " + std::to_string(body) + "\r\n") + std::string(body, 'x');
    const size_t clients = 32;
    Clients senders;
    for (size_t i = 0; i < clients; ++i) {
        const int fd = senders.open(connectRaw());
        ASSERT_GE(fd, 0);
        senders.threads.emplace_back([&, fd] { sendAll(fd, request + request); });
    }
    for (size_t i = 0; i < clients; ++i) {
        SCOPED_TRACE(i);
        std::string in;
        const auto answers = readAnswers(senders.fds[i], 2, in, 20000);
        ASSERT_EQ(answers.size(), 2u);
        for (const auto& answer : answers) EXPECT_NE(answer.status, "HTTP/1.1 503 Service Unavailable");
    }
}

// However many ranges a request asks for, no answer is larger than the picture it serves: one range is
// honoured, several get the whole picture, once.
TEST_F(ConnectionEngineTest, RangesAreAnsweredWithNoMoreThanThePicture) {
    const std::string token = login();
    const std::string jpeg = std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20) +
                             std::string((1 << 20) - 22, '\x42') + "\xFF\xD9";
    const Reply uploaded = upload(Base64Encode(jpeg), token);
    ASSERT_EQ(uploaded.code(), 200) << uploaded.result;
    const std::string path = "/images/upload/" + uploaded.json["data"].value("filename", "");
    std::string ranges300 = "bytes=0-";
    for (int i = 1; i < 300; ++i) ranges300 += ",0-";
    struct Case {
        const char* what;
        std::string range;
        int status;
        size_t bytes;
    } cases[] = {
        {"one range", "bytes=100-199", 206, 100},
        {"one range to the end", "bytes=1000-", 206, jpeg.size() - 1000},
        {"two ranges", "bytes=0-9,20-29", 200, jpeg.size()},
        {"300 ranges of the whole picture", ranges300, 200, jpeg.size()},
    };
    httplib::Client client("127.0.0.1", service->port());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto res = client.Get(path, httplib::Headers{{"Range", c.range}});
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, c.status);
        EXPECT_EQ(res->body.size(), c.bytes);
    }
}

// Clients that read none of their answers: once what waits to go out passes the output budget, those
// that have gone longest without taking any are cut until the rest fits, and another client is served.
TEST_F(ConnectionEngineTest, ClientsThatTakeNothingAreCutOnceTheOutputIsOverItsBudget) {
    ServiceSettings small = settings;
    small.outputBudgetBytes = 4 << 20;
    service.reset();
    Options options = serviceOptions(home);
    options.writeSeconds = 600;   // only the budget cuts them here
    service = std::make_unique<LocalService>(small, options);
    service->start(0);
    const std::string path = uploadedPicture(1 << 20);
    ASSERT_FALSE(path.empty());

    // Each asks for more than the kernel's buffers hold, so that its connection keeps answers waiting.
    const size_t clients = 12;
    std::vector<int> fds;
    for (size_t i = 0; i < clients; ++i) {
        fds.push_back(connectRaw(4096, 1400));
        ASSERT_TRUE(sendAll(fds.back(), pipelinedGets(path, 8)));
    }
    // Each holds up to the mark (1 MiB) and one answer more: four fit the budget at the most.
    ASSERT_TRUE(waitUntil([&] { return service->connectionsCutForOutput() >= clients - 4; }));
    EXPECT_TRUE(waitUntil([&] { return service->outputBytesWaiting() <= small.outputBudgetBytes; }));
    EXPECT_LT(service->connectionsCutForOutput(), clients) << "what fits the budget is not cut";
    const auto again = get(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200);
    EXPECT_EQ(again->body.size(), 1u << 20);
    for (int fd : fds) ::close(fd);
}

// A client that takes none of its answers is cut after the write time, however large they are.
TEST_F(ConnectionEngineTest, AClientThatTakesNothingIsCutAfterTheWriteTime) {
    service.reset();
    Options options = serviceOptions(home);
    options.writeSeconds = 1;
    service = std::make_unique<LocalService>(settings, options);
    service->start(0);
    const std::string path = uploadedPicture(1 << 20);
    ASSERT_FALSE(path.empty());

    const int fd = connectRaw(4096, 1400);
    ASSERT_TRUE(sendAll(fd, pipelinedGets(path, 8)));
    // The least send rate alone would keep it half a minute and more.
    ASSERT_TRUE(waitUntil([&] { return service->connectionsCutForOutput() == 1; }, std::chrono::seconds(20)));
    EXPECT_TRUE(waitUntil([&] { return service->outputBytesWaiting() == 0; }));
    ::close(fd);
}

// A reader far slower than the least send rate, with a phone's small window, still gets a large answer
// whole: the connection is kept while the kernel still sends what it was handed, not closed as idle.
TEST_F(ConnectionEngineTest, ASlowReaderGetsALargeAnswerWhole) {
    const std::string path = uploadedPicture(1 << 20);
    ASSERT_FALSE(path.empty());
    const int fd = connectRaw(16 * 1024, 1400);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, pipelinedGets(path, 1)));
    const Taken taken = readAt(fd, 1, 20 * 1000, 2048);
    ASSERT_EQ(taken.answers.size(), 1u) << "the connection ended after " << taken.bytes << " bytes";
    EXPECT_EQ(taken.answers[0].status, "HTTP/1.1 200 OK");
    EXPECT_EQ(taken.answers[0].body.size(), 1u << 20);
    ::close(fd);
}

// Many clients keep the output over its budget, each reading a little often and asking again; an
// honest reader, above the least send rate yet slower to take a whole answer than they are to take
// their little, is not the one cut.
TEST_F(ConnectionEngineTest, AnHonestReaderIsNotCutForOthersThatReadALittleOften) {
    ServiceSettings small = settings;
    small.outputBudgetBytes = 16 << 20;
    // The reader's first request, from the same address as theirs, waits behind theirs for room (some
    // eighty of them, answered as the budget frees): its time must outlast that wait, which is not what
    // this test is about.
    restart(small, 30);
    const std::string path = uploadedPicture(1 << 20);
    ASSERT_FALSE(path.empty());

    std::atomic<bool> done{false};
    std::thread outsiders([&] {
        std::vector<int> fds(100, -1);
        auto next = Clock::now();
        while (!done) {
            for (int& fd : fds) {
                if (fd < 0) {
                    fd = connectRaw(16 * 1024, 1400);
                    if (fd >= 0 && !sendAll(fd, pipelinedGets(path, 2))) {
                        ::close(fd);
                        fd = -1;
                    }
                    continue;
                }
                char buf[16 * 1024];
                const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
                if ((n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) || n == 0 || !sendAll(fd, pipelinedGets(path, 1))) {
                    ::close(fd);   // cut: it comes back
                    fd = -1;
                }
            }
            next += std::chrono::milliseconds(250);
            std::this_thread::sleep_until(next);
        }
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    });
    struct Join {
        std::atomic<bool>& done;
        std::thread& thread;
        ~Join() {
            done = true;
            thread.join();
        }
    } join{done, outsiders};
    ASSERT_TRUE(waitUntil([&] { return service->outputBytesWaiting() > small.outputBudgetBytes; }));

    const int fd = connectRaw(16 * 1024, 1400);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(sendAll(fd, pipelinedGets(path, 1)));
    const Taken taken = readAt(fd, 1, 70 * 1000, 4096);
    const size_t cut = service->connectionsCutForOutput();
    ASSERT_EQ(taken.answers.size(), 1u) << "the connection ended after " << taken.bytes << " bytes, "
                                        << cut << " connections cut meanwhile";
    EXPECT_EQ(taken.answers[0].body.size(), 1u << 20);
    // On a loaded machine the others may be judged only after the honest reader is done.
    EXPECT_TRUE(waitUntil([&] { return service->connectionsCutForOutput() > 0; }, std::chrono::seconds(30)))
        << "the budget is kept by cutting the others";
    ::close(fd);
}

// An engine of its own on a loopback port. Its answer to "GET /N" is N bytes, to "GET /" kLarge bytes
// and to anything else two.
class EngineTest : public ::testing::Test {
protected:
    static constexpr size_t kLarge = 1 << 20;
    // Past the time an answered connection's next request is given before its pace is judged, and the
    // time answers untaken are given. A wait only makes what it waits for more so.
    static constexpr auto kShown = kShowTime + std::chrono::milliseconds(100);
    static constexpr auto kTakerShown = kNothingJudged + std::chrono::milliseconds(100);

    static std::string getOf(size_t bytes) { return "GET /" + std::to_string(bytes) + " HTTP/1.1\r\n\r\n"; }

    // Declared after what a test's hooks capture, it stops the engine before that goes: a worker may
    // call a hook until the engine has stopped.
    struct StopFirst {
        std::unique_ptr<Connections>& engine;
        ~StopFirst() {
            if (engine) engine->stop();
        }
    };

    void start(const Connections::Limits& limits, Connections::Log log = [](const std::string&) {}, size_t workers = 4) {
        engine = std::make_unique<Connections>(
            workers, limits,
            [](Connection& c, RequestBytes request) {
                size_t bytes = 2;
                if (request.text.substr(0, 5) == "GET /") {
                    const size_t asked = std::strtoul(std::string(request.text.substr(5, 12)).c_str(), nullptr, 10);
                    bytes = asked > 0 ? asked : kLarge;
                }
                c.out += "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(bytes) + "\r\n\r\n";
                c.out.append(bytes, 'a');
                return Outcome::KeepAlive;
            },
            std::move(log));
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(::listen(fd, 256), 0);
        ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
        port = ntohs(addr.sin_port);
        engine->listen(fd);
    }

    int connect(int receiveBuffer = 0, int maxSegment = 0, const char* from = nullptr) const {
        return ServiceFixtureBase::connectLoopback(port, receiveBuffer, maxSegment, from);
    }

    bool waitUntil(const std::function<bool()>& done) { return engine->waitUntil(done, std::chrono::seconds(60)); }

    // Enough through the engine that its next quiet moment hands memory back.
    void passLargeAnswers(int answers) {
        Clients reader;
        const int fd = reader.open(connect());
        for (int i = 0; i < answers; ++i) {
            ASSERT_TRUE(ServiceFixtureBase::sendAll(fd, getOf(kLarge)));
            ASSERT_EQ(readAt(fd, 1, 1 << 30, 1 << 16).answers.size(), 1u) << i;
        }
    }

    // A reader took `answer` whole, while `cut` connections were cut.
    static void expectWhole(const Taken& taken, size_t answer, size_t cut) {
        ASSERT_EQ(taken.answers.size(), 1u) << "the connection ended after " << taken.bytes << " bytes, " << cut
                                            << " connections cut meanwhile";
        EXPECT_EQ(taken.answers[0].body, std::string(answer, 'a'));
    }

    // A reader taking `answer` at `rate` bytes a second on `fd` gets it whole, while others were cut.
    void expectWholeWhileOthersAreCut(int fd, size_t answer, size_t rate,
                                      std::chrono::milliseconds slowStart = std::chrono::milliseconds(0)) {
        const Taken taken = readAt(fd, 1, rate, 2048, 15000, slowStart);
        const size_t cut = engine->cutForOutput();
        // Held from reading for a second or more, it was a slower reader than it means to be: its pace, as
        // the output's cut judges it over a few seconds, may have fallen under the fair pace.
        const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(taken.late);
        if (late >= std::chrono::seconds(1))
            GTEST_SKIP() << "the reader got no turn for " << late.count() << " ms: it did not read at its pace";
        expectWhole(taken, answer, cut);
        if (HasFatalFailure()) return;
        EXPECT_GT(cut, 0u) << "the budget is kept by cutting the others";
    }

    void expectANewcomerRefusedWhereEveryConnectionWorks(size_t rate);

    // Roomy times and budgets, and the given bounds of connections: an address's, and the service's.
    static Connections::Limits bounded(size_t perAddress, size_t all = SIZE_MAX) {
        using namespace std::chrono_literals;
        Connections::Limits limits{20s, 30s, 30s, 64 * 1024, 16 << 20, 1 << 20, 64 << 20, 64 << 20};
        limits.connectionsPerAddress = perAddress;
        limits.maxConnections = all;
        return limits;
    }

    std::unique_ptr<Connections> engine;
    int port = 0;
};

// Clients each asking for `bytes` and taking none of it, all opened again every 3 s, the i-th from the
// address `from(i)` gives (the default one without it), until the test ends.
class ComeAndGo {
public:
    ComeAndGo(int port, size_t clients, size_t bytes, std::function<std::string(size_t)> from = nullptr)
        : thread_([=, this] { run(port, clients, bytes, from); }) {}
    ~ComeAndGo() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        stopped_.notify_all();
        thread_.join();
    }
    ComeAndGo(const ComeAndGo&) = delete;
    ComeAndGo& operator=(const ComeAndGo&) = delete;

    // Whether the `n`-th of their waves has come halfway to the next, within a minute.
    bool waitForHalfway(size_t n) {
        std::unique_lock lock(mutex_);
        return halfway_.wait_for(lock, std::chrono::seconds(60), [&] { return halfways_ >= n; });
    }

    // They leave at once and come again at release(): a test's own client may begin while none of
    // theirs is there.
    void hold() {
        {
            std::lock_guard lock(mutex_);
            held_ = true;
        }
        stopped_.notify_all();
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        stopped_.notify_all();
    }

private:
    void run(int port, size_t clients, size_t bytes, const std::function<std::string(size_t)>& from) {
        const std::string ask = "GET /" + std::to_string(bytes) + " HTTP/1.1\r\n\r\n";
        std::vector<int> fds(clients, -1);
        const auto leave = [&] {
            for (int& fd : fds) {
                if (fd >= 0) ::close(fd);
                fd = -1;
            }
        };
        while (!done_) {
            for (size_t i = 0; i < fds.size(); ++i) {
                if (fds[i] >= 0) ::close(fds[i]);
                const std::string address = from ? from(i) : std::string();
                fds[i] = ServiceFixtureBase::connectLoopback(port, 4096, 1400, from ? address.c_str() : nullptr);
                if (fds[i] >= 0) ServiceFixtureBase::sendAll(fds[i], ask);
            }
            // Their pace, not a wait for the engine: they open again 3 s later, or end as the test does.
            // Halfway, they say so: a test may start a client of its own between two of their waves.
            std::unique_lock lock(mutex_);
            const auto stopped = [&] { return done_.load() || held_; };
            stopped_.wait_for(lock, std::chrono::milliseconds(1500), stopped);
            ++halfways_;
            halfway_.notify_all();
            stopped_.wait_for(lock, std::chrono::milliseconds(1500), stopped);
            if (held_) {
                leave();
                stopped_.wait(lock, [&] { return done_.load() || !held_; });
            }
        }
        leave();
    }

    std::atomic<bool> done_{false};   // set with mutex_ held, so that a wait cannot miss it
    std::mutex mutex_;
    std::condition_variable stopped_;
    size_t halfways_ = 0;   // with mutex_ held
    bool held_ = false;     // with mutex_ held
    std::condition_variable halfway_;
    std::thread thread_;
};

// Readers with an answer still going out whose next request waits for the request budget, while
// others hold that budget and then leave. The readers take nothing until the budget has had room for a
// while: their connections stay polled for their answers meanwhile, and the sweep, which arms whatever
// waits for the budget, must not arm them a second time (two workers could take them at once).
TEST_F(EngineTest, AConnectionWaitingForTheBudgetWithAnswersOutIsHeldByOneWorker) {
    using namespace std::chrono_literals;
    // Times no round reaches, however busy the machine: readers that took nothing of their answers for the
    // write time, or whose request waited for the budget till the request time, would be ended.
    start({120s, 120s, 120s, 64 * 1024, 16 << 20, 1 << 20, 8 << 20, 64 << 20});
    const size_t holding = 768 << 10;   // the part for large bodies (6 MiB) holds fewer than eight
    const std::string hold = "POST / HTTP/1.1\r\nContent-Length: " + std::to_string(holding) + "\r\n\r\n";
    const size_t body = 256 << 10;      // more than a connection draws from the part kept for small calls
    const std::string ask = "GET / HTTP/1.1\r\n\r\nPOST / HTTP/1.1\r\nContent-Length: " + std::to_string(body) +
                            "\r\n\r\n" + std::string(body, 'b');
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const size_t armedTwice = engine->armedTwice(), takenTwice = engine->takenTwice();
        Clients holders;
        for (int i = 0; i < 10; ++i) {
            const int fd = holders.open(connect());
            holders.threads.emplace_back([&, fd] { ServiceFixtureBase::sendAll(fd, hold + std::string(holding - 1, 'h')); });
        }
        ASSERT_TRUE(waitUntil([&] { return engine->budget().held() >= (6 << 20) - holding; }));
        std::atomic<bool> read{false};
        std::atomic<size_t> sent{0};
        std::vector<Taken> taken(4);
        Clients readers;
        for (size_t i = 0; i < taken.size(); ++i) {
            const int fd = readers.open(connect(4096, 1400));
            readers.threads.emplace_back([&, i, fd] {
                if (ServiceFixtureBase::sendAll(fd, ask)) ++sent;
                read.wait(false);
                taken[i] = readAt(fd, 2, 1 << 20, 4096);
            });
        }
        struct Read {
            std::atomic<bool>& read;
            ~Read() {
                read = true;
                read.notify_all();
            }
        } letRead{read};   // however the round ends, before the readers are joined
        // Answers out, and the requests behind them wait for the budget: they came in the same turn.
        ASSERT_TRUE(waitUntil([&] { return sent == taken.size() && engine->unsentOutput() >= taken.size() * kLarge / 2; }));
        for (int fd : holders.fds) ::shutdown(fd, SHUT_RDWR);
        holders.join();
        holders.close();
        ASSERT_TRUE(waitUntil([&] { return engine->budget().held() < (6 << 20) - holding; }));
        // The sweep comes every 50 ms: time for many of them to find the room.
        engine->waitUntil([&] { return engine->armedTwice() != armedTwice; }, 1500ms);
        read = true;
        read.notify_all();
        readers.join();
        for (const Taken& t : taken) {
            ASSERT_EQ(t.answers.size(), 2u) << t.bytes << " bytes came";
            EXPECT_EQ(t.answers[0].body.size(), kLarge);
            EXPECT_EQ(t.answers[1].body.size(), 2u);
        }
        EXPECT_EQ(engine->armedTwice() - armedTwice, 0u);
        EXPECT_EQ(engine->takenTwice() - takenTwice, 0u);
    }
}

// Fresh connections that each ask for a large answer and never read it, many more than the output
// budget holds: what the engine holds stays within the budget and one answer more from the start,
// not only once the first of them are old enough to be judged.
TEST_F(EngineTest, NonReadersThatOpenFreshKeepTheHeldOutputWithinTheBudget) {
    using namespace std::chrono_literals;
    const size_t budget = 16 << 20;
    start({30s, 30s, 30s, 64 * 1024, 16 << 20, 1 << 20, 64 << 20, budget});   // only the budget cuts
    Clients clients;
    for (int i = 0; i < 100; ++i) {
        const int fd = clients.open(connect(4096, 1400));
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(ServiceFixtureBase::sendAll(fd, getOf(kLarge)));
    }
    // Seen at every change of the output: its peak, not a sample of it, until the budget was filled
    // twice over by answers the first were cut for.
    const size_t twice = 2 * budget / kLarge;
    size_t most = engine->unsentOutput();
    engine->waitUntil([&] {
        most = std::max(most, engine->unsentOutput());
        return engine->cutForOutput() >= twice;
    }, 15s);
    EXPECT_LE(most, budget + kLarge + 4096) << "of " << budget << " bytes";
    EXPECT_GE(engine->cutForOutput(), twice);
}

// An honest reader, slower than the least send rate and slow to start (a phone's radio waking), while
// clients that never read keep the output over its budget by closing and opening again before any of
// them is old: the ones that took nothing are cut, and the reader gets its answer whole.
TEST_F(EngineTest, AnHonestSlowReaderGetsItsAnswerWhileNonReadersComeAndGo) {
    using namespace std::chrono_literals;
    // The budget holds some of their answers, and far less than all. The reader's request waits for room
    // behind the requests its own address's non-readers made before it, until they close and open again:
    // 3 s apart, and 5 s or more under load (a whole test run's). The request time leaves that wait its margin.
    const size_t budget = 2 << 20, theirs = 256 << 10;
    start({15s, 30s, 30s, 64 * 1024, 16 << 20, 1 << 20, 64 << 20, budget});
    ComeAndGo outsiders(port, 100, theirs);
    ASSERT_TRUE(waitUntil([&] { return engine->unsentOutput() + theirs > budget; }));   // full

    Clients reader;
    const int fd = reader.open(connect(4096, 1400));
    ASSERT_GE(fd, 0);
    const size_t answer = 320 << 10;   // some 16 s at 20 KB/s, most of it held by the engine at first
    ASSERT_TRUE(ServiceFixtureBase::sendAll(fd, getOf(answer)));
    expectWholeWhileOthersAreCut(fd, answer, 20 * 1000, 1200ms);
}

// A reader that pauses past the idle time while the kernel still holds the end of its answer, then asks
// again: the connection is kept while the kernel still sends, so both answers come whole. Shut down at
// the idle time, the request that came after would reset the connection and drop what the kernel held.
TEST_F(EngineTest, AnAnswerTheKernelStillSendsOutlastsTheIdleTime) {
    using namespace std::chrono_literals;
    start({5s, 1s, 10s, 64 * 1024, 16 << 20, 1 << 20, 64 << 20, 64 << 20});
    Clients clients;
    const int fd = clients.open(connect(4096, 1400));
    ASSERT_GE(fd, 0);
    const size_t answer = 16 << 10;   // more than the client's buffer holds, less than the kernel takes
    ASSERT_TRUE(ServiceFixtureBase::sendAll(fd, getOf(answer)));
    std::this_thread::sleep_for(2500ms);
    ASSERT_TRUE(ServiceFixtureBase::sendAll(fd, getOf(2)));
    const Taken taken = readAt(fd, 2, 1 << 20, 4096, 5000);
    ASSERT_EQ(taken.answers.size(), 2u) << "the connection ended after " << taken.bytes << " bytes";
    EXPECT_EQ(taken.answers[0].body.size(), answer);
    EXPECT_EQ(taken.answers[1].body.size(), 2u);
}

// Clients of one address, each asking for an answer of `kAnswer` bytes and taking `step` bytes of it every
// `every`, with `depth` requests out (the next asked once one came whole), opening again once cut, until
// the flood is stopped.
class Flood {
public:
    static constexpr size_t kAnswer = 1 << 20;

    Flood(int port, const char* from, size_t clients, size_t step, std::chrono::milliseconds every, size_t depth = 1)
        : thread_([=, this] { run(port, from, clients, step, every, depth); }) {}
    ~Flood() {
        done_ = true;
        thread_.join();
    }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;

    size_t reopened() const { return reopened_.load(); }

private:
    void run(int port, const char* from, size_t clients, size_t step, std::chrono::milliseconds every, size_t depth) {
        const std::string ask = "GET /" + std::to_string(kAnswer) + " HTTP/1.1\r\n\r\n";
        const size_t whole = ("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kAnswer) + "\r\n\r\n").size() + kAnswer;
        struct Client {
            int fd = -1;
            size_t taken = 0;
        };
        std::vector<Client> all(clients);
        std::vector<char> buf(step);
        auto next = Clock::now();
        while (!done_) {
            for (Client& c : all) {
                if (c.fd < 0) {
                    c.fd = ServiceFixtureBase::connectLoopback(port, 4096, 1400, from);
                    c.taken = 0;
                    std::string asks;
                    for (size_t i = 0; i < depth; ++i) asks += ask;
                    if (c.fd >= 0 && !ServiceFixtureBase::sendAll(c.fd, asks)) {
                        ::close(c.fd);
                        c.fd = -1;
                    }
                    continue;
                }
                const ssize_t n = ::recv(c.fd, buf.data(), buf.size(), MSG_DONTWAIT);
                bool ended = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
                if (n > 0 && (c.taken += static_cast<size_t>(n)) >= whole) {
                    c.taken -= whole;
                    ended = !ServiceFixtureBase::sendAll(c.fd, ask);
                }
                if (ended) {
                    ::close(c.fd);
                    c.fd = -1;
                    ++reopened_;
                }
            }
            next += every;
            std::this_thread::sleep_until(next);
        }
        for (const Client& c : all)
            if (c.fd >= 0) ::close(c.fd);
    }

    std::atomic<bool> done_{false};
    std::atomic<size_t> reopened_{0};
    std::thread thread_;
};

// One address's many readers, each taking a little and asking again, opened again when cut, keep the
// output full and their requests waiting for room: another address's small calls are answered before
// theirs, not queued behind them until their time runs out.
TEST_F(EngineTest, AnotherAddressesSmallCallsAreAnsweredWhileOneAddressKeepsTheOutputFull) {
    using namespace std::chrono_literals;
    // Room for a call is an answer of the mark for each being made (four workers), so well over that.
    const size_t budget = 16 << 20;
    start({5s, 30s, 30s, 64 * 1024, 16 << 20, 1 << 20, 64 << 20, budget});
    Flood flood(port, "127.0.0.2", 300, 4096, 2000ms);
    ASSERT_TRUE(waitUntil([&] { return engine->unsentOutput() + kLarge > budget; }));
    Clients kept;   // holds the address's entry, and its count of requests that waited, between the calls
    ASSERT_GE(kept.open(connect(0, 0, "127.0.0.1")), 0);
    ASSERT_TRUE(waitUntil([&] { return engine->connectionsFrom("127.0.0.1") == 1; }));
    for (int call = 0; call < 10; ++call) {
        SCOPED_TRACE(call);
        // Each call comes while the flood's requests wait: it is answered ahead of them, not after.
        ASSERT_TRUE(waitUntil([&] { return engine->requestsWaitingForRoom() > 0; })) << "nothing of the flood waits";
        Clients caller;
        const int fd = caller.open(connect(0, 0, "127.0.0.1"));
        ASSERT_GE(fd, 0);
        const auto asked = Clock::now();
        ASSERT_TRUE(ServiceFixtureBase::sendAll(fd, getOf(2)));
        std::string in;
        const auto answers = ServiceFixtureBase::readAnswers(fd, 1, in, 15000);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked).count();
        ASSERT_EQ(answers.size(), 1u) << "ended unanswered after " << ms << " ms";
        EXPECT_EQ(answers[0].status, "HTTP/1.1 200 OK");
        EXPECT_EQ(answers[0].body, "aa");
    }
    EXPECT_EQ(engine->waitedFrom("127.0.0.1"), 0u) << "a call waited for room behind the flood";
    // On a loaded machine the calls may all be answered before the flood's readers are judged.
    EXPECT_TRUE(engine->waitUntil([&] { return engine->cutForOutput() > 0; }, 30s)) << "the output was never contested";
}

// An honest reader far slower than the least send rate, while another address's readers, each faster
// than that rate, keep the output over its budget: the address under its share is not the one cut,
// however slowly it reads; the flooding address's readers are, whatever their rate.
TEST_F(EngineTest, AnHonestSlowReaderGetsItsAnswerWholeWhileAnotherAddressSqueezesTheBudget) {
    using namespace std::chrono_literals;
    const size_t budget = 4 << 20;
    start({5s, 30s, 30s, 64 * 1024, 16 << 20, 1 << 20, 64 << 20, budget});
    // 8 KiB every 100 ms: 80 KiB/s, above the least send rate; each with its next request out behind
    // the answer it takes, which asks for room again and again as that answer goes out.
    Flood flood(port, "127.0.0.2", 12, 8192, 100ms, 2);
    ASSERT_TRUE(waitUntil([&] { return engine->unsentOutput() + kLarge > budget; }));

    Clients reader;
    const int fd = reader.open(connect(4096, 1400, "127.0.0.1"));
    ASSERT_GE(fd, 0);
    const size_t answer = 320 << 10;   // some 16 s at 20 KB/s
    ASSERT_TRUE(ServiceFixtureBase::sendAll(fd, getOf(answer)));
    expectWholeWhileOthersAreCut(fd, answer, 20 * 1000);
}

// Many addresses, each holding one answer its client does not take and opened again every 3 s, beside a
// reader taking its one answer at 20 or 40 KB/s (below the least send rate): with so many addresses a
// share is less than that answer, yet the reader is not cut for holding it, and the non-readers are.
TEST_F(EngineTest, AReaderHoldingItsAddresssOneAnswerIsNotCutAmongManyAddresses) {
    using namespace std::chrono_literals;
    const size_t budget = 4 << 20, theirs = 256 << 10;
    // More than any one of theirs for half the time it takes, or most of it.
    const struct {
        size_t rate, answer;
    } readers[] = {{20 * 1000, 512 << 10}, {40 * 1000, 640 << 10}};
    for (const auto& r : readers) {
        SCOPED_TRACE(r.rate);
        start({15s, 30s, 30s, 64 * 1024, 16 << 20, 1 << 20, 64 << 20, budget});
        ComeAndGo outsiders(port, 40, theirs, [](size_t i) { return "127.0.0." + std::to_string(10 + i); });
        ASSERT_TRUE(waitUntil([&] { return engine->unsentOutput() + theirs > budget; }));   // full
        // A holder whose answer began a moment ago, its pace unknown, is cut for another address's
        // request when every other holder is as young; the reader's answer, larger than theirs, would
        // go first. Theirs are young after each wave and as their waiting requests are let in (some
        // not yet read by the engine, under load), so the reader begins while none of theirs is there,
        // and they come again once it has been seen reading, well past its first judgment.
        ASSERT_TRUE(outsiders.waitForHalfway(2));
        outsiders.hold();
        ASSERT_TRUE(waitUntil([&] { return engine->unsentOutput() == 0 && engine->requestsWaitingForRoom() == 0; }));

        std::atomic<size_t> progress{0};
        std::atomic<bool> ended{false};
        Taken taken;
        Clients reader;   // joined before what its thread writes goes
        const int fd = reader.open(connect(4096, 1400, "127.0.0.1"));
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(ServiceFixtureBase::sendAll(fd, getOf(r.answer)));
        // Paced from its first byte: a reader that waited for room does not then read its backlog at once.
        reader.threads.emplace_back([&] {
            taken = readAt(fd, 1, r.rate, 2048, 15000, std::chrono::milliseconds(1), &progress);
            ended = true;
        });
        ASSERT_TRUE(waitUntil([&] { return progress.load() >= 48 * 1000 || ended.load(); }));
        const size_t before = engine->cutForOutput();
        outsiders.release();
        reader.join();
        expectWhole(taken, r.answer, engine->cutForOutput());
        if (HasFatalFailure()) return;
        // On a loaded machine theirs may be judged only after the reader is done.
        EXPECT_TRUE(waitUntil([&] { return engine->cutForOutput() > before; })) << "theirs were cut as they came again";
    }
}

// A reader at 20 KB/s behind a small window that pauses a moment before it reads at all (a phone's
// radio waking), alone with an answer larger than the output's budget: its window then opens in steps,
// so its first fraction of a second of reading shows a slower pace than it keeps. It is judged on no
// less time than a client that takes nothing, and takes its answer whole.
TEST_F(EngineTest, AReaderBehindASmallWindowIsNotJudgedByItsFirstSteps) {
    using namespace std::chrono_literals;
    start({15s, 30s, 30s, 64 * 1024, 16 << 20, 1 << 20, 64 << 20, 64 << 10});
    Clients reader;
    const int fd = reader.open(connect(4096, 1400));
    const size_t answer = 160 << 10;   // some 8 s at 20 KB/s, all of it over the budget
    ASSERT_TRUE(ServiceFixtureBase::sendAll(fd, getOf(answer)));
    const Taken taken = readAt(fd, 1, 20 * 1000, 2048, 15000, 400ms);
    ASSERT_EQ(taken.answers.size(), 1u) << "the connection ended after " << taken.bytes << " bytes";
    EXPECT_EQ(taken.answers[0].body, std::string(answer, 'a'));
    EXPECT_EQ(engine->cutForOutput(), 0u);
}

// What a request on `fd` for `bytes` is answered: its status, or why there is none.
std::string statusOf(int fd, size_t bytes, int waitMs = 15000) {
    std::string in;
    if (fd < 0 || !ServiceFixtureBase::sendAll(fd, "GET /" + std::to_string(bytes) + " HTTP/1.1\r\n\r\n")) return "not sent";
    const auto answers = ServiceFixtureBase::readAnswers(fd, 1, in, waitMs);
    return answers.empty() ? std::string("no answer") : answers[0].status;
}

// Whether the service has ended `fd`: its end (or a reset) comes within a moment.
bool endedByService(int fd, int waitMs = 5000) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, waitMs) != 1) return false;
    char c;
    return ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
}

bool stillOpen(int fd) {
    char c;
    return ::recv(fd, &c, 1, MSG_DONTWAIT) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

// At its bound an address's connections that never asked give way to requests of the same address:
// the ones idle longest end, the others stay, those kept alive since their answers (older) stay too,
// and the requests are answered.
TEST_F(EngineTest, AnAddressAtItsBoundWithIdleConnectionsHasItsNextCallsAnswered) {
    start(bounded(8));
    Clients kept, silent;
    for (int i = 0; i < 4; ++i) kept.open(connect(0, 0, "127.0.0.1"));
    ASSERT_TRUE(waitUntil([&] { return engine->connectionsFrom("127.0.0.1") == 4; }));
    for (size_t i = 0; i < 4; ++i) {   // one after another: several workers take new connections at once
        silent.open(connect(0, 0, "127.0.0.1"));
        ASSERT_TRUE(waitUntil([&] { return engine->connectionsFrom("127.0.0.1") == 5 + i; }));
    }
    for (int fd : kept.fds) EXPECT_EQ(statusOf(fd, 2), "HTTP/1.1 200 OK");

    Clients callers;
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        EXPECT_EQ(statusOf(callers.open(connect(0, 0, "127.0.0.1")), 2), "HTTP/1.1 200 OK");
        EXPECT_TRUE(endedByService(silent.fds[call])) << "the longest idle makes way";
    }
    for (size_t i = 2; i < silent.fds.size(); ++i) EXPECT_TRUE(stillOpen(silent.fds[i])) << i;
    for (int fd : kept.fds) EXPECT_TRUE(stillOpen(fd));
    EXPECT_EQ(engine->evicted(), 2u);
    EXPECT_EQ(engine->refusedAtBound(), 0u);
    EXPECT_EQ(engine->connectionsFrom("127.0.0.1"), 8u);
}

// Idle connections that fill an address's bound and every place for connections past it, each opened
// again as soon as it ends, keep out no call: the one past the bound longest makes way for a newcomer,
// and the call's request takes an idle connection's place.
TEST_F(EngineTest, IdleConnectionsFillingTheBoundAndTheRoomPastItKeepOutNoCall) {
    start(bounded(8));
    Clients idle;
    for (int i = 0; i < 8; ++i) idle.open(connect(0, 0, "127.0.0.1"));
    ASSERT_TRUE(waitUntil([&] { return engine->connectionsFrom("127.0.0.1") == 8; }));
    for (int i = 0; i < 16; ++i) idle.open(connect(0, 0, "127.0.0.1"));   // as many as may wait past it
    ASSERT_TRUE(waitUntil([&] { return engine->parked() == 16; }));

    // The first call made way for itself past the bound; the others find room there as the one before
    // left it, once the one that made way has ended (it counts there till then).
    Clients callers;
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(statusOf(callers.open(connect(0, 0, "127.0.0.1")), 2), "HTTP/1.1 200 OK") << call;
        ASSERT_TRUE(waitUntil([&] { return engine->parked() == 15; })) << call;
    }
    size_t madeWay = 0;
    for (size_t i = 8; i < idle.fds.size(); ++i) madeWay += endedByService(idle.fds[i], 0) ? 1 : 0;
    EXPECT_EQ(madeWay, 1u);
    EXPECT_EQ(engine->refusedAtBound(), 0u);
}

// Readers at a fair pace from a few addresses, each holding its one answer, fill the output's budget: a
// call of another address is answered at once, in the room of those of them cut for it, not after their
// answers went out.
TEST_F(EngineTest, FairReadersOfAFewAddressesKeepNoOtherAddresssCallWaiting) {
    using namespace std::chrono_literals;
    // One answer: two of them, less what the kernel takes of each, hold the output over it for half a
    // minute at their pace, whatever a loaded machine does to when the test looks.
    const size_t budget = 1 << 20;
    start({15s, 30s, 60s, 64 * 1024, 16 << 20, 1 << 20, 64 << 20, budget});
    Clients readers;
    std::atomic<int> whole{0};
    std::array<std::atomic<size_t>, 5> progress{};
    std::array<std::atomic<bool>, 5> ended{};
    for (int i = 0; i < 5; ++i) {
        const std::string from = "127.0.0." + std::to_string(2 + i);
        const int fd = readers.open(connect(4096, 1400, from.c_str()));
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(ServiceFixtureBase::sendAll(fd, getOf(kLarge)));
        readers.threads.emplace_back([fd, &whole, &taken = progress[i], &gone = ended[i]] {   // 16 KB/s, twice a fair pace
            if (readAt(fd, 1, 16 * 1000, 2048, 15000, 0ms, &taken).answers.size() == 1) ++whole;
            gone = true;
        });
    }
    const auto readSoFar = [&] {
        std::string bytes;
        for (const auto& p : progress) bytes += " " + std::to_string(p.load());
        return bytes;
    };
    // Each new address's request made room for itself by cutting one of theirs (a cut one reads what its
    // kernel had taken, then its end). The pace of those left shows once each has read well past what its
    // buffers took at once (some 24 KB is a second and a half of reading): none of them is young any
    // more. The output changes as they read, which wakes the wait.
    ASSERT_TRUE(waitUntil([&] {
        for (size_t i = 0; i < progress.size(); ++i)
            if (progress[i].load() < 24 * 1000 && !ended[i].load()) return false;
        return engine->unsentOutput() >= budget;
    })) << engine->unsentOutput() << " bytes held, " << engine->cutForOutput() << " cut; read:" << readSoFar();

    // Their answers take a minute to go out; it is answered while they still do, in the room of one cut
    // for it (where they were all spared it would wait for their answers).
    Clients caller;
    const size_t cutBefore = engine->cutForOutput();
    EXPECT_EQ(statusOf(caller.open(connect(0, 0, "127.0.0.1")), 2), "HTTP/1.1 200 OK");
    EXPECT_EQ(whole.load(), 0) << "answered only after a reader's answer went out";
    EXPECT_GT(engine->cutForOutput(), cutBefore) << "read:" << readSoFar();
}

// Bodies sent at a steady pace, `chunk` bytes to each socket every `every`, until stopped: requests that
// come at a fair pace for as long as a test needs them to.
class Pacer {
public:
    Pacer(std::vector<int> fds, size_t chunk, std::chrono::milliseconds every)
        : fds_(std::move(fds)), sent_(fds_.size(), 0), thread_([this, chunk, every] {
              const std::string bytes(chunk, 'b');
              std::unique_lock lock(mutex_);
              while (!cv_.wait_for(lock, every, [&] { return stop_; }))
              {
                  for (size_t i = 0; i < fds_.size(); ++i) {
                      const ssize_t n = ::send(fds_[i], bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
                      if (n > 0) sent_[i] += static_cast<size_t>(n);
                  }
                  sentMore_.notify_all();
              }
          }) {}
    ~Pacer() { stop(); }
    // Whether every socket had at least `bytes` sent within a minute.
    bool waitForSent(size_t bytes) {
        std::unique_lock lock(mutex_);
        return sentMore_.wait_for(lock, std::chrono::minutes(1), [&] {
            return std::all_of(sent_.begin(), sent_.end(), [&](size_t n) { return n >= bytes; });
        });
    }
    // What was sent on the i-th socket; its pace is stopped first.
    size_t stop(size_t i = 0) {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        cv_.notify_all();
        if (thread_.joinable()) thread_.join();
        return sent_[i];
    }

private:
    std::vector<int> fds_;
    std::vector<size_t> sent_;
    std::mutex mutex_;
    std::condition_variable cv_, sentMore_;
    bool stop_ = false;
    std::thread thread_;
};

// Past its bound, with every connection of it doing real work (a large body coming at a fair pace on
// each), an address's next request is refused plainly (503, then the end), counted; another address is
// answered meanwhile. One of its connections answered keeps its place (it may call again at once), and
// the address is served again once that one has gone.
TEST_F(EngineTest, AnAddressPastItsBoundWithEveryConnectionBusyIsRefusedAndAnotherIsServed) {
    using namespace std::chrono_literals;
    start(bounded(8));
    const size_t body = 4 << 20;   // some 13 s at the pace below
    Clients busy;
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(ServiceFixtureBase::sendAll(busy.open(connect(0, 0, "127.0.0.2")),
                                                "POST /2 HTTP/1.1\r\nContent-Length: " + std::to_string(body) + "\r\n\r\n"));
    ASSERT_TRUE(waitUntil([&] { return engine->connectionsFrom("127.0.0.2") == 8; }));
    Pacer pacer(busy.fds, 16 << 10, 50ms);   // 320 KiB/s each, forty times a fair pace
    ASSERT_TRUE(pacer.waitForSent(64 << 10));
    Clients excess;
    for (int i = 0; i < 4; ++i) {
        const int fd = excess.open(connect(0, 0, "127.0.0.2"));
        EXPECT_EQ(statusOf(fd, 2), "HTTP/1.1 503 Service Unavailable") << i;
        EXPECT_TRUE(endedByService(fd)) << "a refused connection ends";
    }
    EXPECT_EQ(engine->refusedAtBound(), 4u);
    EXPECT_EQ(engine->evicted(), 0u);
    Clients other;
    EXPECT_EQ(statusOf(other.open(connect(0, 0, "127.0.0.1")), 2), "HTTP/1.1 200 OK");

    // The first busy one's body comes whole: answered, it is idle and keeps its place, while the others'
    // bodies still come at their pace. Once its client has closed it and the service has seen it go, the
    // address is served again.
    const size_t sent = pacer.stop(0);
    ASSERT_TRUE(ServiceFixtureBase::sendAll(busy.fds[0], std::string(body - sent, 'b')));
    std::string in;
    ASSERT_EQ(ServiceFixtureBase::readAnswers(busy.fds[0], 1, in, 15000).size(), 1u);
    Clients again;
    EXPECT_EQ(statusOf(again.open(connect(0, 0, "127.0.0.2")), 2), "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(engine->evicted(), 0u) << "the answered one gave way";
    ::close(busy.fds[0]);
    busy.fds.erase(busy.fds.begin());
    ASSERT_TRUE(waitUntil([&] { return engine->connectionsFrom("127.0.0.2") == 7; }));
    EXPECT_EQ(statusOf(again.open(connect(0, 0, "127.0.0.2")), 2), "HTTP/1.1 200 OK");
}

// A request trickled in, its head cut short: sent once, it comes at no pace from then on.
const std::string kTrickled = "GET /2 HTTP/1.1\r\nX-Slow: ";
int trickler(int fd) {
    return fd >= 0 && ServiceFixtureBase::sendAll(fd, kTrickled) ? fd : -1;
}

// An address's bound filled with requests trickled in: its connection that was answered and is idle
// now (a phone between two taps) keeps its place, and a fresh call from it is answered in a trickler's,
// both while connections past the bound have room and once tricklers fill that room too.
TEST_F(EngineTest, TricklersAtAnAddresssBoundMakeWayForItsAnsweredConnectionAndItsCalls) {
    using namespace std::chrono_literals;
    start(bounded(8));   // and 16 past it
    Clients phone;
    const int kept = phone.open(connect(0, 0, "127.0.0.1"));
    ASSERT_EQ(statusOf(kept, 2), "HTTP/1.1 200 OK");
    Clients tricklers;
    for (int i = 0; i < 7; ++i) ASSERT_GE(trickler(tricklers.open(connect(0, 0, "127.0.0.1"))), 0);
    ASSERT_TRUE(waitUntil([&] { return engine->connectionsFrom("127.0.0.1") == 8; }));
    for (int i = 0; i < 4; ++i) ASSERT_GE(trickler(tricklers.open(connect(0, 0, "127.0.0.1"))), 0);
    ASSERT_TRUE(waitUntil([&] { return engine->parked() == 4; }));

    Clients callers;
    EXPECT_EQ(statusOf(callers.open(connect(0, 0, "127.0.0.1")), 2), "HTTP/1.1 200 OK");
    EXPECT_EQ(statusOf(kept, 2), "HTTP/1.1 200 OK") << "the answered connection kept its place";

    for (int i = 0; i < 12; ++i) ASSERT_GE(trickler(tricklers.open(connect(0, 0, "127.0.0.1"))), 0);
    ASSERT_TRUE(waitUntil([&] { return engine->parked() == 16; }));
    EXPECT_EQ(statusOf(callers.open(connect(0, 0, "127.0.0.1")), 2), "HTTP/1.1 200 OK");
    EXPECT_EQ(statusOf(kept, 2), "HTTP/1.1 200 OK") << "the answered connection kept its place";
    EXPECT_EQ(engine->refusedAtBound(), 0u);
    EXPECT_EQ(engine->connectionsFrom("127.0.0.1"), 8u);
}

// A request woken for room in the output is the service's work waiting for its turn, however long ago
// it came, not a request coming slowly: a newcomer at the address's bound does not take its place. One
// worker, held while events queue up, so that the turns come in the order their events did: the
// holder's end leaves room and a place, the next sweep wakes the phone's call, the first newcomer takes
// the place, and the second newcomer's turn comes before the phone's. The holder reads at four times
// the least send rate, so that no clock of another rule ends it before the test does, however late.
TEST_F(EngineTest, ARequestWokenForRoomKeepsItsPlaceTillItsTurn) {
    using namespace std::chrono_literals;
    // The worker is held in the log line of the first refusal at a bound, until released.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false, open = false;
    };
    const auto gate = std::make_shared<Gate>();
    struct Release {
        std::shared_ptr<Gate> gate;
        ~Release() {
            {
                std::lock_guard lock(gate->mutex);
                gate->open = true;
            }
            gate->changed.notify_all();
        }
    } release{gate};
    // Room for one answer at a time: the sweep wakes the phone's call alone.
    Connections::Limits limits = bounded(2);
    limits.outputBudget = 256 << 10;
    start(limits, [gate](const std::string& line) {
        if (line.find("refused") == std::string::npos) return;
        std::unique_lock lock(gate->mutex);
        gate->held = true;
        gate->changed.notify_all();
        gate->changed.wait(lock, [&] { return gate->open; });
    }, 1);
    std::atomic<bool> stopReading{false};
    Clients clients;
    const int phone = clients.open(connect(0, 0, "127.0.0.1"));
    ASSERT_EQ(statusOf(phone, 2), "HTTP/1.1 200 OK");
    const int holder = clients.open(connect(4096, 1400, "127.0.0.1"));
    ASSERT_TRUE(waitUntil([&] { return engine->connectionsFrom("127.0.0.1") == 2; }));
    std::array<int, 3> newcomers{};
    for (int& fd : newcomers) fd = clients.open(connect(0, 0, "127.0.0.1"));
    ASSERT_TRUE(waitUntil([&] { return engine->parked() == 3; }));

    // The holder's answer fills the output for half a minute at its pace; the phone's call waits for room.
    constexpr size_t answer = 8 << 20;
    ASSERT_TRUE(ServiceFixtureBase::sendAll(holder, getOf(answer)));
    clients.threads.emplace_back([holder, &stopReading] {
        std::vector<char> buf(4096);
        const auto began = Clock::now();
        for (size_t read = 0; !stopReading && read < answer;) {
            std::this_thread::sleep_until(began + std::chrono::microseconds(read * 1000000 / (256 * 1024)));
            pollfd p{holder, POLLIN, 0};
            if (::poll(&p, 1, 100) != 1) continue;
            const ssize_t n = ::recv(holder, buf.data(), buf.size(), MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) break;
            read += static_cast<size_t>(std::max<ssize_t>(n, 0));
        }
    });
    ASSERT_TRUE(waitUntil([&] { return engine->unsentOutput() >= limits.outputBudget; }));
    ASSERT_TRUE(ServiceFixtureBase::sendAll(phone, getOf(2)));
    ASSERT_TRUE(waitUntil([&] { return engine->requestsWaitingForRoom() == 1; }));
    // Long enough for a request that came this slowly to be judged as trickled in.
    std::this_thread::sleep_for(kShown);
    // A newcomer finds none to give way (the holder reads at a fair pace, the phone's call waits):
    // refused, and the worker is held in the line it logs.
    ASSERT_TRUE(ServiceFixtureBase::sendAll(newcomers[0], getOf(2)));
    {
        std::unique_lock lock(gate->mutex);
        ASSERT_TRUE(gate->changed.wait_for(lock, 60s, [&] { return gate->held; }));
    }
    // Its reader stops, and its unread answer makes its close a reset, which the engine sees as its end.
    stopReading = true;
    clients.join();
    ::close(holder);
    clients.fds.erase(std::find(clients.fds.begin(), clients.fds.end(), holder));
    ASSERT_TRUE(ServiceFixtureBase::sendAll(newcomers[1], getOf(2)));
    ASSERT_TRUE(ServiceFixtureBase::sendAll(newcomers[2], getOf(2)));
    {
        std::lock_guard lock(gate->mutex);
        gate->open = true;
    }
    gate->changed.notify_all();

    std::string in;
    const auto answers = ServiceFixtureBase::readAnswers(phone, 1, in, 15000);
    ASSERT_EQ(answers.size(), 1u) << "the phone's connection ended unanswered";
    EXPECT_EQ(answers[0].status, "HTTP/1.1 200 OK");
    // The first newcomer after the refused one took the holder's place; the second found the phone's
    // call woken and the first answered and idle, neither of which gives way.
    EXPECT_EQ(engine->refusedAtBound(), 2u);
    EXPECT_EQ(engine->evicted(), 0u);
    EXPECT_EQ(statusOf(phone, 2), "HTTP/1.1 200 OK") << "the phone kept its place";
}

// An address's bound holds its phone's connection (answered, idle now), a holder of an answer and two
// requests waiting for room: none of them gives way, so a newcomer of that address is refused rather
// than take the phone's place or the holder's, and the phone's next call is answered once there is
// room. The holder reads at `rate` bytes a second: at a fair pace (it holds its address's one answer
// and is spared, so the output stays full until it goes), or not at all (judged as taking nothing only
// after two seconds, by when the output's cut ends it).
void EngineTest::expectANewcomerRefusedWhereEveryConnectionWorks(size_t rate) {
    using namespace std::chrono_literals;
    const size_t budget = 256 << 10;
    Connections::Limits limits = bounded(4);
    limits.write = 60s;
    limits.outputBudget = budget;
    start(limits);
    Connections& service = *engine;
    Clients clients;
    const int phone = clients.open(connect(0, 0, "127.0.0.1"));
    ASSERT_EQ(statusOf(phone, 2), "HTTP/1.1 200 OK");
    const int holder = clients.open(connect(4096, 1400, "127.0.0.1"));
    const auto asked = Clock::now();
    ASSERT_TRUE(ServiceFixtureBase::sendAll(holder, getOf(kLarge)));
    std::atomic<size_t> progress{0};
    if (rate > 0) {
        clients.threads.emplace_back([holder, rate, &progress] { readAt(holder, 1, rate, 2048, 15000, 0ms, &progress); });
        // Its pace shows once it has read well past what its buffers took at once.
        ASSERT_TRUE(waitUntil([&] { return progress.load() >= 24 * 1000; }));
    }
    ASSERT_TRUE(waitUntil([&] { return service.unsentOutput() >= budget; }));

    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(ServiceFixtureBase::sendAll(clients.open(connect(0, 0, "127.0.0.1")), getOf(2)));
    ASSERT_TRUE(waitUntil([&] { return service.waitingFrom("127.0.0.1", 1) == 2; }));
    const int newcomer = clients.open(connect(0, 0, "127.0.0.1"));
    ASSERT_TRUE(waitUntil([&] { return service.parked() == 1; }));
    // One taking nothing has had its first look (a tenth of a second after its output began) by then,
    // and is judged after two seconds: young, it is not yet a client that takes nothing. Answered later
    // than that (a loaded machine), it may have been judged, and the case is not shown.
    if (rate == 0) std::this_thread::sleep_until(asked + 300ms);
    const std::string status = statusOf(newcomer, 2);
    if (rate == 0 && Clock::now() - asked >= kNothingJudged) GTEST_SKIP() << "answered after the holder could be judged";
    EXPECT_EQ(status, "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(service.evicted(), 0u);

    if (rate > 0) {
        EXPECT_EQ(service.cutForOutput(), 0u) << "the reader was spared";
        ::shutdown(holder, SHUT_RDWR);   // the output has room again
    }
    EXPECT_EQ(statusOf(phone, 2), "HTTP/1.1 200 OK") << "the phone kept its place";
}

TEST_F(EngineTest, ANewcomerIsRefusedAmongAFairReaderRequestsWaitingForRoomAndThePhone) {
    expectANewcomerRefusedWhereEveryConnectionWorks(16 * 1000);
}

TEST_F(EngineTest, ANewcomerIsRefusedAmongAHolderNotYetJudgedRequestsWaitingForRoomAndThePhone) {
    expectANewcomerRefusedWhereEveryConnectionWorks(0);
}

// The bound on all connections filled by other addresses' tricklers, each address under its own
// bound: a call from an address holding nothing is answered in the place of the busiest address's
// slowest, while connections past the bound have room and once tricklers fill that room too.
TEST_F(EngineTest, TricklersAtTheBoundOnAllConnectionsKeepOutNoCallOfAnotherAddress) {
    using namespace std::chrono_literals;
    start(bounded(100, 12));   // and 16 past it
    Clients tricklers;
    for (int i = 0; i < 8; ++i) ASSERT_GE(trickler(tricklers.open(connect(0, 0, "127.0.0.2"))), 0);
    for (int i = 0; i < 4; ++i) ASSERT_GE(trickler(tricklers.open(connect(0, 0, "127.0.0.3"))), 0);
    ASSERT_TRUE(waitUntil([&] { return engine->connectionsFrom("127.0.0.2") + engine->connectionsFrom("127.0.0.3") == 12; }));
    // A trickler accepted and not yet read shows nothing it does: each call waits until all of theirs
    // that came were read (held to the byte once every read's grant of the budget is given back), as
    // the phone's call comes after theirs have shown what they do.
    size_t sent = 12 * kTrickled.size();
    ASSERT_TRUE(waitUntil([&] { return engine->budget().held() == sent; })) << engine->budget().held();

    Clients callers;
    EXPECT_EQ(statusOf(callers.open(connect(0, 0, "127.0.0.1")), 2), "HTTP/1.1 200 OK");
    EXPECT_EQ(engine->connectionsFrom("127.0.0.1"), 1u);

    for (int i = 0; i < 16; ++i) ASSERT_GE(trickler(tricklers.open(connect(0, 0, "127.0.0.4"))), 0);
    ASSERT_TRUE(waitUntil([&] { return engine->parked() == 16; }));
    sent += 16 * kTrickled.size() - kTrickled.size();   // the one that gave way gave back what it held
    ASSERT_TRUE(waitUntil([&] { return engine->budget().held() == sent; })) << engine->budget().held();
    EXPECT_EQ(statusOf(callers.open(connect(0, 0, "127.0.0.5")), 2), "HTTP/1.1 200 OK");
    EXPECT_EQ(engine->connectionsFrom("127.0.0.5"), 1u);
    EXPECT_EQ(engine->refusedAtBound(), 0u);
    EXPECT_EQ(engine->connectionsFrom("127.0.0.3"), 4u) << "the address holding the most gave way";
}

// Bodies announced larger than the request budget has room for, trickled in, wait for that room unread:
// at their address's bound they give way to a newcomer as any request trickled in does, and the one
// ended, polled by nothing while it waited, is ended all the same and gives back what it held.
TEST_F(EngineTest, BodiesTrickledWhileTheyWaitForTheRequestBudgetGiveWayToANewcomer) {
    // 1.5 MiB of the budget for large bodies, 512 KiB kept for small holdings.
    Connections::Limits limits = bounded(4);
    limits.requestBudget = 2 << 20;
    start(limits);
    const size_t body = 250000;
    const std::string head = "POST /2 HTTP/1.1\r\nContent-Length: " + std::to_string(body) + "\r\n\r\n";
    // Each sends its head and a byte, read alone, then a byte more: the rest of its body is taken for it
    // then, or waits for room. A read's grant of the budget is given back once it has read, so what the
    // budget holds is to the byte what was read and taken once the turn has ended.
    size_t held = 0;
    const auto begin = [&](int fd) {
        ASSERT_TRUE(ServiceFixtureBase::sendAll(fd, head + "b"));
        held += head.size() + 1;
        ASSERT_TRUE(waitUntil([&] { return engine->budget().held() == held; })) << engine->budget().held();
        ASSERT_TRUE(ServiceFixtureBase::sendAll(fd, "b"));
    };
    // Other addresses' bodies take the part for large bodies.
    Clients others, bodies;
    for (int i = 0; i < 6; ++i) {
        ASSERT_NO_FATAL_FAILURE(begin(others.open(connect(0, 0, i % 2 ? "127.0.0.2" : "127.0.0.3"))));
        held += body - 1;
        ASSERT_TRUE(waitUntil([&] { return engine->budget().held() == held; })) << engine->budget().held();
    }
    // Its address's four wait.
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_NO_FATAL_FAILURE(begin(bodies.open(connect(0, 0, "127.0.0.1"))));
        ASSERT_TRUE(waitUntil([&] { return engine->requestsWaitingForBudget() == i + 1; }));
    }

    Clients newcomer;
    EXPECT_EQ(statusOf(newcomer.open(connect(0, 0, "127.0.0.1")), 2), "HTTP/1.1 200 OK");
    EXPECT_EQ(engine->evicted(), 1u);
    size_t ended = 0;
    for (int fd : bodies.fds) ended += endedByService(fd, 0) ? 1 : 0;
    EXPECT_EQ(ended, 1u);
    EXPECT_TRUE(waitUntil([&] { return engine->budget().held() == held - head.size() - 1; })) << engine->budget().held();
    EXPECT_EQ(engine->requestsWaitingForBudget(), 3u);
    engine->stop();
    EXPECT_EQ(engine->requestsWaitingForBudget(), 0u) << "none waits once the engine has stopped";
    EXPECT_EQ(engine->budget().held(), 0u);
}

// Past the bound on all connections, every place but those kept for addresses holding few taken by an
// address's connections answered and idle (clients that call as a phone does), that address's newcomer
// is refused, and calls of addresses holding nothing are answered in the kept places.
TEST_F(EngineTest, PastTheBoundOnAllConnectionsThePlacesKeptForAddressesHoldingFewServeThem) {
    const size_t bound = 2 * kKeptFor, open = bound - bound / kKeptFor;   // two kept
    start(bounded(100, bound));
    Clients many;
    for (size_t i = 0; i < open; ++i) ASSERT_EQ(statusOf(many.open(connect(0, 0, "127.0.0.2")), 2), "HTTP/1.1 200 OK") << i;
    ASSERT_TRUE(waitUntil([&] { return engine->connectionsFrom("127.0.0.2") == open; }));
    EXPECT_EQ(statusOf(many.open(connect(0, 0, "127.0.0.2")), 2), "HTTP/1.1 503 Service Unavailable");

    Clients few;
    for (const char* from : {"127.0.0.1", "127.0.0.3"}) {
        EXPECT_EQ(statusOf(few.open(connect(0, 0, from)), 2), "HTTP/1.1 200 OK") << from;
        EXPECT_EQ(engine->connectionsFrom(from), 1u) << from;
    }
    EXPECT_EQ(engine->evicted(), 0u);
    EXPECT_EQ(engine->refusedAtBound(), 1u);
    for (int fd : few.fds) EXPECT_TRUE(stillOpen(fd));
    for (size_t i = 0; i < open; ++i) EXPECT_TRUE(stillOpen(many.fds[i])) << i;
}

// `count` connections of an address, answered and idle now, or that never asked.
struct Group {
    const char* from;
    size_t count;
    bool answered = true;
};

// The service's bound filled with groups of connections in that order (the first opened idle longest); a
// newcomer of `newcomer` is answered in the place of the first connection of `ends`, or refused where
// that is null.
struct FilledBound {
    size_t bound;
    std::vector<Group> held;
    const char* newcomer;
    const char* ends;
};

// Addresses holding fewer than sixteen each may fill the places kept for such too, as shops do: a
// newcomer of an address holding few then ends the longest idle answered connection of the address
// holding the most, when that one holds many, so that every address holding few would be needed to
// refuse it. A shop's few are never ended, nor does an address of many end another's.
TEST_F(EngineTest, PastTheBoundOnAllConnectionsAnAddressHoldingManyMakesWayForOneHoldingFew) {
    const std::vector<FilledBound> rows = {
        // The kept places taken by two addresses holding one each, the rest by one holding many.
        {2 * kKeptFor, {{"127.0.0.2", 30}, {"127.0.0.1", 1}, {"127.0.0.3", 1}}, "127.0.0.4", "127.0.0.2"},
        // Taken by addresses holding fifteen each: a newcomer of an address holding none is answered.
        {4 * kKeptFor, {{"127.0.0.2", 34}, {"127.0.0.3", 15}, {"127.0.0.4", 15}}, "127.0.0.1", "127.0.0.2"},
        // The address holding the most gives way, not the one idle longest.
        {3 * kKeptFor, {{"127.0.0.3", 17}, {"127.0.0.2", 20}, {"127.0.0.4", 11}}, "127.0.0.5", "127.0.0.2"},
        // Shops only: none holds many, and none of theirs is ended.
        {2 * kKeptFor, {{"127.0.0.2", 15}, {"127.0.0.3", 15}, {"127.0.0.4", 2}}, "127.0.0.1", nullptr},
        // The address of many itself ends none of another's.
        {4 * kKeptFor, {{"127.0.0.3", 17}, {"127.0.0.2", 34}, {"127.0.0.4", 13}}, "127.0.0.2", nullptr},
        // One that never asked, of an address holding one, goes before any answered one.
        {2 * kKeptFor, {{"127.0.0.2", 30}, {"127.0.0.1", 1}, {"127.0.0.3", 1, false}}, "127.0.0.4", "127.0.0.3"},
    };
    for (const FilledBound& row : rows) {
        std::string trace = "bound " + std::to_string(row.bound) + ":";
        for (const Group& g : row.held) trace += " " + std::to_string(g.count) + " of " + g.from;
        SCOPED_TRACE(trace + ", a newcomer of " + row.newcomer);
        start(bounded(100, row.bound));
        StopFirst stopFirst{engine};
        std::vector<std::unique_ptr<Clients>> held;
        for (const Group& g : row.held) {
            held.push_back(std::make_unique<Clients>());
            for (size_t i = 0; i < g.count; ++i) {
                const int fd = held.back()->open(connect(0, 0, g.from));
                if (g.answered) {
                    ASSERT_EQ(statusOf(fd, 2), "HTTP/1.1 200 OK") << g.from << " " << i;
                }
            }
            ASSERT_TRUE(waitUntil([&] { return engine->connectionsFrom(g.from) == g.count; })) << g.from;
        }
        Clients newcomer;
        const std::string status = statusOf(newcomer.open(connect(0, 0, row.newcomer)), 2);
        EXPECT_EQ(status, row.ends ? "HTTP/1.1 200 OK" : "HTTP/1.1 503 Service Unavailable");
        EXPECT_EQ(engine->evicted(), row.ends ? 1u : 0u);
        for (size_t a = 0; a < row.held.size(); ++a) {
            const Group& g = row.held[a];
            for (size_t i = 0; i < g.count; ++i) {
                const int fd = held[a]->fds[i];
                if (row.ends && std::string(g.from) == row.ends && i == 0) EXPECT_TRUE(endedByService(fd)) << g.from << " " << i << " must end";
                else EXPECT_TRUE(stillOpen(fd)) << g.from << " " << i << " must stay";
            }
        }
        engine->stop();
        engine.reset();
    }
}

// At the bound on all connections, filled by another address's idle ones (each address under its own
// bound), a call is answered in the place of the busiest address's longest idle connection.
TEST_F(EngineTest, AtTheBoundOnAllConnectionsACallTakesTheBusiestAddresssIdlePlace) {
    start(bounded(100, 12));
    Clients idle;
    idle.open(connect(0, 0, "127.0.0.2"));   // the longest idle: taken before the others are opened
    ASSERT_TRUE(waitUntil([&] { return engine->connectionsFrom("127.0.0.2") == 1; }));
    for (int i = 0; i < 8; ++i) idle.open(connect(0, 0, "127.0.0.2"));
    ASSERT_TRUE(waitUntil([&] { return engine->connectionsFrom("127.0.0.2") == 9; }));
    for (int i = 0; i < 3; ++i) idle.open(connect(0, 0, "127.0.0.3"));
    ASSERT_TRUE(waitUntil([&] { return engine->connectionsFrom("127.0.0.3") == 3; }));

    Clients caller;
    EXPECT_EQ(statusOf(caller.open(connect(0, 0, "127.0.0.1")), 2), "HTTP/1.1 200 OK");
    EXPECT_TRUE(endedByService(idle.fds[0])) << "127.0.0.2's longest idle makes way";
    EXPECT_EQ(engine->connectionsFrom("127.0.0.2"), 8u);
    EXPECT_EQ(engine->connectionsFrom("127.0.0.3"), 3u);
    EXPECT_EQ(engine->connectionsFrom("127.0.0.1"), 1u);
    EXPECT_EQ(engine->evicted(), 1u);
}

// What a connection with a place does, as a test opens it: a request trickled in, answers never read,
// a connection that never asked, one answered and idle now.
enum class Does { Trickles, TakesNothing, NeverAsks, Answered };

const char* nameOf(Does does) {
    switch (does) {
        case Does::Trickles: return "trickles";
        case Does::TakesNothing: return "takes nothing";
        case Does::NeverAsks: return "never asks";
        case Does::Answered: return "answered";
    }
    return "?";
}

struct Held {
    Does does;
    const char* from;
};

// Who gives way to a newcomer past a bound: the connections `held` fill it, opened in that order, and
// have each had the time to show what they do; the newcomer from `newcomer` ends `ends` (an index of
// `held`), or none and is refused.
struct GivesWay {
    const char* at;   // which bound
    std::vector<Held> held;
    const char* newcomer;
    int ends;         // -1: none, the newcomer is refused
};

// A row for each pair of kinds at an address's bound, the one that must end opened last (so that an
// order by age alone would choose the other), and at the service's bound, with two addresses.
TEST_F(EngineTest, WhoGivesWayToANewcomerPastABound) {
    using namespace std::chrono_literals;
    const char* one = "127.0.0.1";
    const auto address = [](int n) { return n == 2 ? "127.0.0.2" : n == 3 ? "127.0.0.3" : "127.0.0.4"; };
    const std::vector<GivesWay> rows = {
        {"address", {{Does::TakesNothing, one}, {Does::Trickles, one}}, one, 1},
        {"address", {{Does::NeverAsks, one}, {Does::Trickles, one}}, one, 1},
        {"address", {{Does::Answered, one}, {Does::Trickles, one}}, one, 1},
        {"address", {{Does::NeverAsks, one}, {Does::TakesNothing, one}}, one, 1},
        {"address", {{Does::Answered, one}, {Does::TakesNothing, one}}, one, 1},
        {"address", {{Does::Answered, one}, {Does::NeverAsks, one}}, one, 1},
        {"address", {{Does::Answered, one}, {Does::Answered, one}}, one, -1},
        // The address holding the most gives way first, whatever the kinds; answered ones never, even to
        // an address holding none (a shop's few behind one router keep theirs).
        {"service", {{Does::NeverAsks, address(2)}, {Does::NeverAsks, address(2)}, {Does::NeverAsks, address(2)},
                     {Does::Trickles, address(3)}}, address(4), 0},
        {"service", {{Does::Trickles, address(3)}, {Does::Answered, address(2)}, {Does::Answered, address(2)},
                     {Does::Answered, address(2)}}, address(4), 0},
        {"service", {{Does::Answered, address(2)}, {Does::Answered, address(2)}, {Does::Answered, address(2)},
                     {Does::Answered, address(3)}}, address(4), -1},
        {"service", {{Does::Answered, address(2)}, {Does::Answered, address(2)}, {Does::Answered, address(3)},
                     {Does::Answered, address(3)}}, address(4), -1},
    };
    for (const GivesWay& row : rows) {
        std::string trace = std::string("at the ") + row.at + "'s bound:";
        for (const Held& h : row.held) trace += std::string(" ") + nameOf(h.does) + " (" + h.from + ")";
        SCOPED_TRACE(trace);
        start(std::string(row.at) == "address" ? bounded(row.held.size()) : bounded(100, row.held.size()));
        StopFirst stopFirst{engine};
        Clients clients;
        for (const Held& h : row.held) {
            const int fd = clients.open(connect(h.does == Does::TakesNothing ? 4096 : 0, 1400, h.from));
            switch (h.does) {
                case Does::Trickles: ASSERT_GE(trickler(fd), 0); break;
                case Does::TakesNothing: ASSERT_TRUE(ServiceFixtureBase::sendAll(fd, getOf(kLarge))); break;
                case Does::NeverAsks: break;
                case Does::Answered: ASSERT_EQ(statusOf(fd, 2), "HTTP/1.1 200 OK"); break;
            }
            // One at a time, so that the order they were opened in is the order the service took them.
            const size_t placed = &h - row.held.data() + 1;
            ASSERT_TRUE(waitUntil([&] {
                size_t n = 0;
                for (const char* ip : {"127.0.0.1", "127.0.0.2", "127.0.0.3"}) n += engine->connectionsFrom(ip);
                return n == placed;
            }));
        }
        std::this_thread::sleep_for(kTakerShown);
        const int newcomer = clients.open(connect(0, 0, row.newcomer));
        EXPECT_EQ(statusOf(newcomer, 2), row.ends < 0 ? "HTTP/1.1 503 Service Unavailable" : "HTTP/1.1 200 OK");
        // A client that takes nothing sees no end behind the answer it left unread: which one ended shows
        // on the others, one ending at most.
        EXPECT_EQ(engine->evicted(), row.ends < 0 ? 0u : 1u);
        for (size_t i = 0; i < row.held.size(); ++i) {
            if (row.held[i].does == Does::TakesNothing) continue;
            if (static_cast<int>(i) == row.ends) EXPECT_TRUE(endedByService(clients.fds[i])) << i << " must end";
            else EXPECT_TRUE(stillOpen(clients.fds[i])) << i << " must stay";
        }
        engine->stop();
        engine.reset();
    }
}

// A request whose `lead` is sent at once, then `bytes` more at `rate` a second (a step every tenth of a
// second on a fixed schedule, so that a late step catches up and none runs ahead), then `tail`: the
// status of its answer, or "ended" when the service ended it first, which the wait between two steps
// sees as it comes.
std::string statusOfPaced(int fd, const std::string& lead, size_t bytes, size_t rate, const std::string& tail) {
    if (!ServiceFixtureBase::sendAll(fd, lead)) return "ended";
    const auto began = Clock::now();
    for (size_t sent = 0, step = 1; sent < bytes; ++step) {
        const auto next = began + std::chrono::milliseconds(100 * step);
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::max<long long>(wait, 0))) == 1) return "ended";
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - began).count();
        const size_t due = std::min(bytes, static_cast<size_t>(us) * rate / 1000000);
        if (due > sent && !ServiceFixtureBase::sendAll(fd, std::string(due - sent, 'b'))) return "ended";
        sent = std::max(sent, due);
    }
    if (!ServiceFixtureBase::sendAll(fd, tail)) return "ended";
    std::string in;
    const auto answers = ServiceFixtureBase::readAnswers(fd, 1, in, 15000);
    return answers.empty() ? std::string("ended") : answers[0].status;
}

// A body still coming at a fair pace has more time than the request time, a second for each second's
// worth of it at that pace: a phone's picture on a slow line. One coming slower is ended at the request
// time (given the time it has come at, it would last till its end), and a head keeps its time whatever
// its pace.
TEST_F(EngineTest, ABodyComingAtAFairPaceOutlastsTheRequestTimeAndATrickledOneDoesNot) {
    using namespace std::chrono_literals;
    Connections::Limits limits = bounded(100);
    limits.request = 1s;
    start(limits);
    const size_t fair = limits.minSendRate / 8;
    struct Paced {
        const char* what;
        bool body;
        size_t rate;
        double requestTimes;   // how long it comes, in request times
        const char* status;
    };
    for (const Paced& row : std::vector<Paced>{
             {"a body at twice the fair pace", true, 2 * fair, 3, "HTTP/1.1 200 OK"},
             {"a body at half the fair pace", true, fair / 2, 1.8, "ended"},
             {"a head at twice the fair pace", false, 2 * fair, 3, "ended"},
         }) {
        SCOPED_TRACE(row.what);
        const size_t bytes = static_cast<size_t>(row.requestTimes * static_cast<double>(row.rate) *
                                                 std::chrono::duration<double>(limits.request).count());
        Clients client;
        const int fd = client.open(connect());
        if (row.body)
            EXPECT_EQ(statusOfPaced(fd, "POST / HTTP/1.1\r\nContent-Length: " + std::to_string(bytes) + "\r\n\r\n", bytes,
                                    row.rate, ""),
                      row.status);
        else
            EXPECT_EQ(statusOfPaced(fd, "GET /2 HTTP/1.1\r\nX-Long: ", bytes, row.rate, "\r\n\r\n"), row.status);
    }
}

// A reader taking its answer slowly in its first two seconds (a small window opening in steps) keeps
// its place at its address's bound, as the output budget's cut spares it: a newcomer among it and one
// answered and idle is refused. Answered only once those seconds had run (a loaded machine), the
// newcomer shows nothing, and the test says so.
TEST_F(EngineTest, AReaderSlowInItsFirstTwoSecondsKeepsItsPlace) {
    using namespace std::chrono_literals;
    start(bounded(2));
    Clients clients;
    ASSERT_EQ(statusOf(clients.open(connect(0, 0, "127.0.0.1")), 2), "HTTP/1.1 200 OK");
    const auto began = Clock::now();
    const int reader = clients.open(connect(4096, 1400, "127.0.0.1"));
    ASSERT_TRUE(ServiceFixtureBase::sendAll(reader, getOf(kLarge)));
    std::atomic<size_t> progress{0};
    clients.threads.emplace_back([reader, &progress] { readAt(reader, 1, 2000, 512, 15000, 0ms, &progress); });
    // Its pace shows from its second look at what it took (some 0.85 s after its answer began): a quarter
    // of a fair one. Its reading says when that has passed: 2,400 bytes at its pace are 1.2 s. The
    // service hears nothing of it while its kernel holds what it reads, so the test looks itself.
    const auto deadline = Clock::now() + 60s;
    while (progress.load() < 2400 && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_GE(progress.load(), 2400u);
    const int newcomer = clients.open(connect(0, 0, "127.0.0.1"));
    ASSERT_TRUE(waitUntil([&] { return engine->parked() == 1; }));
    const std::string status = statusOf(newcomer, 2);
    if (Clock::now() - began >= kNothingJudged) GTEST_SKIP() << "the newcomer was answered after the reader could be judged";
    EXPECT_EQ(status, "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(engine->evicted(), 0u);
}

// A phone's kept-alive connection, answered once, has sent part of its next request's head (a call
// split over two segments) when a newcomer of its address comes past the bound, which clients that call
// and idle as it does fill: none of them gives way, the newcomer is refused, and the phone's call, once
// whole, is answered on its connection.
TEST_F(EngineTest, AKeptConnectionSendingItsNextCallKeepsItsPlaceAmongClientsThatCallAsItDoes) {
    using namespace std::chrono_literals;
    start(bounded(4));
    Clients clients;
    const int phone = clients.open(connect(0, 0, "127.0.0.1"));
    ASSERT_EQ(statusOf(phone, 2), "HTTP/1.1 200 OK");
    for (int i = 0; i < 3; ++i) ASSERT_EQ(statusOf(clients.open(connect(0, 0, "127.0.0.1")), 2), "HTTP/1.1 200 OK");
    const int newcomer = clients.open(connect(0, 0, "127.0.0.1"));
    ASSERT_TRUE(waitUntil([&] { return engine->parked() == 1; }));
    // The phone has been idle longest when its next call begins.
    for (size_t i = 1; i < 4; ++i) ASSERT_EQ(statusOf(clients.fds[i], 2), "HTTP/1.1 200 OK");

    const auto began = Clock::now();
    ASSERT_TRUE(ServiceFixtureBase::sendAll(phone, "GET /2 HTTP/1.1\r\nX-Part: "));
    ASSERT_TRUE(waitUntil([&] { return engine->budget().held() > 0; })) << "the part never came";
    const std::string status = statusOf(newcomer, 2);
    // Its head had come for a second and more by the newcomer's turn on a loaded machine: then it may be
    // judged as trickled in, and the case is not shown.
    if (Clock::now() - began >= kShowTime) GTEST_SKIP() << "the newcomer was answered after the phone's call could be judged";
    EXPECT_EQ(status, "HTTP/1.1 503 Service Unavailable");
    ASSERT_TRUE(ServiceFixtureBase::sendAll(phone, "2\r\n\r\n"));
    std::string in;
    const auto answers = ServiceFixtureBase::readAnswers(phone, 1, in, 15000);
    ASSERT_EQ(answers.size(), 1u) << "the phone's connection ended";
    EXPECT_EQ(answers[0].status, "HTTP/1.1 200 OK");
    EXPECT_EQ(engine->evicted(), 0u);
    for (size_t i = 1; i < 4; ++i) EXPECT_EQ(statusOf(clients.fds[i], 2), "HTTP/1.1 200 OK") << i;
}

// Past the bound on all connections, every place but those kept for addresses holding few filled by
// answered connections of two addresses, a newcomer of one of them looks at a few of them, not at every
// one, and is refused.
TEST_F(EngineTest, PastTheBoundOnAllConnectionsANewcomerLooksAtAFewOfThem) {
    const size_t bound = 300, open = bound - bound / kKeptFor;
    start(bounded(1000, bound));
    Clients clients;
    for (size_t i = 0; i < open; ++i)
        ASSERT_EQ(statusOf(clients.open(connect(0, 0, i % 2 ? "127.0.0.2" : "127.0.0.3")), 2), "HTTP/1.1 200 OK") << i;
    ASSERT_TRUE(waitUntil([&] { return engine->connectionsFrom("127.0.0.2") + engine->connectionsFrom("127.0.0.3") == open; }));
    const size_t newcomers = 10;
    for (size_t i = 0; i < newcomers; ++i)
        EXPECT_EQ(statusOf(clients.open(connect(0, 0, "127.0.0.3")), 2), "HTTP/1.1 503 Service Unavailable") << i;
    EXPECT_GT(engine->candidatesLooked(), 0u);
    EXPECT_LE(engine->candidatesLooked(), newcomers * 32) << "more than a few connections looked at for each newcomer";
    EXPECT_EQ(engine->evicted(), 0u);
}

// Past the bound and the room for connections without a place, all of it filled with requests trickled
// in, a newcomer is not refused unheard: of those without a place, the one whose request has come
// slowest gives way, not the one there longest, nor the one that sent most. Opened from the most sent
// to the least, the slowest is the last: it sent its head's first line alone, some eighty times less
// than each other one, so that its pace is the least however long opening the others took, up to the
// twenty seconds the test allows.
TEST_F(EngineTest, AmongThoseWithoutAPlaceTheSlowestRequestGivesWayToANewcomer) {
    using namespace std::chrono_literals;
    start(bounded(2));   // and 16 past it
    Clients placed, parked;
    for (int i = 0; i < 2; ++i) ASSERT_GE(trickler(placed.open(connect(0, 0, "127.0.0.1"))), 0);
    ASSERT_TRUE(waitUntil([&] { return engine->connectionsFrom("127.0.0.1") == 2; }));
    size_t sent = 2 * kTrickled.size();
    const auto opening = Clock::now();
    for (size_t i = 0; i < 16; ++i) {
        const int fd = parked.open(connect(0, 0, "127.0.0.1"));
        ASSERT_GE(trickler(fd), 0);
        const size_t more = i < 15 ? 2048 + 64 * (16 - i) : 0;
        ASSERT_TRUE(ServiceFixtureBase::sendAll(fd, std::string(more, 'x')));
        sent += kTrickled.size() + more;
        ASSERT_TRUE(waitUntil([&] { return engine->parked() == i + 1; }));
    }
    // Each judged by what the service has read of it: held to the byte once every read's grant of the
    // budget is given back.
    ASSERT_TRUE(waitUntil([&] { return engine->budget().held() == sent; })) << engine->budget().held();
    if (Clock::now() - opening >= 20s) GTEST_SKIP() << "opening them took so long that another could be the slowest";
    const int newcomer = parked.open(connect(0, 0, "127.0.0.1"));
    ASSERT_TRUE(endedByService(parked.fds[15], 15000)) << "the slowest made way";
    for (size_t i = 0; i < 15; ++i) EXPECT_TRUE(stillOpen(parked.fds[i])) << i;
    EXPECT_EQ(statusOf(newcomer, 2), "HTTP/1.1 200 OK") << "it takes a placed trickler's place";
    EXPECT_EQ(engine->evicted(), 2u);
}

// A newcomer refused past a bound (every connection of its address answered and idle) leaves the room
// for connections without a place as it is told, not once its client has gone: clients refused that
// stay a moment, or open again at once, would otherwise fill that room with their ends, and the next
// connection would be refused unheard.
TEST_F(EngineTest, ANewcomerRefusedPastABoundLeavesTheRoomForThoseWithoutAPlaceAtOnce) {
    using namespace std::chrono_literals;
    start(bounded(2));   // and 16 past it
    Clients clients;
    for (int i = 0; i < 2; ++i) ASSERT_EQ(statusOf(clients.open(connect(0, 0, "127.0.0.1")), 2), "HTTP/1.1 200 OK");
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const int newcomer = clients.open(connect(0, 0, "127.0.0.1"));
        ASSERT_TRUE(waitUntil([&] { return engine->parked() == 1; }));
        // Its client stays, as a client that has not read the end yet does.
        EXPECT_EQ(statusOf(newcomer, 2), "HTTP/1.1 503 Service Unavailable");
        EXPECT_EQ(engine->parked(), 0u);
    }
    EXPECT_EQ(engine->refusedAtBound(), 16u);
}

// Connections an address may end for its newcomers are bounded over time: newcomers that come all at
// once past its bound, each with a connection that never asked to take the place of, end some of them
// and are refused beyond that; their clients, opening again and asking, cannot end the rest at the
// pace they open.
TEST_F(EngineTest, AnAddressEndsNoMoreThanItsShareOfConnectionsASecondForItsNewcomers) {
    using namespace std::chrono_literals;
    start(bounded(32));
    Clients idle, newcomers;
    for (int i = 0; i < 32; ++i) idle.open(connect(0, 0, "127.0.0.1"));
    ASSERT_TRUE(waitUntil([&] { return engine->connectionsFrom("127.0.0.1") == 32; }));
    for (int i = 0; i < 16; ++i) newcomers.open(connect(0, 0, "127.0.0.1"));
    ASSERT_TRUE(waitUntil([&] { return engine->parked() == 16; }));
    const auto began = Clock::now();
    for (int fd : newcomers.fds) ASSERT_TRUE(ServiceFixtureBase::sendAll(fd, getOf(2)));
    size_t answered = 0, refused = 0;
    for (int fd : newcomers.fds) {
        std::string in;
        const auto answers = ServiceFixtureBase::readAnswers(fd, 1, in, 15000);
        ASSERT_EQ(answers.size(), 1u);
        (answers[0].status == "HTTP/1.1 200 OK" ? answered : refused) += 1;
    }
    const double took = std::chrono::duration<double>(Clock::now() - began).count();
    EXPECT_EQ(engine->evicted(), answered);
    EXPECT_EQ(refused, 16 - answered);
    // Eight at once, and eight a second after.
    EXPECT_LE(static_cast<double>(answered), 8 + 8 * took) << "in " << took << " s";
    EXPECT_GE(answered, 8u);
}

// Out of descriptors, accepts fail until some come back: each failure is counted, the log has one line
// for them (a line a failure would flood it), and once descriptors are free the waiting clients are served.
TEST_F(EngineTest, AcceptsThatFailForWantOfDescriptorsAreLoggedOnceAndServedOnceThereAreSome) {
    using namespace std::chrono_literals;
    auto lines = std::make_shared<std::vector<std::string>>();
    auto linesMutex = std::make_shared<std::mutex>();
    start({10s, 30s, 30s, 64 * 1024, 16 << 20, 1 << 20, 64 << 20, 64 << 20}, [lines, linesMutex](const std::string& line) {
        std::lock_guard lock(*linesMutex);
        lines->push_back(line);
    });
    const int clients = 3;
    std::vector<int> socks;
    for (int i = 0; i < clients; ++i) socks.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    Clients owned;
    for (int fd : socks) ASSERT_GE(owned.open(fd), 0);

    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    std::vector<int> filler;
    struct Restore {
        rlimit limit;
        std::vector<int>& filler;
        ~Restore() {
            ::setrlimit(RLIMIT_NOFILE, &limit);
            for (int fd : filler) ::close(fd);
        }
    } restore{before, filler};
    // No descriptor left below the lowered limit: the ones free under it are taken too.
    rlimit lowered = before;
    lowered.rlim_cur = static_cast<rlim_t>(*std::max_element(socks.begin(), socks.end()) + 1);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    for (int fd; (fd = ::dup(socks[0])) >= 0;) filler.push_back(fd);
    ASSERT_EQ(errno, EMFILE);

    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    for (int fd : socks) {
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_TRUE(ServiceFixtureBase::sendAll(fd, getOf(2)));
    }
    ASSERT_TRUE(engine->waitUntil([&] { return engine->acceptFailures() >= 5; }, 30s));
    // Failures go on, with no line more.
    ASSERT_TRUE(engine->waitUntil([&] { return engine->acceptFailures() >= 10; }, 30s));

    ::setrlimit(RLIMIT_NOFILE, &before);
    for (int fd : socks) {
        std::string in;
        const auto answers = ServiceFixtureBase::readAnswers(fd, 1, in, 15000);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].status, "HTTP/1.1 200 OK");
    }
    std::lock_guard lock(*linesMutex);
    size_t about = 0;
    for (const std::string& line : *lines) about += line.find("cannot accept") != std::string::npos;
    EXPECT_EQ(about, 1u) << "of " << engine->acceptFailures() << " failures";
}

// Memory goes back to the system outside the sweep: a release that takes long keeps no connection past
// its deadline for as long as it takes.
TEST_F(EngineTest, AReleaseOfMemoryThatTakesLongStallsNoSweep) {
    using namespace std::chrono_literals;
    start({1s, 30s, 30s, 64 * 1024, 16 << 20, 1 << 20, 64 << 20, 64 << 20});
    std::mutex gate;
    std::condition_variable opened;
    bool open = false, began = false;
    const StopFirst stopFirst{engine};
    engine->releaseMemoryWith([&] {
        std::unique_lock lock(gate);
        began = true;
        opened.notify_all();
        opened.wait_for(lock, 60s, [&] { return open; });
    });
    struct Open {
        std::mutex& gate;
        std::condition_variable& opened;
        bool& open;
        ~Open() {
            std::lock_guard lock(gate);
            open = true;
            opened.notify_all();
        }
    } letGo{gate, opened, open};   // however the test ends, before the engine stops
    passLargeAnswers(40);
    {
        std::unique_lock lock(gate);
        ASSERT_TRUE(opened.wait_for(lock, 30s, [&] { return began; })) << "memory was never handed back";
    }
    // A request that never comes whole: ended at its deadline by a sweep while the release goes on.
    Clients slow;
    const int fd = slow.open(connect());
    ASSERT_TRUE(ServiceFixtureBase::sendAll(fd, "GET / HTTP/1.1\r\n"));
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 15000), 1) << "the connection outlived its deadline";
    char c;
    EXPECT_LE(::recv(fd, &c, 1, 0), 0);
}

// A release that comes due while a request waits for room in the output waits for it: a burst is
// answered first, and the memory goes back once it has passed.
TEST_F(EngineTest, AReleaseOfMemoryWaitsWhileARequestWaitsForRoom) {
    using namespace std::chrono_literals;
    // Readers that take their answers at 8 KB/s are never cut for them: the output stays full.
    start({30s, 30s, 30s, 1024, 16 << 20, 1 << 20, 64 << 20, 4 << 20});
    std::mutex seen;
    std::vector<size_t> waitingAtRelease;
    const StopFirst stopFirst{engine};
    engine->releaseMemoryWith([&] {
        std::lock_guard lock(seen);
        waitingAtRelease.push_back(engine->requestsWaitingForRoom());
    });
    const auto releases = [&] {
        std::lock_guard lock(seen);
        return waitingAtRelease.size();
    };
    passLargeAnswers(40);
    ASSERT_TRUE(engine->waitUntil([&] { return releases() >= 1; }, 30s));
    // The first release is followed by another once connections that were ending have freed theirs.
    Clients readers;
    // The kernel takes a little of each answer: five fill the budget of four.
    for (int i = 0; i < 5; ++i) {
        const int fd = readers.open(connect(4096, 1400));
        ASSERT_TRUE(ServiceFixtureBase::sendAll(fd, getOf(kLarge)));
        readers.threads.emplace_back([fd] { readAt(fd, 1, 8 * 1000, 4096); });
    }
    ASSERT_TRUE(waitUntil([&] { return engine->unsentOutput() >= (4 << 20); }));
    Clients waiting;
    const int fd = waiting.open(connect());
    ASSERT_TRUE(ServiceFixtureBase::sendAll(fd, getOf(1000)));
    ASSERT_TRUE(waitUntil([&] { return engine->requestsWaitingForRoom() == 1; }));
    // Until the second release is due (or, made at once, has run).
    ASSERT_TRUE(engine->waitUntil([&] { return engine->memoryReleaseDue() || releases() >= 2; }, 30s));
    EXPECT_EQ(engine->requestsWaitingForRoom(), 1u) << "the request no longer waits: the wait shows nothing";
    for (int r : readers.fds) ::shutdown(r, SHUT_RDWR);
    std::string in;
    ASSERT_EQ(ServiceFixtureBase::readAnswers(fd, 1, in, 15000).size(), 1u);
    ASSERT_TRUE(engine->waitUntil([&] { return releases() >= 2; }, 30s)) << "the release never came";
    std::lock_guard lock(seen);
    for (size_t i = 0; i < waitingAtRelease.size(); ++i) EXPECT_EQ(waitingAtRelease[i], 0u) << "release " << i;
}

// A connection whose answer goes out in the very turn in which its next request finds the output full
// waits as one holding no output, not queued behind the answer it no longer has.
TEST_F(EngineTest, ARequestThatWaitsOnceItsConnectionsAnswerWentOutWaitsAsHoldingNone) {
    using namespace std::chrono_literals;
    // Readers that take their answers at 8 KB/s are never cut for them: the output stays full.
    start({30s, 30s, 30s, 1024, 16 << 20, 1 << 20, 64 << 20, 4 << 20});
    Clients asker;
    const int fd = asker.open(connect(4096, 1400));
    const size_t first = 512 << 10;   // more than the kernel takes at once: the service holds the rest
    ASSERT_TRUE(ServiceFixtureBase::sendAll(fd, getOf(first)));
    ASSERT_TRUE(waitUntil([&] { return engine->unsentOutput() > 0; }));
    // A reader taking 6 MiB at 8 KB/s keeps the output over its budget for minutes.
    Clients reader;
    const int r = reader.open(connect(4096, 1400));
    ASSERT_TRUE(ServiceFixtureBase::sendAll(r, getOf(6 << 20)));
    reader.threads.emplace_back([r] { readAt(r, 1, 8 * 1000, 4096); });
    ASSERT_TRUE(waitUntil([&] { return engine->unsentOutput() >= (5 << 20); }));
    // Polled only for room to write while its answer goes out, the connection reads its next request in
    // the turn that sends the last of the answer.
    ASSERT_TRUE(ServiceFixtureBase::sendAll(fd, getOf(2)));
    ASSERT_EQ(readAt(fd, 1, 1 << 30, 1 << 16).answers.size(), 1u);
    ASSERT_TRUE(waitUntil([&] { return engine->requestsWaitingForRoom() == 1; }));
    EXPECT_EQ(engine->waitingFrom("127.0.0.1", 2), 0u) << "ranked by what it held before the turn";
    EXPECT_EQ(engine->waitingFrom("127.0.0.1", 1), 1u) << "its last answer was large";
    ::shutdown(r, SHUT_RDWR);
    std::string in;
    const auto answers = ServiceFixtureBase::readAnswers(fd, 1, in, 15000);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].body, "aa");
}

// The part of the request budget for large bodies is shared by the addresses holding request bytes: one
// that holds its share of it reads no more of it while another holds some, and draws only on the part
// kept for small calls; alone, an address may take all of it.
TEST(RequestBudgetTest, AnAddressTakesNoMoreOfThePartForLargeBodiesThanItsShare) {
    const size_t kib = 1024, mib = 1024 * kib;
    struct Case {
        const char* what;
        size_t held;      // held across the service, all by the asking address
        size_t sharers;   // addresses holding request bytes, the asking one among them
        size_t granted;   // of 1 MiB asked for by a new connection of that address
    } cases[] = {
        {"alone, with room", 4 * mib, 1, 1 * mib},
        {"alone, the part for large bodies full", 6 * mib, 1, 64 * kib},
        {"one of two, under its share", 2 * mib, 2, 1 * mib},
        {"one of two, near its share", 2 * mib + 512 * kib, 2, 512 * kib},
        {"one of two, at its share", 3 * mib, 2, 64 * kib},
        {"one of three, past its share", 3 * mib, 3, 64 * kib},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RequestBudget budget(8 * mib);   // 6 MiB for large bodies, 2 MiB kept for small calls
        for (size_t taken = 0; taken < c.held;) taken += budget.take(c.held - taken, 0);
        ASSERT_EQ(budget.held(), c.held);
        EXPECT_EQ(budget.take(1 * mib, 0, {c.held, c.sharers}), c.granted);
    }
}

}  // namespace
}  // namespace plumet::service::test
