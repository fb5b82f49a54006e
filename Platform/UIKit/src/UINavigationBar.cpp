/*
 * Draws a navigation bar and builds its left, right and title views from the top item of an item
 * stack. A new bar copies the shared appearance settings. setItems watches only the top item for
 * changes and calls rebuild. rebuild throws away the old item views and button targets, creates
 * new ones (a back button when there is no left item and an item lies below), adds them and lays
 * them out at once. layoutSubviews centres the title unless a side view would overlap it, and
 * drawRect fills the background up under the status bar.
 */
#include "UIKit/UINavigationBar.h"

#include <algorithm>
#include <cmath>

#include "UIKit/UIViewController.h"
#include "Trampoline.h"

namespace {

constexpr CGFloat kSideMargin = 16;
constexpr CGFloat kBackMargin = 8;

// An image with no pixel data counts as see-through; otherwise the image's own opaque flag
// decides, and failing that, five sampled pixels.
bool isOpaqueImage(const std::shared_ptr<UIImage>& image) {
    if (!image || !image->CGImage()) return false;
    const auto& cg = image->CGImage();
    if (cg->isOpaque()) return true;
    // Check a few points: a solid picture has no transparent corners or middle.
    int w = cg->width(), h = cg->height();
    // Samples the four corners and the centre only; an image transparent elsewhere still counts as
    // opaque.
    for (auto [x, y] : {std::pair{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {w / 2, h / 2}})
        if (cg->pixelAt(x, y).a < 1) return false;
    return true;
}

}  // namespace

// Only the default metrics are stored; any other metrics are dropped.
void UINavigationBarAppearance::setBackgroundImage(const std::shared_ptr<UIImage>& image, UIBarMetrics metrics) {
    if (metrics == UIBarMetricsDefault) backgroundImage = image;
}

UINavigationBarAppearance& UINavigationBar::appearance() {
    static UINavigationBarAppearance a;
    return a;
}

// The appearance is read once, here, so later appearance changes do not reach bars that already
// exist.
UINavigationBar::UINavigationBar(CGRect frame) : UIView(frame) {
    const auto& a = appearance();
    backgroundImage_ = a.backgroundImage;
    shadowImage_ = a.shadowImage;
    hasShadowImage_ = a.hasShadowImage;
    titleTextAttributes_ = a.titleTextAttributes;
    barTintColor_ = a.barTintColor;
    // Tint is set only when the appearance has one, leaving the inherited tint otherwise.
    if (a.tintColor) setTintColor(a.tintColor);
    setOpaque(false);
    titleLabel_ = std::make_shared<UILabel>();
    titleLabel_->setTextAlignment(NSTextAlignmentCenter);
    titleLabel_->setLineBreakMode(NSLineBreakByTruncatingTail);
    addSubview(titleLabel_);
    // Width follows the superview; the height stays fixed.
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
}

void UINavigationBar::setBackgroundImage(const std::shared_ptr<UIImage>& image, UIBarMetrics metrics) {
    if (metrics != UIBarMetricsDefault) return;
    backgroundImage_ = image;
    setNeedsDisplay();
}

std::shared_ptr<UIImage> UINavigationBar::backgroundImageForBarMetrics(UIBarMetrics metrics) const {
    return metrics == UIBarMetricsDefault ? backgroundImage_ : nullptr;
}

// The flag turns on even for a null image, and then drawRect skips the default hairline.
void UINavigationBar::setShadowImage(const std::shared_ptr<UIImage>& image) {
    shadowImage_ = image;
    hasShadowImage_ = true;
    setNeedsDisplay();
}

void UINavigationBar::setTitleTextAttributes(const NSTextAttributes& a) {
    titleTextAttributes_ = a;
    rebuild();
}

// Unless translucency was set explicitly, the bar is translucent exactly when its background image
// fails the opacity check, which includes having no image.
bool UINavigationBar::isTranslucent() const {
    if (translucentSet_) return translucent_;
    return !isOpaqueImage(backgroundImage_);
}

void UINavigationBar::setItems(const std::vector<std::shared_ptr<UINavigationItem>>& items, bool) {
    // The old items' callbacks are detached first, so items no longer shown stop rebuilding this
    // bar.
    for (auto& i : items_) i->setOnChange(nullptr);
    items_ = items;
    if (auto top = topItem()) {
        // The callback holds the bar weakly, so an item that outlives the bar neither keeps it
        // alive nor calls into it.
        std::weak_ptr<UINavigationBar> weak = std::dynamic_pointer_cast<UINavigationBar>(weak_from_this().lock());
        top->setOnChange([weak] { if (auto bar = weak.lock()) bar->rebuild(); });
    }
    rebuild();
}

void UINavigationBar::onBack() {
    if (backAction_) backAction_();
}

void UINavigationBar::rebuild() {
    // Only views still inside this bar are removed; a custom view moved elsewhere is left where it
    // is.
    for (auto& v : itemViews_)
        if (v->superviewRaw() == this) v->removeFromSuperview();
    itemViews_.clear();
    titleView_.reset();
    leftView_.reset();
    rightView_.reset();
    backButton_.reset();
    auto top = topItem();
    titleLabel_->setFont(titleTextAttributes_.font ? titleTextAttributes_.font : UIFont::boldSystemFontOfSize(17));
    titleLabel_->setTextColor(titleTextAttributes_.foregroundColor ? titleTextAttributes_.foregroundColor
                                                                    : UIColor::blackColor());
    titleLabel_->setText(top ? top->title() : "");
    // With no items, only the empty title remains and a layout is requested.
    if (!top) return setNeedsLayout();

    // A custom view is used as given. Otherwise a system button is built from the item's title and
    // image, tinted, and wired to the item's action through a Trampoline kept in holders_.
    auto viewFor = [this](const std::shared_ptr<UIBarButtonItem>& item) -> std::shared_ptr<UIView> {
        if (!item) return nullptr;
        if (auto custom = item->customView()) return custom;
        auto button = UIButton::buttonWithType(UIButtonTypeSystem);
        button->setTintColor(tintColor());
        if (!item->title().empty()) button->setTitle(item->title(), UIControlStateNormal);
        if (item->image()) button->setImage(item->image(), UIControlStateNormal);
        button->setTitleColor(tintColor(), UIControlStateNormal);
        button->titleLabel()->setFont(UIFont::systemFontOfSize(17));
        button->setEnabled(item->isEnabled());
        // The button holds the item weakly, so a press after the item is gone does nothing.
        std::weak_ptr<UIBarButtonItem> weak = item;
        auto trampoline = std::make_shared<Trampoline>([weak] { if (auto i = weak.lock()) i->sendAction(); });
        button->addTarget(trampoline, &Trampoline::fire, UIControlEventTouchUpInside);
        holders_.push_back(trampoline);
        button->sizeToFit();
        return button;
    };
    // Clears the previous rebuild's trampolines before viewFor runs and appends the new ones.
    holders_.clear();
    leftView_ = viewFor(top->leftBarButtonItem());
    rightView_ = viewFor(top->rightBarButtonItem());
    // A back button appears only when there is no left item, the top item does not hide it, and an
    // item lies beneath the top.
    if (!leftView_ && !top->hidesBackButton() && items_.size() > 1) {
        auto back = backItem();
        std::string text = back->backBarButtonItem() ? back->backBarButtonItem()->title() : back->title();
        // Length is counted in bytes, so multi-byte titles reach the 18 limit sooner; an empty or
        // long title gets the fixed fallback text.
        if (text.empty() || text.size() > 18) text = "返回";
        backButton_ = UIButton::buttonWithType(UIButtonTypeSystem);
        backButton_->setTitle("\xe2\x80\xb9 " + text, UIControlStateNormal);
        backButton_->setTitleColor(tintColor(), UIControlStateNormal);
        backButton_->titleLabel()->setFont(UIFont::systemFontOfSize(17));
        std::weak_ptr<UINavigationBar> weak = std::dynamic_pointer_cast<UINavigationBar>(weak_from_this().lock());
        auto trampoline = std::make_shared<Trampoline>([weak] { if (auto bar = weak.lock()) bar->onBack(); });
        backButton_->addTarget(trampoline, &Trampoline::fire, UIControlEventTouchUpInside);
        holders_.push_back(trampoline);
        backButton_->sizeToFit();
        leftView_ = backButton_;
    }
    titleView_ = top->titleView();
    // A title view takes the label's place; the label is hidden but kept.
    titleLabel_->setHidden(titleView_ != nullptr);
    for (auto& v : {leftView_, rightView_, titleView_}) {
        if (!v) continue;
        addSubview(v);
        itemViews_.push_back(v);
    }
    setNeedsLayout();
    // Lays out at once instead of waiting for the next pass, so frames are correct when rebuild
    // returns.
    layoutSubviews();
    setNeedsDisplay();
}

void UINavigationBar::layoutSubviews() {
    // Uses the fixed bar height rather than bounds, so views are centred within kHeight even in a
    // taller frame.
    CGFloat w = bounds().size.width, h = kHeight;
    CGFloat leftEdge = 0, rightEdge = w;
    if (leftView_) {
        CGRect f = leftView_->frame();
        // The back button sits 8 points from the edge; any other left view sits 16 points in.
        CGFloat x = leftView_ == backButton_ ? kBackMargin : kSideMargin;
        leftView_->setFrame(CGRectMake(x, std::round((h - f.size.height) / 2), f.size.width, f.size.height));
        leftEdge = x + f.size.width;
    }
    if (rightView_) {
        CGRect f = rightView_->frame();
        CGFloat x = w - kSideMargin - f.size.width;
        rightView_->setFrame(CGRectMake(x, std::round((h - f.size.height) / 2), f.size.width, f.size.height));
        rightEdge = x;
    }
    // The title is centred on the bar, and pushed aside only when a button would cover it.
    auto place = [&](CGSize s) {
        // Example: on a 375-wide bar, a 100-wide title starts at 137.5; with a left edge of 150 it
        // moves to 156. If its right end then passes rightEdge - 6, its width shrinks, but never
        // below 0.
        CGFloat x = (w - s.width) / 2;
        if (x < leftEdge + 6) x = leftEdge + 6;
        if (x + s.width > rightEdge - 6) s.width = std::max<CGFloat>(0, rightEdge - 6 - x);
        return CGRectMake(std::round(x), std::round((h - s.height) / 2), s.width, s.height);
    };
    if (titleView_) {
        titleView_->setFrame(place(titleView_->frame().size));
    } else {
        // The label is measured as one unbounded line, then clipped by place.
        CGSize s = sizeWithFont(titleLabel_->text(), titleLabel_->font());
        titleLabel_->setFrame(place(s));
    }
}

void UINavigationBar::drawRect(CGContext& context, CGRect) {
    CGFloat w = bounds().size.width;
    // The background reaches up under the status bar.
    CGRect full = CGRectMake(0, -kStatusBarHeight, w, kHeight + kStatusBarHeight);
    // An image tall enough for bar plus status bar fills the full area; a shorter one covers only
    // the bar itself.
    if (backgroundImage_ && backgroundImage_->CGImage()) {
        CGFloat ih = backgroundImage_->size().height;
        backgroundImage_->drawInContext(context, ih >= kHeight + kStatusBarHeight ? full : CGRectMake(0, 0, w, kHeight));
    } else if (barTintColor_) {
        context.setFillColor(barTintColor_->CGColor());
        context.fillRect(full);
    } else {
        context.setFillColor(barStyle_ == UIBarStyleBlack ? ::CGColor{0.1, 0.1, 0.1, 0.95} : ::CGColor{0.97, 0.97, 0.97, 0.98});
        context.fillRect(full);
    }
    // Once a shadow image has been set, it replaces the default half-point line below the bar,
    // even when it is null or empty and draws nothing.
    if (hasShadowImage_) {
        if (shadowImage_ && shadowImage_->CGImage())
            shadowImage_->drawInContext(context, CGRectMake(0, kHeight, w, shadowImage_->size().height));
    } else {
        context.setFillColor({0, 0, 0, 0.3});
        context.fillRect(CGRectMake(0, kHeight, w, 0.5));
    }
}
