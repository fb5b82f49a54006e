#include "UIKit/UIImageView.h"

UIImageView::UIImageView(CGRect frame) : UIView(frame) {
    setUserInteractionEnabled(false);
    setOpaque(false);
}

UIImageView::UIImageView(const std::shared_ptr<UIImage>& image) : UIImageView(CGRectZero) {
    image_ = image;
    if (image) setFrame(CGRectMake(0, 0, image->size().width, image->size().height));
}

std::shared_ptr<UIImage> UIImageView::currentImage() const {
    return highlighted_ && highlightedImage_ ? highlightedImage_ : image_;
}

CGSize UIImageView::sizeThatFits(CGSize) const {
    auto img = currentImage();
    return img ? img->size() : CGSizeZero;
}

void UIImageView::drawRect(CGContext& context, CGRect) {
    auto img = currentImage();
    if (!img || !img->CGImage()) return;
    drew_ = true;
    CGRect b = bounds();
    if (img->isResizable()) {
        // Stretchable pictures always fill the view.
        img->drawInContext(context, b);
        return;
    }
    context.drawImageFit(img->CGImage(), img->scale(), b, static_cast<CGImageFit>(contentMode()));
}

void UIImageView::didMoveToWindow() {
    UIView::didMoveToWindow();
    // Off the screen (a screen covered by another, a tab not shown), a picture drawn at its own size
    // need not keep its pixels: one that can decode them again does so when it is shown again.
    if (!window()) releasePictures(false);
}

void UIImageView::releasePictures(bool alsoNamed) const {
    for (const auto& image : {image_, highlightedImage_})
        if (image) image->releasePixels(alsoNamed);
}

void UIImageView::didHideOnScreen() {
    // A hidden panel's pictures, named ones too, are decoded again when it is shown again: a picture
    // drawn at its own size would otherwise keep its whole pixels while nothing shows it.
    if (!drew_) return;
    drew_ = false;
    releasePictures(true);
}
