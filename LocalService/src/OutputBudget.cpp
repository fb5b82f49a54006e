// Admission to the output budget and its cut: which request is answered now, which waits for room, and
// which connections holding answers their clients do not take are cut to make it.
#include "Connections.h"
#include "EngineShared.h"

#include <algorithm>
#include <iterator>

namespace plumet::service {
namespace {

// A connection's pace is judged once that count has run this long: over less, a reader's pause between
// two reads looks like taking nothing.
constexpr auto kFirstJudged = std::chrono::milliseconds(250);
// An answer no larger is a call's: a connection whose last answer was no larger, holding no output,
// asks lightly.
constexpr size_t kLightAnswer = 64 * 1024;

}  // namespace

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
// that took nothing are cut. Both rules spare some holders (`spare` below). `self`, locked by the
// caller, is left alone; a worker's cut is skipped while the last one, less than a sweep ago, found
// none it may cut.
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
    // The one rule that spares holders, as the pass of the address rule that may cut them: that rule
    // goes on to the next pass only when the last found none to cut, and the rate rule cuts only those
    // of pass 0. Pass 2: a reader at a fair pace whose address holds no more than that one answer. With
    // hundreds of addresses sharing the output a share is less than one answer, and that reader would be
    // cut for no more than it; but where every other holder is spared too, a call waits for their
    // answers to go out (five such readers over a 4 MiB budget kept one 5 s), so it is cut last rather
    // than never where there are several; a lone one is not (among many addresses' non-readers, their
    // next requests would cut it each time it is the only holder left). Pass 1: one whose answer began a
    // moment ago, which may be such a reader: after a wave of fresh connections every holder is young,
    // and a call would wait for all of them.
    const auto spare = [&](const Holder& h) {
        if (h.address->output.load() > limits_.outHighWater + kLightAnswer) return 0;   // more than its one answer
        if (h.rate != kUnjudged && h.rate >= fairRate()) return 2;
        return h.fresh ? 1 : 0;
    };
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
    const int lastPass = under && std::count_if(holders.begin(), holders.end(), [&](const Holder& h) {
                                      return h.address != under && spare(h) == 2;
                                  }) > 1 ? 2 : 1;
    while (under && wanted(0)) {
        ClientAddress* top = nullptr;
        int pass = 0;
        for (; pass <= lastPass; ++pass) {
            for (const Holder& h : holders)
                if (h.c && h.address != under && spare(h) <= pass &&
                    (!top || h.address->output.load() > top->output.load()) && !underShare(*h.address))
                    top = h.address;
            if (top) break;
        }
        if (!top) break;
        for (Holder& h : holders)
            if (h.c && h.address == top && spare(h) <= pass) {
                cut(h);
                break;
            }
    }
    // A reader is not cut for a pace below a fair one sooner than a client that took nothing: a small
    // window on a slow line opens in steps, and over its first fraction of a second a 20 KB/s reader
    // looked four times slower. It holds back no cut of the others meanwhile.
    const auto firstSteps = [&](const Holder& h) { return h.early && h.rate > 0 && h.rate < fairRate(); };
    for (Holder& h : holders) {
        if (!h.c || h.rate == kUnjudged || h.rate >= limits_.minSendRate || underShare(*h.address) || spare(h) > 0 ||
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
    letGo(c);
    ++cutForOutput_;
}

// Ended, for the output budget or a bound: its answers leave the service's output at once, and its
// worker ends it. With `c` locked.
void Connections::letGo(Connection& c) {
    stopReadingAndWriting(c);
    if (c.counted == 0 && c.out.empty()) return;
    unsent_ -= c.counted;
    c.counted = 0;
    settle(c);
    c.outSent = 0;
    std::string().swap(c.out);
    changed();
    roomFreed();
}

// Requests waiting for room in the output are woken by the next sweep, at once rather than at its time.
void Connections::roomFreed() {
    if (roomWaiters_.load() > 0 && !outputFull()) nextSweep_ = Clock::time_point{};
}

}  // namespace plumet::service
