/*
 * Draws an on-screen keyboard, sends its key presses to the current first responder, and tells
 * observers through notifications when it shows and hides. UIKeyboardView rebuilds its key
 * rectangles from its bounds, type, shift and number flags on every call to keys(). Drawing, hit
 * testing and pressKey all use that one list, so a key's drawn area and touch area stay in step.
 * UIKeyboard is one shared object that owns a single keyboard view. It adds that view to a window
 * on show and removes it on hide, posting will-notifications at once and did-notifications after
 * the animation duration.
 */
#include "UIKit/UIKeyboard.h"

#include <cctype>
#include <cmath>

#include "Foundation/Dispatch.h"
#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIWindow.h"

// ---- the key layout ----

UIKeyboardView::UIKeyboardView(CGRect frame) : UIView(frame) {
    setBackgroundColor(UIColor::colorWithRed(0.82, 0.84, 0.86, 1));
    setAccessibilityIdentifier("keyboard");
}

// Builds the key list anew on each call and caches nothing, so a change to bounds, type, shift or
// mode shows up on the next draw or touch.
std::vector<UIKeyboardView::Key> UIKeyboardView::keys() const {
    std::vector<Key> out;
    CGFloat w = bounds().size.width, h = bounds().size.height;
    // The three pad types share a 3×4 grid; every other keyboard type gets the letter and number
    // layout below.
    bool pad = type_ == UIKeyboardTypeNumberPad || type_ == UIKeyboardTypePhonePad || type_ == UIKeyboardTypeDecimalPad;
    if (pad) {
        // An empty label leaves a hole in the grid; the bottom-left cell gets a label only on
        // phone and decimal pads.
        const char* labels[4][3] = {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}, {"", "0", "\xe2\x8c\xab"}};
        if (type_ == UIKeyboardTypePhonePad) labels[3][0] = "+";
        if (type_ == UIKeyboardTypeDecimalPad) labels[3][0] = ".";
        // Example: a 320×216 pad has cells of 106.67×54, each inset half a point per side into a
        // 105.67×53 key.
        CGFloat kw = w / 3, kh = h / 4;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) {
                std::string l = labels[r][c];
                if (l.empty()) continue;
                // Only the bottom-right cell deletes; every other non-empty cell types its own
                // label.
                KeyKind kind = (r == 3 && c == 2) ? KeyKind::Delete : KeyKind::Character;
                out.push_back({CGRectMake(c * kw + 0.5, r * kh + 0.5, kw - 1, kh - 1), l, kind});
            }
        return out;
    }
    const char* letters[3] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const char* digits[3] = {"1234567890", "-/:;()$&@", ".,?!'\"_"};
    // The mode flag picks which three rows of characters fill the top three rows; the fourth row
    // always holds mode, space and return.
    const char** rows = numbers_ ? digits : letters;
    // Four rows of equal height; keys 42 points high with a small gap.
    CGFloat kw = w / 10, rowH = h / 4, kh = rowH - 12;
    // Each key starts 6 points below its row's top; with kh = rowH - 12 this leaves 6 points above
    // and below every key.
    auto rowY = [&](int r) { return r * rowH + 6; };
    for (int r = 0; r < 3; ++r) {
        std::string row = rows[r];
        // Rows shorter than ten keys are centred: with width 320 and kw 32, the nine-key row
        // starts at (320 - 288) / 2 = 16.
        CGFloat x0 = (w - static_cast<CGFloat>(row.size()) * kw) / 2;
        for (size_t i = 0; i < row.size(); ++i) {
            std::string l(1, row[i]);
            // Shift affects only the letter rows. toupper receives an unsigned char, so bytes
            // above 127 stay within its defined range.
            if (shifted_ && !numbers_) l[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(l[0])));
            out.push_back({CGRectMake(x0 + kw * static_cast<CGFloat>(i) + 3, rowY(r), kw - 6, kh), l, KeyKind::Character});
        }
    }
    // Shift and delete sit at the two ends of the third row, outside the centred seven-key letter
    // row; number mode has no shift key.
    if (!numbers_) out.push_back({CGRectMake(3, rowY(2), kw * 1.3, kh), "\xe2\x87\xa7", KeyKind::Shift});
    out.push_back({CGRectMake(w - kw * 1.3 - 3, rowY(2), kw * 1.3, kh), "\xe2\x8c\xab", KeyKind::Delete});
    out.push_back({CGRectMake(3, rowY(3), kw * 2, kh), numbers_ ? "ABC" : "123", KeyKind::Mode});
    // Space fills the bottom row between the mode key (two keys wide) and return (2.5 wide).
    // Example: with w 320 and kw 32, it starts at x 73 and is 320 - 144 - 15 = 161 wide.
    out.push_back({CGRectMake(kw * 2 + 9, rowY(3), w - kw * 4.5 - 15, kh), "space", KeyKind::Space});
    out.push_back({CGRectMake(w - kw * 2.5 - 3, rowY(3), kw * 2.5, kh), "return", KeyKind::Return});
    return out;
}

// Shift and mode work even when nothing accepts text; every other key does nothing unless the
// first responder is a UIKeyInput.
void UIKeyboardView::press(const Key& key) {
    // Null when there is no first responder or it does not take key input.
    auto input = dynamic_cast<UIKeyInput*>(UIResponder::currentFirstResponder().get());
    switch (key.kind) {
        case KeyKind::Shift: shifted_ = !shifted_; setNeedsDisplay(); return;
        case KeyKind::Mode: numbers_ = !numbers_; setNeedsDisplay(); return;
        default: break;
    }
    if (!input) return;
    switch (key.kind) {
        case KeyKind::Character:
            input->insertText(key.label);
            // Shift is one-shot: a typed character turns it off, while space, delete and return
            // leave it on.
            if (shifted_) { shifted_ = false; setNeedsDisplay(); }
            break;
        case KeyKind::Space: input->insertText(" "); break;
        case KeyKind::Delete: input->deleteBackward(); break;
        case KeyKind::Return: input->returnKey(); break;
        default: break;
    }
}

// Matches against the current layout, so in letter mode with shift on, "a" finds nothing and "A"
// does. Presses the first match only; returns false when no key matches.
bool UIKeyboardView::pressKey(const std::string& label) {
    for (const auto& k : keys())
        if (k.label == label) { press(k); return true; }
    return false;
}

// Acts only when a touch ends, using whichever touch the set yields.
void UIKeyboardView::touchesEnded(const UITouchSet& touches, UIEvent*) {
    auto touch = anyObject(touches);
    if (!touch) return;
    CGPoint p = touch->locationInView(this);
    // Each hit area is grown by 3 points sideways and 4 points up and down, so touches in the gaps
    // still land. Where grown areas overlap, the key that comes earlier in keys() wins.
    for (const auto& k : keys())
        if (CGRectContainsPoint(CGRectInset(k.rect, -3, -4), p)) return press(k);
}

void UIKeyboardView::drawRect(CGContext& context, CGRect) {
    auto font = UIFont::systemFontOfSize(18);
    auto small = UIFont::systemFontOfSize(14);
    for (const auto& k : keys()) {
        // Character and space keys are filled white; every control key gets the darker fill.
        bool special = k.kind != KeyKind::Character && k.kind != KeyKind::Space;
        context.setFillColor(special ? ::CGColor{0.67, 0.70, 0.74, 1} : ::CGColor{1, 1, 1, 1});
        context.beginPath();
        context.addRoundedRect(k.rect, 5);
        context.fillPath();
        // Only labels longer than three bytes, here "space" and "return", use the smaller font.
        drawTextInContext(context, k.label, k.rect, k.label.size() > 3 ? small : font, {0, 0, 0, 1}, NSTextAlignmentCenter,
                          NSLineBreakByClipping, 1, true);
    }
}

// ---- the keyboard ----

UIKeyboard& UIKeyboard::shared() {
    // A function-local static: one keyboard for the whole process, built on first use.
    static UIKeyboard keyboard;
    return keyboard;
}

// An empty rectangle whenever there is no view or it is not showing.
CGRect UIKeyboard::frame() const { return view_ && isVisible() ? view_->frame() : CGRectZero; }

void UIKeyboard::post(const char* name, CGRect begin, CGRect end) {
    // Observers always receive both frames plus the fixed animation duration and curve.
    nlohmann::json info = {{UIKeyboardFrameBeginUserInfoKey, NSValueWithCGRect(begin)},
                           {UIKeyboardFrameEndUserInfoKey, NSValueWithCGRect(end)},
                           {UIKeyboardAnimationDurationUserInfoKey, kAnimationDuration},
                           {UIKeyboardAnimationCurveUserInfoKey, kAnimationCurve}};
    NSNotificationCenter::defaultCenter().postNotificationName(name, nullptr, info);
}

// A null window does nothing and posts nothing.
void UIKeyboard::show(UIWindow* window, UIKeyboardType type) {
    if (!window) return;
    CGRect wb = window->bounds();
    // Ends flush with the window's bottom edge, kHeight tall. It starts just below the window, or
    // from its current frame if it is already showing.
    CGRect end = CGRectMake(0, wb.size.height - kHeight, wb.size.width, kHeight);
    CGRect begin = CGRectMake(0, wb.size.height, wb.size.width, kHeight);
    if (isVisible()) begin = view_->frame();
    // The view is made once and reused by later shows; only its type and frame change.
    if (!view_) view_ = std::make_shared<UIKeyboardView>(end);
    view_->setKeyboardType(type);
    view_->setFrame(end);
    // Observers move their views in will-show; the keys go on top of everything.
    post(UIKeyboardWillShowNotification, begin, end);
    window->addSubview(view_);
    window_ = std::static_pointer_cast<UIView>(window->shared_from_this());
    // Did-show is posted after the animation time only if the keyboard is still visible then, so a
    // hide in between suppresses it.
    dispatch_after(kAnimationDuration, dispatch_get_main_queue(), [this, begin, end] {
        if (isVisible()) post(UIKeyboardDidShowNotification, begin, end);
    });
}

void UIKeyboard::hide() {
    // Does nothing when not showing or while the hand-over flag is set.
    if (!isVisible() || handingOver_) return;
    CGRect begin = view_->frame();
    // The end frame is the current one moved down by its own height, just off the bottom.
    CGRect end = CGRectOffset(begin, 0, begin.size.height);
    post(UIKeyboardWillHideNotification, begin, end);
    // The view leaves its window at once; only the notifications describe the motion.
    view_->removeFromSuperview();
    // Did-hide is posted only if no new show happened in the meantime.
    dispatch_after(kAnimationDuration, dispatch_get_main_queue(), [this, begin, end] {
        if (!isVisible()) post(UIKeyboardDidHideNotification, begin, end);
    });
}

// Drops the view and window and clears the hand-over flag, so the next show builds a fresh view.
void UIKeyboard::reset() {
    if (view_) view_->removeFromSuperview();
    view_.reset();
    window_.reset();
    handingOver_ = false;
}
