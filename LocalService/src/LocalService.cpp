// The service's life: settings, the store, and the server it starts and stops.
#include "LocalService/LocalService.h"

#include "ServiceServer.h"
#include "Store.h"

#include <libxml/parser.h>

#include <pthread.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace plumet::service {

namespace {

// The log on stderr, a line per request. A flush per line cost as much as a store read, so whole lines
// gather here and go out together: when many have gathered, a moment after they were written, on
// stop() and at exit. One process-wide log, never destroyed, so lines logged late still go out.
class StderrLog {
public:
    static StderrLog& shared() {
        static StderrLog* log = [] {
            auto* made = new StderrLog;
            std::atexit([] { shared().flush(); });
            // A child does not write its parent's lines again, nor inherit a lock held by a thread it lacks.
            pthread_atfork([] { shared().lockAll(); }, [] { shared().unlockAll(false); },
                           [] { shared().unlockAll(true); });
            return made;
        }();
        return *log;
    }

    // A line goes in whole or not at all: its room is taken before any of it is copied. When there is
    // no room for it, it goes out at once, after the lines pending before it, in one write(2) of its own.
    void write(const std::string& line) {
        bool kept = false, full = false;
        {
            std::lock_guard lock(pending_);
            const std::size_t need = lines_.size() + kPrefix.size() + line.size() + 1;
            if (need > lines_.capacity()) {
                try {
                    lines_.reserve(std::max(need, 2 * lines_.capacity()));
                } catch (const std::bad_alloc&) {
                }
            }
            if (need <= lines_.capacity()) {
                lines_.append(kPrefix).append(line).push_back('\n');
                kept = true;
                full = lines_.size() >= kFullBytes;
            }
            if (kept && !flusherStarted_) {
                std::thread([this] { flushEveryMoment(); }).detach();
                flusherStarted_ = true;
            }
        }
        if (!kept) return writeAlone(line);
        if (full) flush();
    }

    void flush() {
        std::lock_guard out(writing_);
        flushLocked();
    }

private:
    static constexpr std::string_view kPrefix = "plumet-service: ";
    static constexpr std::size_t kFullBytes = 32 * 1024;
    static constexpr auto kMoment = std::chrono::milliseconds(200);

    void flushLocked() {
        std::string lines;
        {
            std::lock_guard lock(pending_);
            lines.swap(lines_);
        }
        iovec part{lines.data(), lines.size()};
        writeAll(&part, 1);
    }

    void writeAlone(const std::string& line) {
        std::lock_guard out(writing_);
        flushLocked();
        iovec parts[] = {{const_cast<char*>(kPrefix.data()), kPrefix.size()},
                         {const_cast<char*>(line.data()), line.size()},
                         {const_cast<char*>("\n"), 1}};
        writeAll(parts, 3);
    }

    // Every byte of the parts, in one write unless stderr takes them in pieces.
    static void writeAll(iovec* parts, int count) {
        while (count > 0) {
            const ssize_t n = ::writev(STDERR_FILENO, parts, count);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            auto done = static_cast<std::size_t>(n);
            for (; count > 0 && done >= parts->iov_len; ++parts, --count) done -= parts->iov_len;
            if (count > 0) {
                parts->iov_base = static_cast<char*>(parts->iov_base) + done;
                parts->iov_len -= done;
            }
        }
    }

    [[noreturn]] void flushEveryMoment() {
        for (;;) {
            std::this_thread::sleep_for(kMoment);
            flush();
        }
    }

    void lockAll() {
        writing_.lock();
        pending_.lock();
    }
    void unlockAll(bool inChild) {
        if (inChild) {
            lines_.clear();
            flusherStarted_ = false;
        }
        pending_.unlock();
        writing_.unlock();
    }

    std::mutex writing_;   // taken before pending_, so lines leave in the order they came
    std::mutex pending_;
    std::string lines_;
    bool flusherStarted_ = false;
};

}  // namespace

// ---- LocalService ----

LocalService::LocalService(ServiceSettings settings, Options options)
    : settings_(std::move(settings)), options_(std::move(options)) {
    xmlInitParser();
    std::filesystem::create_directories(options_.home);
    store_ = std::make_unique<ServiceStore>(options_.home / "service.sqlite", settings_.demoUser,
                                            settings_.demoPassword);
    store_->smsFixedCode = settings_.smsCode;
    store_->smsCodeSeconds = settings_.smsCodeSeconds;
    store_->tokenRenewalSeconds = std::int64_t{settings_.tokenRenewalDays} * 24 * 3600;
    store_->smsOutbox = outboxFile();
    store_->clock = options_.clock;
    store_->log = [this](const std::string& line) { log(line); };
}

LocalService::~LocalService() { stop(); }

// Called on failure paths too (no memory, say), where a line that cannot be written is let go.
void LocalService::log(const std::string& line) const noexcept {
    if (!options_.logToStderr) return;
    try {
        StderrLog::shared().write(line);
    } catch (...) {
    }
}

int LocalService::start(int port) {
    if (server_) throw std::logic_error("the service is already running");
    auto server = std::make_unique<ServiceServer>(*this);
    // Serving from the moment it returns: the workers accept from the listening socket themselves, so
    // there is no thread still to start and nothing to wait for.
    const int bound = server->serve(port);
    server_ = std::move(server);
    log("listening on " + serviceUrl());
    // Scripts wait for this line to know the service is up.
    if (options_.logToStderr) StderrLog::shared().flush();
    return bound;
}

void LocalService::stop() {
    if (!server_) return;
    {
        std::lock_guard lock(stateMutex_);
        stopping_ = true;
    }
    heldCv_.notify_all();
    server_->stopServing();
    server_.reset();
    if (options_.logToStderr) StderrLog::shared().flush();
    std::lock_guard lock(stateMutex_);
    stopping_ = false;
}

bool LocalService::waitForConnectionsAtMark(size_t count, std::chrono::milliseconds realLimit) {
    return server_ && server_->connections_ && server_->connections_->waitForAtMark(count, realLimit);
}

size_t LocalService::requestBytesHeld() const {
    return server_ && server_->connections_ ? server_->connections_->budget().held() : 0;
}

size_t LocalService::outputBytesWaiting() const {
    return server_ && server_->connections_ ? server_->connections_->unsentOutput() : 0;
}

size_t LocalService::connectionsCutForOutput() const {
    return server_ && server_->connections_ ? server_->connections_->cutForOutput() : 0;
}

bool LocalService::waitForConnections(const std::function<bool()>& done, std::chrono::milliseconds realLimit) {
    return server_ && server_->connections_ && server_->connections_->waitUntil(done, realLimit);
}

bool LocalService::running() const { return server_ != nullptr; }
int LocalService::port() const { return server_ ? server_->port : 0; }
std::string LocalService::serviceUrl() const {
    return "http://127.0.0.1:" + std::to_string(port()) + "/tools/AppService.asmx";
}
std::string LocalService::webHost() const {
    if (server_) return server_->webHost;
    return options_.webHost.empty() ? settings_.webHost : options_.webHost;
}

}  // namespace plumet::service
