#pragma once
#include <memory>
#include <string>
#include "UIKit/UIView.h"

// Progress overlay over a view: a dark rounded box with a spinner mark (and an optional text),
// centred. It covers the view it was made for and takes its touches while shown.
class ProgressOverlay : public UIView {
public:
    // makeFor: as large as the view; not added to it.
    explicit ProgressOverlay(const std::shared_ptr<UIView>& view);
    static std::shared_ptr<ProgressOverlay> makeFor(const std::shared_ptr<UIView>& view);
    // Makes one, adds it to the view and shows it.
    static std::shared_ptr<ProgressOverlay> showOver(const std::shared_ptr<UIView>& view, bool animated);
    // Hides the topmost overlay on the view; false when there is none.
    static bool hideOver(const std::shared_ptr<UIView>& view, bool animated);

    static constexpr double kAnimationDuration = 0.3;

    void show(bool animated);
    // Animated: fades out, hidden after kAnimationDuration on the run loop's clock.
    void hide(bool animated);
    // Shown and not being hidden.
    bool isVisible() const { return visible_; }

    const std::string& text() const { return labelText_; }
    void setText(const std::string& text) { labelText_ = text; setNeedsDisplay(); }
    bool removesWhenHidden() const { return removeOnHide_; }
    void setRemovesWhenHidden(bool r) { removeOnHide_ = r; }

    // The box in the overlay's coordinates.
    CGRect boxRect() const;
    std::string visibleText() const override { return labelText_; }
    void drawRect(CGContext& context, CGRect rect) override;

private:
    void finishHide();
    std::string labelText_;
    bool visible_ = false;
    bool removeOnHide_ = false;
    unsigned long hideSeq_ = 0;
};

// Draws the overlay box: shared by the progress overlays.
void drawOverlayBox(CGContext& context, CGRect box, const std::string& text);
