// The reserve that lets a json value be freed when memory has run out: json's destructor allocates, and a
// failure there, thrown from a destructor, would end the process.
#include "MemoryReserve.h"

#include <gtest/gtest.h>

#include <chrono>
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

class MemoryReserveTest : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::get_new_handler();
        MemoryReserve::install();
    }
    void TearDown() override {
        MemoryReserve::refill();
        std::set_new_handler(previous_);
    }

private:
    std::new_handler previous_ = nullptr;
};

TEST_F(MemoryReserveTest, LendsABlockAtAPlainScopeExitAndWhileAnExceptionUnwinds) {
    EXPECT_EQ(std::get_new_handler(), &MemoryReserve::lendOrThrow);
    const size_t full = MemoryReserve::blocksHeld();
    ASSERT_GT(full, 0u);

    size_t heldAtScopeExit = full;
    {
        AllocatesWhenDestroyed frame{&heldAtScopeExit};
    }
    EXPECT_EQ(heldAtScopeExit, full - 1);

    size_t heldDuringUnwinding = full;
    try {
        AllocatesWhenDestroyed frame{&heldDuringUnwinding};
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
    }
    EXPECT_EQ(heldDuringUnwinding, full - 2);

    // Given back once memory allows.
    MemoryReserve::refill();
    EXPECT_EQ(MemoryReserve::blocksHeld(), full);
}

// What operator new does for an allocation no block can mend: asks the handler again after every
// block, until it throws.
void allocateWhatNoBlockMends() {
    for (int asked = 0; asked < 1000; ++asked) MemoryReserve::lendOrThrow();
    ADD_FAILURE() << "the handler never gave up";
}

// A json value freed short of memory: its destructor's allocation is lent a block, or fails.
struct LendsWhenDestroyed {
    bool* lent;
    ~LendsWhenDestroyed() {
        try {
            MemoryReserve::lendOrThrow();
            *lent = true;
        } catch (const std::bad_alloc&) {
            *lent = false;
        }
    }
};

// The reserve's clock in the tests that tell failures apart by it: a loaded machine's pauses are not
// new failures.
std::chrono::steady_clock::time_point gTestNow{};

TEST_F(MemoryReserveTest, ALargeAllocationThatFailsLeavesBlocksForTheDestructorsAfterIt) {
    MemoryReserve::useClock([] { return gTestNow; });
    struct RealClock {
        ~RealClock() { MemoryReserve::useClock(nullptr); }
    } realClockAfter;
    const size_t full = MemoryReserve::blocksHeld();
    ASSERT_GT(full, 0u);
    for (int failure = 1; failure <= 2; ++failure) {
        SCOPED_TRACE(failure);
        // Well apart from the one before.
        gTestNow += std::chrono::seconds(1);
        bool lentWhileUnwinding = false;
        bool lentAtScopeExit = false;
        {
            LendsWhenDestroyed atScopeExit{&lentAtScopeExit};
            try {
                LendsWhenDestroyed whileUnwinding{&lentWhileUnwinding};
                allocateWhatNoBlockMends();
            } catch (const std::bad_alloc&) {
            }
        }
        EXPECT_TRUE(lentWhileUnwinding);
        EXPECT_TRUE(lentAtScopeExit);
        EXPECT_GT(MemoryReserve::blocksHeld(), 0u);
    }
}

// Small allocations that failed, each mended by one block, then a destructor that allocates: it is lent a
// block too while blocks remain, however close together the failures came before it.
TEST_F(MemoryReserveTest, ADestructorIsLentABlockAfterSmallFailuresEachMended) {
    MemoryReserve::useClock([] { return gTestNow; });
    struct RealClock {
        ~RealClock() { MemoryReserve::useClock(nullptr); }
    } realClockAfter;
    for (const auto gap : {std::chrono::milliseconds(2), std::chrono::milliseconds(50)}) {
        SCOPED_TRACE(gap.count());
        MemoryReserve::refill();
        gTestNow += std::chrono::seconds(1);
        const size_t full = MemoryReserve::blocksHeld();
        ASSERT_GT(full, 5u);
        for (int failure = 1; failure <= 4; ++failure) {
            SCOPED_TRACE(failure);
            ASSERT_NO_THROW(MemoryReserve::lendOrThrow());
            // The work the mended allocation was for, before the next failure.
            gTestNow += gap;
        }
        ASSERT_EQ(MemoryReserve::blocksHeld(), full - 4);
        bool lent = false;
        {
            LendsWhenDestroyed json{&lent};
        }
        EXPECT_TRUE(lent) << "refused with " << MemoryReserve::blocksHeld() << " of " << full << " blocks held";
        EXPECT_EQ(MemoryReserve::blocksHeld(), full - 5);
    }
}

// Failures one after another may still spend it all; then an allocation fails as it would without it.
TEST_F(MemoryReserveTest, ThrowsOnceEveryBlockIsLent) {
    const size_t full = MemoryReserve::blocksHeld();
    ASSERT_GT(full, 0u);
    size_t lent = 0;
    for (int asked = 0; asked < 1000 && MemoryReserve::blocksHeld() > 0; ++asked) {
        try {
            MemoryReserve::lendOrThrow();
            ++lent;
        } catch (const std::bad_alloc&) {
        }
    }
    EXPECT_EQ(lent, full);
    EXPECT_EQ(MemoryReserve::blocksHeld(), 0u);
    EXPECT_THROW(MemoryReserve::lendOrThrow(), std::bad_alloc);
    MemoryReserve::refill();
    EXPECT_EQ(MemoryReserve::blocksHeld(), full);
}

}  // namespace
}  // namespace plumet::service
