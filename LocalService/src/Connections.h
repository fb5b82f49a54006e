// The service's connection engine: one poller, a few workers that each serve what the poller hands
// them, deadlines for every phase of a connection, one budget for the request bytes it holds and one
// for the answers' bytes still to be sent.
#pragma once

#include "AddressShares.h"
#include "HttpFraming.h"
#include "RequestBudget.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace plumet::service {

using Clock = std::chrono::steady_clock;

// What a connection waits for; its deadline is the one of this phase.
enum class Phase {
    Idle,      // between two requests
    Reading,   // a request has begun
    Writing,   // answers are going out; more requests may follow
    Delivering, // the answers were all handed over and the kernel still sends them; more requests may follow
    Ending,    // the last answer is going out; the connection ends after it
    Draining,  // the last answer went out: what the client still sends is read and dropped for a moment,
               // since ending with bytes unread would reset the connection and lose that answer
    Expired,   // past its deadline: shut down, to be ended by the worker that sees it next
};

// The bytes of one whole request. When they are all the connection had, they are handed over rather
// than copied, and let go as soon as httplib has read them, so a request is held once while answered.
struct RequestBytes {
    std::string_view text;
    std::string* owned = nullptr;   // the storage of `text`, when handed over
};

// One accepted connection. Only the worker that took its event touches it (the poller hands each
// event to one worker and no more until that worker arms it again); the sweep of deadlines and the
// output budget's cut only try its lock, and the sweep arms only a connection that waits for a budget,
// which nobody polls or holds. The registry shares it with the sweep, which may still hold it once a
// worker ended it: `ended` tells.
struct Connection {
    int fd = -1;
    std::mutex mutex;
    Phase phase = Phase::Reading;     // the first request's time counts from the connection's start
    Clock::time_point deadline;
    std::string in;
    size_t inStart = 0;               // where unanswered input begins
    size_t charged = 0;               // bytes of `in` counted in the service's request budget, and `ahead`
    size_t ahead = 0;                 // of `charged`, taken for the rest of a large request and not read yet
    size_t wants = 0;                 // what it waits for the request budget to take at once (0: any room)
    FrameScan scan;                   // of the request at inStart
    bool continueSent = false;
    bool inputEnded = false;          // the client sent all it will send
    std::string out;
    size_t outSent = 0;
    size_t served = 0;
    std::string remoteIp, localIp;
    int remotePort = -1, localPort = -1;
    std::shared_ptr<ClientAddress> address;   // what its client address holds, this connection's part in it
    size_t countedAtAddress = 0;      // of `counted`, what its address's output has
    size_t chargedAtAddress = 0;      // of `charged`, what its address's request bytes have
    bool sharesOutput = false;        // counted among its address's connections holding output or waiting
    bool readsRequest = false;        // counted among its address's connections holding request bytes
    int waitsAtRank = 0;              // the rank it waits for room at (Connections::rank)
    size_t lastAnswer = SIZE_MAX;     // bytes of its last answer; SIZE_MAX before the first
    bool atMark = false;              // takes no further request until its output falls below the mark
    bool waitsForBudget = false;      // neither polled nor held until the request budget has room for it again
    bool waitsForRoom = false;        // a whole request, neither polled nor held until the output budget has room
    bool wokenForRoom = false;        // armed by the sweep for that room: not queued behind other waiters
    Clock::time_point waitingSince;   // when its request first waited for that room
    bool ended = false;
    // Holds a place under its address's bound and the service's. One accepted past a bound has none: it
    // is read, and its first whole request takes the place of a connection doing less, or is refused.
    bool placed = false;
    bool parked = false;              // without a place, and counted among those that wait for one
    bool listedParked = false;        // on the list of those, the longest there first
    std::list<Connection*>::iterator parkedAt;
    // On the lists of those with a place, the service's and its address's (Connections::placesMutex_),
    // which a newcomer looks through a few at a time.
    bool listedPlaced = false;
    std::list<Connection*>::iterator placedAt, placedAtAddress;
    Clock::time_point lastActive;     // its last turn with a worker, or its start
    // When the request being read (or the next one) began to come: its connection's start, the end of
    // the last answer's turn, or its first byte after an idle time.
    Clock::time_point requestSince;
    size_t counted = 0;               // unsent bytes counted in the service's output
    Clock::time_point tookAt;         // when the client last took output, or its output began
    Clock::time_point outputSince;    // when its output began
    size_t handedOver = 0;            // bytes of answers the kernel took, ever
    size_t queued = 0;                // what the kernel still held to send when last asked (Delivering)
    // What the client had taken (handed over less what the kernel still holds) a moment after its output
    // began, then at looks now and then while it has output: the oldest first.
    struct Taken {
        Clock::time_point at;
        size_t bytes;
    };
    Taken taken[6]{};
    size_t takenCount = 0;
    std::atomic<int> takers{0};       // workers that took an event of it and have not handed it on
    std::atomic<bool> armed{false};   // from when it is polled until a worker takes its event
    bool handedOn = false;            // armed again by the worker whose turn it is

    size_t unsent() const { return out.size() - outSent; }
};

// What becomes of a connection once its request was answered.
enum class Outcome { KeepAlive, End, EndNow };

class Connections {
public:
    struct Limits {
        std::chrono::milliseconds request, idle, write;
        size_t minSendRate;       // bytes a second an answer must go out at, on top of `write`
        size_t maxBody;
        size_t outHighWater;      // no further request is taken while more than this waits to be sent
        size_t requestBudget;     // bytes of requests held across the service
        size_t outputBudget;      // bytes of answers waiting to be sent across the service
        size_t connectionsPerAddress = SIZE_MAX;   // connections one client address may hold at once
        size_t maxConnections = SIZE_MAX;          // connections the service holds at once, all addresses
    };
    using Serve = std::function<Outcome(Connection&, RequestBytes request)>;
    using Log = std::function<void(const std::string&)>;

    Connections(size_t workers, Limits limits, Serve serve, Log log);   // throws std::runtime_error
    ~Connections();
    Connections(const Connections&) = delete;
    Connections& operator=(const Connections&) = delete;

    // The workers accept from this listening socket (nonblocking), which they own from now on.
    void listen(int listener);   // throws std::runtime_error
    void stop();

    // Around work that waits long: another worker stands in meanwhile, up to a bound, so that many
    // waits at once cannot make threads without end.
    class StandIn {
    public:
        explicit StandIn(Connections* connections);
        ~StandIn();
        StandIn(const StandIn&) = delete;
        StandIn& operator=(const StandIn&) = delete;

    private:
        Connections* connections_;
    };

    const RequestBudget& budget() const { return budget_; }
    // The largest body a request may have: what a connection may hold, less a head.
    size_t maxBody() const;
    size_t unsentOutput() const { return unsent_.load(); }
    // Connections cut off for answers their clients did not take.
    size_t cutForOutput() const { return cutForOutput_.load(); }
    // Connections refused at a bound of connections, their address's or the service's: at its accept, or
    // at its first whole request when no connection there might give way.
    size_t refusedAtBound() const { return addresses_.refused(); }
    // Connections ended to make way for another past a bound: for a whole request past it, or for a
    // newcomer at the bound of connections without a place.
    size_t evicted() const { return evicted_.load(); }
    // Connections accepted past a bound that have no place now.
    size_t parked() const { return parked_.load(); }
    // Accepts that failed (out of descriptors or memory).
    size_t acceptFailures() const { return acceptFailures_.load(); }
    // Connections looked at, ever, for one that may give way to a newcomer past a bound: a few for each.
    size_t candidatesLooked() const { return looked_.load(); }
    // Places a client address holds now; waitUntil is woken as one begins or ends.
    size_t connectionsFrom(const std::string& ip) { return addresses_.connectionsOf(ip); }
    // Requests of a client address that waited for room in the output while it held a connection.
    size_t waitedFrom(const std::string& ip) { return addresses_.waitedOf(ip); }
    // Requests of a client address waiting for room in the output now at `rank` (0: calls, 1: from
    // connections holding no output, 2: queued behind their own connection's answers).
    size_t waitingFrom(const std::string& ip, int rank) { return addresses_.waitingOf(ip, rank); }
    // Times a worker took a connection another worker still held: 0, or two of them free what the
    // other one uses.
    size_t takenTwice() const { return takenTwice_.load(); }
    // Times a connection was polled again before a worker took its last event: 0, or two workers could
    // take it at once.
    size_t armedTwice() const { return armedTwice_.load(); }
    // Waits until at least `count` connections take no further request for the output they have
    // waiting (above the mark), at most `realLimit`; false when the limit ran out first.
    bool waitForAtMark(size_t count, std::chrono::milliseconds realLimit);
    // Waits until `done` holds, asked again whenever the bytes held, the output waiting or the connections
    // cut change, at most `realLimit`; false when the limit ran out first.
    bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds realLimit);
    // What hands freed memory back to the system (the allocator's own calls unless replaced).
    void releaseMemoryWith(std::function<void()> release);
    // Whole requests waiting for room in the output now.
    size_t requestsWaitingForRoom() const { return roomWaiters_.load(); }
    // Connections whose request waits, unread, for room in the request budget now; waitUntil is woken as
    // one begins or ends.
    size_t requestsWaitingForBudget() const { return budgetWaiters_.load(); }
    // Whether freed memory is due to go back and has not yet; waitUntil is woken as that changes.
    bool memoryReleaseDue() const { return releaseDue_.load(); }

private:
    using Workers = std::list<std::thread>;

    bool spawn();   // with threadsMutex_ held
    bool surplus(Workers::iterator self);
    void joinEnded();
    void work(Workers::iterator self);
    void acceptSome();
    void add(int sock);
    bool freePlace(ClientAddress& a);
    size_t parkCap() const;
    bool takePlace(Connection& c);
    bool makeWayInPark();
    void unlistParked(Connection& c);
    void leavePark(Connection& c);
    void listPlaced(Connection& c);
    void unlistPlaced(Connection& c);   // with placesMutex_ held
    // What a connection does, as the bounds see it (Places.cpp): the kinds that may give way to a
    // newcomer, the soonest first (AnsweredIdle only to one of an address holding few, past the
    // service's bound), and Busy.
    struct Doing {
        enum Kind { SlowRequest, TakesLittle, NeverAsked, AnsweredIdle, Busy } kind = Busy;
        size_t order = 0;     // within its kind, the one doing least first
        bool young = false;   // what it does has not gone on long enough to judge it by
    };
    Doing doing(const Connection& c, Clock::time_point now, bool askKernel) const;
    bool makeWayFor(Connection& self);
    void endForNewcomer(Connection& c, std::unique_lock<std::mutex>& held);
    bool mayEvictFor(ClientAddress& a, Clock::time_point now);   // with placesMutex_ held
    void leavePlace(Connection& c);
    void cannotAccept(int error);
    bool arm(Connection& c, std::uint32_t events, int op);
    bool handOn(Connection& c, std::uint32_t events);
    void sweepIfDue();
    void wake(Connection& c, std::unique_lock<std::mutex>& held);
    void turn(Connection& c);
    void handle(Connection& c, std::unique_lock<std::mutex>& held);
    bool readSome(Connection& c);
    bool answerPending(Connection& c);
    void timeForPace(Connection& c);
    void refuse(Connection& c, int status);
    void drain(Connection& c, std::unique_lock<std::mutex>& held);
    void end(Connection& c, std::unique_lock<std::mutex>& held);
    void trimIfQuiet();
    void releaseMemoryIfDue();
    void refusedOverBound();
    std::vector<std::shared_ptr<Connection>> everyConnection();
    static int rank(const Connection& c);
    bool underShare(const ClientAddress& a) const;
    size_t heldBy(const ClientAddress& a) const;
    bool fitsOneMore(size_t making, size_t unsent) const;
    bool admit(Connection& c);
    bool makeRoom(Connection& c);
    void cutOutputOverBudget(const Connection* self, size_t room, const ClientAddress* under = nullptr);
    void settle(Connection& c);
    AddressHolding requestShare(const Connection& c) const;
    size_t restOfRequest(Connection& c) const;
    void cutForOutput(Connection& c);
    void letGo(Connection& c);
    void sampleTaken(Connection& c, Clock::time_point now);
    static size_t takeRate(const Connection& c, Clock::time_point now, size_t taken);
    size_t fairRate() const;
    void stillDelivering(Connection& c, Clock::time_point now);
    void setAtMark(Connection& c, bool atMark);
    void setWaitsForBudget(Connection& c, bool waits);
    void setWaitsForRoom(Connection& c, bool waits);
    void roomFreed();
    void changed();
    void countOutput(Connection& c);
    bool outputOverBudget() const { return unsent_.load() > limits_.outputBudget; }
    bool outputFull() const { return unsent_.load() >= limits_.outputBudget; }
    void log(std::string_view what, std::string_view why = {}) noexcept;
    void armListener();

    const size_t base_;
    const Limits limits_;
    const Serve serve_;
    const Log log_;
    RequestBudget budget_;
    AddressShares addresses_;
    // The address of connections refused at their accept (past a bound, with no room for one without a
    // place): counted under no address.
    const std::shared_ptr<ClientAddress> overBound_ = std::make_shared<ClientAddress>();
    std::atomic<Clock::time_point> nextRefusalLine_{Clock::time_point{}};
    std::atomic<Clock::time_point> nextAcceptLine_{Clock::time_point{}};
    std::atomic<size_t> acceptFailures_{0};
    std::atomic<size_t> placed_{0};           // connections with a place
    std::atomic<size_t> parked_{0};
    std::atomic<size_t> evicted_{0};
    std::mutex parkedMutex_;                  // taken before a connection's lock only to try that lock
    std::list<Connection*> parkedList_;       // connections without a place, the longest there first
    // Taken after a connection's lock, or before one only to try it: the lists of connections with a
    // place (the service's here, each address's in its entry) and each address's evictions.
    std::mutex placesMutex_;
    std::list<Connection*> placedList_;
    std::atomic<size_t> looked_{0};
    std::atomic<size_t> unsent_{0};           // answers' bytes not yet sent, across connections
    std::atomic<size_t> cutForOutput_{0};
    std::atomic<size_t> takenTwice_{0};
    std::atomic<size_t> armedTwice_{0};
    std::atomic<size_t> making_{0};           // answers being made, not yet counted in unsent_
    std::atomic<size_t> roomWaiters_{0};      // connections waiting for room in the output budget
    std::atomic<size_t> budgetWaiters_{0};    // connections waiting for room in the request budget
    int poller_ = -1, wake_ = -1, listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> listenerPaused_{false};

    std::mutex registryMutex_;
    std::unordered_map<Connection*, std::shared_ptr<Connection>> registry_;
    std::mutex cutMutex_;                       // one cut at a time: each judges what the last one left
    Clock::time_point fruitlessUntil_{};        // with cutMutex_ held: the last cut found none it may cut

    std::mutex threadsMutex_;
    Workers workers_, ended_;
    std::atomic<size_t> running_{0}, waiting_{0};
    std::atomic<bool> anyEnded_{false};   // ended_ has threads to join

    std::mutex markMutex_;
    std::condition_variable markCv_;
    size_t atMark_ = 0;   // with markMutex_ held
    std::atomic<int> watchers_{0};   // threads in waitUntil

    std::mutex sweepMutex_;
    std::atomic<Clock::time_point> nextSweep_{Clock::time_point{}};
    std::atomic<size_t> movedSinceTrim_{0};
    size_t movedAtLastSweep_ = 0;               // with sweepMutex_ held
    Clock::time_point trimAgainAt_{};           // with sweepMutex_ held
    std::atomic<bool> releaseDue_{false};       // a quiet sweep found memory to hand back
    std::mutex releaseMutex_;
    std::function<void()> releaseMemory_;       // with releaseMutex_ held
};

}  // namespace plumet::service
