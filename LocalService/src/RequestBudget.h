#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>

namespace plumet::service {

// Bytes of requests held by every connection, read or being answered. No connection holds more than
// its share, and a quarter is kept for connections that hold little, so that large bodies, however
// many, never keep a call of a few kilobytes from being read. What does not fit is not read yet.
// With several client addresses holding request bytes, one address takes no more of the part for large
// bodies than its share of it (that part over the number of such addresses), so that one address's many
// large bodies leave another's upload its room as theirs are answered.
// A request larger than a small holding, once its length is known, takes the rest of its bytes at once or
// waits: bodies that each hold a part could otherwise fill the budget with none of them ever whole.
// What a connection's client address holds of the request budget, and how many addresses share it.
struct AddressHolding {
    size_t holding;
    size_t sharers;
};

class RequestBudget {
public:
    explicit RequestBudget(size_t limit);
    // Up to `want` more bytes for a connection holding `holding`; 0 when none may be read now.
    size_t take(size_t want, size_t holding, AddressHolding address = {0, 1});
    // All of `want` or nothing.
    bool takeWhole(size_t want, size_t holding, AddressHolding address = {0, 1});
    void giveBack(size_t n);
    size_t held() const { return held_.load(); }
    size_t limit() const { return limit_; }
    size_t share() const { return share_; }
    // Whether a connection holding `holding` may read some more now, or take `whole` at once.
    bool hasRoomFor(size_t holding, AddressHolding address = {0, 1}, size_t whole = 0) const {
        return room(holding, held_.load(), address) >= std::max<size_t>(whole, 1);
    }

    // A connection holding no more than this draws on the kept quarter too.
    static constexpr size_t kSmallHolding = 64 * 1024;

private:
    size_t room(size_t holding, size_t held, AddressHolding address) const;

    const size_t limit_, share_, reserve_;
    std::atomic<size_t> held_{0};
};

}  // namespace plumet::service
