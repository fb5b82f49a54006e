// Places under the bounds of connections (an address's and the service's): who holds one, who is read
// without one, and who gives way to a newcomer that asked.
#include "Connections.h"
#include "EngineShared.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <array>

namespace plumet::service {
namespace {

// How many of those without a place, the longest there first, a newcomer looks at: each is locked and
// judged on every accept past that bound, and clients that open again as soon as they end make way for
// each other at their own pace.
constexpr size_t kParkLooks = 16;
// How many connections with a place a newcomer looks at, the next ones of a list that turns: its
// address's at that bound, the service's at the service's. Past a bound the work a newcomer costs stays
// this, however many connections there are.
constexpr size_t kLooks = 32;
// Connections an address may end to make way for its newcomers, a second and at once: a client ended
// that opens again and asks would otherwise end another, and so on at the pace it opens.
constexpr double kEvictionsPerSecond = 8;

}  // namespace

// A place under both bounds, counted. The last places under the service's bound are kept for addresses
// holding few: where other addresses' connections fill it doing what a phone does (calling and idling,
// a next call always under way), none of them may give way, and a shop's calls would be refused while
// each of those addresses holds hundreds.
bool Connections::freePlace(ClientAddress& a) {
    const size_t bound = limits_.maxConnections;
    const size_t open = (a.connections.load() < kFewPlaces || bound == SIZE_MAX) ? bound : bound - bound / kKeptFor;
    if (placed_.fetch_add(1) < open && addresses_.place(a)) return true;
    --placed_;
    return false;
}

// Connections without a place hold descriptors too: a sixth of the bound more at most.
size_t Connections::parkCap() const {
    const size_t bound = std::min(limits_.maxConnections, limits_.connectionsPerAddress);
    return bound == SIZE_MAX ? SIZE_MAX : std::max<size_t>(16, bound / 6);
}

// A whole request came on a connection without a place: it takes a free one, or the place of a
// connection that gives way (makeWayFor). False when none may give way. With `c` locked.
bool Connections::takePlace(Connection& c) {
    if (!freePlace(*c.address)) {
        if (!makeWayFor(c)) return false;
        ++evicted_;
    }
    c.placed = true;
    leavePark(c);
    listPlaced(c);
    return true;
}

// What a connection does, as the bounds see it; `order` ranks those of one kind, the one doing least
// first. What gives way is what misbehaves, once it has had the time to show it (`young` till then),
// the soonest first:
//  - a request coming slower than a fair pace (a head or body trickled a byte at a time), the slowest
//    first, whether or not it waits for the request budget: a body announced larger than that has room
//    for waits at the pace it trickles; on a connection that was answered, judged once it has come for
//    kShowTime;
//  - answers its client took nothing of, or takes slower than a fair pace, judged as the output
//    budget's cut judges them, after kNothingJudged, or that the kernel still holds past their time:
//    the one that took nothing longest first;
//  - a connection that never asked, the longest idle first;
//  - one that was answered and is idle now (a phone between two taps), the longest idle first, only past
//    the service's bound, for a newcomer of an address holding few, and only of an address holding many
//    (makeWayFor).
// Any other gives way to none. An answered idle one cannot be told from a phone: at its address's bound,
// or where its address holds few (a shop's phones), a newcomer is refused rather than it ended. The
// others do work the service is doing or is about to do (a request being answered, waiting
// for room, or woken for it and waiting for its turn however long ago it came; one coming at a fair
// pace; answers read at a fair pace or whose pace cannot show yet). Without `askKernel` the kernel is
// not asked (a system call a connection) what has come unread and what the client took: the last
// look's figures stand in, and the one chosen is judged again with the kernel's. With `c` locked.
Connections::Doing Connections::doing(const Connection& c, Clock::time_point now, bool askKernel) const {
    if (c.ended || c.phase == Phase::Expired || c.phase == Phase::Draining || c.takers.load() != 0 ||
        c.waitsForRoom || c.wokenForRoom)
        return {};
    int unread = 0;
    if (askKernel && ::ioctl(c.fd, FIONREAD, &unread) != 0) return {};
    const size_t pending = c.in.size() - c.inStart + static_cast<size_t>(std::max(unread, 0));
    if (c.phase == Phase::Reading && pending > 0) {
        const auto coming = now - c.requestSince;
        const size_t pace = paceOf(pending, coming);
        if (pace >= fairRate()) return {};
        return {Doing::SlowRequest, pace, c.lastAnswer != SIZE_MAX && coming < kShowTime};
    }
    if (c.waitsForBudget) return {};
    const auto since = [](Clock::time_point t) { return static_cast<size_t>(t.time_since_epoch().count()); };
    if (c.counted > 0) {
        if ((c.phase != Phase::Writing && c.phase != Phase::Ending) || c.takenCount == 0) return {};
        const size_t taken = askKernel ? takenBy(c) : c.taken[c.takenCount - 1].bytes;
        const size_t rate = taken == SIZE_MAX ? 0 : takeRate(c, now, taken);
        if (rate == kUnjudged || rate >= fairRate()) return {};
        return {Doing::TakesLittle, since(c.tookAt), now - c.outputSince < kNothingJudged};
    }
    if (c.phase == Phase::Delivering) return {Doing::TakesLittle, since(c.tookAt)};
    if (pending > 0 || c.unsent() > 0 || c.charged > 0) return {};
    if (c.phase == Phase::Idle && c.lastAnswer != SIZE_MAX) return {Doing::AnsweredIdle, since(c.lastActive)};
    if (c.phase != Phase::Reading || c.lastAnswer != SIZE_MAX) return {};
    return {Doing::NeverAsked, since(c.lastActive)};
}

// Ends a connection for a newcomer, with `held` its lock and none of the engine's lists' locks held: one
// waiting for the request budget is polled by nothing, and is armed so that a worker sees it shut
// down and ends it (or ended here, when it cannot be).
void Connections::endForNewcomer(Connection& c, std::unique_lock<std::mutex>& held) {
    const bool unpolled = c.waitsForBudget;
    letGo(c);
    if (unpolled) wake(c, held);
}

// What `a` may still end for its newcomers now, refilled with the time since it last asked.
bool Connections::mayEvictFor(ClientAddress& a, Clock::time_point now) {
    if (a.evictionsAt == Clock::time_point{}) {
        a.evictions = kEvictionsPerSecond;
    } else {
        const double seconds = std::chrono::duration<double>(now - a.evictionsAt).count();
        a.evictions = std::min(kEvictionsPerSecond, a.evictions + seconds * kEvictionsPerSecond);
    }
    a.evictionsAt = now;
    return a.evictions >= 1;
}

// A whole request came past a bound: a connection that gives way (doing) ends for it, of its own
// address when that is at its bound, else of any address, those holding the most places first, so that
// an address holding few is not refused while another holds many. Where none of those misbehaves, a
// newcomer of an address holding few past the service's bound ends the longest idle of the answered
// connections of the address holding the most, if that one holds many: addresses of a few connections
// each, as many shops, could otherwise fill the places kept for such and refuse everyone else, while
// an address of many keeps every connection it holds. A shop's few are never ended for it. Only the
// next few connections of the list are looked at, and an address ends no more than its share a
// second. Its place goes with it, so its end counts none. False when none may give way. With `self`
// locked.
bool Connections::makeWayFor(Connection& self) {
    ClientAddress& mine = *self.address;
    const bool ownBound = addresses_.atBound(mine);
    const auto now = Clock::now();
    std::unique_lock places(placesMutex_);
    if (!mayEvictFor(mine, now)) return false;
    std::list<Connection*>& list = ownBound ? mine.placed : placedList_;
    const bool fewHere = mine.connections.load() < kFewPlaces;
    struct Candidate {
        size_t places;   // its address's, at the bound on all connections
        Doing doing;
        Connection* c;
    };
    std::array<Candidate, kLooks> found;
    size_t n = 0;
    for (size_t looked = 0, looks = std::min(kLooks, list.size()); looked < looks; ++looked) {
        Connection* const c = list.front();
        list.splice(list.end(), list, list.begin());   // the next newcomer looks at the next ones
        ++looked_;
        std::unique_lock locked(c->mutex, std::try_to_lock);
        if (!locked || !c->placed) continue;
        const Doing d = doing(*c, now, false);
        if (d.kind == Doing::Busy || d.young) continue;
        const size_t places = ownBound ? 0 : c->address->connections.load();
        if (d.kind == Doing::AnsweredIdle && !(fewHere && places >= kFewPlaces)) continue;
        found[n++] = {places, d, c};
    }
    // An answered idle one only when none misbehaves.
    std::sort(found.begin(), found.begin() + n, [](const Candidate& a, const Candidate& b) {
        const bool aIdle = a.doing.kind == Doing::AnsweredIdle, bIdle = b.doing.kind == Doing::AnsweredIdle;
        if (aIdle != bIdle) return bIdle;
        if (a.places != b.places) return a.places > b.places;
        return a.doing.kind != b.doing.kind ? a.doing.kind < b.doing.kind : a.doing.order < b.doing.order;
    });
    for (size_t i = 0; i < n; ++i) {
        Connection& c = *found[i].c;
        std::unique_lock locked(c.mutex, std::try_to_lock);
        if (!locked || !c.placed) continue;
        // Judged again with what has come meanwhile: a request coming in on an idle one makes it busy.
        const Doing again = doing(c, now, true);
        if (again.kind != found[i].doing.kind || again.young) continue;
        c.placed = false;
        unlistPlaced(c);
        // The place of the one ended is this one's.
        if (c.address.get() != &mine) {
            addresses_.unplace(*c.address);
            ++mine.connections;
        }
        mine.evictions -= 1;
        places.unlock();
        endForNewcomer(c, locked);
        return true;
    }
    return false;
}

// At the bound of connections without a place, one of them ends to make way for a new one, rather than
// the new one being refused unheard: clients that open again as soon as they end, idle or trickling
// their requests, would otherwise hold every such place, and refuse whoever came next, a phone
// included. Of the first few there (the longest there), the one whose request has come slowest gives
// way, else the one there longest that has sent nothing. Clients that trickle and open again as soon as
// they end then make way for each other at the pace they open, which refusing them unheard cost as
// much; and a phone's call, whose request comes whole at once, is not refused unheard among them
// (given a second to show their pace first, they all were young at times, and calls were refused). It
// is counted among them until its worker ends it.
bool Connections::makeWayInPark() {
    const auto now = Clock::now();
    std::unique_lock park(parkedMutex_);
    // Judged without asking the kernel; the one chosen is judged again with it.
    struct Look {
        std::list<Connection*>::iterator at;
        size_t order;
        Doing::Kind kind;
    };
    std::array<Look, kParkLooks> looks;
    size_t found = 0;
    auto it = parkedList_.begin();
    for (size_t looked = 0; looked < kParkLooks && it != parkedList_.end(); ++looked, ++it) {
        Connection* const c = *it;
        std::unique_lock locked(c->mutex, std::try_to_lock);
        if (!locked) continue;
        const Doing d = doing(*c, now, false);
        if (d.kind == Doing::SlowRequest) looks[found++] = {it, d.order, d.kind};
        else if (d.kind == Doing::NeverAsked) looks[found++] = {it, looked, d.kind};
    }
    std::sort(looks.begin(), looks.begin() + found, [](const Look& a, const Look& b) {
        return a.kind != b.kind ? a.kind < b.kind : a.order < b.order;
    });
    for (size_t i = 0; i < found; ++i) {
        Connection* const c = *looks[i].at;
        std::unique_lock locked(c->mutex, std::try_to_lock);
        if (!locked || doing(*c, now, true).kind != looks[i].kind) continue;
        parkedList_.erase(looks[i].at);
        c->listedParked = false;
        park.unlock();
        ++evicted_;
        endForNewcomer(*c, locked);
        return true;
    }
    return false;
}

void Connections::leavePark(Connection& c) {
    if (!c.parked) return;
    --parked_;
    c.parked = false;
    unlistParked(c);
}

void Connections::unlistParked(Connection& c) {
    std::lock_guard lock(parkedMutex_);
    if (!c.listedParked) return;
    parkedList_.erase(c.parkedAt);
    c.listedParked = false;
}

void Connections::listPlaced(Connection& c) {
    std::lock_guard lock(placesMutex_);
    c.placedAt = placedList_.insert(placedList_.end(), &c);
    c.placedAtAddress = c.address->placed.insert(c.address->placed.end(), &c);
    c.listedPlaced = true;
}

void Connections::unlistPlaced(Connection& c) {
    if (!c.listedPlaced) return;
    placedList_.erase(c.placedAt);
    c.address->placed.erase(c.placedAtAddress);
    c.listedPlaced = false;
}

// What it held of both bounds goes back.
void Connections::leavePlace(Connection& c) {
    if (c.placed) {
        {
            std::lock_guard lock(placesMutex_);
            unlistPlaced(c);
        }
        addresses_.unplace(*c.address);
        --placed_;
        c.placed = false;
    }
    leavePark(c);
    if (c.address != overBound_) addresses_.leave(c.address);
}

}  // namespace plumet::service
