#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "UIKit/CGGeometry.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIGeometry.h"
#include "UIKit/UIResponder.h"

class UIWindow;
class UIViewController;
class UIGestureRecognizer;
class UIView;

enum UIViewAutoresizing : unsigned {
    UIViewAutoresizingNone = 0,
    UIViewAutoresizingFlexibleLeftMargin = 1 << 0,
    UIViewAutoresizingFlexibleWidth = 1 << 1,
    UIViewAutoresizingFlexibleRightMargin = 1 << 2,
    UIViewAutoresizingFlexibleTopMargin = 1 << 3,
    UIViewAutoresizingFlexibleHeight = 1 << 4,
    UIViewAutoresizingFlexibleBottomMargin = 1 << 5,
};
inline UIViewAutoresizing operator|(UIViewAutoresizing a, UIViewAutoresizing b) {
    return static_cast<UIViewAutoresizing>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}

enum UIViewContentMode {
    UIViewContentModeScaleToFill,
    UIViewContentModeScaleAspectFit,
    UIViewContentModeScaleAspectFill,
    UIViewContentModeRedraw,
    UIViewContentModeCenter,
    UIViewContentModeTop,
    UIViewContentModeBottom,
    UIViewContentModeLeft,
    UIViewContentModeRight,
    UIViewContentModeTopLeft,
    UIViewContentModeTopRight,
    UIViewContentModeBottomLeft,
    UIViewContentModeBottomRight,
};

enum UIViewAnimationOptions : unsigned {
    UIViewAnimationOptionLayoutSubviews = 1 << 0,
    UIViewAnimationOptionAllowUserInteraction = 1 << 1,
    UIViewAnimationOptionBeginFromCurrentState = 1 << 2,
    UIViewAnimationOptionRepeat = 1 << 3,
    UIViewAnimationOptionAutoreverse = 1 << 4,
    UIViewAnimationOptionCurveEaseInOut = 0 << 16,
    UIViewAnimationOptionCurveEaseIn = 1 << 16,
    UIViewAnimationOptionCurveEaseOut = 2 << 16,
    UIViewAnimationOptionCurveLinear = 3 << 16,
    UIViewAnimationOptionTransitionNone = 0 << 20,
    UIViewAnimationOptionTransitionFlipFromLeft = 1 << 20,
    UIViewAnimationOptionTransitionFlipFromRight = 2 << 20,
    UIViewAnimationOptionTransitionCrossDissolve = 5 << 20,
};
inline UIViewAnimationOptions operator|(UIViewAnimationOptions a, UIViewAnimationOptions b) {
    return static_cast<UIViewAnimationOptions>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
enum UIViewAnimationCurve { UIViewAnimationCurveEaseInOut, UIViewAnimationCurveEaseIn, UIViewAnimationCurveEaseOut,
                            UIViewAnimationCurveLinear };

// The view's layer: the looks the app sets through `view.layer`.
class CALayer {
public:
    explicit CALayer(UIView* owner) : owner_(owner) {}
    virtual ~CALayer() = default;
    CALayer(const CALayer&) = delete;
    CALayer& operator=(const CALayer&) = delete;
    CGFloat cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(CGFloat r);
    CGFloat borderWidth() const { return borderWidth_; }
    void setBorderWidth(CGFloat w);
    ::CGColor borderColor() const { return borderColor_; }
    void setBorderColor(::CGColor c);
    // The same switch as the view's clipsToBounds.
    bool masksToBounds() const;
    void setMasksToBounds(bool m);
    ::CGColor shadowColor() const { return shadowColor_; }
    void setShadowColor(::CGColor c) { shadowColor_ = c; }
    float shadowOpacity() const { return shadowOpacity_; }
    void setShadowOpacity(float o) { shadowOpacity_ = o; }
    CGSize shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(CGSize o) { shadowOffset_ = o; }
    CGFloat shadowRadius() const { return shadowRadius_; }
    void setShadowRadius(CGFloat r) { shadowRadius_ = r; }
    float opacity() const;
    void setOpacity(float o);
    CGRect frame() const;
    CGRect bounds() const;
    // The layer's own content, drawn over the view's background and under its subviews.
    virtual void renderInContext(CGContext& context) const {}

protected:
    UIView* owner() const { return owner_; }

private:
    UIView* owner_;
    CGFloat cornerRadius_ = 0;
    CGFloat borderWidth_ = 0;
    ::CGColor borderColor_{0, 0, 0, 1};
    ::CGColor shadowColor_{0, 0, 0, 1};
    float shadowOpacity_ = 0;
    CGSize shadowOffset_{0, -3};
    CGFloat shadowRadius_ = 3;
};

// Makes the layer of a view; a view's layer class is fixed when the view is made.
using CALayerClass = std::unique_ptr<CALayer> (*)(UIView* owner);

class UIView : public UIResponder {
public:
    explicit UIView(CGRect frame = CGRectZero);
    ~UIView() override;

    // Geometry. The frame is derived from center, bounds size and transform.
    CGRect frame() const;
    virtual void setFrame(CGRect frame);
    CGRect bounds() const { return bounds_; }
    virtual void setBounds(CGRect bounds);
    CGPoint center() const { return center_; }
    void setCenter(CGPoint center);
    CGAffineTransform transform() const { return transform_; }
    void setTransform(CGAffineTransform t);

    // Hierarchy.
    std::shared_ptr<UIView> superview() const;
    UIView* superviewRaw() const { return superview_; }
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    std::shared_ptr<UIWindow> window() const;
    UIWindow* windowRaw() const;
    void addSubview(const std::shared_ptr<UIView>& view);
    void insertSubview(const std::shared_ptr<UIView>& view, size_t index);
    void insertSubviewBelow(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling);
    void insertSubviewAbove(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& sibling);
    void exchangeSubviewAtIndex(size_t index1, size_t index2);
    void removeFromSuperview();
    void bringSubviewToFront(const std::shared_ptr<UIView>& view);
    void sendSubviewToBack(const std::shared_ptr<UIView>& view);
    bool isDescendantOfView(const UIView* view) const;
    // Depth first, the receiver included.
    std::shared_ptr<UIView> viewWithTag(long tag);

    virtual void didAddSubview(const std::shared_ptr<UIView>& subview) {}
    virtual void willRemoveSubview(const std::shared_ptr<UIView>& subview) {}
    virtual void willMoveToSuperview(UIView* newSuperview) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(UIWindow* newWindow) {}
    virtual void didMoveToWindow() {}
    // Called on a view hidden while in a window, and on each of its subviews not hidden already:
    // nothing of theirs is on the screen until it is shown again. Not for a window hidden itself.
    virtual void didHideOnScreen() {}

    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }

    // Looks.
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    CGFloat alpha() const { return alpha_; }
    void setAlpha(CGFloat alpha);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool o) { opaque_ = o; }
    std::shared_ptr<UIColor> backgroundColor() const { return backgroundColor_; }
    virtual void setBackgroundColor(const std::shared_ptr<UIColor>& color);
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool c) { clipsToBounds_ = c; }
    UIViewContentMode contentMode() const { return contentMode_; }
    void setContentMode(UIViewContentMode m);
    std::shared_ptr<UIColor> tintColor() const;
    void setTintColor(const std::shared_ptr<UIColor>& c) { tintColor_ = c; }
    CALayer* layer() { return layer_.get(); }
    const CALayer* layer() const { return layer_.get(); }

    // Touch handling.
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool e) { userInteractionEnabled_ = e; }
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool e) { exclusiveTouch_ = e; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool e) { multipleTouchEnabled_ = e; }
    // `point` in the receiver's coordinates. Hidden views, views with alpha below 0.01 and views
    // without user interaction are not hit; neither are subviews outside the receiver's bounds.
    virtual std::shared_ptr<UIView> hitTest(CGPoint point, UIEvent* event);
    virtual bool pointInside(CGPoint point, UIEvent* event) const;
    UIResponder* nextResponder() const override;

    // Coordinates. A null view means the window the receiver is in.
    CGPoint convertPointToView(CGPoint point, const UIView* view) const;
    CGPoint convertPointFromView(CGPoint point, const UIView* view) const;
    CGRect convertRectToView(CGRect rect, const UIView* view) const;
    CGRect convertRectFromView(CGRect rect, const UIView* view) const;
    CGPoint convertPoint(CGPoint point, const std::shared_ptr<UIView>& toView) const { return convertPointToView(point, toView.get()); }
    CGPoint convertPoint(CGPoint point, std::nullptr_t) const { return convertPointToView(point, nullptr); }
    CGRect convertRect(CGRect rect, const std::shared_ptr<UIView>& toView) const { return convertRectToView(rect, toView.get()); }
    CGRect convertRect(CGRect rect, std::nullptr_t) const { return convertRectToView(rect, nullptr); }
    // From the receiver's coordinates to its superview's, and back.
    CGPoint pointToSuperview(CGPoint p) const;
    CGPoint pointFromSuperview(CGPoint p) const;

    // Layout.
    UIViewAutoresizing autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = static_cast<UIViewAutoresizing>(mask); }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool a) { autoresizesSubviews_ = a; }
    virtual void layoutSubviews() {}
    void setNeedsLayout();
    void layoutIfNeeded();
    bool needsLayout() const { return needsLayout_; }
    virtual CGSize sizeThatFits(CGSize size) const;
    virtual void sizeToFit();

    // Drawing: the renderer calls drawRect with the context translated to the bounds' origin.
    // A view that takes part in the display pass also gets one display() call per run-loop turn
    // after it was marked, after layout and before any picture is painted.
    void setNeedsDisplay();
    bool needsDisplay() const { return needsDisplay_; }
    void clearNeedsDisplay() { needsDisplay_ = false; }
    virtual void drawRect(CGContext& context, CGRect rect) {}
    virtual void display() {}
    bool takesDisplayPass() const { return takesDisplayPass_; }
    bool displayPending() const { return displayPending_; }
    // Gives every marked view of this subtree its display call now (a view outside any window).
    void displayIfNeeded();

    // Gesture recognizers (kept by the view).
    void addGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

    // Editing: asks the first responder inside the receiver to resign.
    bool endEditing(bool force);

    // Finding views (tests, tours).
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(const std::string& s) { accessibilityLabel_ = s; }
    const std::string& accessibilityIdentifier() const { return accessibilityIdentifier_; }
    void setAccessibilityIdentifier(const std::string& s) { accessibilityIdentifier_ = s; }
    // The text a person sees on this view itself (labels, buttons, fields), for finding by text.
    virtual std::string visibleText() const { return {}; }
    // Visible in its window: not hidden, not transparent, all ancestors alike.
    bool isVisibleOnScreen() const;

    // The view controller whose view this is (set by the controller).
    std::shared_ptr<UIViewController> viewController() const { return controller_.lock(); }
    void setViewController(const std::shared_ptr<UIViewController>& c) { controller_ = c; }

    // Animations: the final values are set at once; completion(true) runs after delay + duration
    // on the run loop's clock.
    static void animateWithDuration(double duration, const std::function<void()>& animations);
    static void animateWithDuration(double duration, const std::function<void()>& animations,
                                    std::function<void(bool)> completion);
    static void animateWithDuration(double duration, double delay, UIViewAnimationOptions options,
                                    const std::function<void()>& animations, std::function<void(bool)> completion);
    static void transitionWithView(const std::shared_ptr<UIView>& view, double duration, UIViewAnimationOptions options,
                                   const std::function<void()>& animations, std::function<void(bool)> completion);
    static void setAnimationsEnabled(bool enabled);
    static bool areAnimationsEnabled();
    // Old style block-less animations: commitAnimations applies nothing more (values are already set).
    static void beginAnimations(const std::string& name, void* context);
    static void setAnimationDuration(double duration);
    static void setAnimationCurve(UIViewAnimationCurve curve) {}
    static void commitAnimations();

protected:
    // For subclasses whose layer is of another class.
    UIView(CGRect frame, CALayerClass layerClass);
    // Called when the window changes, before didMoveToWindow.
    void propagateWindow(UIWindow* window);
    void propagateHidden();
    // From then on the view gets display() calls (set in the subclass's constructor).
    void setTakesDisplayPass(bool takes) { takesDisplayPass_ = takes; }

private:
    friend class UIWindow;
    // The display call of a pending view (the window's display pass).
    void runDisplay();
    friend class CALayer;
    void resizeSubviews(CGSize oldSize);
    void autoresize(CGSize oldSuperSize, CGSize newSuperSize);
    void detachFromSuperview(bool notify);
    void insertAt(const std::shared_ptr<UIView>& view, size_t index);
    CGRect frameFrom(CGPoint center, CGSize size, const CGAffineTransform& t) const;

    CGPoint center_;
    CGRect bounds_;
    CGAffineTransform transform_ = CGAffineTransformIdentity;
    UIView* superview_ = nullptr;
    UIWindow* window_ = nullptr;
    std::vector<std::shared_ptr<UIView>> subviews_;
    long tag_ = 0;
    bool hidden_ = false;
    CGFloat alpha_ = 1;
    bool opaque_ = true;
    std::shared_ptr<UIColor> backgroundColor_;
    std::shared_ptr<UIColor> tintColor_;
    bool clipsToBounds_ = false;
    UIViewContentMode contentMode_ = UIViewContentModeScaleToFill;
    std::unique_ptr<CALayer> layer_;
    bool userInteractionEnabled_ = true;
    bool exclusiveTouch_ = false;
    bool multipleTouchEnabled_ = false;
    UIViewAutoresizing autoresizingMask_ = UIViewAutoresizingNone;
    bool autoresizesSubviews_ = true;
    bool needsLayout_ = true;
    bool needsDisplay_ = true;
    bool takesDisplayPass_ = false;
    bool displayPending_ = false;
    std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers_;
    std::string accessibilityLabel_, accessibilityIdentifier_;
    std::weak_ptr<UIViewController> controller_;
};
