// Memory kept back for the unwinding of an exception, when there is none left to allocate.
//
// nlohmann's json frees a value's members through a vector it allocates inside its destructor, and a
// destructor cannot let an exception out: short of memory, a bad_alloc that unwinds through a frame
// holding a json object or array would end the process in std::terminate. The reserve is a few blocks
// taken at the start; while an exception unwinds, an allocation that fails frees one of them and is
// tried again. Anywhere else a failure is thrown as it always is.
#pragma once

#include <cstddef>

namespace plumet::service {

class MemoryReserve {
public:
    // Takes the blocks and sets the process's new-handler; the program calls it once, at its start.
    static void install();
    // Takes back, while memory allows, the blocks lent since. Called from time to time by one thread.
    static void refill() noexcept;
    static size_t blocksHeld() noexcept;

    // What an allocation that fails calls: lends a block while an exception unwinds, else throws.
    static void lendOrThrow();
};

}  // namespace plumet::service
