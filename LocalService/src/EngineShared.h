// What the engine's files share: the sweep's period, and how a connection is told to end.
#pragma once

#include "Connections.h"

#include <sys/socket.h>

#include <chrono>

namespace plumet::service {

inline constexpr auto kSweepEvery = std::chrono::milliseconds(50);

// Shut down: the worker that sees it next ends it.
inline void stopReadingAndWriting(Connection& c) {
    c.phase = Phase::Expired;
    ::shutdown(c.fd, SHUT_RDWR);
}

}  // namespace plumet::service
