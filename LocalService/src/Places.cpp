// Places under the bounds of connections (an address's and the service's): who holds one, who is read
// without one, and who gives way to a newcomer that asked.
#include "Connections.h"
#include "EngineShared.h"

#include <sys/ioctl.h>

#include <algorithm>
#include <array>

namespace plumet::service {
namespace {

// A request's pace is reckoned over no less: a head cut short a moment ago would show the pace of the
// one segment it came in.
constexpr auto kLeastPaceTime = std::chrono::milliseconds(250);
// How many of those without a place, the longest there first, a newcomer looks at: each is locked and
// judged on every accept past that bound, and clients that open again as soon as they end make way for
// each other at their own pace.
constexpr size_t kParkLooks = 16;

}  // namespace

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

// A whole request came on a connection without a place: it takes a free one, or the place of the
// connection that does least (makeWayFor). False when none may give way. With `c` locked.
bool Connections::takePlace(Connection& c) {
    if (!freePlace(*c.address)) {
        if (!makeWayFor(c)) return false;
        ++evicted_;
    }
    c.placed = true;
    c.parked = false;
    --parked_;
    unlistParked(c);
    return true;
}

// What a connection does, as the bounds see it; `order` ranks those of one kind, the one doing least
// first. Kinds that give way, the soonest first:
//  - a request coming slower than a fair pace (a head or body trickled a byte at a time), the slowest first;
//  - answers its client took nothing of since they began, or takes slower than a fair pace, or that the
//    kernel still holds past their time: the one that took nothing longest first. Judged as the output
//    budget's cut judges them: taking nothing only once that has lasted two seconds (a phone's radio
//    waking pauses a second or more before it reads at all);
//  - a connection that never asked, the longest idle first;
//  - answers taken at a fair pace or whose pace cannot show yet, the slowest first;
//  - one that was answered and is idle now (a phone between two taps), the longest idle first: only
//    when there is no other, since its client is the one most likely to ask again at once.
// Any other does work the service is doing or is about to do (a request being answered, waiting for
// room, or woken for it and waiting for its turn however long ago it came; one coming at a fair pace,
// its last answer going out) and gives way to none. Without `askKernel` the kernel is not asked (a
// system call a connection) what has come unread and what the client took: the last look's figures
// stand in, and the one chosen is judged again with the kernel's.
// With `c` locked.
Connections::Doing Connections::doing(const Connection& c, Clock::time_point now, bool askKernel) const {
    if (c.ended || c.phase == Phase::Expired || c.phase == Phase::Draining || c.takers.load() != 0 ||
        c.waitsForRoom || c.wokenForRoom || c.waitsForBudget)
        return {};
    int unread = 0;
    if (askKernel && ::ioctl(c.fd, FIONREAD, &unread) != 0) return {};
    const size_t pending = c.in.size() - c.inStart + static_cast<size_t>(std::max(unread, 0));
    if (c.phase == Phase::Reading && pending > 0) {
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
            std::max<Clock::duration>(now - c.requestSince, kLeastPaceTime)).count();
        const size_t pace = pending * 1000000 / static_cast<size_t>(us);
        return pace < fairRate() ? Doing{Doing::SlowRequest, pace} : Doing{};
    }
    const auto since = [](Clock::time_point t) { return static_cast<size_t>(t.time_since_epoch().count()); };
    if (c.counted > 0) {
        if (c.phase != Phase::Writing && c.phase != Phase::Ending) return {};
        if (c.takenCount == 0) return {Doing::Reads, kUnjudged};   // its first look is yet to come
        const size_t taken = askKernel ? takenBy(c) : c.taken[c.takenCount - 1].bytes;
        const size_t rate = taken == SIZE_MAX ? 0 : takeRate(c, now, taken);
        if (rate < fairRate()) return {Doing::TakesLittle, since(c.tookAt)};
        return {Doing::Reads, rate};
    }
    if (c.phase == Phase::Delivering) return {Doing::TakesLittle, since(c.tookAt)};
    if (pending > 0 || c.unsent() > 0 || c.charged > 0 || (c.phase != Phase::Idle && c.phase != Phase::Reading))
        return {};
    return {c.lastAnswer == SIZE_MAX ? Doing::NeverAsked : Doing::Answered, since(c.lastActive)};
}

// A whole request came past a bound: the connection doing least gives way to it, of its own address
// when that is at its bound, else of any address, those holding the most places first, so that an
// address holding few is not refused while another holds many. One answered and idle now gives way
// only when no connection there does less. While requests of the newcomer's address wait for room in
// the output, its request would only wait behind theirs: it then takes the place only of one that costs
// the output nothing (a slow request, one that never asked) or that the output budget's cut would end
// (answers taken slowly or not at all), not a reader's nor the phone's, whose next call, light, goes
// first. Its place goes with it, so its end counts none. False when none may give way. With `self`
// locked.
bool Connections::makeWayFor(Connection& self) {
    ClientAddress& mine = *self.address;
    const bool ownBound = addresses_.atBound(mine);
    const bool wouldWait = mine.waiting() > 0;
    const auto now = Clock::now();
    struct Candidate {
        size_t places;   // its address's, at the bound on all connections
        Doing doing;
        std::shared_ptr<Connection> c;
    };
    std::vector<Candidate> candidates;
    for (auto& c : everyConnection()) {
        if (c.get() == &self || (ownBound && c->address.get() != &mine)) continue;
        std::unique_lock locked(c->mutex, std::try_to_lock);
        if (!locked || !c->placed) continue;
        const Doing d = doing(*c, now, false);
        if (d.kind == Doing::Busy || (wouldWait && d.kind >= Doing::Reads)) continue;
        candidates.push_back({ownBound ? 0 : c->address->connections.load(), d, std::move(c)});
    }
    const auto before = [](const Candidate& a, const Candidate& b) {
        const bool answered = a.doing.kind == Doing::Answered;
        if (answered != (b.doing.kind == Doing::Answered)) return !answered;
        if (a.places != b.places) return a.places > b.places;
        return a.doing.kind != b.doing.kind ? a.doing.kind < b.doing.kind : a.doing.order < b.doing.order;
    };
    // Ordered a few at a time: the first is nearly always the one, among up to all the service's
    // connections at its bound.
    for (size_t i = 0, ordered = 0; i < candidates.size(); ++i) {
        if (i == ordered) {
            ordered = std::min(candidates.size(), ordered + 8);
            std::partial_sort(candidates.begin() + i, candidates.begin() + ordered, candidates.end(), before);
        }
        const Candidate& candidate = candidates[i];
        Connection& c = *candidate.c;
        std::unique_lock locked(c.mutex, std::try_to_lock);
        // Judged again with what has come meanwhile: a request coming in on an idle one makes it busy.
        if (!locked || !c.placed || doing(c, now, true).kind != candidate.doing.kind) continue;
        c.placed = false;
        letGo(c);
        // The place of the one ended is this one's.
        if (c.address.get() != &mine) {
            addresses_.unplace(*c.address);
            ++mine.connections;
        }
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
    std::lock_guard lock(parkedMutex_);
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
        stopReadingAndWriting(*c);
        parkedList_.erase(looks[i].at);
        c->listedParked = false;
        ++evicted_;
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
