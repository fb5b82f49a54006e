#pragma once
#include "Foundation/NSRunLoop.h"
#include "LocalService/LocalService.h"

// Nothing is left to read: no exchange is out but those the service holds on purpose, and no task
// is queued on the main run loop.
inline bool allRepliesRead(const plumet::service::LocalService& service) {
    auto& loop = NSRunLoop::mainRunLoop();
    return loop.outsideWorkCount() <= service.heldAnswers() && loop.pendingTaskCount() == 0;
}
