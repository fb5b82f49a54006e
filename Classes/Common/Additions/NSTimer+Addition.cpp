/*
 * Pausing moves a timer's fire date to the distant future; resuming moves it to the main run
 * loop's now, plus any delay. Null timers are ignored.
 */
#include "Common/Additions/NSTimer+Addition.h"

#include <Foundation/NSRunLoop.h>

void pauseTimer(const std::shared_ptr<NSTimer>& timer) {
    if (timer && timer->isValid()) timer->setFireDate(NSDateDistantFuture());
}

void resumeTimer(const std::shared_ptr<NSTimer>& timer) {
    if (timer && timer->isValid()) timer->setFireDate(NSRunLoop::mainRunLoop().now());
}

void resumeTimerAfterTimeInterval(const std::shared_ptr<NSTimer>& timer, double interval) {
    if (timer && timer->isValid()) timer->setFireDate(NSRunLoop::mainRunLoop().now() + interval);
}
