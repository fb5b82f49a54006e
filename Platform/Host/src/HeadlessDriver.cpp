/*
 * Lets a test or tour drive a window through the same paths a finger and keyboard use. Finding
 * flattens the view tree after a layout pass into front-to-back order and filters it by text, tag,
 * label or type. Touching computes a point in the view's visible part, checks with the window's
 * hit test that the view would get it, then sends began, moved and ended touches. Typing goes to
 * the current first responder when it takes key input, and time moves through the main run loop's
 * clock. Touch, typing and alert actions end with settle(), and every failure records its reason
 * through fail().
 */
#include "Host/HeadlessDriver.h"

#include <cxxabi.h>

#include <cmath>
#include <cstdlib>
#include <typeinfo>

#include "Foundation/NSRunLoop.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIRender.h"
#include "UIKit/UITextField.h"

namespace {

// Decides whether time is moved by advancing the clock or by running the loop for real seconds,
// here and in advance() and swipe().
bool manualClock() { return NSRunLoop::mainRunLoop().clock()->isManual(); }

// Splits UTF-8 text into characters, so each keystroke reaches the field on its own.
std::vector<std::string> characters(const std::string& text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Reads the byte count from the UTF-8 lead byte: 110xxxxx gives 2, 1110xxxx gives 3,
        // 11110xxx gives 4. For "é" (0xC3 0xA9), 0xC3 >> 5 is 6, so both bytes go out as one
        // character. A stray continuation byte counts as one character.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        // A sequence cut off at the end of the text is clipped to the bytes left, so substr never
        // reaches past the end.
        n = std::min(n, text.size() - i);
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

// Builds the demangled type name plus the view's text for the "covered by" message; when
// demangling fails the raw typeid name is used, and freeing a null name does nothing.
std::string describe(const UIView& v) {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(v).name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : typeid(v).name();
    std::free(name);
    auto text = v.visibleText();
    if (!text.empty()) out += " \"" + text + "\"";
    return out;
}

// Post-order walk with subviews reversed: for a window W holding A then B the order is B's
// subtree, B, A's subtree, A, W. A hidden or nearly transparent view (alpha below 0.01) drops its
// whole subtree.
void collect(const std::shared_ptr<UIView>& view, bool includeHidden, std::vector<std::shared_ptr<UIView>>& out) {
    if (!includeHidden && (view->isHidden() || view->alpha() < 0.01)) return;
    const auto& subs = view->subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) collect(*it, includeHidden, out);
    out.push_back(view);
}

}  // namespace

HeadlessDriver::HeadlessDriver(std::shared_ptr<UIWindow> window) : window_(std::move(window)) {}

// With no window given, the key window is looked up again on every call, so the driver follows
// whichever window is key.
std::shared_ptr<UIWindow> HeadlessDriver::window() const { return window_ ? window_ : UIWindow::keyWindow(); }

// Returns false so callers can write return fail(...) in one step.
bool HeadlessDriver::fail(const std::string& why) {
    error_ = why;
    return false;
}

// ---- Finding ---------------------------------------------------------------------------------

std::vector<std::shared_ptr<UIView>> HeadlessDriver::frontToBack(bool includeHidden) const {
    std::vector<std::shared_ptr<UIView>> out;
    if (auto w = window()) {
        // Laid out first so hidden flags and frames match what would be drawn.
        w->layoutPass();
        collect(w, includeHidden, out);
    }
    return out;
}

std::vector<std::shared_ptr<UIView>> HeadlessDriver::findAllByText(const std::string& text, bool includeHidden) const {
    std::vector<std::shared_ptr<UIView>> out;
    for (auto& v : frontToBack(includeHidden))
        if (v->visibleText() == text) out.push_back(v);
    return out;
}

std::vector<std::shared_ptr<UIView>> HeadlessDriver::findAllContainingText(const std::string& part, bool includeHidden) const {
    std::vector<std::shared_ptr<UIView>> out;
    for (auto& v : frontToBack(includeHidden)) {
        auto t = v->visibleText();
        // Views that show no text are never returned.
        if (!t.empty() && t.find(part) != std::string::npos) out.push_back(v);
    }
    return out;
}

std::shared_ptr<UIView> HeadlessDriver::findByText(const std::string& text) const {
    // Only visible views are searched; the first match is the frontmost one.
    auto all = findAllByText(text);
    return all.empty() ? nullptr : all.front();
}

std::shared_ptr<UIView> HeadlessDriver::findByTag(long tag, bool includeHidden) const {
    for (auto& v : frontToBack(includeHidden))
        if (v->tag() == tag) return v;
    return nullptr;
}

std::shared_ptr<UIView> HeadlessDriver::findByAccessibilityLabel(const std::string& label, bool includeHidden) const {
    for (auto& v : frontToBack(includeHidden))
        if (v->accessibilityLabel() == label || v->accessibilityIdentifier() == label) return v;
    return nullptr;
}

std::vector<std::string> HeadlessDriver::visibleTexts() const {
    std::vector<std::string> out;
    for (auto& v : frontToBack(false)) {
        auto t = v->visibleText();
        if (!t.empty()) out.push_back(t);
    }
    return out;
}

// ---- Touching --------------------------------------------------------------------------------

bool HeadlessDriver::tapPointFor(const std::shared_ptr<UIView>& view, CGPoint& point) {
    auto w = window();
    if (!w) return fail("no window");
    if (!view) return fail("no view");
    // Layout first, so the rectangles converted below are current.
    w->layoutPass();
    if (view->windowRaw() != w.get()) return fail("the view is not in the window");
    if (!view->isVisibleOnScreen()) return fail("the view is hidden");
    // The part of the view not clipped away by itself or an ancestor.
    CGRect visible = view->convertRect(view->bounds(), nullptr);
    for (UIView* a = view->superviewRaw(); a; a = a->superviewRaw()) {
        // The window always clips, even without clipsToBounds.
        if (a->clipsToBounds() || a == w.get()) visible = CGRectIntersection(visible, a->convertRectToView(a->bounds(), nullptr));
    }
    visible = CGRectIntersection(visible, w->bounds());
    // A null or empty intersection means nothing of the view lies on screen.
    if (CGRectIsNull(visible) || CGRectIsEmpty(visible)) return fail("the view is out of sight");
    point = {CGRectGetMidX(visible), CGRectGetMidY(visible)};
    return true;
}

bool HeadlessDriver::tapAt(CGPoint p) {
    auto w = window();
    if (!w) return fail("no window");
    // Ended is sent only when began was taken, at the same point, so this is a tap with no
    // movement.
    if (!w->sendTouch(UITouchPhaseBegan, p)) return fail("the window takes no touches now");
    w->sendTouch(UITouchPhaseEnded, p);
    settle();
    return true;
}

bool HeadlessDriver::tap(const std::shared_ptr<UIView>& view) {
    CGPoint p;
    if (!tapPointFor(view, p)) return false;
    auto w = window();
    auto hit = w->hitTest(w->pointFromSuperview(p), nullptr);
    // A view that takes no touches passes them to the view holding it: that still counts.
    bool reaches = hit && (hit == view || hit->isDescendantOfView(view.get()) || view->isDescendantOfView(hit.get()));
    if (!reaches) {
        std::string what = hit ? describe(*hit) : std::string("nothing");
        return fail("the view is covered at its middle by " + what);
    }
    return tapAt(p);
}

bool HeadlessDriver::tapText(const std::string& text) {
    auto v = findByText(text);
    if (!v) return fail("no visible view shows \"" + text + "\"");
    return tap(v);
}

bool HeadlessDriver::tapTag(long tag) {
    auto v = findByTag(tag);
    if (!v) return fail("no visible view has tag " + std::to_string(tag));
    return tap(v);
}

bool HeadlessDriver::longPress(const std::shared_ptr<UIView>& view, double seconds) {
    CGPoint p;
    if (!tapPointFor(view, p)) return false;
    auto w = window();
    // Same reach rule as tap(), without naming what covers the view.
    auto hit = w->hitTest(w->pointFromSuperview(p), nullptr);
    if (!hit || !(hit == view || hit->isDescendantOfView(view.get()) || view->isDescendantOfView(hit.get())))
        return fail("the view is covered at its middle");
    if (!w->sendTouch(UITouchPhaseBegan, p)) return fail("the window takes no touches now");
    // Timers due within the hold fire while the finger is down, on a manual clock or in real time.
    advance(seconds);
    w->sendTouch(UITouchPhaseEnded, p);
    settle();
    return true;
}

bool HeadlessDriver::drag(CGPoint from, CGPoint to, double seconds, int steps, bool fling) {
    auto w = window();
    if (!w) return fail("no window");
    // At least one step, so seconds / steps never divides by zero.
    steps = std::max(1, steps);
    if (!w->sendTouch(UITouchPhaseBegan, from)) return fail("the window takes no touches now");
    for (int i = 1; i <= steps; ++i) {
        advance(seconds / steps);
        // For 0→100 in 10 steps, each step waits 0.025 s of 0.25 and moves to 10, 20, …, 100, so
        // the last move lands on `to`.
        double u = static_cast<double>(i) / steps;
        w->sendTouch(UITouchPhaseMoved, {from.x + (to.x - from.x) * u, from.y + (to.y - from.y) * u});
    }
    // A finger that rests before lifting leaves no speed behind.
    if (!fling) advance(0.2);
    w->sendTouch(UITouchPhaseEnded, to);
    settle();
    return true;
}

bool HeadlessDriver::swipe(const std::shared_ptr<UIScrollView>& scrollView, CGFloat dx, CGFloat dy, bool fling) {
    CGPoint from;
    if (!tapPointFor(scrollView, from)) return false;
    auto w = window();
    auto hit = w->hitTest(w->pointFromSuperview(from), nullptr);
    // Stricter than tap(): the hit must be the scroll view or inside it, not an ancestor.
    if (!hit || !(hit == scrollView || hit->isDescendantOfView(scrollView.get())))
        return fail("the scroll view is covered at its middle");
    if (!drag(from, {from.x + dx, from.y + dy}, 0.25, 10, fling)) return false;
    // The predicate holds the scroll view weakly; a scroll view that is gone counts as settled.
    std::weak_ptr<UIScrollView> weak = scrollView;
    auto settled = [weak] {
        auto s = weak.lock();
        return !s || !s->isDecelerating();
    };
    // Up to 30 seconds; on a manual clock in 1/60 s steps, about one frame each.
    bool done = manualClock() ? advanceUntil(settled, 30, 1.0 / 60) : runUntil(settled, 30);
    if (!done) return fail("the scroll view did not come to rest");
    return true;
}

// ---- Typing ----------------------------------------------------------------------------------

bool HeadlessDriver::typeText(const std::string& text) {
    // Only a first responder that implements UIKeyInput takes typing.
    auto input = std::dynamic_pointer_cast<UIKeyInput>(UIResponder::currentFirstResponder());
    if (!input) return fail("nothing takes typing now");
    for (auto& ch : characters(text)) input->insertText(ch);
    settle();
    return true;
}

bool HeadlessDriver::deleteBackward(int count) {
    auto input = std::dynamic_pointer_cast<UIKeyInput>(UIResponder::currentFirstResponder());
    if (!input) return fail("nothing takes typing now");
    // A count of zero or less deletes nothing but still settles and succeeds.
    for (int i = 0; i < count; ++i) input->deleteBackward();
    settle();
    return true;
}

bool HeadlessDriver::pressReturn() {
    auto input = std::dynamic_pointer_cast<UIKeyInput>(UIResponder::currentFirstResponder());
    if (!input) return fail("nothing takes typing now");
    input->returnKey();
    settle();
    return true;
}

// ---- Alerts ----------------------------------------------------------------------------------

// The alert or action sheet in front, with its button titles.
bool HeadlessDriver::frontModal(std::shared_ptr<UIView>& modal, std::vector<std::string>& titles) {
    // Front-to-back order makes the first visible alert or sheet the frontmost one.
    for (auto& v : frontToBack(false)) {
        if (auto a = std::dynamic_pointer_cast<UIAlertView>(v); a && a->isVisible()) {
            modal = a;
            for (long i = 0; i < a->numberOfButtons(); ++i) titles.push_back(a->buttonTitleAtIndex(i));
            return true;
        }
        if (auto s = std::dynamic_pointer_cast<UIActionSheet>(v); s && s->isVisible()) {
            modal = s;
            for (long i = 0; i < s->numberOfButtons(); ++i) titles.push_back(s->buttonTitleAtIndex(i));
            return true;
        }
    }
    return fail("no alert or action sheet is shown");
}

// Taps the button as a finger would; when the button cannot be reached, presses it by index.
bool HeadlessDriver::pressModalButton(const std::shared_ptr<UIView>& modal, long index, const std::string& title) {
    std::vector<std::shared_ptr<UIView>> all;
    // The modal's visible subviews, front to back, searched for a button with the title.
    collect(modal, false, all);
    for (auto& v : all) {
        auto b = std::dynamic_pointer_cast<UIButton>(v);
        if (b && b->visibleText() == title) {
            // Only the first button with that title is tried; when it cannot be tapped the index
            // press below is used instead.
            if (tap(b)) return true;
            break;
        }
    }
    // The index press runs the modal's own button handling without a touch.
    if (auto a = std::dynamic_pointer_cast<UIAlertView>(modal)) a->pressButtonAtIndex(index);
    else if (auto s = std::dynamic_pointer_cast<UIActionSheet>(modal)) s->pressButtonAtIndex(index);
    settle();
    return true;
}

bool HeadlessDriver::pressAlertButton(long index) {
    std::shared_ptr<UIView> modal;
    std::vector<std::string> titles;
    if (!frontModal(modal, titles)) return false;
    // Checked against the titles read from the modal, so pressModalButton always gets a real
    // index.
    if (index < 0 || index >= static_cast<long>(titles.size()))
        return fail("no button " + std::to_string(index) + " (there are " + std::to_string(titles.size()) + ")");
    return pressModalButton(modal, index, titles[static_cast<size_t>(index)]);
}

bool HeadlessDriver::pressAlertButton(const std::string& title) {
    std::shared_ptr<UIView> modal;
    std::vector<std::string> titles;
    if (!frontModal(modal, titles)) return false;
    // The first button with that title wins when titles repeat.
    for (size_t i = 0; i < titles.size(); ++i)
        if (titles[i] == title) return pressModalButton(modal, static_cast<long>(i), title);
    return fail("no button \"" + title + "\"");
}

// ---- Time ------------------------------------------------------------------------------------

void HeadlessDriver::settle() {
    // Runs queued work without moving the clock, then lays out so finders see its effects.
    NSRunLoop::mainRunLoop().drain();
    if (auto w = window()) w->layoutPass();
}

void HeadlessDriver::advance(double seconds) {
    auto& loop = NSRunLoop::mainRunLoop();
    // A manual clock jumps ahead firing due timers in order; a real clock blocks for the time
    // given.
    if (manualClock()) loop.advance(seconds);
    else loop.runFor(seconds);
    if (auto w = window()) w->layoutPass();
}

bool HeadlessDriver::runUntil(const std::function<bool()>& done, double timeoutSeconds) {
    auto w = window();
    bool ok = NSRunLoop::mainRunLoop().runUntil(
        [&] {
            // Laid out before each check, so `done` sees current frames and visibility.
            if (w) w->layoutPass();
            return done();
        },
        timeoutSeconds);
    return ok ? true : fail("the condition did not hold in time");
}

bool HeadlessDriver::advanceUntil(const std::function<bool()>& done, double seconds, double step) {
    settle();
    // A condition that already holds returns without moving time.
    if (done()) return true;
    // A step of zero or less would never move t, so it falls back to 0.05.
    if (step <= 0) step = 0.05;
    for (double t = 0; t < seconds; t += step) {
        advance(step);
        if (done()) return true;
    }
    return fail("the condition did not hold in time");
}

// ---- Pictures --------------------------------------------------------------------------------

bool HeadlessDriver::writePNG(const std::string& path, CGFloat scale) {
    auto w = window();
    if (!w) return fail("no window");
    // `scale` is pixels per point: a 375-point-wide window at 2 gives 750 pixels.
    if (!UIWindowWritePNG(w, path, scale)) return fail("could not write " + path);
    return true;
}
