#pragma once
#include <memory>
#include "UIKit/UIImage.h"
#include "UIKit/UIView.h"

class UIImageView : public UIView {
public:
    explicit UIImageView(CGRect frame = CGRectZero);
    // Sized to the picture, as initWithImage: is.
    explicit UIImageView(const std::shared_ptr<UIImage>& image);

    std::shared_ptr<UIImage> image() const { return image_; }
    void setImage(const std::shared_ptr<UIImage>& image) { image_ = image; setNeedsDisplay(); }
    std::shared_ptr<UIImage> highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(const std::shared_ptr<UIImage>& image) { highlightedImage_ = image; setNeedsDisplay(); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h) { highlighted_ = h; setNeedsDisplay(); }
    // The picture shown now.
    std::shared_ptr<UIImage> currentImage() const;

    CGSize sizeThatFits(CGSize size) const override;
    void drawRect(CGContext& context, CGRect rect) override;
    void didMoveToWindow() override;
    void didHideOnScreen() override;

private:
    void releasePictures(bool alsoNamed) const;

    std::shared_ptr<UIImage> image_, highlightedImage_;
    bool highlighted_ = false;
    // Drew its picture since it was last hidden: one never shown keeps what was read ahead for it.
    bool drew_ = false;
};
