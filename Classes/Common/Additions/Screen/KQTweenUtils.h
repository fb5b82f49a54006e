/*
 * Declares a tween that moves one weakly held view through a change over `duration`, using one of
 * the static easing curves that `ease` selects by `tweenType`. A caller fills the public fields,
 * then calls start(). KQView sets `rect` and `alpha` with `isControlByRect` true. It sets the
 * scale, rotation and translation pairs with that flag false. `timer_`, `currentTime_` and
 * `isAnimating_` are private, and callers can only read them.
 */
#pragma once
#include <functional>
#include <memory>
#include "Foundation/NSObject.h"
#include "Foundation/NSTimer.h"
#include "UIKit/CGGeometry.h"

// A forward declaration is enough here, because the class holds the view only through a weak_ptr.
class UIView;

// Drives one view from its current state by a change, along one of 31 easing curves, 60 ticks a second.
// Every "end" field, `rect` and `alpha` hold the change from the start, not the target.
class KQTweenUtils : public NSObject {
public:
    // Returns the tween through a shared_ptr, which is how KQView owns its single reusable
    // instance.
    static std::shared_ptr<KQTweenUtils> tween();
    ~KQTweenUtils() override;

    // Eased value of (start, change) at the current time.
    float valueWithType(int type, float start, float end, float duration) const;

    void start();
    void tick(const std::shared_ptr<NSTimer>& timer);
    // KQView calls this before it refills the fields of a running tween, and again from its
    // destructor.
    void stop();

    // True selects the `rect` and `alpha` changes. False selects the scale, rotation and
    // translation pairs.
    bool isControlByRect = false;
    // Target alpha minus the view's alpha when the animation is set up. For example, 0.2 to 1.0 is
    // stored as 0.8.
    float alpha = 0;
    float startRotate = 0;
    float endRotate = 0;
    // Index of the curve that `ease` uses.
    int32_t tweenType = 0;
    float duration = 0.3f;
    // Weak, because a KQView owns its tween through a shared_ptr, and a strong reference back to
    // the view would keep both alive.
    std::weak_ptr<UIView> view;
    std::function<void()> completedBlock;
    // KQView stores startScale (1, 1) with target (2, 0.5) as endScale (1, -0.5).
    CGPoint startScale{};
    CGPoint endScale{};
    CGPoint startTranslation{};
    CGPoint endTranslation{};
    // The changes in origin and size. For example, frame (10, 20, 100, 50) moving to (0, 0, 200,
    // 50) is stored as (-10, -20, 100, 0).
    CGRect rect{};

    bool isAnimating() const { return isAnimating_; }
    double currentTime() const { return currentTime_; }
    const std::shared_ptr<NSTimer>& timer() const { return timer_; }

    // Penner's easing equations: elapsed t, begin b, change c, duration d.
    static float linearWithT(float t, float b, float c, float d);
    static float quadEaseInWithT(float t, float b, float c, float d);
    static float quadEaseOutWithT(float t, float b, float c, float d);
    static float quadEaseInOutWithT(float t, float b, float c, float d);
    static float cubicEaseInWithT(float t, float b, float c, float d);
    static float cubicEaseOutWithT(float t, float b, float c, float d);
    static float cubicEaseInOutWithT(float t, float b, float c, float d);
    static float quartEaseInWithT(float t, float b, float c, float d);
    static float quartEaseOutWithT(float t, float b, float c, float d);
    static float quartEaseInOutWithT(float t, float b, float c, float d);
    static float quintEaseInWithT(float t, float b, float c, float d);
    static float quintEaseOutWithT(float t, float b, float c, float d);
    static float quintEaseInOutWithT(float t, float b, float c, float d);
    static float sineEaseInWithT(float t, float b, float c, float d);
    static float sineEaseOutWithT(float t, float b, float c, float d);
    static float sineEaseInOutWithT(float t, float b, float c, float d);
    static float expoEaseInWithT(float t, float b, float c, float d);
    static float expoEaseOutWithT(float t, float b, float c, float d);
    static float expoEaseInOutWithT(float t, float b, float c, float d);
    static float circEaseInWithT(float t, float b, float c, float d);
    static float circEaseOutWithT(float t, float b, float c, float d);
    static float circEaseInOutWithT(float t, float b, float c, float d);
    static float elasticEaseInWithT(float t, float b, float c, float d);
    static float elasticEaseOutWithT(float t, float b, float c, float d);
    static float elasticEaseInOutWithT(float t, float b, float c, float d);
    static float backEaseInWithT(float t, float b, float c, float d);
    static float backEaseOutWithT(float t, float b, float c, float d);
    static float backEaseInOutWithT(float t, float b, float c, float d);
    // The `s` argument sets how far the back curves overshoot past their ends. The four-argument
    // forms supply their own value.
    static float backEaseInWithT(float t, float b, float c, float d, float s);
    static float backEaseOutWithT(float t, float b, float c, float d, float s);
    static float backEaseInOutWithT(float t, float b, float c, float d, float s);
    static float bounceEaseInWithT(float t, float b, float c, float d);
    static float bounceEaseOutWithT(float t, float b, float c, float d);
    static float bounceEaseInOutWithT(float t, float b, float c, float d);

    // The curve of a tween type at elapsed time t; 0 for a type outside 0..30.
    static float ease(int type, float t, float b, float c, float d);

private:
    std::shared_ptr<NSTimer> timer_;
    // Elapsed time of the running animation, as the `t` passed to the curves.
    double currentTime_ = 0;
    bool isAnimating_ = false;
};
