/*
 * A button control that stores its title, title colours, images and background images per control
 * state, falling back to the normal state's value when a state has none. The current* accessors
 * resolve each value for the present state(). The edge-inset setters mark the button for layout,
 * so the title label and image view are placed again on the next layout pass.
 */
#pragma once
#include <map>
#include <memory>
#include <string>
#include "UIKit/UIControl.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

enum UIButtonType { UIButtonTypeCustom, UIButtonTypeSystem, UIButtonTypeDetailDisclosure, UIButtonTypeInfoLight,
                    UIButtonTypeInfoDark, UIButtonTypeContactAdd };
// RoundedRect is the same value as System, so the two compare equal.
inline constexpr UIButtonType UIButtonTypeRoundedRect = UIButtonTypeSystem;

class UIButton : public UIControl {
public:
    // By default a custom button with a zero frame.
    explicit UIButton(CGRect frame = CGRectZero, UIButtonType type = UIButtonTypeCustom);
    static std::shared_ptr<UIButton> buttonWithType(UIButtonType type);
    UIButtonType buttonType() const { return type_; }

    // Per state; a state without its own value shows the normal one.
    void setTitle(const std::string& title, UIControlState state);
    // Resolves through lookup, so a state without its own title returns the normal state's title.
    std::string titleForState(UIControlState state) const;
    void setTitleColor(const std::shared_ptr<UIColor>& color, UIControlState state);
    std::shared_ptr<UIColor> titleColorForState(UIControlState state) const;
    void setTitleShadowColor(const std::shared_ptr<UIColor>& color, UIControlState state);
    void setImage(const std::shared_ptr<UIImage>& image, UIControlState state);
    std::shared_ptr<UIImage> imageForState(UIControlState state) const;
    void setBackgroundImage(const std::shared_ptr<UIImage>& image, UIControlState state);
    std::shared_ptr<UIImage> backgroundImageForState(UIControlState state) const;

    // Reads the value for whatever state() is at call time, so the result changes as the button is
    // highlighted, selected or disabled.
    std::string currentTitle() const { return titleForState(state()); }
    std::shared_ptr<UIColor> currentTitleColor() const { return titleColorForState(state()); }
    std::shared_ptr<UIImage> currentImage() const { return imageForState(state()); }
    std::shared_ptr<UIImage> currentBackgroundImage() const { return backgroundImageForState(state()); }

    std::shared_ptr<UILabel> titleLabel() const { return titleLabel_; }
    std::shared_ptr<UIImageView> imageView() const { return imageView_; }

    UIEdgeInsets contentEdgeInsets() const { return contentEdgeInsets_; }
    // Each inset setter only stores the value and asks for layout; the parts move on the next
    // layout pass.
    void setContentEdgeInsets(UIEdgeInsets i) { contentEdgeInsets_ = i; setNeedsLayout(); }
    UIEdgeInsets titleEdgeInsets() const { return titleEdgeInsets_; }
    void setTitleEdgeInsets(UIEdgeInsets i) { titleEdgeInsets_ = i; setNeedsLayout(); }
    UIEdgeInsets imageEdgeInsets() const { return imageEdgeInsets_; }
    void setImageEdgeInsets(UIEdgeInsets i) { imageEdgeInsets_ = i; setNeedsLayout(); }

    bool adjustsImageWhenHighlighted() const { return adjustsImageWhenHighlighted_; }
    void setAdjustsImageWhenHighlighted(bool a) { adjustsImageWhenHighlighted_ = a; }
    bool adjustsImageWhenDisabled() const { return adjustsImageWhenDisabled_; }
    void setAdjustsImageWhenDisabled(bool a) { adjustsImageWhenDisabled_ = a; }
    bool showsTouchWhenHighlighted() const { return showsTouchWhenHighlighted_; }
    void setShowsTouchWhenHighlighted(bool s) { showsTouchWhenHighlighted_ = s; }

    // Where the parts go inside `contentRect` (the bounds less the content insets).
    CGRect contentRectForBounds(CGRect bounds) const;
    CGRect titleRectForContentRect(CGRect contentRect) const;
    CGRect imageRectForContentRect(CGRect contentRect) const;

    void layoutSubviews() override;
    CGSize sizeThatFits(CGSize size) const override;
    void drawRect(CGContext& context, CGRect rect) override;
    std::string visibleText() const override { return currentTitle(); }

protected:
    void stateDidChange() override;

private:
    template <class V>
    static V lookup(const std::map<unsigned, V>& m, UIControlState s, V fallback);
    void refresh();
    void layoutParts();
    UIButtonType type_;
    // Keyed by UIControlState converted to unsigned, one entry per state that was set explicitly.
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, std::shared_ptr<UIColor>> titleColors_, shadowColors_;
    std::map<unsigned, std::shared_ptr<UIImage>> images_, backgrounds_;
    std::shared_ptr<UILabel> titleLabel_;
    std::shared_ptr<UIImageView> imageView_;
    UIEdgeInsets contentEdgeInsets_, titleEdgeInsets_, imageEdgeInsets_;
    // Highlighted and disabled states adjust the image by default; the touch glow is off.
    bool adjustsImageWhenHighlighted_ = true, adjustsImageWhenDisabled_ = true, showsTouchWhenHighlighted_ = false;
};
