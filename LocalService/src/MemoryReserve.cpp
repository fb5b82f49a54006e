#include "MemoryReserve.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <new>

namespace plumet::service {
namespace {

// Under the allocator's mapping threshold, so a block freed goes back to the heap it came from, where a
// failed allocation on any thread looks again before it gives up.
constexpr size_t kBlockBytes = 64 * 1024;
std::array<std::atomic<void*>, 64> gBlocks{};

}  // namespace

void MemoryReserve::install() {
    refill();
    std::set_new_handler(&MemoryReserve::lendOrThrow);
}

void MemoryReserve::refill() noexcept {
    for (auto& block : gBlocks) {
        if (block.load() != nullptr) continue;
        void* taken = std::malloc(kBlockBytes);
        if (taken == nullptr) return;
        void* expected = nullptr;
        if (!block.compare_exchange_strong(expected, taken)) std::free(taken);
    }
}

size_t MemoryReserve::blocksHeld() noexcept {
    size_t held = 0;
    for (const auto& block : gBlocks) held += block.load() != nullptr;
    return held;
}

// Not only while an exception unwinds: the destructor that allocates may run at any scope exit. A
// large allocation may take every block before it fails; the refill takes them back.
void MemoryReserve::lendOrThrow() {
    for (auto& block : gBlocks) {
        if (void* lent = block.exchange(nullptr)) {
            std::free(lent);
            return;
        }
    }
    throw std::bad_alloc();
}

}  // namespace plumet::service
