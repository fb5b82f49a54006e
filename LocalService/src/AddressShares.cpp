#include "AddressShares.h"

namespace plumet::service {

std::shared_ptr<ClientAddress> AddressShares::join(const std::string& ip) {
    std::lock_guard lock(mutex_);
    auto& entry = byIp_[ip];
    if (!entry) {
        entry = std::make_shared<ClientAddress>();
        entry->ip = ip;
    }
    if (entry->connections.load() >= maxConnections_) {
        ++refused_;
        return nullptr;
    }
    ++entry->connections;
    return entry;
}

size_t AddressShares::connectionsOf(const std::string& ip) {
    std::lock_guard lock(mutex_);
    const auto it = byIp_.find(ip);
    return it == byIp_.end() ? 0 : it->second->connections.load();
}

void AddressShares::leave(const std::shared_ptr<ClientAddress>& address) {
    if (!address) return;
    std::lock_guard lock(mutex_);
    if (--address->connections > 0) return;
    const auto it = byIp_.find(address->ip);
    if (it != byIp_.end() && it->second == address) byIp_.erase(it);
}

void AddressShares::sharing(ClientAddress& address, bool begins) {
    if (begins) {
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
