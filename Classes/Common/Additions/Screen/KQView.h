#pragma once
#include <functional>
#include <memory>
#include "Common/Additions/Screen/KQTweenUtils.h"
#include "UIKit/UIView.h"

// A view that animates itself through its own tween.
class KQView : public UIView {
public:
    using UIView::UIView;
    ~KQView() override;

    void animationToRect(CGRect rect, CGFloat alpha, float duration, int tweenType, std::function<void()> onCompleted);
    void animationToRect(CGRect rect, float duration, int tweenType, std::function<void()> onCompleted);
    void animationToAlpha(CGFloat alpha, float duration, int tweenType, std::function<void()> onCompleted);
    void animationToScale(CGPoint scale, CGPoint startScale, float toRotate, float startRotate, CGPoint toTranslation,
                          CGPoint startTranslation, CGFloat toAlpha, float duration, int tweenType,
                          std::function<void()> onCompleted);

    const std::shared_ptr<KQTweenUtils>& tween() const { return tween_; }

private:
    // Stops a running tween without its block, or makes the first one.
    KQTweenUtils& freshTween();
    std::shared_ptr<KQTweenUtils> tween_;
};
