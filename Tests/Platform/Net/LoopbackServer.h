#pragma once
// Test servers on the loopback address: an httplib server with scripted answers and recorded
// requests, and a raw one that keeps the request bytes exactly as they came.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/NSRunLoop.h"
#include "Net/HTTPWorkUnderWay.h"

// What a test waits for without running the main loop happens on another thread: a test server
// receiving or holding a request, or the network thread ending a round of its work. Each says so
// here, and a wait looks at its condition again only then.
class TestActivity {
public:
    static TestActivity& shared() {
        static auto* activity = new TestActivity();  // never destroyed: the network thread may still tell it
        return *activity;
    }
    void happened() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++rounds_;
        }
        changed_.notify_all();
    }
    // Until `done` holds, or `realLimit` seconds pass with no sign of it; `done` is never called
    // with this lock held, so it may take the servers' own.
    bool waitUntil(const std::function<bool()>& done, double realLimit) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realLimit);
        for (;;) {
            uint64_t seen = 0;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                seen = rounds_;
            }
            if (done()) return true;
            std::unique_lock<std::mutex> lock(mutex_);
            if (!changed_.wait_until(lock, deadline, [&] { return rounds_ != seen; })) return done();
        }
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t rounds_ = 0;
};

struct RecordedRequest {
    std::string method;
    std::string path;
    httplib::Headers headers;
    std::string body;
    std::string header(const std::string& name) const {
        auto it = headers.find(name);
        return it == headers.end() ? "" : it->second;
    }
};

class LoopbackServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    LoopbackServer() {
        auto route = [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); };
        server_.Get(".*", route);
        server_.Post(".*", route);
        server_.set_keep_alive_max_count(1);  // one request per connection: stop() need not wait for idle ones
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() before the server runs would be ignored and leave listen() blocked forever.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!server_.is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!server_.is_running()) ADD_FAILURE() << "the loopback server did not start";
    }
    ~LoopbackServer() { stop(); }

    void stop() {
        release();
        if (thread_.joinable()) {
            server_.stop();
            thread_.join();
        }
    }

    int port() const { return port_; }
    std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    void setHandler(Handler h) {
        std::lock_guard<std::mutex> lock(mutex_);
        handler_ = std::move(h);
    }
    // Answers only after release() (or stop()): a server that never answers in time.
    void holdAnswers() {
        std::lock_guard<std::mutex> lock(mutex_);
        holding_ = true;
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            holding_ = false;
        }
        cv_.notify_all();
    }

    std::vector<RecordedRequest> requests() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    size_t requestCount() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_.size();
    }

private:
    void handle(const httplib::Request& req, httplib::Response& res) {
        Handler h;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            requests_.push_back({req.method, req.path, req.headers, req.body});
            TestActivity::shared().happened();
            cv_.wait(lock, [this] { return !holding_; });
            h = handler_;
        }
        if (h) h(req, res);
        else res.set_content("ok", "text/plain");
    }

    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool holding_ = false;
    Handler handler_;
    std::vector<RecordedRequest> requests_;
};

// A socket listening on a free loopback port, which is stored in `port`.
inline int listenOnLoopback(int backlog, int& port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd, backlog);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

// Accepts one connection, keeps the request's bytes as sent and answers with a fixed reply.
class RawLoopbackServer {
public:
    explicit RawLoopbackServer(std::string reply) : reply_(std::move(reply)) {
        fd_ = listenOnLoopback(1, port_);
        thread_ = std::thread([this] { serveOne(); });
    }
    ~RawLoopbackServer() {
        ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::string received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    // The header lines in the order they came, without the request line.
    std::vector<std::string> headerLines() {
        std::string raw = received();
        std::vector<std::string> lines;
        size_t end = raw.find("\r\n\r\n");
        size_t pos = raw.find("\r\n");
        while (pos != std::string::npos && pos < end) {
            size_t next = raw.find("\r\n", pos + 2);
            lines.push_back(raw.substr(pos + 2, next - pos - 2));
            pos = next;
        }
        return lines;
    }

private:
    void serveOne() {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        std::string data;
        char buf[4096];
        size_t want = std::string::npos;
        while (data.size() < want) {
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            data.append(buf, static_cast<size_t>(n));
            size_t end = data.find("\r\n\r\n");
            if (end != std::string::npos && want == std::string::npos) {
                size_t length = 0;
                size_t cl = data.find("Content-Length: ");
                if (cl != std::string::npos && cl < end) length = std::stoul(data.substr(cl + 16));
                want = end + 4 + length;
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            received_ = data;
        }
        ::send(c, reply_.data(), reply_.size(), MSG_NOSIGNAL);
        ::close(c);
    }

    std::string reply_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::string received_;
};

// A loopback port with nothing listening on it.
inline int closedLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Runs the main run loop until `done` holds; the bound only guards against a hang.
inline bool runMainLoopUntil(const std::function<bool()>& done) {
    return NSRunLoop::mainRunLoop().runUntil(done, 60);
}

// The rounds of work the network thread has ended, counted once a wait below began.
inline std::atomic<uint64_t>& networkRoundsEnded() {
    static std::atomic<uint64_t> ended{0};
    return ended;
}

// Waits, without running the main loop, until the network thread or a test server has done
// something; the bound only guards against a hang.
inline bool waitWithoutRunning(const std::function<bool()>& done) {
    static const bool observing = [] {
        HTTPSetWorkRoundObserver([] {
            ++networkRoundsEnded();
            TestActivity::shared().happened();
        });
        return true;
    }();
    (void)observing;
    return TestActivity::shared().waitUntil(done, 60);
}

// Waits, without running the main loop, until the network thread has ended the round it is in (or
// its next one): all it had taken before the call is then done, and posted.
inline bool waitForTheNetworkRoundToEnd() {
    waitWithoutRunning([] { return true; });
    const uint64_t seen = networkRoundsEnded();
    return waitWithoutRunning([seen] { return networkRoundsEnded() > seen; });
}
