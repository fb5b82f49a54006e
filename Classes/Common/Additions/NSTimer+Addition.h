#pragma once
#include <memory>
#include <Foundation/NSTimer.h>

// The NSTimer(Addition) category. Each does nothing on a timer that is no longer valid.
void pauseTimer(const std::shared_ptr<NSTimer>& timer);                                   // fire date: distant future
void resumeTimer(const std::shared_ptr<NSTimer>& timer);                                  // fire date: now
void resumeTimerAfterTimeInterval(const std::shared_ptr<NSTimer>& timer, double interval);  // fire date: now + interval
