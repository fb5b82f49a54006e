/*
 * Declares a multi-line text view with wrapped text that takes typing through UIKeyInput and
 * appends it at the end. It reuses NSRange and the key-input interface from the text field header.
 * Each edit passes through a private replace with a UTF-16 range and is offered to a weakly held
 * delegate. Becoming first responder is allowed only while the view is editable.
 */
#pragma once
#include <memory>
#include <string>
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIView.h"

class UITextView;

class UITextViewDelegate {
public:
    virtual ~UITextViewDelegate() = default;
    virtual bool textViewShouldBeginEditing(const std::shared_ptr<UITextView>& textView) { return true; }
    virtual void textViewDidBeginEditing(const std::shared_ptr<UITextView>& textView) {}
    virtual bool textViewShouldEndEditing(const std::shared_ptr<UITextView>& textView) { return true; }
    virtual void textViewDidEndEditing(const std::shared_ptr<UITextView>& textView) {}
    virtual bool shouldChangeTextInRange(const std::shared_ptr<UITextView>& textView, NSRange range, const std::string& text) {
        return true;
    }
    virtual void textViewDidChange(const std::shared_ptr<UITextView>& textView) {}
};

// Wrapped, editable text; typing goes to the end. Text past the bottom is clipped.
class UITextView : public UIView, public UIKeyInput {
public:
    explicit UITextView(CGRect frame = CGRectZero);

    const std::string& text() const { return text_; }
    // Stores the text and redraws; unlike typing, this path does not ask the delegate first.
    void setText(const std::string& t) { text_ = t; setNeedsDisplay(); }
    std::shared_ptr<UIFont> font() const { return font_; }
    // Null font or color falls back to the 12-point system font or to black.
    void setFont(const std::shared_ptr<UIFont>& f) { font_ = f ? f : UIFont::systemFontOfSize(12); setNeedsDisplay(); }
    std::shared_ptr<UIColor> textColor() const { return textColor_; }
    void setTextColor(const std::shared_ptr<UIColor>& c) { textColor_ = c ? c : UIColor::blackColor(); setNeedsDisplay(); }
    NSTextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(NSTextAlignment a) { alignment_ = a; setNeedsDisplay(); }
    bool isEditable() const { return editable_; }
    void setEditable(bool e);
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool s) { selectable_ = s; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool s) { scrollEnabled_ = s; }
    UIKeyboardType keyboardType() const override { return keyboardType_; }
    void setKeyboardType(UIKeyboardType t) { keyboardType_ = t; }
    void setReturnKeyType(UIReturnKeyType t) { returnKeyType_ = t; }
    void setDelegate(const std::shared_ptr<UITextViewDelegate>& d) { delegate_ = d; }
    std::shared_ptr<UITextViewDelegate> delegate() const { return delegate_.lock(); }
    bool isEditing() const { return editing_; }
    // Text inset as on the platform: 8 points above and below, 5 at the sides.
    static constexpr CGFloat kInsetV = 8, kInsetH = 5;

    // A read-only view (editable_ false) never becomes first responder, so it never takes typing.
    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    bool hasText() const override { return !text_.empty(); }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    // Return inserts a newline through insertText, so the delegate sees it like any typed text.
    void returnKey() override { insertText("\n"); }

    // An empty override, so a touch-down does nothing here; the work happens in touchesEnded.
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override {}
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void drawRect(CGContext& context, CGRect rect) override;
    std::string visibleText() const override { return text_; }

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    // range is counted in UTF-16 units, as in shouldChangeTextInRange.
    void replace(NSRange range, const std::string& text);
    std::string text_;
    std::shared_ptr<UIFont> font_;
    std::shared_ptr<UIColor> textColor_;
    NSTextAlignment alignment_ = NSTextAlignmentLeft;
    bool editable_ = true, selectable_ = true, scrollEnabled_ = true, editing_ = false;
    UIKeyboardType keyboardType_ = UIKeyboardTypeDefault;
    UIReturnKeyType returnKeyType_ = UIReturnKeyDefault;
    std::weak_ptr<UITextViewDelegate> delegate_;
};
