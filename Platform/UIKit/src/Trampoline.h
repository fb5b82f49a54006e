#pragma once
#include <functional>
#include "Foundation/NSObject.h"

// Lets a platform view point a control's target-action at one of its own closures.
class Trampoline : public NSObject {
public:
    explicit Trampoline(std::function<void()> f) : f_(std::move(f)) {}
    void fire() {
        auto keep = f_;
        if (keep) keep();
    }

private:
    std::function<void()> f_;
};
