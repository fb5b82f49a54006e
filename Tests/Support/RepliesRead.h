#pragma once
#include <set>
#include <string>
#include "Foundation/NSRunLoop.h"
#include "LocalService/LocalService.h"
#include "Net/HTTPWorkUnderWay.h"

// Nothing is left to read: no task is queued on the main run loop, and the only work out is
// exchanges the service holds on purpose, matched one for one by operation (a held answer whose
// request the app has cancelled stands for no exchange of the app's).
inline bool allRepliesRead(const plumet::service::LocalService& service) {
    auto& loop = NSRunLoop::mainRunLoop();
    std::multiset<std::string> held;
    for (const auto& operation : service.heldOperations()) held.insert("the exchange " + operation);
    size_t matched = 0;
    for (const auto& work : HTTPWorkUnderWay()) {
        auto it = held.find(work);
        if (it == held.end()) return false;
        held.erase(it);
        ++matched;
    }
    return loop.outsideWorkCount() == matched && loop.pendingTaskCount() == 0;
}

// Runs the main run loop until every reply under way has been read, with a generous real-time limit
// for a loaded machine; false if it ran out. A test that checks that something did not happen waits
// for this first: what a tap wrongly started has then reached the service and been answered.
inline bool waitForRepliesRead(const plumet::service::LocalService& service, double realLimit = 60) {
    return NSRunLoop::mainRunLoop().runUntil([&] { return allRepliesRead(service); }, realLimit);
}
