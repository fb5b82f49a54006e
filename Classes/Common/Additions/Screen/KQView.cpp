/*
 * Gives a KQView its own animations by reusing one KQTweenUtils. Each public method first calls
 * freshTween(), so a running tween stops before its fields are overwritten. It then turns its
 * targets into changes from the view's current frame, alpha or given start values, and hands over
 * through startTween(). freshTween() does not reset anything, so fields that an animation leaves
 * untouched keep their earlier values. `isControlByRect` decides which group of fields the tween
 * reads.
 */
#include "Common/Additions/Screen/KQView.h"

KQView::~KQView() {
    // Stops the tween before the view goes away, since the tween's weak reference to the view will
    // soon be empty.
    if (tween_) tween_->stop();
}

KQTweenUtils& KQView::freshTween() {
    if (tween_) tween_->stop();
    else tween_ = KQTweenUtils::tween();
    return *tween_;
}

namespace {

// What every animation of the view sets last before it runs.
void startTween(KQTweenUtils& t, std::shared_ptr<UIView> view, float duration, int tweenType, bool byRect,
                std::function<void()> onCompleted) {
    // These fields are set last, after the changes, because start() comes right after them.
    t.tweenType = tweenType;
    t.duration = duration;
    t.isControlByRect = byRect;
    t.view = std::move(view);
    t.completedBlock = std::move(onCompleted);
    t.start();
}

}  // namespace

void KQView::animationToRect(CGRect target, CGFloat targetAlpha, float duration, int tweenType,
                             std::function<void()> onCompleted) {
    KQTweenUtils& t = freshTween();
    CGRect f = frame();
    // A frame of (10, 20, 100, 50) moving to (0, 0, 200, 50) gives the change (-10, -20, 100, 0).
    t.rect = CGRectMake(target.origin.x - f.origin.x, target.origin.y - f.origin.y, target.size.width - f.size.width,
                        target.size.height - f.size.height);
    t.alpha = static_cast<float>(targetAlpha - alpha());
    startTween(t, sharedAs<UIView>(), duration, tweenType, true, std::move(onCompleted));
}

void KQView::animationToRect(CGRect target, float duration, int tweenType, std::function<void()> onCompleted) {
    // Using the current alpha as the target makes the alpha change zero.
    animationToRect(target, alpha(), duration, tweenType, std::move(onCompleted));
}

void KQView::animationToAlpha(CGFloat targetAlpha, float duration, int tweenType, std::function<void()> onCompleted) {
    // Using the current frame as the target makes the rect change zero, so only alpha moves.
    animationToRect(frame(), targetAlpha, duration, tweenType, std::move(onCompleted));
}

void KQView::animationToScale(CGPoint scale, CGPoint startScale, float toRotate, float startRotate, CGPoint toTranslation,
                              CGPoint startTranslation, CGFloat toAlpha, float duration, int tweenType,
                              std::function<void()> onCompleted) {
    KQTweenUtils& t = freshTween();
    t.startScale = startScale;
    t.endScale = CGPointMake(scale.x - startScale.x, scale.y - startScale.y);
    t.startRotate = startRotate;
    t.endRotate = toRotate - startRotate;
    t.startTranslation = startTranslation;
    t.endTranslation = CGPointMake(toTranslation.x - startTranslation.x, toTranslation.y - startTranslation.y);
    // Alpha counts from the view's current alpha, while scale, rotation and translation count from
    // the start values the caller passes.
    t.alpha = static_cast<float>(toAlpha - alpha());
    startTween(t, sharedAs<UIView>(), duration, tweenType, false, std::move(onCompleted));
}
