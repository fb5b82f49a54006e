#pragma once
// A raw HTTP/1.1 server on the loopback address that counts its connections: it answers every
// request of a connection in turn (the body names the request's path and the connection), can
// close each connection after its answer without saying so, can hold an answer halfway, and can
// answer a path on fresh connections only.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackServer.h"

class KeepAliveServer {
public:
    KeepAliveServer() {
        fd_ = listenOnLoopback(16, port_);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }
    ~KeepAliveServer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            holding_ = false;
            for (int c : open_) ::shutdown(c, SHUT_RDWR);
        }
        cv_.notify_all();
        ::shutdown(fd_, SHUT_RDWR);
        acceptor_.join();
        for (auto& t : workers_) t.join();
        for (int c : open_) ::close(c);
        ::close(fd_);
    }

    std::string url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

    // Each connection ends after its first answer, with no "Connection: close" to warn the client.
    void closeAfterEachAnswer(bool on) { closeAfterAnswer_ = on; }
    // Answers to `path` send their header and half their body, then wait for release().
    void holdHalfway(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        holdPath_ = path;
        holding_ = true;
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            holding_ = false;
        }
        cv_.notify_all();
    }
    bool isHolding() const { return heldNow_; }
    // Each answer waits this long (so that exchanges started together each open a connection).
    void delayAnswers(int ms) { delayMs_ = ms; }
    // A request for `path` on a connection that has served before is met with a closed connection.
    void freshConnectionsOnly(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        freshOnlyPath_ = path;
    }

    int connections() const { return connections_; }
    int requests() const { return requests_; }
    std::vector<std::string> methods() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return methods_;
    }

    // The body of the answer to `path` on connection number `connection` (from 1).
    static std::string bodyFor(const std::string& path, int connection) {
        return "answer to " + path + " on connection " + std::to_string(connection) + std::string(2000, '.');
    }

private:
    void acceptLoop() {
        for (;;) {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) {
                ::close(c);
                return;
            }
            open_.push_back(c);
            const int number = ++connections_;
            workers_.emplace_back([this, c, number] { serve(c, number); });
        }
    }

    void serve(int c, int number) {
        std::string data;
        char buf[4096];
        int served = 0;
        for (;;) {
            size_t end;
            while ((end = data.find("\r\n\r\n")) == std::string::npos) {
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) return;
                data.append(buf, static_cast<size_t>(n));
            }
            size_t length = 0;
            if (size_t cl = data.find("Content-Length: "); cl != std::string::npos && cl < end)
                length = std::stoul(data.substr(cl + 16));
            while (data.size() < end + 4 + length) {
                ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) return;
                data.append(buf, static_cast<size_t>(n));
            }
            const size_t pathStart = data.find(' ') + 1;
            const std::string path = data.substr(pathStart, data.find(' ', pathStart) - pathStart);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                methods_.push_back(data.substr(0, pathStart - 1));
            }
            data.erase(0, end + 4 + length);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (served > 0 && path == freshOnlyPath_) {
                    ::shutdown(c, SHUT_RDWR);
                    return;
                }
            }
            ++served;
            ++requests_;
            if (delayMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_.load()));

            const std::string body = bodyFor(path, number);
            const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\n\r\n";
            std::string reply = head + body;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                if (holding_ && path == holdPath_) {
                    const std::string first = reply.substr(0, head.size() + body.size() / 2);
                    ::send(c, first.data(), first.size(), MSG_NOSIGNAL);
                    reply.erase(0, first.size());
                    heldNow_ = true;
                    TestActivity::shared().happened();
                    cv_.wait(lock, [this] { return !holding_; });
                    heldNow_ = false;
                }
            }
            ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
            if (closeAfterAnswer_) {
                ::shutdown(c, SHUT_RDWR);
                return;
            }
        }
    }

    int fd_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::vector<std::thread> workers_;
    std::vector<int> open_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::string> methods_;
    bool stopping_ = false;
    bool holding_ = false;
    std::string holdPath_;
    std::string freshOnlyPath_;
    std::atomic<int> delayMs_{0};
    std::atomic<bool> heldNow_{false};
    std::atomic<bool> closeAfterAnswer_{false};
    std::atomic<int> connections_{0};
    std::atomic<int> requests_{0};
};
