#pragma once
#include <cstddef>
#include <list>
#include <unordered_map>
#include <utility>

// At most `capacity` values by key; past it the least recently used goes. Not thread-safe: each
// owner keeps it on one thread.
template <class Key, class Value, class Hash>
class RecentlyUsed {
public:
    explicit RecentlyUsed(size_t capacity) : capacity_(capacity > 0 ? capacity : 1) {}

    // The value kept for `key`, now the most recently used; nullptr when there is none.
    const Value* find(const Key& key) {
        auto it = index_.find(key);
        if (it == index_.end()) return nullptr;
        order_.splice(order_.begin(), order_, it->second);
        return &it->second->second;
    }
    // Keeps `value` for a key not kept yet.
    void keep(const Key& key, Value value) {
        if (order_.size() >= capacity_) {
            index_.erase(order_.back().first);
            order_.pop_back();
        }
        order_.emplace_front(key, std::move(value));
        index_.emplace(key, order_.begin());
    }

    size_t size() const { return order_.size(); }
    size_t capacity() const { return capacity_; }
    void clear() {
        index_.clear();
        order_.clear();
    }
    // Calls f(key, value) for every kept value, which f may replace; the order of use is unchanged.
    template <class F>
    void forEach(F&& f) {
        for (auto& [key, value] : order_) f(key, value);
    }

private:
    using Entry = std::pair<Key, Value>;
    size_t capacity_;
    std::list<Entry> order_;  // most recently used first
    std::unordered_map<Key, typename std::list<Entry>::iterator, Hash> index_;
};

// One step of combining hashes of a key's parts.
inline void hashMix(size_t& seed, size_t value) { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }
