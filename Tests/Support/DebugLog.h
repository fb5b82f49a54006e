#pragma once
// Debug lines (whole service results) written for as long as the scope lasts; the setting's
// value before it is restored after.
#include "Foundation/NSBundle.h"

class DebugLogScope {
public:
    DebugLogScope() : previous_(Settings::shared().string("log.level", "info")) { Settings::shared().set("log.level", "debug"); }
    ~DebugLogScope() { Settings::shared().set("log.level", previous_); }
    DebugLogScope(const DebugLogScope&) = delete;
    DebugLogScope& operator=(const DebugLogScope&) = delete;

private:
    std::string previous_;
};
