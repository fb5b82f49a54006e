// What each client address holds of the service: its connections, its answers waiting to go out and
// its requests' bytes. The clients that fill a budget are rarely the storekeeper's phone and come from
// other addresses, so the engine shares its budgets by address: one address's flood leaves another's
// calls their share.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace plumet::service {

struct Connection;

// One client address. Its counts move with its connections, each under that connection's own lock, so
// they are atomics; the entry lives while a connection of it does.
struct ClientAddress {
    std::string ip;
    size_t held = 0;                       // connections of it, with a place or not; under AddressShares' lock
    std::atomic<size_t> connections{0};    // of them, those with a place under its bound
    std::atomic<size_t> output{0};         // unsent bytes of its answers, as the output budget counts them
    std::atomic<size_t> making{0};         // answers being made for it, not yet counted
    // Whole requests waiting for room in the output, by their rank (Connections::rank): calls, then
    // connections holding no output, then the others.
    std::atomic<size_t> waitingByRank[3]{};
    size_t waiting() const { return waitingByRank[0].load() + waitingByRank[1].load() + waitingByRank[2].load(); }
    std::atomic<size_t> requestBytes{0};   // bytes of its requests held in the request budget
    // Connections of it that hold output or wait for room; it counts among the output's sharers while
    // there is one.
    std::atomic<long> sharing{0};
    // Connections of it holding request bytes; it counts among the request budget's sharers while there is one.
    std::atomic<long> reading{0};
    // Requests of it that waited for room in the output, while the entry lived.
    std::atomic<size_t> waited{0};
    // Under the engine's lock of places: its connections with a place, the next to look at first, and
    // what it may still end to make way for its newcomers, refilled with time.
    std::list<Connection*> placed;
    double evictions = 0;
    std::chrono::steady_clock::time_point evictionsAt{};
};

class AddressShares {
public:
    explicit AddressShares(size_t maxConnectionsPerAddress) : maxConnections_(maxConnectionsPerAddress) {}

    // The entry of `ip`, held by one more connection, with a place or not.
    std::shared_ptr<ClientAddress> join(const std::string& ip);
    // One connection of it less; the entry goes with its last.
    void leave(const std::shared_ptr<ClientAddress>& address);
    // A place for one more of its connections; false at its bound.
    bool place(ClientAddress& address);
    void unplace(ClientAddress& address) { --address.connections; }
    bool atBound(const ClientAddress& address) const { return address.connections.load() >= maxConnections_; }

    // A connection of `address` begins or ends holding output or waiting for room.
    void sharing(ClientAddress& address, bool begins);
    // A connection of `address` begins or ends holding request bytes.
    void reading(ClientAddress& address, bool begins);

    // Addresses sharing the output, counting `address` as one of them.
    size_t outputSharers(const ClientAddress& address) const { return sharers(outputSharers_, address.sharing); }
    size_t requestSharers(const ClientAddress& address) const { return sharers(requestSharers_, address.reading); }

    size_t refused() const { return refused_.load(); }
    void countRefused() { ++refused_; }
    // Places `ip` holds now, and how many of its requests waited for room while it held a connection.
    size_t connectionsOf(const std::string& ip) { return countOf(ip, &ClientAddress::connections); }
    size_t waitedOf(const std::string& ip) { return countOf(ip, &ClientAddress::waited); }
    // Requests of `ip` waiting for room in the output now, at `rank`.
    size_t waitingOf(const std::string& ip, int rank);

private:
    // A count of `ip`'s entry, 0 when it has none.
    size_t countOf(const std::string& ip, const std::atomic<size_t> ClientAddress::*count);
    static size_t sharers(const std::atomic<long>& all, const std::atomic<long>& own) {
        const long n = all.load() + (own.load() > 0 ? 0 : 1);
        return n > 1 ? static_cast<size_t>(n) : 1;
    }

    const size_t maxConnections_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<ClientAddress>> byIp_;
    // Transitions of different connections may be seen out of order for a moment: signed, and read as at
    // least one.
    std::atomic<long> outputSharers_{0}, requestSharers_{0};
    std::atomic<size_t> refused_{0};
};

}  // namespace plumet::service
