/*
 * An overlay that covers a view and draws a dark rounded box in its centre, holding a twelve-spoke
 * spinner and an optional one-line label. showOver creates an overlay, adds it to the view and
 * shows it, marked to remove itself when hidden. hideOver hides the frontmost visible one. show
 * and hide fade the alpha. hideSeq_ lets a later show or hide void the completion of a fade-out
 * still running. finishHide hides the view and detaches it when removeOnHide_ is set.
 */
#include "Kits/ProgressOverlay.h"

#include <algorithm>
#include <cmath>
#include "CoreGraphics/CGContext.h"
#include "Foundation/Dispatch.h"
#include "Render/TextLayoutCache.h"

namespace {
constexpr CGFloat kBoxSide = 80;
constexpr CGFloat kPadding = 14;

FontSpec labelFont() {
    FontSpec f;
    f.size = 14;
    f.bold = true;
    return f;
}
}  // namespace

// Sized to the given view's bounds, or zero without one. It starts hidden and fully transparent
// until show.
ProgressOverlay::ProgressOverlay(const std::shared_ptr<UIView>& view)
    : UIView(view ? view->bounds() : CGRectZero) {
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setHidden(true);
    setAlpha(0);
}

std::shared_ptr<ProgressOverlay> ProgressOverlay::makeFor(const std::shared_ptr<UIView>& view) {
    return std::make_shared<ProgressOverlay>(view);
}

// With a null view, the overlay is still created and shown but belongs to no view.
std::shared_ptr<ProgressOverlay> ProgressOverlay::showOver(const std::shared_ptr<UIView>& view, bool animated) {
    auto hud = makeFor(view);
    hud->setRemovesWhenHidden(true);
    if (view) view->addSubview(hud);
    hud->show(animated);
    return hud;
}

bool ProgressOverlay::hideOver(const std::shared_ptr<UIView>& view, bool animated) {
    if (!view) return false;
    const auto& subs = view->subviews();
    // Searches from the last subview, the frontmost, and hides only the first visible overlay
    // found.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
        if (auto hud = std::dynamic_pointer_cast<ProgressOverlay>(*it); hud && hud->isVisible()) {
            hud->setRemovesWhenHidden(true);
            hud->hide(animated);
            return true;
        }
    }
    return false;
}

void ProgressOverlay::show(bool animated) {
    ++hideSeq_;  // a pending fade-out no longer applies
    visible_ = true;
    // Refits to the superview and moves to the front, so it covers views added after it.
    if (auto sv = superview()) {
        setFrame(sv->bounds());
        sv->bringSubviewToFront(std::static_pointer_cast<UIView>(shared_from_this()));
    }
    setHidden(false);
    if (animated)
        UIView::animateWithDuration(kAnimationDuration, [this] { setAlpha(1); });
    else
        setAlpha(1);
    setNeedsDisplay();
}

void ProgressOverlay::hide(bool animated) {
    // A repeated hide does nothing, and so does a hide before show.
    if (!visible_) return;
    visible_ = false;
    if (!animated) {
        setAlpha(0);
        finishHide();
        return;
    }
    // This number ties the fade's completion to this hide. A later show or hide changes hideSeq_,
    // so the completion then skips finishHide. The weak pointer lets the overlay be freed during
    // the fade.
    unsigned long seq = ++hideSeq_;
    std::weak_ptr<ProgressOverlay> weak = sharedAs<ProgressOverlay>();
    UIView::animateWithDuration(kAnimationDuration, [this] { setAlpha(0); }, [weak, seq](bool) {
        auto self = weak.lock();
        if (self && self->hideSeq_ == seq) self->finishHide();
    });
}

void ProgressOverlay::finishHide() {
    setHidden(true);
    if (removeOnHide_ && superviewRaw()) removeFromSuperview();
}

CGRect ProgressOverlay::boxRect() const {
    CGRect b = bounds();
    CGFloat w = kBoxSide, h = kBoxSide;
    // A label widens the box to the text plus padding, at least 80 and at most 40 under the
    // overlay's width. Text 100 wide in 320 bounds gives w = 128. The height grows by the text's
    // height.
    if (!labelText_.empty()) {
        CGSize ts = TextLayoutCache::shared().layout({labelText_, labelFont()})->size();
        w = std::max(w, std::min(ts.width + 2 * kPadding, b.size.width - 40));
        h += ts.height;
    }
    // Rounded so the box sits on whole points.
    return CGRectMake(std::round((b.size.width - w) / 2), std::round((b.size.height - h) / 2), w, h);
}

void drawOverlayBox(CGContext& context, CGRect box, const std::string& text) {
    context.setFillColor(CGColor{0, 0, 0, 0.8});
    context.beginPath();
    context.addRoundedRect(box, 10);
    context.fillPath();

    // Spinner mark: twelve spokes fading round the circle.
    CGFloat cx = box.origin.x + box.size.width / 2;
    // The spinner centre is 40 points below the box top, the middle of an 80-point box.
    CGFloat cy = box.origin.y + kPadding + 26;
    context.setLineWidth(3);
    for (int i = 0; i < 12; ++i) {
        // Spokes step 30 degrees apart and run from radius 9 to 17. Their alpha rises from 0.25 at
        // i = 0 to 1.0 at i = 11.
        double a = i * M_PI / 6;
        context.setStrokeColor(CGColor{1, 1, 1, 0.25 + 0.75 * i / 11.0});
        context.beginPath();
        context.moveToPoint(cx + 9 * std::cos(a), cy + 9 * std::sin(a));
        context.addLineToPoint(cx + 17 * std::cos(a), cy + 17 * std::sin(a));
        context.strokePath();
    }
    if (text.empty()) return;
    // One line at the box width less padding, cut at the tail. It is drawn 26 points below the
    // spinner centre.
    auto layout = TextLayoutCache::shared().layout(
        {text, labelFont(), box.size.width - 2 * kPadding, 1, TextAlign::Center, TextBreak::TruncateTail});
    context.drawText(*layout, CGPointMake(box.origin.x + kPadding, cy + 26), CGColor{1, 1, 1, 1});
}

void ProgressOverlay::drawRect(CGContext& context, CGRect rect) { drawOverlayBox(context, boxRect(), labelText_); }
