/*
 * Keeps one full-window progress overlay in a static pointer. showWithStatus creates it on first
 * use, sets its status and mask, sizes it to the key window and puts it on top. dismiss drops the
 * pointer and removes the view. drawRect dims the window for the black mask and draws a centred
 * box, grown to fit the status, through the MBProgressHUD box helper.
 */
#include "Kits/SVProgressHUD.h"

#include <algorithm>
#include <cmath>
#include "CoreGraphics/CGContext.h"
#include "Kits/MBProgressHUD.h"
#include "Render/TextLayout.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIWindow.h"

namespace {
std::shared_ptr<SVProgressHUD>& current() {
    static std::shared_ptr<SVProgressHUD> hud;
    return hud;
}
}  // namespace

SVProgressHUD::SVProgressHUD() {
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
}

void SVProgressHUD::show() { showWithStatus("", SVProgressHUDMaskTypeNone); }
void SVProgressHUD::showWithStatus(const std::string& status) { showWithStatus(status, SVProgressHUDMaskTypeNone); }

void SVProgressHUD::showWithStatus(const std::string& status, SVProgressHUDMaskType maskType) {
    auto window = UIApplication::sharedApplication().keyWindow();
    // Without a key window nothing changes, including an overlay already shown.
    if (!window) return;
    auto& hud = current();
    if (!hud) hud = std::make_shared<SVProgressHUD>();
    hud->status_ = status;
    hud->maskType_ = maskType;
    // Touches beneath are blocked only when a mask is requested.
    hud->setUserInteractionEnabled(maskType != SVProgressHUDMaskTypeNone);
    hud->setFrame(window->bounds());
    // Over everything in the window, also when shown again.
    if (hud->superviewRaw() != window.get()) hud->removeFromSuperview();
    window->addSubview(hud);
    hud->setNeedsDisplay();
}

void SVProgressHUD::dismiss() {
    // A copy is taken before the reset, so removal acts on the old view even after current() is
    // cleared.
    auto hud = current();
    current().reset();
    if (hud && hud->superviewRaw()) hud->removeFromSuperview();
}

// Counts as visible only while the overlay both exists and has a superview.
bool SVProgressHUD::isVisible() { return current() && current()->superviewRaw(); }
std::shared_ptr<SVProgressHUD> SVProgressHUD::sharedView() { return isVisible() ? current() : nullptr; }

void SVProgressHUD::drawRect(CGContext& context, CGRect rect) {
    CGRect b = bounds();
    if (maskType_ == SVProgressHUDMaskTypeBlack) {
        context.setFillColor(CGColor{0, 0, 0, 0.5});
        context.fillRect(b);
    }
    CGFloat w = 100, h = 80;
    if (!status_.empty()) {
        FontSpec f;
        f.size = 14;
        f.bold = true;
        TextLayout layout(status_, f);
        // Example: text 150 wide in a 320 window gives min(178, 280) = 178, then max(100, 178) =
        // 178. Any height of text is added to the base 80.
        w = std::max<CGFloat>(w, std::min(layout.size().width + 28, b.size.width - 40));
        h += layout.size().height;
    }
    MBProgressHUDDrawBox(context, CGRectMake(std::round((b.size.width - w) / 2), std::round((b.size.height - h) / 2), w, h),
                         status_);
}
