#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include "Foundation/JobFailure.h"
#include "Net/HTTPExchange.h"

// What the network thread needs of one exchange: a snapshot of the request and the raw answer.
struct HTTPTransfer {
    std::string url;
    std::string method;
    HTTPHeaders headers;
    std::string body;
    long timeoutMs = 10000;
    bool verifyCertificate = true;
    bool followRedirects = true;
    size_t maxResponseBytes = 0;   // 0: no limit

    // Written on the network thread before `done` is set; read on the main thread after delivery.
    long status = 0;
    std::string statusLine;
    HTTPHeaders responseHeaders;
    std::string bytes;
    int curlCode = 0;
    std::string curlMessage;
    bool tooLarge = false;

    // Runs on the network thread with the finished transfer, instead of a report to the main run
    // loop (for work that stays off the main thread, such as decoding a picture).
    std::function<void(HTTPTransfer&)> onNetworkThread;
    // Told, on the network thread, when onNetworkThread threw (or the transfer could not be started).
    std::function<void(const JobFailure&)> onNetworkThreadFailed;
    // Set on the network thread when its work for the exchange threw: the exchange then fails with it.
    std::optional<JobFailure> failed;
    // The exchange's answer reader, run on the network thread before the report is queued, and what
    // it made of the answer; the charset for a text that names none.
    HTTPExchange::AnswerReader reader;
    std::shared_ptr<void> read;
    std::string defaultEncoding;

    std::atomic<bool> done{false};
    std::atomic<bool> cancelled{false};
    // Keeps the exchange alive while in flight; only the network thread touches it after submit.
    std::shared_ptr<HTTPExchange> owner;
};

// The error of a finished transfer (nullopt when it has an answer, whatever its status).
std::optional<NetError> transferError(const HTTPTransfer& transfer);

// The one network thread: a libcurl multi handle fed through a queue. Easy handles are reused and
// connections kept alive in the multi handle's cache.
class HTTPClient {
public:
    static HTTPClient& shared();
    ~HTTPClient();

    // The start is reported to the owner (if any) on the main run loop, then the result.
    void submit(std::shared_ptr<HTTPTransfer> transfer);
    void cancel(std::shared_ptr<HTTPTransfer> transfer);
    // Performs the transfer on the calling thread.
    void perform(const std::shared_ptr<HTTPTransfer>& transfer);
    // Work that must stay off the main thread (disk reads of the image cache). A job that throws is
    // logged and dropped, and `failed` (if given) is told on the network thread.
    void runOnNetworkThread(std::function<void()> job, std::function<void(const JobFailure&)> failed = nullptr);
    // How many times the network thread has been asked to wake (each a system call and a thread
    // switch), for tests that check a path does not.
    uint64_t wakeups() const { return wakeups_.load(std::memory_order_relaxed); }
    // Runs on the network thread between a result's post and the mark that the transfer is done,
    // for tests that hold the thread there (a busy machine may stop it there for a while).
    void setResultPostedHook(std::function<void()> hook);

private:
    HTTPClient();
    void ensureThread();
    void loop();
    void wake();

    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::atomic<uint64_t> wakeups_{0};
};
