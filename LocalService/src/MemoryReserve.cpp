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

std::array<std::atomic<void*>, kBlocks> gBlocks{};
std::atomic<std::uint64_t> gRefills{0};

// Lends this close together are one run of asks, such as one allocation asking again: the handler is not
// told which allocation asks, and one allocation's retries follow each other at once. One run takes at
// most half the blocks it found, so an allocation larger than they can mend leaves the other half for
// the destructors that run when its bad_alloc is caught; and a destructor after small failures, each
// mended by a block however close together, is lent one while the run has taken less than that half.
constexpr auto kOneRun = std::chrono::milliseconds(10);

// The blocks lent to this thread in its last run of asks, since it last threw or the reserve was last
// refilled, and the blocks held when that run began.
thread_local size_t tLent = 0;
thread_local size_t tHeldAtStart = 0;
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
    if (const std::uint64_t refills = gRefills.load(); refills != tRefillsSeen || now - tLastLend > kOneRun) {
        tRefillsSeen = refills;
        tLent = 0;
    }
    if (tLent == 0) tHeldAtStart = blocksHeld();
    if (tLent == 0 || tLent * 2 < tHeldAtStart) {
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
