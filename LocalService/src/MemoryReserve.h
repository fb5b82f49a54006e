// Memory kept back for the moment there is none left to allocate.
//
// nlohmann's json frees a value's members through a vector it allocates inside its destructor, and a
// destructor cannot let an exception out: short of memory, a json object or array that goes out of
// scope, at a plain scope exit or while a bad_alloc unwinds, would end the process in std::terminate.
// The reserve is a few blocks taken at the start; an allocation that fails frees one of them and is
// tried again, until only a quarter of the blocks is left: an allocation that still fails then throws,
// and that quarter is lent to the destructors its unwinding and the next scope exits run on its thread,
// half of what is left for each failure there.
#pragma once

#include <chrono>
#include <cstddef>

namespace plumet::service {

class MemoryReserve {
public:
    // Takes the blocks and sets the process's new-handler; the program calls it once, at its start.
    static void install();
    // Takes back, while memory allows, the blocks lent since. Called from time to time by one thread.
    static void refill() noexcept;
    static size_t blocksHeld() noexcept;

    // What an allocation that fails calls: lends a block while more than a quarter remain; of the last
    // quarter, half of what is left (rounded up) each time an allocation on this thread fails there.
    static void lendOrThrow();
};

}  // namespace plumet::service
