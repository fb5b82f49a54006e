// The reserve that lets an exception unwind when memory has run out: json's destructor allocates, and a
// failure there, thrown from a destructor, would end the process.
#include "MemoryReserve.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace plumet::service {
namespace {

// A destructor that allocates, as json's does, asking the reserve the way a failed allocation would.
struct AllocatesWhenDestroyed {
    size_t* heldAfter;
    ~AllocatesWhenDestroyed() {
        MemoryReserve::lendOrThrow();
        *heldAfter = MemoryReserve::blocksHeld();
    }
};

TEST(MemoryReserveTest, LendsABlockOnlyWhileAnExceptionUnwinds) {
    const std::new_handler previous = std::get_new_handler();
    MemoryReserve::install();
    EXPECT_EQ(std::get_new_handler(), &MemoryReserve::lendOrThrow);
    const size_t full = MemoryReserve::blocksHeld();
    ASSERT_GT(full, 0u);

    // Anywhere else a failure is thrown, and the reserve stays whole for an unwinding to come.
    EXPECT_THROW(MemoryReserve::lendOrThrow(), std::bad_alloc);
    EXPECT_EQ(MemoryReserve::blocksHeld(), full);

    size_t heldDuringUnwinding = full;
    try {
        AllocatesWhenDestroyed frame{&heldDuringUnwinding};
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
    }
    EXPECT_EQ(heldDuringUnwinding, full - 1);

    // Given back once memory allows.
    MemoryReserve::refill();
    EXPECT_EQ(MemoryReserve::blocksHeld(), full);
    std::set_new_handler(previous);
}

}  // namespace
}  // namespace plumet::service
