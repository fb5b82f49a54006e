/*
 * Keeps one shared entry per client IP, made by its first connection's join() and erased under the
 * mutex when its last leaves. Places under the per-address bound are taken without the lock, by
 * compare-and-swap on the entry's atomic count. sharing() and reading() count addresses, not
 * connections.
 */
#include "AddressShares.h"

namespace plumet::service {

std::shared_ptr<ClientAddress> AddressShares::join(const std::string& ip) {
    std::lock_guard lock(mutex_);
    auto& entry = byIp_[ip];
    if (!entry) {
        entry = std::make_shared<ClientAddress>();
        entry->ip = ip;
    }
    // Counts every connection of the address, placed or not; the entry stays in the map while this
    // is above zero.
    ++entry->held;
    return entry;
}

bool AddressShares::place(ClientAddress& address) {
    size_t n = address.connections.load();
    // A failed exchange reloads n, so two connections racing at bound minus one get a single place
    // between them.
    do {
        if (n >= maxConnections_) return false;
    } while (!address.connections.compare_exchange_weak(n, n + 1));
    return true;
}

size_t AddressShares::countOf(const std::string& ip, const std::atomic<size_t> ClientAddress::*count) {
    std::lock_guard lock(mutex_);
    const auto it = byIp_.find(ip);
    return it == byIp_.end() ? 0 : ((*it->second).*count).load();
}

size_t AddressShares::waitingOf(const std::string& ip, int rank) {
    std::lock_guard lock(mutex_);
    const auto it = byIp_.find(ip);
    return it == byIp_.end() ? 0 : it->second->waitingByRank[rank].load();
}

void AddressShares::leave(const std::shared_ptr<ClientAddress>& address) {
    if (!address) return;
    std::lock_guard lock(mutex_);
    if (--address->held > 0) return;
    const auto it = byIp_.find(address->ip);
    // Erases only the entry this pointer names.
    if (it != byIp_.end() && it->second == address) byIp_.erase(it);
}

void AddressShares::sharing(ClientAddress& address, bool begins) {
    if (begins) {
        // Only the 0→1 and 1→0 edges move the global count: three connections of one address make
        // it one sharer.
        if (address.sharing.fetch_add(1) == 0) ++outputSharers_;
    } else if (address.sharing.fetch_sub(1) == 1) {
        --outputSharers_;
    }
}

void AddressShares::reading(ClientAddress& address, bool begins) {
    if (begins) {
        if (address.reading.fetch_add(1) == 0) ++requestSharers_;
    } else if (address.reading.fetch_sub(1) == 1) {
        --requestSharers_;
    }
}

}  // namespace plumet::service
