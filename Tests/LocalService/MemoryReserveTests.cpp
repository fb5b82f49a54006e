// The reserve that lets a json value be freed when memory has run out: json's destructor allocates, and a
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

constexpr size_t kBlocks = 16;
// What stays for the destructors after an allocation that no block mends.
constexpr size_t kQuarter = kBlocks / 4;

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
struct Freed {
    bool lent = false;
    size_t heldWhenAsked = 0;
};
struct LendsWhenDestroyed {
    Freed* freed;
    ~LendsWhenDestroyed() {
        freed->heldWhenAsked = MemoryReserve::blocksHeld();
        try {
            MemoryReserve::lendOrThrow();
            freed->lent = true;
        } catch (const std::bad_alloc&) {
            freed->lent = false;
        }
    }
};

// An allocation larger than the reserve can mend is lent every block above the last quarter and throws
// with that quarter held, which the destructors after it are lent from; the rule reads no clock, so
// neither do its retries' pauses nor the time between failures change that.
TEST_F(MemoryReserveTest, ALargeAllocationThatFailsLeavesAQuarterForTheDestructorsAfterIt) {
    MemoryReserve::refill();
    ASSERT_EQ(MemoryReserve::blocksHeld(), kBlocks);
    Freed whileUnwinding;
    Freed atScopeExit;
    {
        LendsWhenDestroyed json{&atScopeExit};
        try {
            LendsWhenDestroyed unwound{&whileUnwinding};
            allocateWhatNoBlockMends();
        } catch (const std::bad_alloc&) {
        }
    }
    EXPECT_EQ(whileUnwinding.heldWhenAsked, kQuarter);
    EXPECT_TRUE(whileUnwinding.lent);
    EXPECT_TRUE(atScopeExit.lent);

    // Another such failure before the reserve is refilled takes nothing from what those destructors
    // left, and its own destructor is still lent a block.
    Freed afterTheSecond;
    try {
        LendsWhenDestroyed unwound{&afterTheSecond};
        allocateWhatNoBlockMends();
    } catch (const std::bad_alloc&) {
    }
    EXPECT_EQ(afterTheSecond.heldWhenAsked, kQuarter - 2);
    EXPECT_TRUE(afterTheSecond.lent);
    EXPECT_GT(MemoryReserve::blocksHeld(), 0u);
}

// A thread's share of the last quarter is for the destructors after its failure: a later allocation on
// it, once the reserve is refilled, leaves the whole quarter again though none of those destructors asked.
TEST_F(MemoryReserveTest, ALaterFailureOnTheSameThreadLeavesTheQuarterAgain) {
    EXPECT_THROW(allocateWhatNoBlockMends(), std::bad_alloc);
    ASSERT_EQ(MemoryReserve::blocksHeld(), kQuarter);
    MemoryReserve::refill();
    ASSERT_EQ(MemoryReserve::blocksHeld(), kBlocks);
    EXPECT_THROW(allocateWhatNoBlockMends(), std::bad_alloc);
    EXPECT_EQ(MemoryReserve::blocksHeld(), kQuarter);
}

// Small allocations that failed, each mended by one block, then a destructor that allocates: it is lent a
// block too while more than a quarter remain.
TEST_F(MemoryReserveTest, ADestructorIsLentABlockAfterSmallFailuresEachMended) {
    // The last count leaves one block above the quarter, which the destructor is lent.
    for (const size_t failures : {size_t{4}, size_t{8}, kBlocks - kQuarter - 1}) {
        SCOPED_TRACE(testing::Message() << failures << " failures");
        MemoryReserve::refill();
        ASSERT_EQ(MemoryReserve::blocksHeld(), kBlocks);
        for (size_t failure = 1; failure <= failures; ++failure) {
            ASSERT_NO_THROW(MemoryReserve::lendOrThrow());
        }
        ASSERT_EQ(MemoryReserve::blocksHeld(), kBlocks - failures);
        Freed json;
        {
            LendsWhenDestroyed destroyed{&json};
        }
        EXPECT_TRUE(json.lent) << "refused with " << json.heldWhenAsked << " of " << kBlocks << " blocks held";
        EXPECT_EQ(MemoryReserve::blocksHeld(), kBlocks - failures - 1);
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
