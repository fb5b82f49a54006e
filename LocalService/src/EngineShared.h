// What the engine's files, and its tests, share: the sweep's period, how a connection is told to end,
// the times and paces by which what a connection does is judged (what its request shows, what its client
// has taken of its answers), and the places kept past the service's bound for addresses holding few.
#pragma once

#include "Connections.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace plumet::service {

inline constexpr auto kSweepEvery = std::chrono::milliseconds(50);

// Shut down: the worker that sees it next ends it.
inline void stopReadingAndWriting(Connection& c) {
    c.phase = Phase::Expired;
    ::shutdown(c.fd, SHUT_RDWR);
}

// A client is taken to take nothing, or too little, only once its output has gone on this long: a
// phone's radio waking, or a reader busy elsewhere, pauses a second or more before it reads at all. The
// output is held within its budget meanwhile by what is admitted, so waiting for the proof costs only
// the wait.
inline constexpr auto kNothingJudged = std::chrono::seconds(2);

// A connection that was answered is judged by the pace of its next request only once that has come
// this long: a phone's next call split over two segments, or waiting for its 100 Continue, is doing
// what a phone does. A first request is judged at once (its pace over a quarter second at least):
// given this time too, every trickler of a flood that had just begun was young, and the phone's fresh
// calls in that time were refused.
inline constexpr auto kShowTime = std::chrono::seconds(1);

// An address holding fewer places than this is a shop's or a home's phones behind one router: it may
// take the places kept for such, a kKeptFor-th of the service's bound.
inline constexpr size_t kFewPlaces = 16;
inline constexpr size_t kKeptFor = 16;

// A request's pace is reckoned over no less: a head cut short a moment ago would show the pace of the
// one segment it came in.
inline constexpr auto kLeastPaceTime = std::chrono::milliseconds(250);

// Bytes a second of `bytes` that came over `coming`.
inline size_t paceOf(size_t bytes, Clock::duration coming) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::max<Clock::duration>(coming, kLeastPaceTime));
    return bytes * 1000000 / static_cast<size_t>(us.count());
}

// A pace not shown yet (Connections::takeRate).
inline constexpr size_t kUnjudged = SIZE_MAX;

// What the client has taken of what it was handed: what the kernel took less what it still holds;
// SIZE_MAX when the kernel cannot tell.
inline size_t takenBy(const Connection& c) {
    int queued = 0;
    if (::ioctl(c.fd, SIOCOUTQ, &queued) != 0) return SIZE_MAX;
    return c.handedOver - std::min(c.handedOver, static_cast<size_t>(std::max(queued, 0)));
}

}  // namespace plumet::service
