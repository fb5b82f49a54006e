/*
 * Implements an editable text box. Becoming first responder, through a touch or a direct call,
 * goes through the shared typing helpers. Once active, the view shows the keyboard and tells the
 * delegate. Keyboard input arrives as insertText and deleteBackward, which both go through replace
 * so the delegate can veto each change. Drawing lays the text out word-wrapped inside fixed
 * insets.
 */
#include "UIKit/UITextView.h"

#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSValues.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UIWindow.h"
#include "TextInputResponder.h"

UITextView::UITextView(CGRect frame)
    : UIView(frame), font_(UIFont::systemFontOfSize(12)), textColor_(UIColor::blackColor()) {
    setBackgroundColor(UIColor::whiteColor());
    setClipsToBounds(true);
}

void UITextView::setEditable(bool e) {
    editable_ = e;
    // Turning editing off while the view is first responder also gives up first responder status.
    if (!e && isFirstResponder()) resignFirstResponder();
}

bool UITextView::becomeFirstResponder() {
    // A view that is already first responder passes this check even when it is not editable; only
    // a new activation needs editable_.
    if (!isFirstResponder() && !editable_) return false;
    return beginTyping(*this, delegate_, &UITextViewDelegate::textViewShouldBeginEditing);
}

bool UITextView::resignFirstResponder() { return endTyping(*this, delegate_, &UITextViewDelegate::textViewShouldEndEditing); }

void UITextView::didBecomeFirstResponder() {
    editing_ = true;
    setNeedsDisplay();
    // The keyboard goes to the view's own window, or to the key window when the view is not in one
    // yet.
    UIKeyboard::shared().show(windowRaw() ? windowRaw() : UIWindow::keyWindow().get(), keyboardType_);
    if (auto d = delegate_.lock()) d->textViewDidBeginEditing(std::static_pointer_cast<UITextView>(shared_from_this()));
}

void UITextView::didResignFirstResponder() {
    editing_ = false;
    setNeedsDisplay();
    UIKeyboard::shared().hide();
    if (auto d = delegate_.lock()) d->textViewDidEndEditing(std::static_pointer_cast<UITextView>(shared_from_this()));
}

void UITextView::replace(NSRange range, const std::string& text) {
    auto self = std::static_pointer_cast<UITextView>(shared_from_this());
    // A delegate that returns false cancels the edit: text_ stays as it is and textViewDidChange
    // is not sent.
    if (auto d = delegate_.lock(); d && !d->shouldChangeTextInRange(self, range, text)) return;
    text_ = stringByReplacingCharactersInRange(text_, range, text);
    setNeedsDisplay();
    if (auto d = delegate_.lock()) d->textViewDidChange(self);
}

void UITextView::insertText(const std::string& text) {
    if (!editing_ || text.empty()) return;
    // Text is always appended: the range starts at the UTF-16 length of text_, so there is no
    // cursor position.
    replace(NSMakeRange(utf16Length(text_), 0), text);
}

void UITextView::deleteBackward() {
    if (!editing_ || text_.empty()) return;
    // Ranges count UTF-16 units, so the last character's width is measured on its suffix of text_.
    // For "ab" followed by a one-unit character, total is 3 and last is 1, giving range {2,1}.
    const size_t i = lastCharacterStart(text_);
    size_t total = utf16Length(text_);
    size_t last = utf16Length(text_.substr(i));
    replace(NSMakeRange(total - last, last), "");
}

void UITextView::touchesEnded(const UITouchSet& touches, UIEvent*) {
    auto touch = anyObject(touches);
    if (touch && pointInside(touch->locationInView(this), nullptr)) becomeFirstResponder();
}

void UITextView::drawRect(CGContext& context, CGRect) {
    CGRect b = bounds();
    CGRect r = CGRectMake(kInsetH, kInsetV, b.size.width - 2 * kInsetH, b.size.height - 2 * kInsetV);
    // A view narrower than twice kInsetH leaves no room for text, so nothing is drawn.
    if (r.size.width <= 0) return;
    drawTextInContext(context, text_, r, font_, textColor_->CGColor(), alignment_, NSLineBreakByWordWrapping, 0, false);
}
