#include "HTTPClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>

#include "Foundation/NSRunLoop.h"
#include "Net/HTTPWorkUnderWay.h"

// Hands the main-thread reports to the exchange's private side.
struct HTTPDelivery {
    static void started(const std::shared_ptr<HTTPExchange>& exchange) { exchange->deliverStarted(); }
    static void result(const std::shared_ptr<HTTPExchange>& exchange, HTTPTransfer& transfer) {
        exchange->deliverResult(transfer);
    }
    static void read(HTTPTransfer& transfer) { HTTPExchange::readAnswer(transfer); }
};

namespace {

// Enough for the transfers an app has under way at once; more are made and let go as needed.
constexpr size_t kIdleHandles = 8;
constexpr long kIdleConnections = 4;

struct Active {
    std::shared_ptr<HTTPTransfer> transfer;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {0};
};

// What a callback throws must not unwind through libcurl's frames: the transfer ends with a write
// error instead, failed with the reason, and lets go of the answer it had so far.
size_t failTransfer(HTTPTransfer* t, const char* who) noexcept {
    t->failed = jobFailed(who);
    std::string().swap(t->bytes);
    return CURL_WRITEFUNC_ERROR;
}

size_t appendBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<HTTPTransfer*>(user);
    // Past the limit the transfer ends (curl reports a write error) instead of growing without bound.
    if (t->maxResponseBytes && t->bytes.size() + size * count > t->maxResponseBytes) {
        t->tooLarge = true;
        return 0;
    }
    // Grown in steps that never pass the limit, so a bounded answer never holds more than it.
    const size_t needed = t->bytes.size() + size * count;
    if (t->maxResponseBytes && needed > t->bytes.capacity())
        t->bytes.reserve(std::min(t->maxResponseBytes, std::max(needed, 2 * t->bytes.capacity())));
    t->bytes.append(data, size * count);
    return size * count;
}

size_t writeBody(char* data, size_t size, size_t count, void* user) noexcept {
    try {
        return appendBody(data, size, count, user);
    } catch (...) {
        return failTransfer(static_cast<HTTPTransfer*>(user), "the network thread's reading of an answer");
    }
}

bool equalsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

size_t appendHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<HTTPTransfer*>(user);
    std::string line = trim(std::string(data, size * count));
    if (line.rfind("HTTP/", 0) == 0) {
        // A new status line (after a redirect or an interim answer) starts a new header block.
        t->statusLine = line;
        t->responseHeaders.clear();
    } else if (auto colon = line.find(':'); colon != std::string::npos) {
        t->responseHeaders.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
        // An answer that says it is longer than the limit is refused before any of its body comes
        // (a redirect's own body is not kept, whatever its length).
        const auto& [name, value] = t->responseHeaders.back();
        const size_t code = t->statusLine.find(' ');
        const bool redirect = code != std::string::npos && t->statusLine.compare(code + 1, 1, "3") == 0;
        if (t->maxResponseBytes && !redirect && equalsNoCase(name, "Content-Length")) {
            errno = 0;
            char* end = nullptr;
            const unsigned long long length = std::strtoull(value.c_str(), &end, 10);
            if (end != value.c_str() && (errno == ERANGE || length > t->maxResponseBytes)) {
                t->tooLarge = true;
                return 0;
            }
        }
    }
    return size * count;
}

size_t writeHeader(char* data, size_t size, size_t count, void* user) noexcept {
    try {
        return appendHeader(data, size, count, user);
    } catch (...) {
        return failTransfer(static_cast<HTTPTransfer*>(user), "the network thread's reading of an answer's header");
    }
}

bool hasHeader(const HTTPHeaders& headers, const std::string& name) {
    for (const auto& h : headers) if (equalsNoCase(h.first, name)) return true;
    return false;
}

// An exchange with the service by its operation, any other by its method and address.
std::string nameOf(const HTTPTransfer& t) {
    for (const auto& [name, value] : t.headers)
        if (equalsNoCase(name, "SOAPAction")) return "the exchange " + value.substr(value.rfind('/') + 1);
    return "the exchange " + t.method + " " + t.url;
}

// What has been handed to the network thread and not yet reported, for HTTPWorkUnderWay().
struct UnderWay {
    std::mutex mutex;
    std::map<const HTTPTransfer*, std::string> transfers;
    size_t jobs = 0;

    void add(const HTTPTransfer& t) {
        std::lock_guard<std::mutex> lock(mutex);
        transfers[&t] = nameOf(t);
    }
    void remove(const HTTPTransfer& t) {
        std::lock_guard<std::mutex> lock(mutex);
        transfers.erase(&t);
    }
    void jobBegins() {
        std::lock_guard<std::mutex> lock(mutex);
        ++jobs;
    }
    void jobEnds() {
        std::lock_guard<std::mutex> lock(mutex);
        if (jobs > 0) --jobs;
    }

    std::atomic<bool> observed{false};
    std::function<void()> roundObserver;
    void roundEnds() {
        if (!observed.load(std::memory_order_relaxed)) return;
        std::function<void()> observer;
        {
            std::lock_guard<std::mutex> lock(mutex);
            observer = roundObserver;
        }
        if (observer) observer();
    }
};

UnderWay& underWay() {
    static auto* u = new UnderWay();  // the network thread may still report at exit
    return *u;
}

}  // namespace

void HTTPSetWorkRoundObserver(std::function<void()> observer) {
    UnderWay& u = underWay();
    std::lock_guard<std::mutex> lock(u.mutex);
    u.observed = static_cast<bool>(observer);
    u.roundObserver = std::move(observer);
}

std::vector<std::string> HTTPWorkUnderWay() {
    UnderWay& u = underWay();
    std::lock_guard<std::mutex> lock(u.mutex);
    std::vector<std::string> out;
    for (const auto& [transfer, name] : u.transfers) out.push_back(name);
    if (u.jobs == 1) out.push_back("a job of the network thread (the picture cache)");
    else if (u.jobs > 1) out.push_back(std::to_string(u.jobs) + " jobs of the network thread (the picture cache)");
    return out;
}

struct HTTPClient::Impl {
    std::mutex mutex;
    std::thread thread;
    bool stop = false;
    std::deque<std::shared_ptr<HTTPTransfer>> adds;
    std::deque<std::shared_ptr<HTTPTransfer>> cancels;
    struct Job {
        std::function<void()> run;
        std::function<void(const JobFailure&)> failed;
    };
    std::deque<Job> jobs;
    // Network thread only from here on.
    CURLM* multi = nullptr;
    std::map<HTTPTransfer*, std::unique_ptr<Active>> active;
    // Handles of finished transfers, reset and ready for the next; their connections stay in the
    // multi handle's cache, so the next exchange with the same host needs no new connection.
    std::vector<CURL*> idle;
    std::atomic<bool> hooked{false};
    std::function<void()> resultPosted;  // under `mutex`

    // With something queued, the network thread has been woken and has not yet taken the queues
    // (it takes them all after every wait): one more item needs no wakeup of its own.
    bool nothingQueued() const { return adds.empty() && cancels.empty() && jobs.empty(); }

    void begin(const std::shared_ptr<HTTPTransfer>& t);
    void finish(Active& a, CURLcode code);
    // A transfer that could not be started or taken to its end, reported as failed with `failure`.
    void fail(const std::shared_ptr<HTTPTransfer>& t, const JobFailure& failure);
    // The transfer's end reported to whoever waits for it.
    void report(const std::shared_ptr<HTTPTransfer>& t);
    // True when the transfer was under way.
    bool drop(HTTPTransfer* t);
};

HTTPClient& HTTPClient::shared() {
    static HTTPClient client;
    return client;
}

HTTPClient::HTTPClient() : impl_(std::make_unique<Impl>()) {
    NSRunLoop::mainRunLoop();  // made first, so it is there for every report
    curl_global_init(CURL_GLOBAL_DEFAULT);
    impl_->multi = curl_multi_init();
    // A connection that dies when reused is tried again up to five times, each time on another idle
    // connection if one is left: with no more than four kept, the last try is on a fresh one.
    curl_multi_setopt(impl_->multi, CURLMOPT_MAXCONNECTS, kIdleConnections);
}

HTTPClient::~HTTPClient() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->stop = true;
    }
    wake();
    if (impl_->thread.joinable()) impl_->thread.join();
    for (CURL* e : impl_->idle) curl_easy_cleanup(e);
    for (auto& t : impl_->adds) t->owner.reset();
    impl_->adds.clear();
    impl_->jobs.clear();
    curl_multi_cleanup(impl_->multi);
    curl_global_cleanup();
}

void HTTPClient::wake() {
    wakeups_.fetch_add(1, std::memory_order_relaxed);
    curl_multi_wakeup(impl_->multi);
}

void HTTPClient::ensureThread() {
    if (!impl_->thread.joinable() && !impl_->stop) impl_->thread = std::thread([this] { loop(); });
}

void HTTPClient::submit(std::shared_ptr<HTTPTransfer> transfer) {
    NSRunLoop::mainRunLoop().beginOutsideWork();
    underWay().add(*transfer);
    // Reported from here rather than from the network thread: the main thread is then woken once,
    // for the result. It is queued before the network thread has the transfer, so it comes first.
    if (auto owner = transfer->owner) {
        NSRunLoop::mainRunLoop().post([owner, t = transfer] {
            if (!t->cancelled) HTTPDelivery::started(owner);
        });
    }
    bool idle;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        idle = impl_->nothingQueued();
        impl_->adds.push_back(std::move(transfer));
        ensureThread();
    }
    if (idle) wake();
}

void HTTPClient::cancel(std::shared_ptr<HTTPTransfer> transfer) {
    transfer->cancelled = true;
    // A finished transfer has left, or is leaving, the network thread by itself; the flag alone
    // keeps its report from being delivered, so the thread is not woken for it.
    if (transfer->done) return;
    bool idle;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (!impl_->thread.joinable()) return;
        idle = impl_->nothingQueued();
        impl_->cancels.push_back(std::move(transfer));
    }
    if (idle) wake();
}

void HTTPClient::setResultPostedHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    impl_->hooked = static_cast<bool>(hook);
    impl_->resultPosted = std::move(hook);
}

void HTTPClient::runOnNetworkThread(std::function<void()> job, std::function<void(const JobFailure&)> failed) {
    NSRunLoop::mainRunLoop().beginOutsideWork();
    underWay().jobBegins();
    bool idle;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        idle = impl_->nothingQueued();
        impl_->jobs.push_back({std::move(job), std::move(failed)});
        ensureThread();
    }
    if (idle) wake();
}

namespace {

// `a->easy` is a new handle or one reset since its last use.
void configure(Active* a) {
    HTTPTransfer* t = a->transfer.get();
    CURL* e = a->easy;
    curl_easy_setopt(e, CURLOPT_PRIVATE, a);
    curl_easy_setopt(e, CURLOPT_URL, t->url.c_str());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, t->timeoutMs);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, t->timeoutMs);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, t->followRedirects ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, t->verifyCertificate ? 1L : 0L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, t->verifyCertificate ? 2L : 0L);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, a->errorBuffer);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, t);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, writeHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, t);
    for (const auto& [name, value] : t->headers) {
        // "Name;" is how libcurl sends a header with an empty value.
        std::string line = value.empty() ? name + ";" : name + ": " + value;
        a->headers = curl_slist_append(a->headers, line.c_str());
    }
    // Only the caller's headers go out: no header of libcurl's own choosing.
    if (!hasHeader(t->headers, "Accept")) a->headers = curl_slist_append(a->headers, "Accept:");
    if (!hasHeader(t->headers, "Expect")) a->headers = curl_slist_append(a->headers, "Expect:");
    if (!hasHeader(t->headers, "Content-Type")) a->headers = curl_slist_append(a->headers, "Content-Type:");
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, a->headers);
    if (t->method == "GET" && t->body.empty()) {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (t->method == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else {
        if (t->method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, t->method.c_str());
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(t->body.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, t->body.data());  // the transfer outlives the handle
    }
}

void collect(Active& a, CURLcode code) {
    HTTPTransfer* t = a.transfer.get();
    long status = 0;
    curl_easy_getinfo(a.easy, CURLINFO_RESPONSE_CODE, &status);
    t->status = status;
    t->curlCode = static_cast<int>(code);
    if (code != CURLE_OK) t->curlMessage = a.errorBuffer[0] ? a.errorBuffer : curl_easy_strerror(code);
}

}  // namespace

void HTTPClient::Impl::begin(const std::shared_ptr<HTTPTransfer>& t) {
    // Listed first, so that drop() undoes whatever of this a throw leaves.
    Active& a = *active.emplace(t.get(), std::make_unique<Active>()).first->second;
    a.transfer = t;
    if (idle.empty()) {
        a.easy = curl_easy_init();
        if (!a.easy) throw std::runtime_error("libcurl could not make a handle for the exchange");
    } else {
        a.easy = idle.back();
        idle.pop_back();
    }
    configure(&a);
    // A handle the multi handle did not take would never finish.
    if (CURLMcode code = curl_multi_add_handle(multi, a.easy); code != CURLM_OK)
        throw std::runtime_error(std::string("libcurl could not start the exchange: ") + curl_multi_strerror(code));
}

void HTTPClient::Impl::finish(Active& a, CURLcode code) {
    auto t = a.transfer;
    try {
        collect(a, code);
    } catch (...) {
        t->failed = jobFailed("the network thread's reading of an exchange");
    }
    report(t);
}

void HTTPClient::Impl::fail(const std::shared_ptr<HTTPTransfer>& t, const JobFailure& failure) {
    t->failed = failure;
    report(t);
}

void HTTPClient::Impl::report(const std::shared_ptr<HTTPTransfer>& t) {
    if (auto onNetworkThread = std::move(t->onNetworkThread)) {
        t->done = true;
        drop(t.get());
        if (!t->cancelled) {
            std::optional<JobFailure> failure = t->failed;
            if (!failure) {
                try {
                    onNetworkThread(*t);
                } catch (...) {
                    failure = jobFailed("the network thread's work for a finished transfer");
                }
            }
            try {
                if (failure && t->onNetworkThreadFailed) t->onNetworkThreadFailed(*failure);
            } catch (...) {
                jobFailed("the report of a transfer that failed");
            }
        }
        underWay().remove(*t);
        NSRunLoop::mainRunLoop().endOutsideWork();
        return;
    }
    // Read here, so that the main thread only takes what was made of the answer.
    try {
        HTTPDelivery::read(*t);
    } catch (...) {
        t->read.reset();
        t->failed = jobFailed("an exchange's answer reader");
    }
    auto owner = std::move(t->owner);
    // Off the list before its report can run: the report ends the work.
    underWay().remove(*t);
    // The result and the end of the work in one task: a second post would wake the main thread or
    // contend for its queue just as it takes the first.
    try {
        NSRunLoop::mainRunLoop().postLastReport([owner, t] {
            if (!t->cancelled && owner) HTTPDelivery::result(owner, *t);
        });
    } catch (...) {
        jobFailed("the report of an exchange");
        NSRunLoop::mainRunLoop().endOutsideWork();
    }
    if (hooked.load(std::memory_order_relaxed)) {
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(mutex);
            hook = resultPosted;
        }
        if (hook) hook();
    }
    t->done = true;  // after the post: a finished transfer always has its report queued
    drop(t.get());
}

bool HTTPClient::Impl::drop(HTTPTransfer* t) {
    auto it = active.find(t);
    if (it == active.end()) return false;
    Active& a = *it->second;
    // Removing a transfer still under way closes its connection, so a half-read answer is never
    // taken for the next one; a finished transfer leaves its connection in the cache.
    if (a.easy) {  // none when the start failed for want of one
        curl_multi_remove_handle(multi, a.easy);
        curl_easy_reset(a.easy);
        if (idle.size() < kIdleHandles) idle.push_back(a.easy);
        else curl_easy_cleanup(a.easy);
    }
    curl_slist_free_all(a.headers);
    a.transfer->owner.reset();
    active.erase(it);
    return true;
}

void HTTPClient::loop() {
    Impl& d = *impl_;
    for (;;) {
        std::deque<std::shared_ptr<HTTPTransfer>> adds, cancels;
        std::deque<Impl::Job> jobs;
        {
            std::lock_guard<std::mutex> lock(d.mutex);
            if (d.stop) break;
            adds.swap(d.adds);
            cancels.swap(d.cancels);
            jobs.swap(d.jobs);
        }
        auto& loop = NSRunLoop::mainRunLoop();
        for (auto& t : adds) {
            if (t->cancelled) {
                t->owner.reset();
                underWay().remove(*t);
                loop.endOutsideWork();
                continue;
            }
            try {
                d.begin(t);
            } catch (...) {
                d.fail(t, jobFailed("the start of an exchange"));
            }
        }
        for (auto& t : cancels)
            if (d.drop(t.get())) {
                underWay().remove(*t);
                loop.endOutsideWork();
            }
        for (auto& job : jobs) {
            runJob(job.run, job.failed, "a job of the network thread");
            underWay().jobEnds();
            loop.endOutsideWork();
        }
        int running = 0;
        curl_multi_perform(d.multi, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(d.multi, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Active* a = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &a);
            if (a) d.finish(*a, msg->data.result);
        }
        underWay().roundEnds();
        curl_multi_poll(d.multi, nullptr, 0, 1000, nullptr);
    }
    while (!d.active.empty()) d.drop(d.active.begin()->first);
}

void HTTPClient::perform(const std::shared_ptr<HTTPTransfer>& transfer) {
    Active a;
    a.transfer = transfer;
    a.easy = curl_easy_init();
    configure(&a);
    collect(a, curl_easy_perform(a.easy));
    curl_easy_cleanup(a.easy);
    curl_slist_free_all(a.headers);
    transfer->done = true;
}
