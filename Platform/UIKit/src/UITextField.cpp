/*
 * A single-line text field that keeps its text as UTF-8, while edit ranges come in UTF-16 units
 * and are converted by the helpers in the anonymous namespace. Geometry helpers compute where the
 * left and right views, clear button and text go, and the same rects drive layoutSubviews, drawing
 * and touch handling. A tap inside starts editing through becomeFirstResponder;
 * didBecomeFirstResponder then sets editing_, shows the keyboard and tells the delegate, targets
 * and notification centre. Typed text and deletions always edit the end of the text through
 * replace, which lets the delegate veto each change first.
 */
#include "UIKit/UITextField.h"

#include <cmath>

#include "Foundation/NSNotificationCenter.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UIWindow.h"
#include "TextInputResponder.h"

namespace {

// UTF-16 units of one UTF-8 sequence starting with byte `c`.
size_t unitsOf(unsigned char c) { return (c >= 0xF0) ? 2 : 1; }
// Sequence length from its lead byte. Bytes from 0xF0 start four-byte sequences, which unitsOf
// counts as two UTF-16 units.
size_t bytesOf(unsigned char c) { return c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4; }

// Byte offset of a UTF-16 offset (clamped to the text; never inside a sequence).
size_t byteOffset(const std::string& s, size_t units) {
    // Whole sequences are consumed, so a UTF-16 offset inside a surrogate pair rounds up: for a
    // four-byte character, a units value of 1 gives byte 4. Lengths are capped at the bytes left,
    // so a cut-off sequence at the end cannot overrun.
    size_t i = 0, u = 0;
    while (i < s.size() && u < units) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = std::min(bytesOf(c), s.size() - i);
        u += unitsOf(c);
        i += n;
    }
    return i;
}

// UTF-16 length, e.g. an ASCII letter plus a four-byte character gives 1 + 2 = 3.
size_t utf16Units(const std::string& s) {
    size_t u = 0;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        u += unitsOf(c);
        i += std::min(bytesOf(c), s.size() - i);
    }
    return u;
}

// Counts the bytes that are not continuation bytes (10xxxxxx), one per code point.
size_t codePoints(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

// The range is in UTF-16 units and both ends are clamped to the text, so a location past the end
// appends. "abc" with range {1,1} and "X" gives "aXc".
std::string stringByReplacingCharactersInRange(const std::string& text, NSRange range, const std::string& replacement) {
    size_t from = byteOffset(text, range.location);
    size_t to = byteOffset(text, range.location + range.length);
    return text.substr(0, from) + replacement + text.substr(to);
}

UITextField::UITextField(CGRect frame)
    : UIControl(frame), font_(UIFont::systemFontOfSize(12)), textColor_(UIColor::blackColor()) {
    // Not opaque, so the superview shows through wherever drawRect paints nothing.
    setOpaque(false);
}

// Sets the text directly, with no delegate check, actions or notification.
void UITextField::setText(const std::string& text) {
    text_ = text;
    setNeedsDisplay();
}

// Only the rounded style supplies a white background, and only when none is set yet.
void UITextField::setBorderStyle(UITextBorderStyle s) {
    borderStyle_ = s;
    if (s == UITextBorderStyleRoundedRect && !backgroundColor()) setBackgroundColor(UIColor::whiteColor());
    setNeedsDisplay();
}

// A previous view is detached only if it is still a subview of this field.
void UITextField::setLeftView(const std::shared_ptr<UIView>& v) {
    if (leftView_ && leftView_->superviewRaw() == this) leftView_->removeFromSuperview();
    leftView_ = v;
    if (v) addSubview(v);
    setNeedsLayout();
}

void UITextField::setRightView(const std::shared_ptr<UIView>& v) {
    if (rightView_ && rightView_->superviewRaw() == this) rightView_->removeFromSuperview();
    rightView_ = v;
    if (v) addSubview(v);
    setNeedsLayout();
}

// Turns a view mode into visibility based on editing_; any other mode hides.
bool UITextField::shows(UITextFieldViewMode m) const {
    switch (m) {
        case UITextFieldViewModeAlways: return true;
        case UITextFieldViewModeWhileEditing: return editing_;
        case UITextFieldViewModeUnlessEditing: return !editing_;
        default: return false;
    }
}

// The clear button needs both text and a mode that shows it.
bool UITextField::showsClearButton() const { return !text_.empty() && shows(clearButtonMode_); }

// The left view keeps its own size, pinned to the left edge and centred vertically; the rect is
// zero when the view is hidden.
CGRect UITextField::leftViewRectForBounds(CGRect b) const {
    if (!leftView_ || !shows(leftViewMode_)) return CGRectZero;
    CGSize s = leftView_->frame().size;
    return CGRectMake(0, std::round((b.size.height - s.height) / 2), s.width, s.height);
}

CGRect UITextField::rightViewRectForBounds(CGRect b) const {
    if (!rightView_ || !shows(rightViewMode_)) return CGRectZero;
    CGSize s = rightView_->frame().size;
    return CGRectMake(b.size.width - s.width, std::round((b.size.height - s.height) / 2), s.width, s.height);
}

// A 19x19 button whose right edge is 5 points in from the right view, or from the field edge when
// there is none. In a 31-high field it sits at y round(6) = 6.
CGRect UITextField::clearButtonRectForBounds(CGRect b) const {
    if (!showsClearButton()) return CGRectZero;
    CGFloat right = b.size.width - (rightView_ && shows(rightViewMode_) ? rightView_->frame().size.width : 0);
    return CGRectMake(right - 24, std::round((b.size.height - 19) / 2), 19, 19);
}

// The text area lies between the padding or the views. A bordered field 200 wide with nothing else
// spans 7 to 193, and a visible clear button moves the right edge to 200 - 24 = 176.
CGRect UITextField::textRectForBounds(CGRect b) const {
    CGFloat pad = borderStyle_ == UITextBorderStyleNone ? 0 : 7;
    CGFloat left = pad, right = b.size.width - pad;
    if (CGRect l = leftViewRectForBounds(b); l.size.width > 0) left = CGRectGetMaxX(l);
    if (CGRect r = rightViewRectForBounds(b); r.size.width > 0) right = r.origin.x;
    if (CGRect c = clearButtonRectForBounds(b); c.size.width > 0) right = std::min(right, c.origin.x);
    return CGRectMake(left, 0, std::max<CGFloat>(0, right - left), b.size.height);
}

void UITextField::layoutSubviews() {
    CGRect b = bounds();
    if (leftView_) {
        leftView_->setHidden(!shows(leftViewMode_));
        // A hidden left view keeps its old frame, and the right view's frame likewise changes only
        // while it shows.
        leftView_->setFrame(leftViewRectForBounds(b).size.width > 0 ? leftViewRectForBounds(b) : leftView_->frame());
    }
    if (rightView_) {
        rightView_->setHidden(!shows(rightViewMode_));
        if (rightViewRectForBounds(b).size.width > 0) rightView_->setFrame(rightViewRectForBounds(b));
    }
}

std::string UITextField::displayedText() const {
    if (!secure_) return text_;
    std::string dots;
    // Secure text shows one copy of a fixed mask sequence per code point, so a multi-byte
    // character still shows as a single mark.
    for (size_t i = 0, n = codePoints(text_); i < n; ++i) dots += "\xe2\x80\xa2";
    return dots;
}

bool UITextField::canBecomeFirstResponder() const { return isEnabled(); }
bool UITextField::canResignFirstResponder() const { return true; }

bool UITextField::becomeFirstResponder() {
    // A field that is already first responder skips the enabled check.
    if (!isFirstResponder() && !canBecomeFirstResponder()) return false;
    return beginTyping(*this, delegate_, &UITextFieldDelegate::textFieldShouldBeginEditing);
}

bool UITextField::resignFirstResponder() { return endTyping(*this, delegate_, &UITextFieldDelegate::textFieldShouldEndEditing); }

void UITextField::didBecomeFirstResponder() {
    auto self = std::static_pointer_cast<UITextField>(shared_from_this());
    // editing_ is set before layout and drawing are requested, so the clear button, views and
    // caret follow the new state. clearsOnBeginEditing empties the text without asking the
    // delegate or sending change events.
    editing_ = true;
    if (clearsOnBeginEditing_) text_.clear();
    setNeedsLayout();
    setNeedsDisplay();
    // Shows the keyboard in the field's window, or in the key window when the field has none.
    UIKeyboard::shared().show(windowRaw() ? windowRaw() : UIWindow::keyWindow().get(), keyboardType_);
    if (auto d = delegate_.lock()) d->textFieldDidBeginEditing(self);
    sendActionsForControlEvents(UIControlEventEditingDidBegin);
    NSNotificationCenter::defaultCenter().postNotification({UITextFieldTextDidBeginEditingNotification, nullptr, self, nullptr});
}

void UITextField::didResignFirstResponder() {
    auto self = std::static_pointer_cast<UITextField>(shared_from_this());
    // Mirrors didBecomeFirstResponder: editing stops and the keyboard hides, then the delegate,
    // actions and notification follow in the same order.
    editing_ = false;
    setNeedsLayout();
    setNeedsDisplay();
    UIKeyboard::shared().hide();
    if (auto d = delegate_.lock()) d->textFieldDidEndEditing(self);
    sendActionsForControlEvents(UIControlEventEditingDidEnd);
    NSNotificationCenter::defaultCenter().postNotification({UITextFieldTextDidEndEditingNotification, nullptr, self, nullptr});
}

void UITextField::replace(NSRange range, const std::string& replacement) {
    auto self = std::static_pointer_cast<UITextField>(shared_from_this());
    // A delegate that refuses leaves the text unchanged and nothing is sent. With no delegate,
    // every change goes through.
    if (auto d = delegate_.lock(); d && !d->shouldChangeCharactersInRange(self, range, replacement)) return;
    text_ = stringByReplacingCharactersInRange(text_, range, replacement);
    setNeedsDisplay();
    sendActionsForControlEvents(UIControlEventEditingChanged);
    NSNotificationCenter::defaultCenter().postNotification({UITextFieldTextDidChangeNotification, nullptr, self, nullptr});
}

void UITextField::insertText(const std::string& text) {
    if (!editing_ || text.empty()) return;
    // A lone newline acts as the return key. Anything else is appended at the end, using the
    // current UTF-16 length as the location.
    if (text == "\n") return returnKey();
    replace(NSMakeRange(utf16Units(text_), 0), text);
}

void UITextField::deleteBackward() {
    if (!editing_ || text_.empty()) return;
    // The last character, which may be two UTF-16 units.
    const size_t i = lastCharacterStart(text_);
    size_t units = utf16Units(text_);
    // The lead byte at i decides whether one or two units go. For "a" plus a four-byte character,
    // units is 3 and lastUnits 2, giving range {1, 2} and leaving "a".
    size_t lastUnits = unitsOf(static_cast<unsigned char>(text_[i]));
    replace(NSMakeRange(units - lastUnits, lastUnits), "");
}

void UITextField::returnKey() {
    if (!editing_) return;
    auto self = std::static_pointer_cast<UITextField>(shared_from_this());
    auto d = delegate_.lock();
    // A delegate returning false from textFieldShouldReturn stops here, and no action is sent.
    if (d && !d->textFieldShouldReturn(self)) return;
    // Without a target for end-on-exit the keyboard stays, as on the platform.
    if (actionCount(UIControlEventEditingDidEndOnExit) > 0) {
        sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
        resignFirstResponder();
    }
}

// Empties the text only after the delegate agrees, then sends EditingChanged; no text-change
// notification is posted here.
void UITextField::clearText() {
    auto self = std::static_pointer_cast<UITextField>(shared_from_this());
    if (auto d = delegate_.lock(); d && !d->textFieldShouldClear(self)) return;
    text_.clear();
    setNeedsDisplay();
    sendActionsForControlEvents(UIControlEventEditingChanged);
}

void UITextField::touchesEnded(const UITouchSet& touches, UIEvent* event) {
    auto touch = anyObject(touches);
    bool inside = touch && pointInside(touch->locationInView(this), nullptr);
    // The clear button's hit area is grown by 6 points on every side, so 19x19 becomes 31x31.
    bool onClear = inside && CGRectContainsPoint(CGRectInset(clearButtonRectForBounds(bounds()), -6, -6),
                                                 touch->locationInView(this));
    // The base control processes the touch first, whatever this method does next.
    UIControl::touchesEnded(touches, event);
    if (!inside || !isEnabled()) return;
    // A tap on the clear button clears the text without starting editing.
    if (onClear) return clearText();
    becomeFirstResponder();
}

void UITextField::drawRect(CGContext& context, CGRect) {
    CGRect b = bounds();
    if (background_) background_->drawInContext(context, b);
    switch (borderStyle_) {
        case UITextBorderStyleRoundedRect:
            context.setStrokeColor({0.8, 0.8, 0.8, 1});
            context.setLineWidth(0.5);
            context.beginPath();
            context.addRoundedRect(CGRectInset(b, 0.25, 0.25), 5);
            context.strokePath();
            break;
        case UITextBorderStyleLine:
            context.setStrokeColor({0, 0, 0, 1});
            context.setLineWidth(1);
            context.strokeRect(CGRectInset(b, 0.5, 0.5));
            break;
        case UITextBorderStyleBezel:
            context.setStrokeColor({0.5, 0.5, 0.5, 1});
            context.setLineWidth(1);
            context.strokeRect(CGRectInset(b, 0.5, 0.5));
            break;
        default: break;
    }
    CGRect tr = textRectForBounds(b);
    // Empty text shows the placeholder in a fixed light colour and truncates it at the tail, while
    // real text is clipped at the text rect.
    bool placeholder = text_.empty();
    std::string shown = placeholder ? placeholder_ : displayedText();
    ::CGColor color = placeholder ? ::CGColor{0.78, 0.78, 0.80, 1} : textColor_->CGColor();
    CGFloat lineH = font_->lineHeight();
    CGFloat y = tr.origin.y;
    switch (contentVerticalAlignment()) {
        case UIControlContentVerticalAlignmentTop: break;
        case UIControlContentVerticalAlignmentBottom: y = tr.origin.y + tr.size.height - lineH; break;
        // As an example of centring, a 31-high text rect and a 15-high line put the line at y 8.
        default: y = tr.origin.y + (tr.size.height - lineH) / 2; break;
    }
    CGRect line = CGRectMake(tr.origin.x, y, tr.size.width, lineH);
    if (!shown.empty()) {
        context.saveGState();
        // Clipping is horizontal only: the text rect's width over the full height.
        context.clipToRect(CGRectMake(tr.origin.x, 0, tr.size.width, b.size.height));
        drawTextInContext(context, shown, line, font_, color, alignment_,
                          placeholder ? NSLineBreakByTruncatingTail : NSLineBreakByClipping, 1, false);
        context.restoreGState();
    }
    if (editing_) {
        // The caret after the text.
        CGFloat x = tr.origin.x;
        if (!placeholder) {
            CGFloat tw = std::min(tr.size.width, sizeWithAttributes(displayedText(), {font_, nullptr, nullptr, {}}).width);
            // The caret's x follows the alignment. Centred text 40 wide in a 186-wide rect ends at
            // 113 from the rect's left. With a placeholder showing, the caret sits at the rect's
            // left.
            x = alignment_ == NSTextAlignmentCenter  ? tr.origin.x + (tr.size.width + tw) / 2
                : alignment_ == NSTextAlignmentRight ? tr.origin.x + tr.size.width
                                                     : tr.origin.x + tw;
        }
        context.setFillColor(tintColor()->CGColor());
        // The caret is 2 points wide, inset 1 point from the top and bottom of the line, in the
        // tint colour.
        context.fillRect(CGRectMake(x + 1, y + 1, 2, lineH - 2));
    }
    if (showsClearButton()) {
        CGRect c = clearButtonRectForBounds(b);
        context.setFillColor({0.7, 0.7, 0.72, 1});
        context.fillEllipseInRect(c);
        context.setStrokeColor({1, 1, 1, 1});
        context.setLineWidth(1.5);
        context.beginPath();
        // An X from (6,6) to (13,13) and back across, inside the 19x19 circle.
        context.moveToPoint(c.origin.x + 6, c.origin.y + 6);
        context.addLineToPoint(c.origin.x + 13, c.origin.y + 13);
        context.moveToPoint(c.origin.x + 13, c.origin.y + 6);
        context.addLineToPoint(c.origin.x + 6, c.origin.y + 13);
        context.strokePath();
    }
}
