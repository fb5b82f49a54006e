#pragma once
#include <memory>
#include <string>
#include "UIKit/UIView.h"

// Progress overlay over a view: a dark rounded box with a spinner mark (and an optional text),
// centred. It covers the view it was made for and takes its touches while shown.
class MBProgressHUD : public UIView {
public:
    // initWithView: as large as the view; not added to it.
    explicit MBProgressHUD(const std::shared_ptr<UIView>& view);
    static std::shared_ptr<MBProgressHUD> initWithView(const std::shared_ptr<UIView>& view);
    // Makes one, adds it to the view and shows it.
    static std::shared_ptr<MBProgressHUD> showHUDAddedTo(const std::shared_ptr<UIView>& view, bool animated);
    // Hides the topmost overlay on the view; false when there is none.
    static bool hideHUDForView(const std::shared_ptr<UIView>& view, bool animated);

    static constexpr double kAnimationDuration = 0.3;

    void show(bool animated);
    // Animated: fades out, hidden after kAnimationDuration on the run loop's clock.
    void hide(bool animated);
    // Shown and not being hidden.
    bool isVisible() const { return visible_; }

    const std::string& labelText() const { return labelText_; }
    void setLabelText(const std::string& text) { labelText_ = text; setNeedsDisplay(); }
    bool removeFromSuperViewOnHide() const { return removeOnHide_; }
    void setRemoveFromSuperViewOnHide(bool r) { removeOnHide_ = r; }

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
void MBProgressHUDDrawBox(CGContext& context, CGRect box, const std::string& text);
