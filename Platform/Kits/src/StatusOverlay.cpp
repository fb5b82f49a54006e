/*
 * Shows one process-wide status overlay over the key window, drawing a centred box with an
 * optional status line and, with the Dim mask, a half-black backdrop. hide drops the overlay from
 * both its window and the shared pointer, so the next show builds a new one.
 */
#include "Kits/StatusOverlay.h"

#include <algorithm>
#include <cmath>
#include "CoreGraphics/CGContext.h"
#include "Kits/ProgressOverlay.h"
#include "Render/TextLayoutCache.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIWindow.h"

namespace {
std::shared_ptr<StatusOverlay>& theOverlay() {
    static std::shared_ptr<StatusOverlay> hud;
    return hud;
}
}  // namespace

StatusOverlay::StatusOverlay() {
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
}

void StatusOverlay::show() { show("", StatusOverlayMask::PassTouches); }
void StatusOverlay::show(const std::string& status) { show(status, StatusOverlayMask::PassTouches); }

void StatusOverlay::show(const std::string& status, StatusOverlayMask maskType) {
    auto window = UIApplication::sharedApplication().keyWindow();
    // With no key window nothing is shown and no overlay is created.
    if (!window) return;
    auto& hud = theOverlay();
    if (!hud) hud = std::make_shared<StatusOverlay>();
    hud->status_ = status;
    hud->maskType_ = maskType;
    // Touches reach the views below only with PassTouches; any other mask makes the overlay take
    // them.
    hud->setUserInteractionEnabled(maskType != StatusOverlayMask::PassTouches);
    hud->setFrame(window->bounds());
    // Over everything in the window, also when shown again.
    if (hud->superviewRaw() != window.get()) hud->removeFromSuperview();
    window->addSubview(hud);
    hud->setNeedsDisplay();
}

void StatusOverlay::hide() {
    // The copy keeps the overlay alive while the shared pointer is cleared and the overlay leaves
    // its superview.
    auto hud = theOverlay();
    theOverlay().reset();
    if (hud && hud->superviewRaw()) hud->removeFromSuperview();
}

bool StatusOverlay::isShown() { return theOverlay() && theOverlay()->superviewRaw(); }
std::shared_ptr<StatusOverlay> StatusOverlay::current() { return isShown() ? theOverlay() : nullptr; }

void StatusOverlay::drawRect(CGContext& context, CGRect rect) {
    CGRect b = bounds();
    if (maskType_ == StatusOverlayMask::Dim) {
        context.setFillColor(CGColor{0, 0, 0, 0.5});
        context.fillRect(b);
    }
    CGFloat w = 100, h = 80;
    if (!status_.empty()) {
        FontSpec f;
        f.size = 14;
        f.bold = true;
        CGSize ts = TextLayoutCache::shared().layout({status_, f})->size();
        // The box is at least 100 wide and grows with the text plus 28, but stays 40 short of the
        // view: text 200 wide in a 320-wide view gives max(100, min(228, 280)) = 228.
        w = std::max<CGFloat>(w, std::min(ts.width + 28, b.size.width - 40));
        h += ts.height;
    }
    drawOverlayBox(context, CGRectMake(std::round((b.size.width - w) / 2), std::round((b.size.height - h) / 2), w, h),
                         status_);
}
