#include "Connections.h"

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
constexpr size_t kAcceptPerTurn = 64;
constexpr auto kDrainTime = std::chrono::seconds(1);
// No connection's share of the request budget is less: a head and some of its body.
constexpr size_t kLeastShare = 512 * 1024;
// Memory is handed back to the system once this many bytes of requests and answers went through, when
// the service falls quiet: no bytes moved since the last sweep and few requests held.
constexpr size_t kTrimAfterBytes = 32 * 1024 * 1024;
constexpr size_t kTrimWhenHeldBelow = 1024 * 1024;
constexpr auto kTrimSettle = std::chrono::seconds(3);
// How often what a client takes of its answers is looked at; its rate is judged over the last few looks.
constexpr auto kTakenEvery = std::chrono::milliseconds(750);
// What a client's buffers take when its output begins is no pace of reading: what it takes is counted from
// the first look this long after, once that fill (and its delayed acknowledgement) has come.
constexpr auto kFillTime = std::chrono::milliseconds(100);
// A connection's pace is judged once that count has run this long: over less, a reader's pause between
// two reads looks like taking nothing.
constexpr auto kFirstJudged = std::chrono::milliseconds(250);
// A client is taken to take nothing only once its output has gone untaken this long: a phone's radio
// waking, or a reader busy elsewhere, pauses a second or more before it reads at all. The output is held
// within its budget meanwhile by what is admitted, so waiting for the proof costs only the wait.
constexpr auto kNothingJudged = std::chrono::seconds(2);
constexpr size_t kUnjudged = SIZE_MAX;
constexpr auto kSweepEvery = std::chrono::milliseconds(50);
// An answer no larger is a call's: a connection whose last answer was no larger, holding no output,
// asks lightly.
constexpr size_t kLightAnswer = 64 * 1024;

template <typename F>
void addressOf(F f, int sock, std::string& ip, int& port) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (f(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || addr.ss_family != AF_INET) return;
    const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    ip = text;
    port = ntohs(in->sin_port);
}

std::string systemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

void stopReadingAndWriting(Connection& c) {
    c.phase = Phase::Expired;
    ::shutdown(c.fd, SHUT_RDWR);
}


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

// What the client has taken of what it was handed: what the kernel took less what it still holds;
// SIZE_MAX when the kernel cannot tell.
size_t takenBy(const Connection& c) {
    int queued = 0;
    if (::ioctl(c.fd, SIOCOUTQ, &queued) != 0) return SIZE_MAX;
    return c.handedOver - std::min(c.handedOver, static_cast<size_t>(std::max(queued, 0)));
}

}  // namespace

RequestBudget::RequestBudget(size_t limit)
    : limit_(limit), share_(std::max(limit / 8, kLeastShare)), reserve_(limit / 4) {}

// What a connection holding `holding` may still take while the service holds `held`: the budget less
// the kept quarter, and for a connection's first small holding the kept quarter too.
size_t RequestBudget::room(size_t holding, size_t held, AddressHolding address) const {
    if (holding >= share_) return 0;
    size_t room = held < limit_ - reserve_ ? limit_ - reserve_ - held : 0;
    if (address.sharers > 1) {
        const size_t its = (limit_ - reserve_) / address.sharers;
        room = std::min(room, address.holding < its ? its - address.holding : 0);
    }
    if (holding < kSmallHolding && held < limit_) room = std::max(room, std::min(kSmallHolding - holding, limit_ - held));
    return std::min(room, share_ - holding);
}

size_t RequestBudget::take(size_t want, size_t holding, AddressHolding address) {
    size_t held = held_.load();
    for (;;) {
        const size_t n = std::min(want, room(holding, held, address));
        if (n == 0) return 0;
        if (held_.compare_exchange_weak(held, held + n)) return n;
    }
}

bool RequestBudget::takeWhole(size_t want, size_t holding, AddressHolding address) {
    size_t held = held_.load();
    for (;;) {
        if (room(holding, held, address) < want) return false;
        if (held_.compare_exchange_weak(held, held + want)) return true;
    }
}

void RequestBudget::giveBack(size_t n) { held_.fetch_sub(n); }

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

void Connections::acceptSome() {
    // However this turn ends, a failure included, the listening socket is listened to again: now, or
    // by the sweep a moment later. Left unarmed, the service would never take a connection again.
    struct ListenAgain {
        Connections* self;
        ~ListenAgain() { self->armListener(); }
    } listenAgain{this};
    for (size_t i = 0; i < kAcceptPerTurn; ++i) {
        const int sock = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (sock >= 0) {
            // Listened to again at once, so that other workers take what else waits meanwhile: taken by
            // one worker at a time, a flood of connections opened again as soon as they end keeps the
            // kernel's queue full, and a phone's connection waits behind all of it.
            if (i == 0) armListener();
            add(sock);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            break;
        } else if (errno != EINTR && errno != ECONNABORTED && errno != EPROTO) {
            // Out of descriptors or memory: the sweep listens again a moment later.
            const int error = errno;
            listenerPaused_ = true;
            cannotAccept(error);
            return;
        }
    }
}

void Connections::armListener() {
    if (listenerPaused_) return;
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLONESHOT;
    ev.data.ptr = &listener_;
    if (::epoll_ctl(poller_, EPOLL_CTL_MOD, listener_, &ev) != 0) {
        const int error = errno;
        listenerPaused_ = true;
        log("cannot poll the listening socket: ", std::strerror(error));
    }
}

void Connections::add(int sock) {
    const int one = 1;
    // Without it an answer only goes out later: not worth refusing the connection for.
    (void)::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    Connection* raw = nullptr;
    std::shared_ptr<ClientAddress> joined;   // counted for its address: uncounted again if not taken
    bool placed = false, parked = false;
    try {
        auto c = std::make_shared<Connection>();
        c->fd = sock;
        c->lastActive = Clock::now();
        c->deadline = c->lastActive + limits_.request;
        addressOf(&::getpeername, sock, c->remoteIp, c->remotePort);
        addressOf(&::getsockname, sock, c->localIp, c->localPort);
        joined = addresses_.join(c->remoteIp);
        placed = freePlace(*joined);
        // Past a bound it is read all the same, up to a bound of such connections: a client that asks
        // takes an idle connection's place, so idle ones cannot keep out those that ask.
        parked = !placed && parked_.fetch_add(1) < parkCap();
        if (!placed && !parked) {
            --parked_;
            parked = makeWayInPark();
            if (parked) ++parked_;
        }
        if (!placed && !parked) {
            addresses_.leave(joined);
            joined = nullptr;
        }
        c->placed = placed;
        c->parked = parked;
        c->address = joined ? joined : overBound_;
        std::lock_guard lock(registryMutex_);
        Connection* const made = c.get();
        if (!stopping_ && registry_.try_emplace(made, std::move(c)).second) raw = made;
    } catch (const std::exception& e) {
        log("cannot take a connection: ", e.what());
    }
    if (raw == nullptr) {
        if (placed) {
            addresses_.unplace(*joined);
            --placed_;
        }
        if (parked) --parked_;
        addresses_.leave(joined);
        ::close(sock);
        return;
    }
    std::unique_lock held(raw->mutex);
    if (raw->parked) {
        std::lock_guard lock(parkedMutex_);
        raw->parkedAt = parkedList_.insert(parkedList_.end(), raw);
        raw->listedParked = true;
    }
    if (raw->address == overBound_) {
        // Told plainly, as after any last answer: what it sends meanwhile is read and dropped for a moment.
        addresses_.countRefused();
        refusedOverBound();
        refuse(*raw, 503);
        if (!arm(*raw, EPOLLOUT, EPOLL_CTL_ADD)) end(*raw, held);
        return;
    }
    if (!arm(*raw, EPOLLIN, EPOLL_CTL_ADD)) return end(*raw, held);
    held.unlock();
    changed();
}

// A line now and then, not one a connection: a flood of them would flood the log.
static bool lineDue(std::atomic<Clock::time_point>& next) {
    const auto now = Clock::now();
    auto at = next.load();
    return now >= at && next.compare_exchange_strong(at, now + std::chrono::seconds(10));
}

void Connections::refusedOverBound() {
    if (!lineDue(nextRefusalLine_)) return;
    log("connections refused at a bound of connections (" + std::to_string(limits_.connectionsPerAddress) +
        " an address, " + std::to_string(limits_.maxConnections) + " in all) with every one of theirs busy, so far: " +
        std::to_string(addresses_.refused()));
}

void Connections::cannotAccept(int error) {
    const size_t failures = ++acceptFailures_;
    changed();
    if (!lineDue(nextAcceptLine_)) return;
    log("cannot accept: ", std::string(std::strerror(error)) + " (" + std::to_string(failures) + " so far)");
}

// A place under both bounds, counted.
bool Connections::freePlace(ClientAddress& a) {
    if (placed_.fetch_add(1) < limits_.maxConnections && addresses_.place(a)) return true;
    --placed_;
    return false;
}

// Connections without a place hold descriptors too: a sixth of the bound more at most.
size_t Connections::parkCap() const {
    const size_t bound = std::min(limits_.maxConnections, limits_.connectionsPerAddress);
    return bound == SIZE_MAX ? SIZE_MAX : std::max<size_t>(16, bound / 6);
}

// A whole request came on a connection without a place: it takes a free one, or the place of the longest
// idle connection of its address when that is at its bound, else of the address holding the most. False
// when that address's connections are all busy. With `c` locked.
bool Connections::takePlace(Connection& c) {
    ClientAddress& a = *c.address;
    if (!freePlace(a)) {
        const std::shared_ptr<ClientAddress> from = addresses_.atBound(a) ? c.address : addresses_.busiest();
        if (!from || !evictIdle(*from, c)) return false;
        // The place of the one ended is this one's.
        if (from.get() != &a) {
            addresses_.unplace(*from);
            ++a.connections;
        }
        ++evicted_;
    }
    c.placed = true;
    c.parked = false;
    --parked_;
    unlistParked(c);
    return true;
}

// At the bound of connections without a place, the one there longest that has asked nothing ends to
// make way for a new one, rather than the new one being refused unheard: idle clients that open again
// as soon as they end would otherwise hold every such place, and refuse whoever came next, a phone
// included. It is counted among them until its worker ends it.
bool Connections::makeWayInPark() {
    std::lock_guard lock(parkedMutex_);
    auto it = parkedList_.begin();
    for (int looked = 0; looked < 4 && it != parkedList_.end(); ++looked) {
        Connection* const c = *it;
        std::unique_lock locked(c->mutex, std::try_to_lock);
        int unread = 0;
        if (!locked || c->ended || c->phase != Phase::Reading || !c->in.empty() || c->takers.load() != 0 ||
            ::ioctl(c->fd, FIONREAD, &unread) != 0 || unread > 0) {
            ++it;
            continue;
        }
        stopReadingAndWriting(*c);
        parkedList_.erase(it);
        c->listedParked = false;
        return true;
    }
    return false;
}

void Connections::unlistParked(Connection& c) {
    std::lock_guard lock(parkedMutex_);
    if (!c.listedParked) return;
    parkedList_.erase(c.parkedAt);
    c.listedParked = false;
}

namespace {

// No request being read or answered, no output held, nothing waited for.
bool isIdle(const Connection& c) {
    return c.placed && !c.ended && (c.phase == Phase::Idle || (c.phase == Phase::Reading && c.in.empty())) &&
           c.counted == 0 && c.unsent() == 0 && c.charged == 0 && !c.waitsForRoom && !c.waitsForBudget &&
           c.takers.load() == 0;
}

}  // namespace

// Ends the longest idle connection of `from` to make way for `self`; its place goes with it, so its end
// counts none. False when there is none.
bool Connections::evictIdle(ClientAddress& from, const Connection& self) {
    std::vector<std::pair<Clock::time_point, std::shared_ptr<Connection>>> quiet;
    for (auto& c : everyConnection()) {
        if (c.get() == &self) continue;
        std::unique_lock locked(c->mutex, std::try_to_lock);
        if (locked && c->address.get() == &from && isIdle(*c)) quiet.emplace_back(c->lastActive, std::move(c));
    }
    std::sort(quiet.begin(), quiet.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (auto& [since, c] : quiet) {
        std::unique_lock locked(c->mutex, std::try_to_lock);
        int unread = 0;
        // One whose request is coming in is not idle, whatever its worker has not yet seen.
        if (!locked || !isIdle(*c) || ::ioctl(c->fd, FIONREAD, &unread) != 0 || unread > 0) continue;
        c->placed = false;
        stopReadingAndWriting(*c);
        return true;
    }
    return false;
}

// What it held of both bounds goes back.
void Connections::leavePlace(Connection& c) {
    if (c.placed) {
        addresses_.unplace(*c.address);
        --placed_;
        c.placed = false;
    }
    if (c.parked) {
        --parked_;
        c.parked = false;
        unlistParked(c);
    }
    if (c.address != overBound_) addresses_.leave(c.address);
}

// The worker whose turn it is polls its connection again, and from then on holds it no more. Armed, it
// waits for a budget no longer: the sweep, which arms whatever waits for one, would otherwise arm it a
// second time and let another worker take it beside the one that takes this event.
bool Connections::handOn(Connection& c, std::uint32_t events) {
    c.waitsForBudget = false;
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

// Ends connections past their deadline; shutting the socket down wakes its worker, which ends it. The
// registry is held only to list the connections: the kernel is asked about each under its own lock.
void Connections::sweepIfDue() {
    const auto now = Clock::now();
    if (now < nextSweep_.load() || !sweepMutex_.try_lock()) return;
    std::lock_guard sweeping(sweepMutex_, std::adopt_lock);
    nextSweep_ = now + kSweepEvery;
    if (listenerPaused_.exchange(false)) {
        epoll_event ev{};
        ev.events = EPOLLIN | EPOLLONESHOT;
        ev.data.ptr = &listener_;
        if (::epoll_ctl(poller_, EPOLL_CTL_MOD, listener_, &ev) != 0) listenerPaused_ = true;
    }
    struct Waiter {
        ClientAddress* address;
        int rank;
        Clock::time_point since;
        std::shared_ptr<Connection> c;
    };
    std::vector<std::shared_ptr<Connection>> toRead;   // waiting for the request budget, which has room
    std::vector<Waiter> waiters;                        // waiting for room in the output
    const ClientAddress* underWaiting = nullptr;        // the address of one such under its share
    for (const auto& shared : everyConnection()) {
        Connection* const c = shared.get();
        std::unique_lock held(c->mutex, std::try_to_lock);
        if (!held || c->ended || c->phase == Phase::Expired) continue;
        if (c->waitsForBudget || c->waitsForRoom) {
            if (now >= c->deadline) {
                stopReadingAndWriting(*c);
                wake(*c, held);
            } else if (c->waitsForRoom) {
                waiters.push_back({c->address.get(), c->waitsAtRank, c->waitingSince, shared});
                if (!underWaiting && underShare(*c->address)) underWaiting = c->address.get();
            } else if (budget_.hasRoomFor(c->charged, requestShare(*c), c->wants)) {
                toRead.push_back(shared);
            }
            continue;
        }
        if (c->counted > 0 && (c->takenCount == 0 ? now - c->outputSince >= kFillTime
                                                  : now - c->taken[c->takenCount - 1].at >= kTakenEvery))
            sampleTaken(*c, now);
        // A client that takes none of its answers is cut after the write time, however large they are.
        if (c->counted > 0 && now - c->tookAt >= limits_.write) {
            cutForOutput(*c);
            continue;
        }
        if (now < c->deadline) continue;
        // Answers still going out to a client that keeps taking them: a slow line takes longer than
        // the least send rate allows from their start, most of all when the kernel took less of them
        // at once. Its time runs on from what is left while it takes some; what such readers hold is
        // bounded by the output budget, which cuts the slowest first.
        if ((c->phase == Phase::Writing || c->phase == Phase::Ending) && c->counted > 0) {
            c->deadline = now + limits_.write +
                          std::chrono::milliseconds(c->counted * 1000 / std::max<size_t>(1, limits_.minSendRate));
            continue;
        }
        // Bytes that came in time but wait for a worker: it reads them and judges (the request may be whole).
        int unread = 0;
        const bool between = c->phase == Phase::Idle || c->phase == Phase::Delivering;
        if ((between || c->phase == Phase::Reading) && ::ioctl(c->fd, FIONREAD, &unread) == 0 && unread > 0)
            continue;
        if (between) stillDelivering(*c, now);
        if (now >= c->deadline) stopReadingAndWriting(*c);
    }
    // Room for the waiting requests before they are woken: for one under its address's share by the
    // addresses over theirs; for the others as many as would fit were each answer as large as the mark.
    if (underWaiting) cutOutputOverBudget(nullptr, 0, underWaiting);
    const size_t wanted = std::min(roomWaiters_.load() * limits_.outHighWater, limits_.outputBudget);
    if (outputOverBudget() || (wanted > 0 && unsent_.load() + wanted > limits_.outputBudget))
        cutOutputOverBudget(nullptr, wanted);
    for (const auto& c : toRead) {
        std::unique_lock held(c->mutex, std::try_to_lock);
        if (held && !c->ended && c->waitsForBudget) wake(*c, held);
    }
    // Round by round, one of each address, the address holding least first; of each, light requests
    // first, then the longest waiting: one address's many waiters keep no other's waiting. Near the
    // budget, requests are answered one at a time, in about the order the workers take their events.
    std::sort(waiters.begin(), waiters.end(), [](const Waiter& a, const Waiter& b) {
        if (a.address != b.address) return std::less<const ClientAddress*>()(a.address, b.address);
        return a.rank != b.rank ? a.rank < b.rank : a.since < b.since;
    });
    std::vector<std::pair<size_t, size_t>> rounds;   // (held by its address, first waiter of it)
    for (size_t i = 0; i < waiters.size(); ++i)
        if (i == 0 || waiters[i].address != waiters[i - 1].address) rounds.emplace_back(heldBy(*waiters[i].address), i);
    std::sort(rounds.begin(), rounds.end());
    std::vector<const Waiter*> order;
    order.reserve(waiters.size());
    for (bool more = true; more;) {
        more = false;
        for (auto& [heldAtStart, next] : rounds) {
            if (next == SIZE_MAX) continue;
            order.push_back(&waiters[next]);
            const bool same = next + 1 < waiters.size() && waiters[next + 1].address == waiters[next].address;
            next = same ? next + 1 : SIZE_MAX;
            more = more || same;
        }
    }
    const size_t unsent = unsent_.load();
    size_t rooms = (unsent < limits_.outputBudget ? limits_.outputBudget - unsent : 0) / std::max<size_t>(1, limits_.outHighWater) + 1;
    for (const Waiter* w : order) {
        // While the output is full only one under its address's share may find room: it is made for it.
        if (outputFull() && !underShare(*w->address)) continue;
        std::unique_lock held(w->c->mutex, std::try_to_lock);
        if (!held || w->c->ended || !w->c->waitsForRoom) continue;
        if (rooms-- == 0) break;   // the others at a later sweep
        wake(*w->c, held);
    }
    trimIfQuiet();
}

// Neither polled nor held while it waits for a budget (only its worker's last turn leaves it so): armed
// again to be read or answered, or to be ended by the worker that sees it; ended here if it cannot be. A
// whole request waiting for the output is woken by its socket's room to write.
void Connections::wake(Connection& c, std::unique_lock<std::mutex>& held) {
    const std::uint32_t events = c.waitsForRoom ? EPOLLIN | EPOLLOUT : EPOLLIN;
    c.wokenForRoom = c.waitsForRoom;
    c.waitsForBudget = false;
    setWaitsForRoom(c, false);
    if (!arm(c, events, EPOLL_CTL_MOD)) {
        stopReadingAndWriting(c);
        end(c, held);   // polled by nothing, nobody else ends it
    }
}

std::vector<std::shared_ptr<Connection>> Connections::everyConnection() {
    std::lock_guard lock(registryMutex_);
    std::vector<std::shared_ptr<Connection>> all;
    all.reserve(registry_.size());
    for (const auto& [raw, c] : registry_) all.push_back(c);
    return all;
}

// An answer past its deadline at the kernel may still be in it, which sends it as a slow client takes
// it: the connection is kept while the kernel's queue goes down, its deadline set at the least send rate
// from what this look finds left, and idle from when it is empty. Ended earlier, what the kernel held
// would be lost as soon as the client sent anything more (a reset).
void Connections::stillDelivering(Connection& c, Clock::time_point now) {
    int queued = 0;
    if (::ioctl(c.fd, SIOCOUTQ, &queued) != 0) return;
    const size_t left = static_cast<size_t>(std::max(queued, 0));
    if (left > 0 && (c.phase == Phase::Idle || left < c.queued)) {
        c.phase = Phase::Delivering;
        c.queued = left;
        c.deadline = now + limits_.write + std::chrono::milliseconds(left * 1000 / std::max<size_t>(1, limits_.minSendRate));
    } else if (left == 0 && c.phase == Phase::Delivering) {
        c.phase = Phase::Idle;
        c.deadline = now + limits_.idle;
    }
}

// What the client has taken, looked at now and then; it took some just now when that grew, or when it
// took all it was handed (it waits for the service, not the other way round).
void Connections::sampleTaken(Connection& c, Clock::time_point now) {
    const size_t taken = takenBy(c);
    if (taken == SIZE_MAX) return;
    if (c.takenCount > 0 && (taken > c.taken[c.takenCount - 1].bytes || taken == c.handedOver)) c.tookAt = now;
    if (c.takenCount == std::size(c.taken)) std::move(std::begin(c.taken) + 1, std::end(c.taken), std::begin(c.taken));
    else ++c.takenCount;
    c.taken[c.takenCount - 1] = {now, taken};
}

// Bytes a second the client took up to `taken` now: since its output began, or over its last looks
// once they span the whole window; kUnjudged until its output has had the time to show a pace. A young
// connection is judged on the time it has had; one that took nothing is at 0 once kNothingJudged ran.
size_t Connections::takeRate(const Connection& c, Clock::time_point now, size_t taken) {
    if (c.takenCount == 0 || now - c.taken[0].at < kFirstJudged) return kUnjudged;
    const Connection::Taken& first = c.taken[0];
    const size_t gained = taken > first.bytes ? taken - first.bytes : 0;
    if (gained == 0 && now - c.outputSince < kNothingJudged) return kUnjudged;
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now - first.at).count();
    return std::min(kUnjudged - 1, gained * 1000000 / static_cast<size_t>(std::max<long long>(us, 1)));
}

// A reader at this pace or more is at a fair one: it is not cut for holding its address's one answer.
size_t Connections::fairRate() const { return limits_.minSendRate / 8; }

// Which of an address's waiting requests go first: a call (from a connection that holds no output and
// whose last answer was small), then a request from any connection holding no output (a fresh one has
// shown nothing yet), then one queued behind its own connection's answers.
int Connections::rank(const Connection& c) {
    if (c.counted > 0 || c.unsent() > 0) return 2;
    return c.lastAnswer <= kLightAnswer ? 0 : 1;
}

// What an address holds of the output: its answers waiting, and a mark for each one being made.
size_t Connections::heldBy(const ClientAddress& a) const {
    return a.output.load() + a.making.load() * limits_.outHighWater;
}

// With other addresses sharing the output, whether this one holds less than its part of it.
bool Connections::underShare(const ClientAddress& a) const {
    if (&a == overBound_.get()) return false;
    const size_t sharers = addresses_.outputSharers(a);
    return sharers > 1 && heldBy(a) < limits_.outputBudget / sharers;
}

// Whether one more answer fits beside `making` being made: near the budget one at a time, so that the
// output passes it by one answer at most; far from it, as many as would fit were each as large as the mark.
bool Connections::fitsOneMore(size_t making, size_t unsent) const {
    return (making == 0 && unsent < limits_.outputBudget) || unsent + (making + 1) * limits_.outHighWater <= limits_.outputBudget;
}

// Whether one more answer may be made now (fitsOneMore). A request
// queues behind its own address's waiters, but a light one only behind the light ones, so that a call
// does not wait behind answers that are large or whose clients hold output; one from an address over its
// share queues behind every other address's waiters too.
bool Connections::admit(Connection& c) {
    ClientAddress& a = *c.address;
    if (!c.wokenForRoom) {
        const int mine = rank(c);
        for (int r = 0; r <= mine; ++r)
            if (a.waitingByRank[r].load() > 0) return false;
        if (roomWaiters_.load() > a.waiting() && !underShare(a)) return false;
    }
    if (fitsOneMore(making_.fetch_add(1), unsent_.load())) {
        ++a.making;
        return true;
    }
    making_.fetch_sub(1);
    return false;
}

// Room for the answer to `c`'s next request. For an address under its share, the addresses over theirs
// give way; otherwise, with the output full, connections are cut by the output budget's rule. False
// when nothing may be cut: the request waits, unanswered, for room or its deadline. With `c` locked.
bool Connections::makeRoom(Connection& c) {
    bool made = admit(c);
    if (!made && underShare(*c.address)) {
        // Others woken meanwhile may take the room the cut made: a few looks before the request waits.
        for (int look = 0; look < 3 && !made; ++look) {
            cutOutputOverBudget(&c, 0, c.address.get());
            made = admit(c);
        }
    } else if (!made && outputFull()) {
        cutOutputOverBudget(&c, 0);
        made = admit(c);
    }
    if (made) {
        c.wokenForRoom = false;
        c.waitingSince = Clock::time_point{};
    }
    return made;
}

// The budget's cut. For an address under its share (`under`) that wants room, the address holding the
// most beyond its own share gives way first, its non-reading and slowest connections first whatever
// their rate: one address's readers, however fast, keep no other address from its part. Then, over the
// output budget, connections holding output are cut until it is under again, the slowest takers first
// by what they took (not by when they last took some: a phone whose kernel buffer drains slowly looks
// older than one that reads a little often). One that took nothing goes first, the one waiting longest
// first. One that takes at least the least send rate is not cut by this rule, nor one of an address
// under its share, so the output may stay over the budget while they take it. One whose output began a
// moment ago is not judged yet, nor one that has taken none of it for less than kNothingJudged; while
// there is such a one, no client that takes some is cut: the young one may yet prove slower. Meanwhile
// requests wait for room. For `room` more than the budget has left, for requests waiting, only clients
// that took nothing are cut. Neither rule cuts a reader at a fair pace holding its address's one answer:
// with hundreds of addresses sharing the output, a share is less than one answer, and that reader would
// be cut for no more than it. `self`, locked by the caller, is left alone; a worker's cut is skipped
// while the last one, less than a sweep ago, found none it may cut.
void Connections::cutOutputOverBudget(const Connection* self, size_t room, const ClientAddress* under) {
    std::lock_guard cutting(cutMutex_);
    const auto now = Clock::now();
    if (self && !under && now < fruitlessUntil_) return;
    const size_t budget = limits_.outputBudget;
    const auto wanted = [&](size_t rate) {
        const size_t unsent = unsent_.load();
        if (under) return !fitsOneMore(making_.load(), unsent);   // short of what admits its request
        return unsent >= budget || (rate == 0 && unsent + room > budget);
    };
    if (!wanted(0)) return;
    struct Holder {
        size_t rate;
        Clock::time_point tookAt;
        ClientAddress* address;
        std::shared_ptr<Connection> c;
        bool fresh;   // its output began a moment ago: its pace cannot show yet
        bool early;   // its output began less than kNothingJudged ago
    };
    std::vector<Holder> holders;
    // A reader at a fair pace whose address holds no more than that one answer: that is its address's part,
    // however many addresses share the output.
    const auto withOne = [&](const Holder& h) { return h.address->output.load() <= limits_.outHighWater + kLightAnswer; };
    const auto fairWithOne = [&](const Holder& h) {
        return h.rate != kUnjudged && h.rate >= fairRate() && withOne(h);
    };
    // One whose answer began a moment ago may be such a reader: the address rule cuts it only when it
    // finds no other (after a wave of fresh connections every holder is young, and a call would wait).
    const auto spared = [&](const Holder& h, bool young) { return fairWithOne(h) || (young && h.fresh && withOne(h)); };
    bool unjudged = false;
    for (auto& c : everyConnection()) {
        if (c.get() == self) continue;
        std::unique_lock locked(c->mutex, std::try_to_lock);
        if (!locked || c->ended || c->phase == Phase::Expired || c->counted == 0) continue;
        const size_t taken = takenBy(*c);
        const size_t rate = taken == SIZE_MAX ? 0 : takeRate(*c, now, taken);   // a socket gone takes nothing
        ClientAddress* const address = c->address.get();
        if (rate == kUnjudged && !underShare(*address)) unjudged = true;
        const bool fresh = c->takenCount == 0 || now - c->taken[0].at < kFirstJudged;
        const bool early = now - c->outputSince < kNothingJudged;
        holders.push_back({rate, c->tookAt, address, std::move(c), fresh, early});
    }
    // The young sort among the readers at the least send rate: after the slow, before the fast.
    const auto pace = [&](const Holder& h) { return h.rate == kUnjudged ? limits_.minSendRate : h.rate; };
    std::sort(holders.begin(), holders.end(), [&](const Holder& a, const Holder& b) {
        return pace(a) != pace(b) ? pace(a) < pace(b) : a.tookAt < b.tookAt;
    });
    bool any = false;
    const auto cut = [&](Holder& h) {
        const std::shared_ptr<Connection> c = std::move(h.c);
        std::unique_lock locked(c->mutex, std::try_to_lock);
        if (!locked || c->ended || c->phase == Phase::Expired || c->counted == 0) return;
        cutForOutput(*c);
        any = true;
    };
    while (under && wanted(0)) {
        ClientAddress* top = nullptr;
        bool spareYoung = true;
        for (int pass = 0; pass < 2 && !top; ++pass) {
            spareYoung = pass == 0;
            for (const Holder& h : holders)
                if (h.c && h.address != under && !spared(h, spareYoung) &&
                    (!top || h.address->output.load() > top->output.load()) && !underShare(*h.address))
                    top = h.address;
        }
        if (!top) break;
        for (Holder& h : holders)
            if (h.c && h.address == top && !spared(h, spareYoung)) {
                cut(h);
                break;
            }
    }
    // A reader is not cut for a pace below a fair one sooner than a client that took nothing: a small
    // window on a slow line opens in steps, and over its first fraction of a second a 20 KB/s reader
    // looked four times slower. It holds back no cut of the others meanwhile.
    const auto firstSteps = [&](const Holder& h) { return h.early && h.rate > 0 && h.rate < fairRate(); };
    for (Holder& h : holders) {
        if (!h.c || h.rate == kUnjudged || h.rate >= limits_.minSendRate || underShare(*h.address) || fairWithOne(h) ||
            firstSteps(h))
            continue;
        if (!wanted(h.rate) || (h.rate > 0 && unjudged)) break;
        cut(h);
    }
    fruitlessUntil_ = self && !any ? now + kSweepEvery : Clock::time_point{};
}

// Cut for answers its client does not take: the answers leave the service's output at once, and its
// worker ends it. With `c` locked.
void Connections::cutForOutput(Connection& c) {
    stopReadingAndWriting(c);
    unsent_ -= c.counted;
    c.counted = 0;
    settle(c);
    c.outSent = 0;
    std::string().swap(c.out);
    ++cutForOutput_;
    changed();
    roomFreed();
}

// Requests waiting for room in the output are woken by the next sweep, at once rather than at its time.
void Connections::roomFreed() {
    if (roomWaiters_.load() > 0 && !outputFull()) nextSweep_ = Clock::time_point{};
}

// A burst of large requests leaves the allocator's arenas grown; once it has passed they go back.
void Connections::trimIfQuiet() {
    const auto now = Clock::now();
    const size_t moved = movedSinceTrim_.load();
    const bool quiet = moved == movedAtLastSweep_ && budget_.held() <= kTrimWhenHeldBelow;
    movedAtLastSweep_ = moved;
    // Once more a little later: connections still ending at the first trim free their memory after it.
    const bool again = trimAgainAt_ != Clock::time_point{} && now >= trimAgainAt_;
    if (!quiet || (moved < kTrimAfterBytes && !again)) return;
    movedSinceTrim_ -= moved;
    movedAtLastSweep_ = 0;
    trimAgainAt_ = again ? Clock::time_point{} : now + kTrimSettle;
    releaseDue_ = true;
    changed();
}

void Connections::releaseMemoryWith(std::function<void()> release) {
    std::lock_guard lock(releaseMutex_);
    releaseMemory_ = std::move(release);
}

// By a worker between its turns, outside the sweep's lock, which it would hold for as long as the
// allocator takes (tens of milliseconds under load); never while requests wait for room or answers are
// being made: a burst goes on first, and the release comes once it has passed.
void Connections::releaseMemoryIfDue() {
    if (!releaseDue_.load() || roomWaiters_.load() > 0 || making_.load() > 0) return;
    std::unique_lock lock(releaseMutex_, std::try_to_lock);
    if (!lock || !releaseDue_.exchange(false)) return;
    releaseMemory_();
    changed();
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
    if (c.unsent() > 0 && (c.phase == Phase::Ending || c.unsent() > limits_.outHighWater)) {
        setAtMark(c, c.phase != Phase::Ending);
        if (!handOn(c, EPOLLOUT)) end(c, held);
        return;
    }
    setAtMark(c, false);
    if (c.unsent() == 0) {
        if (c.phase == Phase::Ending) return drain(c, held);
        if (c.phase == Phase::Writing) {
            const bool more = c.inStart < c.in.size();
            c.phase = more ? Phase::Reading : Phase::Idle;
            c.deadline = Clock::now() + (more ? limits_.request : limits_.idle);
        }
    }
    const Phase before = c.phase;
    const size_t outBefore = c.unsent();
    if (!c.inputEnded && !readSome(c)) return end(c, held);
    const bool forRoom = c.phase != Phase::Ending && answerPending(c);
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
            c.deadline = Clock::now() + limits_.request;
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
    c.waitsForBudget = false;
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
            if (n > 0) c.waitsForBudget = true;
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
                c.deadline = Clock::now() + limits_.request;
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
            // Every connection of its address, or of the busiest one, is busy.
            addresses_.countRefused();
            refusedOverBound();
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
        c.deadline = Clock::now() + (more ? limits_.request : limits_.idle);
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
    c.waitsForBudget = false;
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
