// Places under the bounds of connections (an address's and the service's): who holds one, who is read
// without one, and who gives way to a newcomer that asked.
#include "Connections.h"
#include "EngineShared.h"

#include <sys/ioctl.h>

#include <algorithm>

namespace plumet::service {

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

}  // namespace plumet::service
