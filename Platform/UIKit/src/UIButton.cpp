/*
 * A button keeps titles, colours, shadows, images and background images per control state in maps,
 * and refresh() shows the current state's values in a label and an image view. lookup falls back
 * from the exact state to Normal. Every setter shown here and every state change call refresh(),
 * which also lays the parts out at once, placing picture and title side by side in the content
 * rectangle. sizeThatFits adds up the same parts.
 */
#include "UIKit/UIButton.h"

#include <cmath>

UIButton::UIButton(CGRect frame, UIButtonType type) : UIControl(frame), type_(type) {
    setOpaque(false);
    titleLabel_ = std::make_shared<UILabel>();
    titleLabel_->setFont(UIFont::systemFontOfSize(15));
    titleLabel_->setLineBreakMode(NSLineBreakByTruncatingMiddle);
    titleLabel_->setHidden(true);
    imageView_ = std::make_shared<UIImageView>();
    imageView_->setContentMode(UIViewContentModeCenter);
    imageView_->setHidden(true);
    // The image view is added first, so the title label sits above it.
    addSubview(imageView_);
    addSubview(titleLabel_);
    // Custom buttons default to a white title; other types use a blue title, a faint blue when
    // highlighted and grey when disabled.
    if (type == UIButtonTypeCustom) {
        titleColors_[UIControlStateNormal] = UIColor::whiteColor();
    } else {
        titleColors_[UIControlStateNormal] = UIColor::colorWithRed(0, 122 / 255.0, 1, 1);
        titleColors_[UIControlStateHighlighted] = UIColor::colorWithRed(0, 122 / 255.0, 1, 0.2);
        titleColors_[UIControlStateDisabled] = UIColor::colorWithWhite(0.56, 1);
    }
    refresh();
}

std::shared_ptr<UIButton> UIButton::buttonWithType(UIButtonType type) { return std::make_shared<UIButton>(CGRectZero, type); }

// Tries the exact state first, then Normal, then the fallback: a highlighted button with only a
// Normal title shows that title. A combined state matches only a key stored under the same
// combined value.
template <class V>
V UIButton::lookup(const std::map<unsigned, V>& m, UIControlState s, V fallback) {
    if (auto it = m.find(s); it != m.end()) return it->second;
    if (auto it = m.find(UIControlStateNormal); it != m.end()) return it->second;
    return fallback;
}

void UIButton::setTitle(const std::string& title, UIControlState state) { titles_[state] = title; refresh(); }

std::string UIButton::titleForState(UIControlState state) const { return lookup<std::string>(titles_, state, ""); }

void UIButton::setTitleColor(const std::shared_ptr<UIColor>& color, UIControlState state) {
    // A null colour removes the entry, so the state falls back to Normal again; images and
    // backgrounds do the same.
    if (color) titleColors_[state] = color;
    else titleColors_.erase(state);
    refresh();
}

std::shared_ptr<UIColor> UIButton::titleColorForState(UIControlState state) const {
    return lookup<std::shared_ptr<UIColor>>(titleColors_, state, UIColor::whiteColor());
}

void UIButton::setTitleShadowColor(const std::shared_ptr<UIColor>& color, UIControlState state) {
    shadowColors_[state] = color;
    refresh();
}

void UIButton::setImage(const std::shared_ptr<UIImage>& image, UIControlState state) {
    if (image) images_[state] = image;
    else images_.erase(state);
    refresh();
}

std::shared_ptr<UIImage> UIButton::imageForState(UIControlState state) const {
    return lookup<std::shared_ptr<UIImage>>(images_, state, nullptr);
}

void UIButton::setBackgroundImage(const std::shared_ptr<UIImage>& image, UIControlState state) {
    if (image) backgrounds_[state] = image;
    else backgrounds_.erase(state);
    refresh();
}

std::shared_ptr<UIImage> UIButton::backgroundImageForState(UIControlState state) const {
    return lookup<std::shared_ptr<UIImage>>(backgrounds_, state, nullptr);
}

void UIButton::stateDidChange() { refresh(); }

// An empty title or a missing image hides its part, so that part takes no room in layoutParts().
void UIButton::refresh() {
    UIControlState s = state();
    std::string title = titleForState(s);
    titleLabel_->setText(title);
    titleLabel_->setTextColor(titleColorForState(s));
    auto shadow = lookup<std::shared_ptr<UIColor>>(shadowColors_, s, nullptr);
    titleLabel_->setShadowColor(shadow);
    titleLabel_->setHidden(title.empty());
    auto image = imageForState(s);
    imageView_->setImage(image);
    imageView_->setHidden(image == nullptr);
    setNeedsLayout();
    setNeedsDisplay();
    // Settle the parts at once so they are right before the next layout pass too.
    layoutParts();
}

// The content rectangle is the bounds minus contentEdgeInsets.
CGRect UIButton::contentRectForBounds(CGRect b) const { return UIEdgeInsetsInsetRect(b, contentEdgeInsets_); }

namespace {

CGSize titleSizeOf(const UILabel& label) {
    if (label.text().empty()) return {0, 0};
    return sizeWithFont(label.text(), label.font());
}

}  // namespace

// Both parts sit side by side (picture first) inside the content rectangle, aligned as the
// control says; each part's insets then move it.
CGRect UIButton::imageRectForContentRect(CGRect c) const {
    auto image = currentImage();
    if (!image) return CGRectZero;
    CGSize is = image->size();
    CGSize ts = titleSizeOf(*titleLabel_);
    if (titleLabel_->text().empty()) ts = {0, 0};
    CGRect inner = UIEdgeInsetsInsetRect(c, imageEdgeInsets_);
    // The image never grows past the inset rectangle, and its width counts together with the
    // title's when centring, so both share the free space. With 200 points of room, a 20-point
    // image and a 60-point title, the image starts 60 points in and the title 80 points in.
    is.width = std::min(is.width, std::max<CGFloat>(0, inner.size.width));
    is.height = std::min(is.height, std::max<CGFloat>(0, inner.size.height));
    CGFloat x = 0, y = 0;
    switch (contentHorizontalAlignment()) {
        case UIControlContentHorizontalAlignmentLeft: x = inner.origin.x; break;
        case UIControlContentHorizontalAlignmentRight: x = inner.origin.x + inner.size.width - is.width - ts.width; break;
        case UIControlContentHorizontalAlignmentFill: x = inner.origin.x; break;
        default: x = inner.origin.x + (inner.size.width - is.width - ts.width) / 2; break;
    }
    switch (contentVerticalAlignment()) {
        case UIControlContentVerticalAlignmentTop: y = inner.origin.y; break;
        case UIControlContentVerticalAlignmentBottom: y = inner.origin.y + inner.size.height - is.height; break;
        // Fill stretches the image to the full inner height.
        case UIControlContentVerticalAlignmentFill: y = inner.origin.y; is.height = inner.size.height; break;
        default: y = inner.origin.y + (inner.size.height - is.height) / 2; break;
    }
    return CGRectMake(x, y, is.width, is.height);
}

CGRect UIButton::titleRectForContentRect(CGRect c) const {
    if (titleLabel_->text().empty()) return CGRectZero;
    auto image = currentImage();
    CGFloat iw = image ? image->size().width : 0;
    CGSize ts = titleSizeOf(*titleLabel_);
    CGRect inner = UIEdgeInsetsInsetRect(c, titleEdgeInsets_);
    // The title's room is the width the image leaves; a title wider than that is cut to fit.
    const CGFloat room = std::max<CGFloat>(0, inner.size.width - iw);
    // A title that shrinks to fit is placed by its shrunk size, so it stays centred (or aligned).
    if (ts.width > room && titleLabel_->adjustsFontSizeToFitWidth() && titleLabel_->numberOfLines() == 1)
        ts = sizeWithFont(titleLabel_->text(), titleLabel_->fittedFontForSize({room, ts.height}));
    ts.width = std::min(ts.width, room);
    CGFloat x = 0, y = 0;
    switch (contentHorizontalAlignment()) {
        // Left alignment puts the title just past the image width; Fill also gives the title all
        // the room that is left.
        case UIControlContentHorizontalAlignmentLeft: x = inner.origin.x + iw; break;
        case UIControlContentHorizontalAlignmentRight: x = inner.origin.x + inner.size.width - ts.width; break;
        case UIControlContentHorizontalAlignmentFill:
            x = inner.origin.x + iw;
            ts.width = std::max<CGFloat>(0, inner.size.width - iw);
            break;
        // Centring uses the same free-space split as the image, shifted past the image width.
        default: x = inner.origin.x + (inner.size.width - iw - ts.width) / 2 + iw; break;
    }
    switch (contentVerticalAlignment()) {
        case UIControlContentVerticalAlignmentTop: y = inner.origin.y; break;
        case UIControlContentVerticalAlignmentBottom: y = inner.origin.y + inner.size.height - ts.height; break;
        case UIControlContentVerticalAlignmentFill: y = inner.origin.y; ts.height = inner.size.height; break;
        default: y = inner.origin.y + (inner.size.height - ts.height) / 2; break;
    }
    return CGRectMake(x, y, ts.width, ts.height);
}

void UIButton::layoutSubviews() { layoutParts(); }

void UIButton::layoutParts() {
    CGRect content = contentRectForBounds(bounds());
    imageView_->setFrame(imageRectForContentRect(content));
    titleLabel_->setFrame(titleRectForContentRect(content));
}

// Ignores the offered size. The width is title plus image plus horizontal insets, and the height
// is the taller part plus vertical insets; both are raised to the background image's size, and
// non-custom types are at least 30 high.
CGSize UIButton::sizeThatFits(CGSize) const {
    CGSize ts = titleSizeOf(*titleLabel_);
    auto image = currentImage();
    CGSize is = image ? image->size() : CGSizeZero;
    auto bg = currentBackgroundImage();
    CGFloat w = ts.width + is.width + contentEdgeInsets_.left + contentEdgeInsets_.right;
    CGFloat h = std::max(ts.height, is.height) + contentEdgeInsets_.top + contentEdgeInsets_.bottom;
    if (bg) {
        w = std::max(w, bg->size().width);
        h = std::max(h, bg->size().height);
    }
    if (type_ != UIButtonTypeCustom) h = std::max<CGFloat>(h, 30);
    return {w, h};
}

// Only the background image is drawn here, stretched over the bounds; the label and the image view
// are separate subviews.
void UIButton::drawRect(CGContext& context, CGRect) {
    if (auto bg = currentBackgroundImage()) bg->drawInContext(context, bounds());
}
