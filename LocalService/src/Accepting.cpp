// Accepting: connections taken from the listening socket, each given a place under the bounds or
// read without one, and the log lines of refusals and failed accepts.
#include "Connections.h"
#include "EngineShared.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace plumet::service {
namespace {

constexpr size_t kAcceptPerTurn = 64;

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

}  // namespace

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
        c->lastActive = c->requestSince = Clock::now();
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
    if (raw->placed) listPlaced(*raw);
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
        " an address, " + std::to_string(limits_.maxConnections) + " in all) with none that might give way, so far: " +
        std::to_string(addresses_.refused()));
}

void Connections::cannotAccept(int error) {
    const size_t failures = ++acceptFailures_;
    changed();
    if (!lineDue(nextAcceptLine_)) return;
    log("cannot accept: ", std::string(std::strerror(error)) + " (" + std::to_string(failures) + " so far)");
}

}  // namespace plumet::service
