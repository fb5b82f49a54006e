/*
 * Animates a view's frame (or its scale, rotation and translation) and its alpha along one of 31
 * easing curves chosen by index. Callers set the public fields and call start, which snapshots the
 * starting values into the timer's userInfo. The timer then calls tick every 1/60 second, and each
 * tick applies the values from ease. At the end, stop resets every setting before the completion
 * block runs.
 */
#include "Common/Additions/Screen/KQTweenUtils.h"
#include <cmath>
#include "Foundation/NSValues.h"
#include "UIKit/UIView.h"

namespace {
constexpr float kPi = 3.14159265358979323846f;
constexpr double kTick = 1.0 / 60.0;
}  // namespace

std::shared_ptr<KQTweenUtils> KQTweenUtils::tween() { return std::make_shared<KQTweenUtils>(); }

KQTweenUtils::~KQTweenUtils() {
    if (timer_) timer_->invalidate();
}

// Every curve takes t elapsed, b the value at t = 0, c the amount added by t = d, and d the
// duration. For example, linear at t = 0.15 with d = 0.3 gives b + c / 2.
float KQTweenUtils::linearWithT(float t, float b, float c, float d) { return c * t / d + b; }

float KQTweenUtils::quadEaseInWithT(float t, float b, float c, float d) {
    t /= d;
    return c * t * t + b;
}
// With t = 0.5, d = 1, b = 0 and c = 10 this gives -10 * 0.5 * (0.5 - 2) = 7.5, ahead of linear's
// 5.
float KQTweenUtils::quadEaseOutWithT(float t, float b, float c, float d) {
    t /= d;
    return -c * t * (t - 2) + b;
}
float KQTweenUtils::quadEaseInOutWithT(float t, float b, float c, float d) {
    // The in-out forms rescale t to 0..2. They use an ease-in half below 1 and a mirrored ease-out
    // half after it.
    t /= d / 2;
    if (t < 1) return c / 2 * t * t + b;
    t -= 1;
    return -c / 2 * (t * (t - 2) - 1) + b;
}

float KQTweenUtils::cubicEaseInWithT(float t, float b, float c, float d) {
    t /= d;
    return c * t * t * t + b;
}
float KQTweenUtils::cubicEaseOutWithT(float t, float b, float c, float d) {
    t = t / d - 1;
    return c * (t * t * t + 1) + b;
}
float KQTweenUtils::cubicEaseInOutWithT(float t, float b, float c, float d) {
    t /= d / 2;
    if (t < 1) return c / 2 * t * t * t + b;
    t -= 2;
    return c / 2 * (t * t * t + 2) + b;
}

float KQTweenUtils::quartEaseInWithT(float t, float b, float c, float d) {
    t /= d;
    return c * t * t * t * t + b;
}
float KQTweenUtils::quartEaseOutWithT(float t, float b, float c, float d) {
    t = t / d - 1;
    return -c * (t * t * t * t - 1) + b;
}
float KQTweenUtils::quartEaseInOutWithT(float t, float b, float c, float d) {
    t /= d / 2;
    if (t < 1) return c / 2 * t * t * t * t + b;
    t -= 2;
    return -c / 2 * (t * t * t * t - 2) + b;
}

float KQTweenUtils::quintEaseInWithT(float t, float b, float c, float d) {
    t /= d;
    return c * t * t * t * t * t + b;
}
float KQTweenUtils::quintEaseOutWithT(float t, float b, float c, float d) {
    t = t / d - 1;
    return c * (t * t * t * t * t + 1) + b;
}
float KQTweenUtils::quintEaseInOutWithT(float t, float b, float c, float d) {
    t /= d / 2;
    if (t < 1) return c / 2 * t * t * t * t * t + b;
    t -= 2;
    return c / 2 * (t * t * t * t * t + 2) + b;
}

float KQTweenUtils::sineEaseInWithT(float t, float b, float c, float d) {
    return -c * std::cos(t / d * (kPi / 2)) + c + b;
}
float KQTweenUtils::sineEaseOutWithT(float t, float b, float c, float d) {
    return c * std::sin(t / d * (kPi / 2)) + b;
}
float KQTweenUtils::sineEaseInOutWithT(float t, float b, float c, float d) {
    return -c / 2 * (std::cos(kPi * t / d) - 1) + b;
}

float KQTweenUtils::expoEaseInWithT(float t, float b, float c, float d) {
    // The endpoints are special-cased because the exponential never reaches them: without the
    // check, t = 0 would give b + c / 1024.
    return t == 0 ? b : c * std::pow(2.0f, 10 * (t / d - 1)) + b;
}
float KQTweenUtils::expoEaseOutWithT(float t, float b, float c, float d) {
    return t == d ? b + c : c * (-std::pow(2.0f, -10 * t / d) + 1) + b;
}
float KQTweenUtils::expoEaseInOutWithT(float t, float b, float c, float d) {
    if (t == 0) return b;
    if (t == d) return b + c;
    t /= d / 2;
    if (t < 1) return c / 2 * std::pow(2.0f, 10 * (t - 1)) + b;
    t -= 1;
    return c / 2 * (-std::pow(2.0f, -10 * t) + 2) + b;
}

float KQTweenUtils::circEaseInWithT(float t, float b, float c, float d) {
    t /= d;
    return -c * (std::sqrt(1 - t * t) - 1) + b;
}
float KQTweenUtils::circEaseOutWithT(float t, float b, float c, float d) {
    t = t / d - 1;
    return c * std::sqrt(1 - t * t) + b;
}
float KQTweenUtils::circEaseInOutWithT(float t, float b, float c, float d) {
    t /= d / 2;
    if (t < 1) return -c / 2 * (std::sqrt(1 - t * t) - 1) + b;
    t -= 2;
    return c / 2 * (std::sqrt(1 - t * t) + 1) + b;
}

float KQTweenUtils::elasticEaseInWithT(float t, float b, float c, float d) {
    if (t == 0) return b;
    t /= d;
    if (t == 1) return b + c;
    // The period p is 0.3 of the duration (0.45 in the in-out form), s = p / 4 shifts the sine by
    // a quarter period, and the amplitude equals c.
    float p = d * 0.3f, a = c, s = p / 4;
    t -= 1;
    return -(a * std::pow(2.0f, 10 * t) * std::sin((t * d - s) * (2 * kPi) / p)) + b;
}
float KQTweenUtils::elasticEaseOutWithT(float t, float b, float c, float d) {
    if (t == 0) return b;
    t /= d;
    if (t == 1) return b + c;
    float p = d * 0.3f, a = c, s = p / 4;
    return a * std::pow(2.0f, -10 * t) * std::sin((t * d - s) * (2 * kPi) / p) + c + b;
}
float KQTweenUtils::elasticEaseInOutWithT(float t, float b, float c, float d) {
    if (t == 0) return b;
    t /= d / 2;
    if (t == 2) return b + c;
    float p = d * 0.45f, a = c, s = p / 4;
    if (t < 1) {
        t -= 1;
        return -0.5f * (a * std::pow(2.0f, 10 * t) * std::sin((t * d - s) * (2 * kPi) / p)) + b;
    }
    t -= 1;
    return a * std::pow(2.0f, -10 * t) * std::sin((t * d - s) * (2 * kPi) / p) * 0.5f + c + b;
}

// The default overshoot 1.70158 makes the value dip below b first: at t = 0.5, d = 1 and c = 1,
// backEaseIn gives about -0.088.
float KQTweenUtils::backEaseInWithT(float t, float b, float c, float d) { return backEaseInWithT(t, b, c, d, 1.70158f); }
float KQTweenUtils::backEaseOutWithT(float t, float b, float c, float d) { return backEaseOutWithT(t, b, c, d, 1.70158f); }
float KQTweenUtils::backEaseInOutWithT(float t, float b, float c, float d) {
    return backEaseInOutWithT(t, b, c, d, 1.70158f);
}
float KQTweenUtils::backEaseInWithT(float t, float b, float c, float d, float s) {
    t /= d;
    return c * t * t * ((s + 1) * t - s) + b;
}
float KQTweenUtils::backEaseOutWithT(float t, float b, float c, float d, float s) {
    t = t / d - 1;
    return c * (t * t * ((s + 1) * t + s) + 1) + b;
}
float KQTweenUtils::backEaseInOutWithT(float t, float b, float c, float d, float s) {
    // The in-out form scales the overshoot by 1.525.
    s *= 1.525f;
    t /= d / 2;
    if (t < 1) return c / 2 * (t * t * ((s + 1) * t - s)) + b;
    t -= 2;
    return c / 2 * (t * t * ((s + 1) * t + s) + 2) + b;
}

float KQTweenUtils::bounceEaseOutWithT(float t, float b, float c, float d) {
    t /= d;
    // Four parabolic arcs split at 1/2.75, 2/2.75 and 2.5/2.75. Their low points at 0.75, 0.9375
    // and 0.984375 of c make the bounces shrink.
    if (t < 1 / 2.75f) return c * (7.5625f * t * t) + b;
    if (t < 2 / 2.75f) {
        t -= 1.5f / 2.75f;
        return c * (7.5625f * t * t + 0.75f) + b;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return c * (7.5625f * t * t + 0.9375f) + b;
    }
    t -= 2.625f / 2.75f;
    return c * (7.5625f * t * t + 0.984375f) + b;
}
float KQTweenUtils::bounceEaseInWithT(float t, float b, float c, float d) {
    // The ease-in bounce is the ease-out played backwards: c minus the out curve at d - t.
    return c - bounceEaseOutWithT(d - t, 0, c, d) + b;
}
float KQTweenUtils::bounceEaseInOutWithT(float t, float b, float c, float d) {
    // Each half runs a whole curve at double speed scaled to c / 2, and the second half starts
    // from b + c / 2.
    if (t < d / 2) return bounceEaseInWithT(t * 2, 0, c, d) * 0.5f + b;
    return bounceEaseOutWithT(t * 2 - d, 0, c, d) * 0.5f + c * 0.5f + b;
}

float KQTweenUtils::ease(int type, float t, float b, float c, float d) {
    using Curve = float (*)(float, float, float, float);
    // Index 0 is linear, followed by in, out and in-out triplets for quad (1-3), cubic, quart,
    // quint, sine, expo, circ, elastic, back and bounce (28-30). For example, 2 is quadEaseOut.
    static constexpr Curve curves[31] = {
        linearWithT,
        quadEaseInWithT, quadEaseOutWithT, quadEaseInOutWithT,
        cubicEaseInWithT, cubicEaseOutWithT, cubicEaseInOutWithT,
        quartEaseInWithT, quartEaseOutWithT, quartEaseInOutWithT,
        quintEaseInWithT, quintEaseOutWithT, quintEaseInOutWithT,
        sineEaseInWithT, sineEaseOutWithT, sineEaseInOutWithT,
        expoEaseInWithT, expoEaseOutWithT, expoEaseInOutWithT,
        circEaseInWithT, circEaseOutWithT, circEaseInOutWithT,
        elasticEaseInWithT, elasticEaseOutWithT, elasticEaseInOutWithT,
        backEaseInWithT, backEaseOutWithT, backEaseInOutWithT,
        bounceEaseInWithT, bounceEaseOutWithT, bounceEaseInOutWithT,
    };
    // An index outside 0..30 yields 0.
    if (type < 0 || type > 30) return 0;
    return curves[type](t, b, c, d);
}

float KQTweenUtils::valueWithType(int type, float start, float end, float dur) const {
    // Passes start as b, end as c and the tween's elapsed time as t.
    return ease(type, static_cast<float>(currentTime_), start, end, dur);
}

void KQTweenUtils::start() {
    // A running timer is dropped first so that a restart never leaves two timers driving the view.
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    auto v = view.lock();
    Json state = Json::object();
    // Rect mode reads the start frame from the view (zero if the view is gone). Transform mode
    // takes its start values from the start fields instead. Alpha starts from the view, or 1
    // without one.
    if (isControlByRect) {
        CGRect f = v ? v->frame() : CGRectZero;
        state["tweenRect"] = {f.origin.x, f.origin.y, f.size.width, f.size.height};
    } else {
        state["tweenScaleX"] = startScale.x;
        state["tweenScaleY"] = startScale.y;
        state["tweenRotate"] = startRotate;
        state["tweenTranslationX"] = startTranslation.x;
        state["tweenTranslationY"] = startTranslation.y;
    }
    state["tweenAlpha"] = v ? v->alpha() : 1.0;
    currentTime_ = 0;
    isAnimating_ = true;
    timer_ = NSTimer::timerWithTimeInterval(kTick, sharedAs<KQTweenUtils>(), &KQTweenUtils::tick, state, true);
    // Common modes keep the timer firing while touches are tracked, for example during scrolling.
    timer_->addToRunLoop(NSRunLoopCommonModes);
}

void KQTweenUtils::tick(const std::shared_ptr<NSTimer>& timer) {
    currentTime_ += kTick;
    // Clamping makes the last frame land exactly on t = duration; at the default 0.3 seconds that
    // takes about 18 ticks.
    if (currentTime_ >= duration) currentTime_ = duration;
    const Json& state = timer->userInfo();
    // Missing keys read as 0; in rect mode the transform keys are absent but never read.
    auto num = [&](const char* key) { return state.contains(key) ? state[key].get<float>() : 0.0f; };
    auto v = view.lock();
    // Without a view the clock still advances, so the tween still finishes and its block runs.
    if (v) {
        if (isControlByRect) {
            const Json& r = state["tweenRect"];
            CGRect f;
            f.origin.x = valueWithType(tweenType, r[0].get<float>(), static_cast<float>(rect.origin.x), duration);
            f.origin.y = valueWithType(tweenType, r[1].get<float>(), static_cast<float>(rect.origin.y), duration);
            f.size.width = valueWithType(tweenType, r[2].get<float>(), static_cast<float>(rect.size.width), duration);
            f.size.height = valueWithType(tweenType, r[3].get<float>(), static_cast<float>(rect.size.height), duration);
            v->setFrame(f);
        } else {
            float sx = valueWithType(tweenType, num("tweenScaleX"), static_cast<float>(endScale.x), duration);
            float sy = valueWithType(tweenType, num("tweenScaleY"), static_cast<float>(endScale.y), duration);
            float rot = valueWithType(tweenType, num("tweenRotate"), endRotate, duration);
            float tx = valueWithType(tweenType, num("tweenTranslationX"), static_cast<float>(endTranslation.x), duration);
            float ty = valueWithType(tweenType, num("tweenTranslationY"), static_cast<float>(endTranslation.y), duration);
            // Scale applies first, then rotation, then translation.
            CGAffineTransform t = CGAffineTransformConcat(CGAffineTransformMakeScale(sx, sy), CGAffineTransformMakeRotation(rot));
            t = CGAffineTransformConcat(t, CGAffineTransformMakeTranslation(tx, ty));
            v->setTransform(t);
        }
        v->setAlpha(valueWithType(tweenType, num("tweenAlpha"), alpha, duration));
    }
    if (currentTime_ >= duration) {
        // The block is moved out before stop clears it and is called after stop, so it may set up
        // and start another tween here without the reset undoing it.
        auto block = std::move(completedBlock);
        stop();
        if (block) block();
    }
}

void KQTweenUtils::stop() {
    isAnimating_ = false;
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    // Every setting returns to its default (linear, 0.3 seconds, no view), so each tween must set
    // its fields again before start.
    rect = CGRectZero;
    alpha = 0;
    startScale = endScale = CGPointZero;
    startRotate = endRotate = 0;
    startTranslation = endTranslation = CGPointZero;
    tweenType = 0;
    duration = 0.3f;
    view.reset();
    completedBlock = nullptr;
    currentTime_ = 0;
}
