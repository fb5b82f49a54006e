#include "MemoryReserve.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>

namespace plumet::service {
namespace {

// Past tcmalloc's largest size cached per thread (256 KiB): a block freed goes back to its page heap
// whole, where an allocation of any size on any thread is cut from it. (glibc maps a block this large
// on its own, and gives its address space back when it is freed.)
constexpr size_t kBlockBytes = 512 * 1024;
constexpr size_t kBlocks = 16;

std::array<std::atomic<void*>, kBlocks> gBlocks{};

// The handler is not told which allocation asks, and one allocation's retries look like small failures
// one after another, each mended, however far apart they come. So every ask is lent while more than this
// remains, and this last quarter is kept for the destructors that run after an allocation has failed:
// one larger than the reserve can mend throws with it still held.
constexpr size_t kForDestructors = kBlocks / 4;

// What this thread may still take of the last quarter: half of what was left, rounded up, when an
// allocation on it last failed there, so a failure after it on the thread, not yet refilled for, still
// leaves some for its own destructors. None once it is lent above the quarter again: what it asks then
// may be a new allocation's retries.
thread_local size_t tShare = 0;

bool lendOne() noexcept {
    for (auto& block : gBlocks) {
        if (void* lent = block.exchange(nullptr)) {
            std::free(lent);
            return true;
        }
    }
    return false;
}

}  // namespace

void MemoryReserve::install() {
    refill();
    std::set_new_handler(&MemoryReserve::lendOrThrow);
}

void MemoryReserve::refill() noexcept {
    for (auto& block : gBlocks) {
        if (block.load() != nullptr) continue;
        void* taken = std::malloc(kBlockBytes);
        if (taken == nullptr) break;
        void* expected = nullptr;
        if (!block.compare_exchange_strong(expected, taken)) std::free(taken);
    }
}

size_t MemoryReserve::blocksHeld() noexcept {
    size_t held = 0;
    for (const auto& block : gBlocks) held += block.load() != nullptr;
    return held;
}

// Not only while an exception unwinds: the destructor that allocates may run at any scope exit.
void MemoryReserve::lendOrThrow() {
    if (blocksHeld() > kForDestructors) {
        tShare = 0;
        if (lendOne()) return;
    } else if (tShare > 0) {
        --tShare;
        if (lendOne()) return;
    }
    tShare = (blocksHeld() + 1) / 2;
    throw std::bad_alloc();
}

}  // namespace plumet::service
