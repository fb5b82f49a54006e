/*
 * Modal button boxes: a shared template keeps the button titles, the cancel index, the delegate
 * and a separate on-screen list for each kind, and UIAlertView and UIActionSheet each lay their
 * buttons out on top of it. To show a box, its frame is set to the host's bounds, build() makes
 * fresh subviews, the box is added to the host and appear() lists it. A tap goes through a
 * Trampoline to pressButtonAtIndex, which tells the delegate and then dismisses. Dismissal tells
 * the delegate both before and after the view is taken down and removed from the list. build() can
 * run again while a box is shown, replacing the old subviews and trampolines.
 */
#include "UIKit/UIAlertView.h"

#include <algorithm>
#include <cmath>

#include "Trampoline.h"
#include "UIKit/UIWindow.h"

namespace {

// Colour components and sizes used by both boxes; the alert is 270 points wide and every button
// row is 44 high.
const ::CGColor kButtonBlue{0, 122 / 255.0, 1, 1};
const ::CGColor kSeparator{0.86, 0.86, 0.87, 1};
constexpr CGFloat kAlertWidth = 270;
constexpr CGFloat kButtonHeight = 44;

// Makes a hairline separator in the separator grey; callers give it a height or width of 0.5.
std::shared_ptr<UIView> line(CGRect frame) {
    auto v = std::make_shared<UIView>(frame);
    v->setBackgroundColor(UIColor::colorWithRed(kSeparator.r, kSeparator.g, kSeparator.b, 1));
    return v;
}

// Height the text takes when wrapped at `width`; an empty string gives 0, which build() reads as
// "no label". The 10000 height is only a bound tall enough not to cut the text.
CGFloat textHeight(const std::string& text, const std::shared_ptr<UIFont>& font, CGFloat width) {
    if (text.empty()) return 0;
    return sizeWithFont(text, font, CGSizeMake(width, 10000), NSLineBreakByWordWrapping).height;
}

// Fallback used when there is no key window: a 320 by 568 rectangle at the origin.
CGRect hostBounds() {
    auto w = UIWindow::keyWindow();
    return w ? w->bounds() : CGRectMake(0, 0, 320, 568);
}

}  // namespace

// ---- What both share ----

template <class Self, class Delegate>
UIButtonModal<Self, Delegate>::UIButtonModal(const std::shared_ptr<Delegate>& delegate)
    : UIView(CGRectZero), delegate_(delegate) {
    // The modal itself is a full-screen dimming layer, 40% black, that stretches with its host;
    // the visible box is one of its subviews.
    setBackgroundColor(UIColor::colorWithWhite(0, 0.4));
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
}

// There is one list per instantiation, so alerts and sheets are tracked apart. Each entry is a
// strong reference, so a shown box stays alive until it is dismissed even if the caller drops it.
template <class Self, class Delegate>
std::vector<std::shared_ptr<Self>>& UIButtonModal<Self, Delegate>::onScreen() {
    static std::vector<std::shared_ptr<Self>> list;
    return list;
}

template <class Self, class Delegate>
std::shared_ptr<Self> UIButtonModal<Self, Delegate>::self() {
    return std::static_pointer_cast<Self>(shared_from_this());
}

// Out-of-range indexes, negative ones included, give an empty title rather than failing.
template <class Self, class Delegate>
std::string UIButtonModal<Self, Delegate>::buttonTitleAtIndex(long index) const {
    if (index < 0 || index >= numberOfButtons()) return {};
    return buttons_[static_cast<size_t>(index)];
}

// Builds the button for title `index` and tags it with that index, which is not range-checked, so
// it must be within buttons_. The Trampoline holds only a weak reference, so the button's action
// does not keep the modal alive. holders_ keeps the trampoline alive for the current layout, and
// build() clears holders_ before it makes new buttons.
template <class Self, class Delegate>
std::shared_ptr<UIButton> UIButtonModal<Self, Delegate>::makeButton(long index, CGRect frame,
                                                                    const std::shared_ptr<UIColor>& color,
                                                                    const std::shared_ptr<UIFont>& font) {
    auto b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setFrame(frame);
    b->setTitle(buttons_[static_cast<size_t>(index)], UIControlStateNormal);
    b->setTitleColor(color, UIControlStateNormal);
    b->titleLabel()->setFont(font);
    b->setTag(index);
    std::weak_ptr<Self> weak = self();
    auto t = std::make_shared<Trampoline>([weak, index] { if (auto m = weak.lock()) m->pressButtonAtIndex(index); });
    b->addTarget(t, &Trampoline::fire, UIControlEventTouchUpInside);
    holders_.push_back(t);
    return b;
}

template <class Self, class Delegate>
void UIButtonModal<Self, Delegate>::appear() {
    // Marks the box shown and puts it at the end of the list, so the last one shown is the top.
    visible_ = true;
    onScreen().push_back(self());
}

template <class Self, class Delegate>
void UIButtonModal<Self, Delegate>::pressButtonAtIndex(long index) {
    // Taps on a box that is already dismissed do nothing. The delegate hears clickedButtonAtIndex
    // before the dismissal calls.
    if (!visible_) return;
    auto me = self();
    if (auto d = delegate_.lock()) d->clickedButtonAtIndex(me, index);
    dismissWithClickedButtonIndex(index, true);
}

template <class Self, class Delegate>
void UIButtonModal<Self, Delegate>::dismissWithClickedButtonIndex(long index, bool) {
    // A second dismissal is ignored, so the delegate hears each dismissal once. `me` holds a
    // strong reference across these steps, because removing the box from its superview and from
    // the list may drop every other reference to it.
    if (!visible_) return;
    auto me = self();
    if (auto d = delegate_.lock()) d->willDismissWithButtonIndex(me, index);
    visible_ = false;
    removeFromSuperview();
    auto& list = onScreen();
    list.erase(std::remove(list.begin(), list.end(), me), list.end());
    if (auto d = delegate_.lock()) d->didDismissWithButtonIndex(me, index);
}

// Without the delegate's calls: tests and the tour clear the screen between steps.
template <class Self, class Delegate>
void UIButtonModal<Self, Delegate>::dismissAllOnScreen() {
    // Iterates over a copy so each entry stays alive while it is taken down, then empties the
    // list. Clearing visible_ makes later presses and dismissals on these boxes do nothing.
    for (auto& m : std::vector<std::shared_ptr<Self>>(onScreen())) {
        m->visible_ = false;
        m->removeFromSuperview();
    }
    onScreen().clear();
}

// The template is defined in this file, so both kinds it is used with are instantiated here.
template class UIButtonModal<UIAlertView, UIAlertViewDelegate>;
template class UIButtonModal<UIActionSheet, UIActionSheetDelegate>;

// ---- UIAlertView ----

UIAlertView::UIAlertView(const std::string& title, const std::string& message,
                         const std::shared_ptr<UIAlertViewDelegate>& delegate, const std::string& cancelButtonTitle,
                         const std::vector<std::string>& others)
    : UIButtonModal(delegate), title_(title), message_(message) {
    // A cancel title, when given, is always button 0; an empty one means there is no cancel
    // button.
    if (!cancelButtonTitle.empty()) {
        buttons_.push_back(cancelButtonTitle);
        cancelIndex_ = 0;
    }
    for (auto& o : others) buttons_.push_back(o);
}

long UIAlertView::addButtonWithTitle(const std::string& title) {
    buttons_.push_back(title);
    // A shown alert is rebuilt so the new button appears at once; the return value is the new
    // button's index.
    if (visible_) build();
    return static_cast<long>(buttons_.size()) - 1;
}

long UIAlertView::firstOtherButtonIndex() const {
    // Returns the first index that is not the cancel button, or -1 when every button is the cancel
    // button or there are none.
    for (long i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_) return i;
    return -1;
}

// Zero until build() has made the box.
CGRect UIAlertView::boxFrame() const { return box_ ? box_->frame() : CGRectZero; }

// Drops the previous box and its trampolines, then stacks title, message and buttons down from y =
// 20 inside 16-point margins. For a 22-point title and no message, the buttons start at 20 + 22 +
// 20 = 62. Two buttons then give a 106-point box, and three give 62 + 3 * 44 = 194. The box is
// made at the origin, and layoutSubviews() centres it.
void UIAlertView::build() {
    if (box_) box_->removeFromSuperview();
    holders_.clear();
    CGFloat inner = kAlertWidth - 32;
    auto titleFont = UIFont::boldSystemFontOfSize(17), messageFont = UIFont::systemFontOfSize(13);
    CGFloat th = textHeight(title_, titleFont, inner), mh = textHeight(message_, messageFont, inner);
    CGFloat y = 20;
    box_ = std::make_shared<UIView>();
    box_->setBackgroundColor(UIColor::whiteColor());
    box_->layer()->setCornerRadius(7);
    box_->setClipsToBounds(true);
    if (th > 0) {
        auto l = std::make_shared<UILabel>(CGRectMake(16, y, inner, th));
        l->setFont(titleFont);
        l->setNumberOfLines(0);
        l->setTextAlignment(NSTextAlignmentCenter);
        l->setText(title_);
        box_->addSubview(l);
        y += th;
    }
    if (mh > 0) {
        // The 4-point gap between title and message appears only when both are present.
        y += th > 0 ? 4 : 0;
        auto l = std::make_shared<UILabel>(CGRectMake(16, y, inner, mh));
        l->setFont(messageFont);
        l->setNumberOfLines(0);
        l->setTextAlignment(NSTextAlignmentCenter);
        l->setText(message_);
        box_->addSubview(l);
        y += mh;
    }
    y += 20;
    // Two buttons sit side by side (cancel on the left); otherwise they stack, cancel last.
    std::vector<long> order;
    // For titles [Cancel, A, B] with cancel at 0, order becomes [1, 2, 0]; for [Cancel, OK] it is
    // [0, 1], which puts cancel on the left.
    for (long i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_) order.push_back(i);
    bool sideBySide = numberOfButtons() == 2;
    if (cancelIndex_ >= 0) {
        if (sideBySide) order.insert(order.begin(), cancelIndex_);
        else order.push_back(cancelIndex_);
    }
    for (size_t k = 0; k < order.size(); ++k) {
        long index = order[k];
        // Side by side, each button is half the width (135 points) at x = 0 or x = 135; stacked,
        // each is full width and 44 points below the one before.
        CGRect f = sideBySide ? CGRectMake(kAlertWidth / 2 * static_cast<CGFloat>(k), y, kAlertWidth / 2, kButtonHeight)
                              : CGRectMake(0, y + kButtonHeight * static_cast<CGFloat>(k), kAlertWidth, kButtonHeight);
        box_->addSubview(makeButton(index, f, UIColor::colorWithRed(kButtonBlue.r, kButtonBlue.g, kButtonBlue.b, 1),
                                    index == cancelIndex_ ? UIFont::boldSystemFontOfSize(17) : UIFont::systemFontOfSize(17)));
        // Every button gets a hairline along its top; the second of a side-by-side pair also gets
        // one down its left edge, between the two.
        box_->addSubview(line(CGRectMake(f.origin.x, f.origin.y, f.size.width, 0.5)));
        if (sideBySide && k == 1) box_->addSubview(line(CGRectMake(f.origin.x, f.origin.y, 0.5, f.size.height)));
    }
    // Side by side takes one row, and stacked takes one row per button; with no buttons, only the
    // text and padding remain.
    CGFloat height = y + (order.empty() ? 0 : (sideBySide ? kButtonHeight : kButtonHeight * static_cast<CGFloat>(order.size())));
    box_->setFrame(CGRectMake(0, 0, kAlertWidth, height));
    addSubview(box_);
    layoutSubviews();
}

// Centres the box in the dimming layer on whole points; with 320 by 568 bounds, a 270 by 106 box
// sits at (25, 231).
void UIAlertView::layoutSubviews() {
    if (!box_) return;
    CGRect b = bounds();
    CGRect f = box_->frame();
    box_->setFrame(CGRectMake(std::round((b.size.width - f.size.width) / 2), std::round((b.size.height - f.size.height) / 2),
                              f.size.width, f.size.height));
}

// Ignores an alert that is already shown. The frame must be set before build() so that
// layoutSubviews() can centre the box. With no key window, the alert is added to no view but is
// still listed as shown.
void UIAlertView::show() {
    if (visible_) return;
    auto me = self();
    auto window = UIWindow::keyWindow();
    if (auto d = delegate()) d->willPresentAlertView(me);
    setFrame(window ? window->bounds() : hostBounds());
    build();
    if (window) window->addSubview(me);
    appear();
    if (auto d = delegate()) d->didPresentAlertView(me);
}

// Returns a copy of the list, oldest first.
std::vector<std::shared_ptr<UIAlertView>> UIAlertView::visibleAlerts() { return onScreen(); }

// The most recently shown alert, or null when none is shown.
std::shared_ptr<UIAlertView> UIAlertView::topAlert() { return onScreen().empty() ? nullptr : onScreen().back(); }

void UIAlertView::dismissAll() { dismissAllOnScreen(); }

// ---- UIActionSheet ----

UIActionSheet::UIActionSheet(const std::string& title, const std::shared_ptr<UIActionSheetDelegate>& delegate,
                             const std::string& cancelButtonTitle, const std::string& destructiveButtonTitle,
                             const std::vector<std::string>& others)
    : UIButtonModal(delegate), title_(title) {
    // Sheet order is destructive (index 0), then the others, then cancel last; an empty title
    // leaves that button out.
    if (!destructiveButtonTitle.empty()) {
        destructiveIndex_ = 0;
        buttons_.push_back(destructiveButtonTitle);
    }
    for (auto& o : others) buttons_.push_back(o);
    if (!cancelButtonTitle.empty()) {
        cancelIndex_ = static_cast<long>(buttons_.size());
        buttons_.push_back(cancelButtonTitle);
    }
}

// Unlike the alert, a shown sheet is not rebuilt, so the new button does not appear until the
// sheet is built again.
long UIActionSheet::addButtonWithTitle(const std::string& title) {
    buttons_.push_back(title);
    return static_cast<long>(buttons_.size()) - 1;
}

// Returns the first index that is neither cancel nor destructive, or -1 when there is none.
long UIActionSheet::firstOtherButtonIndex() const {
    for (long i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_ && i != destructiveIndex_) return i;
    return -1;
}

CGRect UIActionSheet::sheetFrame() const { return sheet_ ? sheet_->frame() : CGRectZero; }

// Reads the width from bounds(), so the frame must already be set; the sheet and the cancel box
// each sit 8 points in from both sides. Every button except cancel stacks in the sheet under an
// optional title, and cancel goes in its own box below. Vertical positions are left to
// layoutSubviews().
void UIActionSheet::build() {
    if (sheet_) sheet_->removeFromSuperview();
    if (cancelBox_) cancelBox_->removeFromSuperview();
    holders_.clear();
    CGFloat w = bounds().size.width - 16;
    auto titleFont = UIFont::systemFontOfSize(13);
    auto sheetButton = [&](long index, CGRect f) {
        auto color = index == destructiveIndex_ ? UIColor::colorWithRed(1, 0.23, 0.19, 1)
                                                 : UIColor::colorWithRed(kButtonBlue.r, kButtonBlue.g, kButtonBlue.b, 1);
        return makeButton(index, f, color,
                          index == cancelIndex_ ? UIFont::boldSystemFontOfSize(20) : UIFont::systemFontOfSize(20));
    };
    sheet_ = std::make_shared<UIView>();
    sheet_->setBackgroundColor(UIColor::colorWithWhite(0.97, 1));
    sheet_->layer()->setCornerRadius(4);
    sheet_->setClipsToBounds(true);
    CGFloat y = 0;
    if (!title_.empty()) {
        CGFloat th = textHeight(title_, titleFont, w - 32);
        auto l = std::make_shared<UILabel>(CGRectMake(16, 14, w - 32, th));
        l->setFont(titleFont);
        l->setTextColor(UIColor::colorWithWhite(0.56, 1));
        l->setNumberOfLines(0);
        l->setTextAlignment(NSTextAlignmentCenter);
        l->setText(title_);
        sheet_->addSubview(l);
        // The title label starts 14 points down and leaves 14 points below it before the first
        // button.
        y = th + 28;
    }
    for (long i = 0; i < numberOfButtons(); ++i) {
        if (i == cancelIndex_) continue;
        // A separator goes above each button, except a first button that has no title above it.
        if (y > 0) sheet_->addSubview(line(CGRectMake(0, y, w, 0.5)));
        sheet_->addSubview(sheetButton(i, CGRectMake(0, y, w, kButtonHeight)));
        y += kButtonHeight;
    }
    sheet_->setFrame(CGRectMake(8, 0, w, y));
    addSubview(sheet_);
    if (cancelIndex_ >= 0) {
        cancelBox_ = std::make_shared<UIView>(CGRectMake(8, 0, w, kButtonHeight));
        cancelBox_->setBackgroundColor(UIColor::whiteColor());
        cancelBox_->layer()->setCornerRadius(4);
        cancelBox_->addSubview(sheetButton(cancelIndex_, CGRectMake(0, 0, w, kButtonHeight)));
        addSubview(cancelBox_);
    }
    layoutSubviews();
}

// Stacks from the bottom: the cancel box goes 8 points above the bottom edge, then the sheet 8
// points above that. In 320 by 568 bounds, the cancel box sits at y = 516 and a 132-point sheet at
// y = 508 - 132 = 376.
void UIActionSheet::layoutSubviews() {
    if (!sheet_) return;
    CGFloat bottom = bounds().size.height - 8;
    if (cancelBox_) {
        CGRect c = cancelBox_->frame();
        cancelBox_->setFrame(CGRectMake(8, bottom - c.size.height, bounds().size.width - 16, c.size.height));
        bottom -= c.size.height + 8;
    }
    CGRect s = sheet_->frame();
    sheet_->setFrame(CGRectMake(8, bottom - s.size.height, bounds().size.width - 16, s.size.height));
}

void UIActionSheet::showInView(const std::shared_ptr<UIView>& view) {
    if (visible_) return;
    auto me = self();
    // The sheet covers the whole window the view is in, as on the phone.
    std::shared_ptr<UIView> host = view ? std::static_pointer_cast<UIView>(view->window()) : nullptr;
    // The host is tried in order: the view's window, then the key window, then the view itself.
    // With none of them, the fallback size is used and the sheet is added to no view.
    if (!host) host = UIWindow::keyWindow();
    if (!host) host = view;
    setFrame(host ? host->bounds() : hostBounds());
    build();
    if (host) host->addSubview(me);
    appear();
}

// A copy of the shown sheets, oldest first; topSheet() gives the last of them, or null.
std::vector<std::shared_ptr<UIActionSheet>> UIActionSheet::visibleSheets() { return onScreen(); }

std::shared_ptr<UIActionSheet> UIActionSheet::topSheet() { return onScreen().empty() ? nullptr : onScreen().back(); }

void UIActionSheet::dismissAll() { dismissAllOnScreen(); }
