// The sweep: deadlines, the wake of connections waiting for a budget, and the release of freed memory.
#include "Connections.h"
#include "EngineShared.h"

#include <linux/sockios.h>
#include <sys/epoll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <functional>

namespace plumet::service {
namespace {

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

}  // namespace

// Ends connections past their deadline; shutting the socket down wakes its worker, which ends it. The
// registry is held only to list the connections: the kernel is asked about each under its own lock.
void Connections::sweepIfDue() {
    const auto now = Clock::now();
    if (now < nextSweep_.load() || !sweepMutex_.try_lock()) return;
    std::lock_guard sweeping(sweepMutex_, std::adopt_lock);
    nextSweep_ = now + kSweepEvery;
    if (listenerPaused_.exchange(false)) armListener();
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
    setWaitsForBudget(c, false);
    setWaitsForRoom(c, false);
    if (!arm(c, events, EPOLL_CTL_MOD)) {
        stopReadingAndWriting(c);
        end(c, held);   // polled by nothing, nobody else ends it
    }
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

}  // namespace plumet::service
