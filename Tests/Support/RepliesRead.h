#pragma once
#include "Foundation/NSRunLoop.h"
#include "LocalService/LocalService.h"

// Nothing is left to read: no exchange is out but those the service holds on purpose, and no task
// is queued on the main run loop.
inline bool allRepliesRead(const plumet::service::LocalService& service) {
    auto& loop = NSRunLoop::mainRunLoop();
    return loop.outsideWorkCount() <= service.heldAnswers() && loop.pendingTaskCount() == 0;
}

// Runs the main run loop until every reply under way has been read, with a generous real-time limit
// for a loaded machine; false if it ran out. A test that checks that something did not happen waits
// for this first: what a tap wrongly started has then reached the service and been answered.
inline bool waitForRepliesRead(const plumet::service::LocalService& service, double realLimit = 60) {
    return NSRunLoop::mainRunLoop().runUntil([&] { return allRepliesRead(service); }, realLimit);
}
