// The worker pool and a connection's turn: reading a request, answering it, sending the answers and
// ending the connection. Accepting, places, the output budget and the sweep have files of their own.
#include "Connections.h"
#include "EngineShared.h"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <stdexcept>

// tcmalloc's, where the program is linked with it; null otherwise.
extern "C" void MallocExtension_ReleaseFreeMemory() __attribute__((weak));

namespace plumet::service {
namespace {

constexpr size_t kKeptBuffer = 64 * 1024;
// Of an answer going out slowly, what the kernel took is let go once it is past this and half the answer:
// the output budget counts what is left, and the service then holds at most twice that, or that and this.
constexpr size_t kDropSentPast = 256 * 1024;
constexpr size_t kMaxWorkers = 256;
constexpr size_t kReadPerTurn = 1024 * 1024;
constexpr auto kDrainTime = std::chrono::seconds(1);

std::string systemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

const char* reasonOf(int status) {
    switch (status) {
        case 413: return "Payload Too Large";
        case 431: return "Request Header Fields Too Large";
        case 503: return "Service Unavailable";
        default: return "Bad Request";
    }
}

void emptyBuffer(std::string& s) {
    if (s.capacity() > kKeptBuffer) std::string().swap(s);
    else s.clear();
}

// Sends what the socket takes now; false when the connection failed.
bool flush(Connection& c) {
    while (c.outSent < c.out.size()) {
        const ssize_t n = ::send(c.fd, c.out.data() + c.outSent, c.out.size() - c.outSent, MSG_NOSIGNAL);
        if (n > 0) {
            c.outSent += static_cast<size_t>(n);
            c.handedOver += static_cast<size_t>(n);
            c.tookAt = Clock::now();
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            if (c.outSent >= kDropSentPast && c.outSent >= c.out.size() / 2) {
                c.out = c.out.substr(c.outSent);
                c.outSent = 0;
            }
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }
    c.outSent = 0;
    emptyBuffer(c.out);
    return true;
}

}  // namespace

Connections::Connections(size_t workers, Limits limits, Serve serve, Log log)
    : base_(workers),
      limits_(limits),
      serve_(std::move(serve)),
      log_(std::move(log)),
      budget_(limits.requestBudget),
      addresses_(limits.connectionsPerAddress) {
    releaseMemory_ = [] {
        ::malloc_trim(0);
        // tcmalloc, which plumet-service runs on, ignores malloc_trim: its own call hands its free pages back.
        if (MallocExtension_ReleaseFreeMemory) MallocExtension_ReleaseFreeMemory();
    };
    poller_ = ::epoll_create1(EPOLL_CLOEXEC);
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;   // level-triggered: once stopping, every worker sees it
    ev.data.ptr = nullptr;
    if (poller_ < 0 || wake_ < 0 || ::epoll_ctl(poller_, EPOLL_CTL_ADD, wake_, &ev) != 0) {
        const std::string why = systemError("cannot make a poller");
        if (poller_ >= 0) ::close(poller_);
        if (wake_ >= 0) ::close(wake_);
        throw std::runtime_error(why);
    }
    std::lock_guard lock(threadsMutex_);
    for (size_t i = 0; i < base_; ++i) spawn();
    if (running_ == 0) {
        ::close(poller_);
        ::close(wake_);
        throw std::runtime_error("cannot start the service's workers");
    }
}

Connections::~Connections() {
    stop();
    ::close(wake_);
    ::close(poller_);
}

void Connections::listen(int listener) {
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLONESHOT;
    ev.data.ptr = &listener_;
    listener_ = listener;
    if (::epoll_ctl(poller_, EPOLL_CTL_ADD, listener_, &ev) != 0) {
        listener_ = -1;   // still the caller's
        throw std::runtime_error(systemError("cannot poll the listening socket"));
    }
}

void Connections::stop() {
    {
        std::lock_guard lock(registryMutex_);
        if (stopping_) return;
        stopping_ = true;
    }
    // Were the wake lost, each worker still sees `stopping_` within its poll's time.
    const std::uint64_t one = 1;
    if (::write(wake_, &one, sizeof one) != static_cast<ssize_t>(sizeof one)) log("cannot wake the workers: ", std::strerror(errno));
    Workers all;
    {
        std::lock_guard lock(threadsMutex_);
        all.splice(all.end(), workers_);
        all.splice(all.end(), ended_);
    }
    for (auto& t : all) t.join();
    std::lock_guard lock(registryMutex_);
    for (auto& [raw, c] : registry_) {
        c->ended = true;
        ::close(c->fd);
        budget_.giveBack(c->charged);
        unsent_ -= c->counted;
        c->charged = c->counted = 0;
        setAtMark(*c, false);
        setWaitsForRoom(*c, false);
        setWaitsForBudget(*c, false);
        settle(*c);
        leavePlace(*c);
    }
    registry_.clear();
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
}

Connections::StandIn::StandIn(Connections* connections) : connections_(connections) {
    if (!connections_) return;
    std::lock_guard lock(connections_->threadsMutex_);
    ++connections_->waiting_;
    if (connections_->running_ < connections_->base_ + connections_->waiting_ && connections_->running_ < kMaxWorkers)
        connections_->spawn();
}

Connections::StandIn::~StandIn() {
    if (connections_) --connections_->waiting_;
}

bool Connections::spawn() {
    if (stopping_) return false;
    try {
        workers_.emplace_back();
        const auto self = std::prev(workers_.end());
        try {
            *self = std::thread([this, self] { work(self); });
        } catch (...) {
            workers_.erase(self);
            throw;
        }
    } catch (const std::exception& e) {
        log("cannot start a worker: ", e.what());
        return false;
    }
    ++running_;   // only once the thread exists
    return true;
}

// A worker that stood in for a waiting one leaves once that one is back; another joins it.
bool Connections::surplus(Workers::iterator self) {
    if (running_.load() <= base_ + waiting_.load()) return false;
    std::lock_guard lock(threadsMutex_);
    if (running_ <= base_ + waiting_ || stopping_) return false;
    --running_;
    ended_.splice(ended_.end(), workers_, self);
    anyEnded_ = true;
    return true;
}

void Connections::joinEnded() {
    // Asked on every turn of every worker: the lock only when there is a thread to join.
    if (!anyEnded_.load(std::memory_order_relaxed)) return;
    Workers done;
    {
        std::lock_guard lock(threadsMutex_);
        anyEnded_ = false;
        if (ended_.empty()) return;
        done.splice(done.end(), ended_);
    }
    for (auto& t : done) t.join();
}

void Connections::work(Workers::iterator self) {
    pthread_setname_np(pthread_self(), "service-worker");
    for (;;) {
        epoll_event ev{};
        const int n = ::epoll_wait(poller_, &ev, 1, 100);
        if (n < 0 && errno != EINTR) {
            log("poller failed: ", std::strerror(errno));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (stopping_) return;
        try {
            joinEnded();
            Connection* const taken = n == 1 && ev.data.ptr != &listener_ ? static_cast<Connection*>(ev.data.ptr) : nullptr;
            if (taken != nullptr) {
                taken->armed.store(false);
                if (taken->takers.fetch_add(1, std::memory_order_acq_rel) != 0) ++takenTwice_;
            }
            sweepIfDue();
            if (n == 1 && ev.data.ptr == &listener_) acceptSome();
            else if (taken != nullptr) turn(*taken);
            releaseMemoryIfDue();
        } catch (const std::exception& e) {
            log("worker: ", e.what());
        } catch (...) {
            // The last resort: a worker lost is a service that answers less and less.
            log("worker: a failure of no known kind");
        }
        if (surplus(self)) return;
    }
}

// The worker whose turn it is polls its connection again, and from then on holds it no more. Armed, it
// waits for a budget no longer: the sweep, which arms whatever waits for one, would otherwise arm it a
// second time and let another worker take it beside the one that takes this event.
bool Connections::handOn(Connection& c, std::uint32_t events) {
    setWaitsForBudget(c, false);
    setWaitsForRoom(c, false);
    c.handedOn = true;
    c.takers.fetch_sub(1, std::memory_order_acq_rel);
    return arm(c, events, EPOLL_CTL_MOD);
}

bool Connections::arm(Connection& c, std::uint32_t events, int op) {
    if (c.armed.exchange(true)) ++armedTwice_;
    epoll_event ev{};
    ev.events = events | EPOLLONESHOT;
    ev.data.ptr = &c;
    if (::epoll_ctl(poller_, op, c.fd, &ev) == 0) return true;
    log("cannot poll a connection: ", std::strerror(errno));
    return false;
}

std::vector<std::shared_ptr<Connection>> Connections::everyConnection() {
    std::lock_guard lock(registryMutex_);
    std::vector<std::shared_ptr<Connection>> all;
    all.reserve(registry_.size());
    for (const auto& [raw, c] : registry_) all.push_back(c);
    return all;
}

// One worker's turn with a connection: whatever goes wrong in it ends this connection only.
void Connections::turn(Connection& c) {
    std::unique_lock held(c.mutex);
    c.handedOn = false;
    c.lastActive = Clock::now();
    try {
        handle(c, held);
        if (held.owns_lock()) countOutput(c);
        if (held.owns_lock() && !c.handedOn) c.takers.fetch_sub(1, std::memory_order_acq_rel);
    } catch (const std::exception& e) {
        log("connection ended on a failure: ", e.what());
        if (held.owns_lock()) end(c, held);
    } catch (...) {
        log("connection ended on a failure of no known kind");
        if (held.owns_lock()) end(c, held);
    }
}

void Connections::handle(Connection& c, std::unique_lock<std::mutex>& held) {
    if (c.phase == Phase::Expired || stopping_) return end(c, held);
    if (c.phase == Phase::Draining) return drain(c, held);
    if (!flush(c)) return end(c, held);
    // What went out leaves the output now: a request read in this turn is admitted, and ranked, by what
    // the connection still holds, not by what it held before.
    countOutput(c);
    if (c.unsent() > 0 && (c.phase == Phase::Ending || c.unsent() > limits_.outHighWater)) {
        setAtMark(c, c.phase != Phase::Ending);
        if (!handOn(c, EPOLLOUT)) end(c, held);
        return;
    }
    setAtMark(c, false);
    if (c.unsent() == 0) {
        if (c.phase == Phase::Ending) return drain(c, held);
        if (c.phase == Phase::Writing) {
            c.requestSince = Clock::now();
            const bool more = c.inStart < c.in.size();
            c.phase = more ? Phase::Reading : Phase::Idle;
            c.deadline = c.requestSince + (more ? limits_.request : limits_.idle);
        }
    }
    const Phase before = c.phase;
    const size_t outBefore = c.unsent();
    if (!c.inputEnded && !readSome(c)) return end(c, held);
    const bool forRoom = c.phase != Phase::Ending && answerPending(c);
    if (!forRoom) timeForPace(c);
    // Requests left whole in the input when the output reached its mark, or while the service's output
    // has no room, are taken once this connection's output went out.
    const bool atMark = c.phase != Phase::Ending && c.unsent() > limits_.outHighWater;
    const bool morePending = atMark || (c.phase != Phase::Ending && c.unsent() > 0 && c.inStart < c.in.size());
    if (c.inputEnded && c.phase != Phase::Ending && !morePending && !forRoom) c.phase = Phase::Ending;
    if (!flush(c)) return end(c, held);
    setAtMark(c, atMark);
    if (c.unsent() > 0 || morePending) {
        // The answers' time runs from when they began to go out; what is added extends it by its own
        // bytes at the least rate, so a reader that keeps taking a little cannot hold them for ever.
        const auto at = [&](size_t bytes) {
            return std::chrono::milliseconds(bytes * 1000 / std::max<size_t>(1, limits_.minSendRate));
        };
        if (c.unsent() == 0) {
            c.phase = Phase::Reading;
            c.requestSince = Clock::now();
            c.deadline = c.requestSince + limits_.request;
        } else {
            if (before == Phase::Writing) c.deadline += at(c.unsent() > outBefore ? c.unsent() - outBefore : 0);
            else c.deadline = Clock::now() + limits_.write + at(c.unsent());
            if (c.phase != Phase::Ending) c.phase = Phase::Writing;
        }
        if (!handOn(c, EPOLLOUT)) end(c, held);
        return;
    }
    if (c.phase == Phase::Ending) return drain(c, held);
    // Nothing whole came by its deadline from what there was to read, or it waited for room till then.
    if (Clock::now() >= c.deadline) return end(c, held);
    // Left unpolled: the sweep arms it again once the budget it waits for has room, or ends it at its
    // deadline. Polled meanwhile, a socket it may write to would wake a worker at once, again and again.
    if (forRoom) {
        countOutput(c);   // its rank reads what it holds after this turn, not before it
        return setWaitsForRoom(c, true);
    }
    if (c.waitsForBudget) return;
    if (!handOn(c, EPOLLIN)) end(c, held);
}

// A body still coming at a fair pace is given a second more for each second's worth of it that came at
// that pace, as long as it keeps that pace: a phone's picture on a slow line takes longer than the
// request time, however honest. A head keeps its time, and a request coming slower than that pace (a
// trickle) is held to the request time from its start: its time grows with nothing it sends later.
void Connections::timeForPace(Connection& c) {
    const FrameScan& scan = c.scan;
    const size_t came = c.in.size() - c.inStart;
    if (c.phase != Phase::Reading || scan.headLength == 0 || came <= scan.headLength) return;
    const size_t body = scan.chunked ? came - scan.headLength : std::min(came - scan.headLength, scan.bodyLength);
    const size_t fair = std::max<size_t>(1, fairRate());
    if (paceOf(came, Clock::now() - c.requestSince) < fair) return;
    c.deadline = std::max(c.deadline, c.requestSince + limits_.request + std::chrono::milliseconds(body * 1000 / fair));
}

// After the last answer: the client is told there is no more and what it still sends is dropped, until it
// ends too or the moment is up.
void Connections::drain(Connection& c, std::unique_lock<std::mutex>& held) {
    if (c.phase != Phase::Draining) {
        c.phase = Phase::Draining;
        c.deadline = Clock::now() + kDrainTime;
        if (c.inputEnded || ::shutdown(c.fd, SHUT_WR) != 0) return end(c, held);
    }
    thread_local char buf[16 * 1024];
    for (size_t taken = 0; taken < kReadPerTurn;) {
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n > 0) taken += static_cast<size_t>(n);
        else if (n < 0 && errno == EINTR) continue;
        else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        else return end(c, held);
    }
    if (!handOn(c, EPOLLIN)) end(c, held);
}

// Takes what has come, a bounded amount at a time so that one fast sender does not keep a worker;
// false when the connection failed. Past a small holding, a request whose length is known is read only
// into what was taken for all of its rest.
bool Connections::readSome(Connection& c) {
    thread_local char buf[64 * 1024];
    setWaitsForBudget(c, false);
    c.wants = 0;
    constexpr size_t small = RequestBudget::kSmallHolding;
    for (size_t taken = 0; taken < kReadPerTurn;) {
        size_t granted = 0;
        if (c.ahead == 0) {
            const size_t rest = restOfRequest(c);
            if (rest > 0 && c.charged + rest > small) {
                if (budget_.takeWhole(rest, c.charged, requestShare(c))) {
                    c.ahead = rest;
                    c.charged += rest;
                    settle(c);
                } else {
                    c.wants = rest;
                }
            } else {
                granted = budget_.take(sizeof buf, c.charged, requestShare(c));
            }
        }
        const bool fromAhead = c.ahead > 0;
        if (fromAhead) granted = std::min(sizeof buf, c.ahead);
        if (granted == 0) {
            // A client that has gone must still be seen to go, or what it holds would wait for its deadline.
            char next;
            const ssize_t n = ::recv(c.fd, &next, 1, MSG_PEEK);
            if (n > 0) setWaitsForBudget(c, true);
            else if (n == 0) c.inputEnded = true;
            else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return false;
            break;
        }
        const ssize_t n = ::recv(c.fd, buf, granted, 0);
        const size_t got = n > 0 ? static_cast<size_t>(n) : 0;
        if (fromAhead) {
            c.ahead -= got;
        } else {
            budget_.giveBack(granted - got);
            c.charged += got;
        }
        if (n > 0) {
            settle(c);
            changed();
            movedSinceTrim_ += got;
            if (c.phase == Phase::Idle || c.phase == Phase::Delivering) {
                c.phase = Phase::Reading;
                c.requestSince = Clock::now();
                c.deadline = c.requestSince + limits_.request;
            }
            c.in.append(buf, got);
            taken += got;
            if (got < granted) break;   // drained, most likely; else the poller says so
        } else if (n == 0) {
            c.inputEnded = true;
            break;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            break;
        } else {
            return false;
        }
    }
    return true;
}

// How much of the request at `inStart` is still to come; 0 when it is whole or that is not known yet. Its
// framing so far is kept (it goes on from there), except a chunked request's once whole: framed again
// when answered.
size_t Connections::restOfRequest(Connection& c) const {
    const std::string_view pending = std::string_view(c.in).substr(c.inStart);
    FrameScan probe = c.scan;
    const Frame frame = frameRequest(pending, FrameLimits{FrameLimits{}.maxHead, maxBody()}, probe);
    if (frame.kind != Frame::Incomplete) return 0;
    c.scan = probe;
    if (probe.headLength == 0 || probe.chunked) return 0;
    return probe.headLength + probe.bodyLength - pending.size();
}

// Answers the whole requests that have come, while the output waiting stays under its mark; true when a
// whole request is left to wait for room in the service's output.
bool Connections::answerPending(Connection& c) {
    if (c.outSent > 0) {
        c.out.erase(0, c.outSent);
        c.outSent = 0;
    }
    const FrameLimits framing{FrameLimits{}.maxHead, maxBody()};
    bool forRoom = false;
    while (c.phase != Phase::Ending && c.inStart < c.in.size() && c.unsent() <= limits_.outHighWater) {
        const std::string_view pending = std::string_view(c.in).substr(c.inStart);
        const Frame frame = frameRequest(pending, framing, c.scan);
        if (frame.kind == Frame::Incomplete) {
            if (frame.expectsContinue && !c.continueSent && !c.inputEnded) {
                c.out += "HTTP/1.1 100 Continue\r\n\r\n";
                c.continueSent = true;
            }
            break;
        }
        if (frame.kind == Frame::Unframeable) {
            refuse(c, frame.refusal);
            return false;
        }
        if (c.parked && !takePlace(c)) {
            // None may give way. Told so, it leaves the room for those waiting for their requests at once,
            // as one refused at its accept holds none: clients refused that open again at once would
            // otherwise keep that room full of their ends, and a phone's call would be refused unheard.
            addresses_.countRefused();
            refusedOverBound();
            leavePark(c);
            refuse(c, 503);
            return false;
        }
        if (!makeRoom(c)) {
            forRoom = true;
            break;
        }
        // Being made until the end of this request's turn, by when it is counted: no admission misses it.
        struct Made {
            Connections* self;
            ClientAddress& address;
            ~Made() {
                self->making_.fetch_sub(1);
                --address.making;
                self->roomFreed();
            }
        } made{this, *c.address};
        RequestBytes request{pending.substr(0, frame.length)};
        std::string whole;
        if (c.inStart == 0 && frame.length == c.in.size()) {
            whole.swap(c.in);
            request = RequestBytes{whole, &whole};
        } else {
            c.inStart += frame.length;
        }
        c.scan = FrameScan{};
        c.continueSent = false;
        const size_t answerStart = c.out.size();
        const Outcome outcome = serve_(c, request);
        c.lastAnswer = c.out.size() > answerStart ? c.out.size() - answerStart : 0;
        countOutput(c);
        movedSinceTrim_ += c.lastAnswer;
        budget_.giveBack(frame.length);
        c.charged -= frame.length;
        settle(c);
        if (outcome == Outcome::EndNow) {
            c.phase = Phase::Ending;
            c.out.clear();
            c.outSent = 0;
            return false;
        }
        if (outcome == Outcome::End) {
            c.phase = Phase::Ending;
            break;
        }
        if (c.phase == Phase::Writing) continue;   // the answers' time goes on
        // A request that follows at once (pipelined) gets its own time from now.
        const bool more = c.inStart < c.in.size();
        c.phase = more ? Phase::Reading : Phase::Idle;
        c.requestSince = Clock::now();
        c.deadline = c.requestSince + (more ? limits_.request : limits_.idle);
    }
    if (c.inStart == c.in.size()) {
        c.inStart = 0;
        emptyBuffer(c.in);
    } else if (c.inStart > 0) {
        c.in.erase(0, c.inStart);
        c.inStart = 0;
    }
    return forRoom;
}

// Answers with a status and ends the connection; what it sent is not read further.
void Connections::refuse(Connection& c, int status) {
    c.out += "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) +
             "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    c.phase = Phase::Ending;
    budget_.giveBack(c.charged);
    c.charged = 0;
    c.ahead = 0;
    settle(c);
    c.inStart = 0;
    emptyBuffer(c.in);
}

void Connections::end(Connection& c, std::unique_lock<std::mutex>& held) {
    std::shared_ptr<Connection> owned;   // the sweep may still hold it: freed by the last of the two
    {
        std::lock_guard lock(registryMutex_);
        auto it = registry_.find(&c);
        if (it == registry_.end()) return;   // stop() has it
        owned = std::move(it->second);
        registry_.erase(it);
    }
    c.ended = true;
    ::close(c.fd);
    budget_.giveBack(c.charged);
    c.charged = 0;
    c.ahead = 0;
    unsent_ -= c.counted;
    c.counted = 0;
    setWaitsForBudget(c, false);
    setWaitsForRoom(c, false);
    setAtMark(c, false);
    settle(c);
    leavePlace(c);
    held.unlock();
    changed();
    roomFreed();
}

// The service's output follows this connection's; its time without taking any, and what it takes, are
// judged from when it began.
void Connections::countOutput(Connection& c) {
    const size_t unsent = c.unsent();
    if (unsent == c.counted) return;
    if (c.counted == 0) {
        c.tookAt = c.outputSince = Clock::now();
        c.takenCount = 0;
    }
    const bool less = unsent < c.counted;
    unsent_ += unsent;
    unsent_ -= c.counted;
    c.counted = unsent;
    settle(c);
    changed();
    if (less) roomFreed();
    // Over the budget: the next sweep comes at once.
    if (outputOverBudget()) nextSweep_ = Clock::time_point{};
}

size_t Connections::maxBody() const {
    return std::min(limits_.maxBody, budget_.share() - FrameLimits{}.maxHead);
}

void Connections::log(std::string_view what, std::string_view why) noexcept {
    try {
        std::string line;
        line.reserve(what.size() + why.size());
        line.append(what).append(why);
        log_(line);
    } catch (...) {
        // A line lost is better than a worker lost: this is called on the failure paths themselves.
    }
}

void Connections::setAtMark(Connection& c, bool atMark) {
    if (c.atMark == atMark) return;
    c.atMark = atMark;
    {
        std::lock_guard lock(markMutex_);
        atMark_ = atMark ? atMark_ + 1 : atMark_ - 1;
    }
    markCv_.notify_all();
}

void Connections::setWaitsForBudget(Connection& c, bool waits) {
    if (c.waitsForBudget == waits) return;
    c.waitsForBudget = waits;
    if (waits) ++budgetWaiters_;
    else --budgetWaiters_;
    changed();
}

void Connections::setWaitsForRoom(Connection& c, bool waits) {
    if (waits) {
        c.wokenForRoom = false;
        if (c.waitingSince == Clock::time_point{}) c.waitingSince = Clock::now();
    }
    if (c.waitsForRoom == waits) return;
    c.waitsForRoom = waits;
    ClientAddress& a = *c.address;
    if (waits) {
        c.waitsAtRank = rank(c);
        ++a.waitingByRank[c.waitsAtRank];
        ++roomWaiters_;
        ++a.waited;
    } else {
        --roomWaiters_;
        --a.waitingByRank[c.waitsAtRank];
    }
    settle(c);
}

// Its address's counts follow this connection's. Unsigned sums wrap back to the right value.
void Connections::settle(Connection& c) {
    ClientAddress& a = *c.address;
    if (c.counted != c.countedAtAddress) {
        a.output.fetch_add(c.counted - c.countedAtAddress);
        c.countedAtAddress = c.counted;
    }
    if (c.charged != c.chargedAtAddress) {
        a.requestBytes.fetch_add(c.charged - c.chargedAtAddress);
        c.chargedAtAddress = c.charged;
    }
    if (const bool shares = c.counted > 0 || c.waitsForRoom; shares != c.sharesOutput) {
        c.sharesOutput = shares;
        addresses_.sharing(a, shares);
    }
    if (const bool reads = c.charged > 0; reads != c.readsRequest) {
        c.readsRequest = reads;
        addresses_.reading(a, reads);
    }
}

AddressHolding Connections::requestShare(const Connection& c) const {
    return {c.address->requestBytes.load(), addresses_.requestSharers(*c.address)};
}

bool Connections::waitForAtMark(size_t count, std::chrono::milliseconds realLimit) {
    std::unique_lock lock(markMutex_);
    return markCv_.wait_for(lock, realLimit, [&] { return atMark_ >= count; });
}

bool Connections::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds realLimit) {
    ++watchers_;
    std::unique_lock lock(markMutex_);
    const bool met = markCv_.wait_for(lock, realLimit, done);
    --watchers_;
    return met;
}

// The counts a waiter reads have changed: it is woken only when there is one.
void Connections::changed() {
    if (watchers_.load() == 0) return;
    { std::lock_guard lock(markMutex_); }
    markCv_.notify_all();
}

}  // namespace plumet::service
