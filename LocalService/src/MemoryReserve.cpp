#include "MemoryReserve.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace plumet::service {
namespace {

// Past tcmalloc's largest size cached per thread (256 KiB): a block freed goes back to its page heap
// whole, where an allocation of any size on any thread is cut from it. (glibc maps a block this large
// on its own, and gives its address space back when it is freed.)
constexpr size_t kBlockBytes = 512 * 1024;
constexpr size_t kBlocks = 16;
// One allocation that fails takes at most this many blocks: one larger than they can mend would
// otherwise take them all, and leave none for the destructors that run when its bad_alloc is caught.
constexpr unsigned kLendsPerFailure = 4;
// Below this many blocks held, a thread is lent only its first block since it last failed.
constexpr size_t kFloor = 4;

std::array<std::atomic<void*>, kBlocks> gBlocks{};
std::atomic<std::uint64_t> gRefills{0};

// Lends this close together are one allocation asking again: the handler is not told which allocation
// asks, and one allocation's retries follow each other at once, while an allocation that a block mended
// goes on with the work that follows it. Further apart, a lend is for a new failure.
constexpr auto kOneFailure = std::chrono::milliseconds(10);

// The blocks lent to this thread for its last failure, since it last threw or the reserve was last refilled.
thread_local unsigned tLent = 0;
thread_local std::uint64_t tRefillsSeen = 0;
thread_local std::chrono::steady_clock::time_point tLastLend{};
std::atomic<MemoryReserve::Now> gNow{&std::chrono::steady_clock::now};

}  // namespace

void MemoryReserve::install() {
    refill();
    std::set_new_handler(&MemoryReserve::lendOrThrow);
}

void MemoryReserve::refill() noexcept {
    bool took = false;
    for (auto& block : gBlocks) {
        if (block.load() != nullptr) continue;
        void* taken = std::malloc(kBlockBytes);
        if (taken == nullptr) break;
        void* expected = nullptr;
        if (block.compare_exchange_strong(expected, taken)) took = true;
        else std::free(taken);
    }
    if (took) gRefills.fetch_add(1);
}

void MemoryReserve::useClock(Now now) noexcept { gNow = now ? now : &std::chrono::steady_clock::now; }

size_t MemoryReserve::blocksHeld() noexcept {
    size_t held = 0;
    for (const auto& block : gBlocks) held += block.load() != nullptr;
    return held;
}

// Not only while an exception unwinds: the destructor that allocates may run at any scope exit.
void MemoryReserve::lendOrThrow() {
    const auto now = gNow.load()();
    if (const std::uint64_t refills = gRefills.load(); refills != tRefillsSeen || now - tLastLend > kOneFailure) {
        tRefillsSeen = refills;
        tLent = 0;
    }
    if (tLent < kLendsPerFailure && (tLent == 0 || blocksHeld() > kFloor)) {
        for (auto& block : gBlocks) {
            if (void* lent = block.exchange(nullptr)) {
                std::free(lent);
                ++tLent;
                tLastLend = now;
                return;
            }
        }
    }
    tLent = 0;
    throw std::bad_alloc();
}

}  // namespace plumet::service
