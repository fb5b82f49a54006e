#pragma once
#include "UIKit/UIEvent.h"
#include "UIKit/UIGestureRecognizer.h"

// Whether another recognizer watching `touch` has already recognized its gesture: then a
// discrete recognizer on the same touch fails instead of firing as well.
inline bool otherRecognizerHasRecognized(const UIGestureRecognizer* self, const UITouch& touch) {
    for (const auto& weak : touch.gestureRecognizers()) {
        auto other = weak.lock();
        if (!other || other.get() == self || !other->isEnabled()) continue;
        auto s = other->state();
        if (s != UIGestureRecognizerStateBegan && s != UIGestureRecognizerStateChanged && s != UIGestureRecognizerStateEnded) continue;
        auto d = self->delegate();
        if (d && d->shouldRecognizeSimultaneouslyWithGestureRecognizer(const_cast<UIGestureRecognizer*>(self), other.get())) continue;
        return true;
    }
    return false;
}
