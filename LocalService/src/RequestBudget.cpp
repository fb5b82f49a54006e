#include "RequestBudget.h"

#include <algorithm>

namespace plumet::service {
namespace {

// No connection's share of the request budget is less: a head and some of its body.
constexpr size_t kLeastShare = 512 * 1024;

}  // namespace

RequestBudget::RequestBudget(size_t limit)
    : limit_(limit), share_(std::max(limit / 8, kLeastShare)), reserve_(limit / 4) {}

// What a connection holding `holding` may still take while the service holds `held`: the budget less
// the kept quarter, and for a connection's first small holding the kept quarter too.
size_t RequestBudget::room(size_t holding, size_t held, AddressHolding address) const {
    if (holding >= share_) return 0;
    size_t room = held < limit_ - reserve_ ? limit_ - reserve_ - held : 0;
    if (address.sharers > 1) {
        const size_t its = (limit_ - reserve_) / address.sharers;
        room = std::min(room, address.holding < its ? its - address.holding : 0);
    }
    if (holding < kSmallHolding && held < limit_) room = std::max(room, std::min(kSmallHolding - holding, limit_ - held));
    return std::min(room, share_ - holding);
}

size_t RequestBudget::take(size_t want, size_t holding, AddressHolding address) {
    size_t held = held_.load();
    for (;;) {
        const size_t n = std::min(want, room(holding, held, address));
        if (n == 0) return 0;
        if (held_.compare_exchange_weak(held, held + n)) return n;
    }
}

bool RequestBudget::takeWhole(size_t want, size_t holding, AddressHolding address) {
    size_t held = held_.load();
    for (;;) {
        if (room(holding, held, address) < want) return false;
        if (held_.compare_exchange_weak(held, held + want)) return true;
    }
}

void RequestBudget::giveBack(size_t n) { held_.fetch_sub(n); }

}  // namespace plumet::service
