/*
 * Declares a single-line editable text field, the key-input interface that feeds it typed text,
 * and the range type and helper used for text edits. Text arrives through UIKeyInput's insertText,
 * deleteBackward and returnKey. The field offers each change to a weakly held delegate as an
 * NSRange counted in UTF-16 units, although text_ itself is UTF-8. Becoming and resigning first
 * responder is also offered to the delegate, and the hooks mark editing_. Most looks setters store
 * the value and call setNeedsDisplay or setNeedsLayout, so drawing and layout pick the change up
 * on the next pass.
 */
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIControl.h"
#include "UIKit/UIImage.h"

// A span of a text in UTF-16 units, as the platform counts.
struct NSRange {
    // location and length are counted in UTF-16 units, not bytes of the UTF-8 string.
    size_t location = 0;
    size_t length = 0;
    // Defaulted comparison: two ranges are equal when both location and length match.
    bool operator==(const NSRange&) const = default;
};
// Example: NSMakeRange(3, 2) covers UTF-16 units 3 and 4.
inline NSRange NSMakeRange(size_t location, size_t length) { return {location, length}; }

// Replaces a UTF-16 range of a UTF-8 text; a range past the end is clamped.
std::string stringByReplacingCharactersInRange(const std::string& text, NSRange range, const std::string& replacement);

enum UITextBorderStyle { UITextBorderStyleNone, UITextBorderStyleLine, UITextBorderStyleBezel, UITextBorderStyleRoundedRect };
enum UITextFieldViewMode { UITextFieldViewModeNever, UITextFieldViewModeWhileEditing, UITextFieldViewModeUnlessEditing,
                           UITextFieldViewModeAlways };
enum UIKeyboardType { UIKeyboardTypeDefault, UIKeyboardTypeASCIICapable, UIKeyboardTypeNumbersAndPunctuation,
                      UIKeyboardTypeURL, UIKeyboardTypeNumberPad, UIKeyboardTypePhonePad, UIKeyboardTypeNamePhonePad,
                      UIKeyboardTypeEmailAddress, UIKeyboardTypeDecimalPad };
enum UIReturnKeyType { UIReturnKeyDefault, UIReturnKeyGo, UIReturnKeyGoogle, UIReturnKeyJoin, UIReturnKeyNext,
                       UIReturnKeyRoute, UIReturnKeySearch, UIReturnKeySend, UIReturnKeyYahoo, UIReturnKeyDone };
enum UITextAutocapitalizationType { UITextAutocapitalizationTypeNone, UITextAutocapitalizationTypeWords,
                                    UITextAutocapitalizationTypeSentences, UITextAutocapitalizationTypeAllCharacters };
enum UITextAutocorrectionType { UITextAutocorrectionTypeDefault, UITextAutocorrectionTypeNo, UITextAutocorrectionTypeYes };

class UITextField;

// Every default answer allows the action, so a delegate overrides only what it wants to refuse or
// observe.
class UITextFieldDelegate {
public:
    virtual ~UITextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(const std::shared_ptr<UITextField>& textField) { return true; }
    virtual void textFieldDidBeginEditing(const std::shared_ptr<UITextField>& textField) {}
    virtual bool textFieldShouldEndEditing(const std::shared_ptr<UITextField>& textField) { return true; }
    virtual void textFieldDidEndEditing(const std::shared_ptr<UITextField>& textField) {}
    // range is in UTF-16 units, like NSRange everywhere in this file; returning false refuses the
    // edit.
    virtual bool shouldChangeCharactersInRange(const std::shared_ptr<UITextField>& textField, NSRange range,
                                               const std::string& replacementString) { return true; }
    virtual bool textFieldShouldClear(const std::shared_ptr<UITextField>& textField) { return true; }
    virtual bool textFieldShouldReturn(const std::shared_ptr<UITextField>& textField) { return true; }
};

// Each notification name is a string equal to its constant's name.
inline constexpr const char* UITextFieldTextDidBeginEditingNotification = "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* UITextFieldTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";
inline constexpr const char* UITextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";

// Typing goes through insertText / deleteBackward / returnKey (the keyboard, hosts and tests).
class UIKeyInput {
public:
    // Implemented by both the text field and the text view, so one typing source can drive either
    // one.
    virtual ~UIKeyInput() = default;
    virtual bool hasText() const = 0;
    virtual void insertText(const std::string& text) = 0;
    virtual void deleteBackward() = 0;
    virtual void returnKey() = 0;
    // Implementers that store a keyboard type override this; the default is the plain keyboard.
    virtual UIKeyboardType keyboardType() const { return UIKeyboardTypeDefault; }
};

// Acts both as a control (touch handling, responder) and as a key-input target.
class UITextField : public UIControl, public UIKeyInput {
public:
    explicit UITextField(CGRect frame = CGRectZero);

    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& p) { placeholder_ = p; setNeedsDisplay(); }
    std::shared_ptr<UIFont> font() const { return font_; }
    // A null font falls back to the 12-point system font, so font_ is never left null by this
    // setter.
    void setFont(const std::shared_ptr<UIFont>& f) { font_ = f ? f : UIFont::systemFontOfSize(12); setNeedsDisplay(); }
    std::shared_ptr<UIColor> textColor() const { return textColor_; }
    // A null color falls back to black.
    void setTextColor(const std::shared_ptr<UIColor>& c) { textColor_ = c ? c : UIColor::blackColor(); setNeedsDisplay(); }
    NSTextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(NSTextAlignment a) { alignment_ = a; setNeedsDisplay(); }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool s) { secure_ = s; setNeedsDisplay(); }
    // Overrides UIKeyInput's default with the stored keyboard type.
    UIKeyboardType keyboardType() const override { return keyboardType_; }
    void setKeyboardType(UIKeyboardType t) { keyboardType_ = t; }
    UIReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(UIReturnKeyType t) { returnKeyType_ = t; }
    // Autocapitalization and autocorrection are only stored here; neither has a getter.
    void setAutocapitalizationType(UITextAutocapitalizationType t) { autocapitalization_ = t; }
    void setAutocorrectionType(UITextAutocorrectionType t) { autocorrection_ = t; }
    UITextFieldViewMode clearButtonMode() const { return clearButtonMode_; }
    void setClearButtonMode(UITextFieldViewMode m) { clearButtonMode_ = m; setNeedsDisplay(); }
    UITextBorderStyle borderStyle() const { return borderStyle_; }
    void setBorderStyle(UITextBorderStyle s);
    std::shared_ptr<UIView> leftView() const { return leftView_; }
    void setLeftView(const std::shared_ptr<UIView>& v);
    UITextFieldViewMode leftViewMode() const { return leftViewMode_; }
    void setLeftViewMode(UITextFieldViewMode m) { leftViewMode_ = m; setNeedsLayout(); }
    std::shared_ptr<UIView> rightView() const { return rightView_; }
    void setRightView(const std::shared_ptr<UIView>& v);
    UITextFieldViewMode rightViewMode() const { return rightViewMode_; }
    void setRightViewMode(UITextFieldViewMode m) { rightViewMode_ = m; setNeedsLayout(); }
    std::shared_ptr<UIImage> background() const { return background_; }
    void setBackground(const std::shared_ptr<UIImage>& b) { background_ = b; setNeedsDisplay(); }
    bool clearsOnBeginEditing() const { return clearsOnBeginEditing_; }
    void setClearsOnBeginEditing(bool c) { clearsOnBeginEditing_ = c; }
    bool adjustsFontSizeToFitWidth() const { return adjustsFontSizeToFitWidth_; }
    void setAdjustsFontSizeToFitWidth(bool a) { adjustsFontSizeToFitWidth_ = a; }
    bool isEditing() const { return editing_; }

    // Held weakly; delegate() returns nullptr once the owner has released it.
    void setDelegate(const std::shared_ptr<UITextFieldDelegate>& d) { delegate_ = d; }
    std::shared_ptr<UITextFieldDelegate> delegate() const { return delegate_.lock(); }

    // Responder.
    bool canBecomeFirstResponder() const override;
    // The delegate's textFieldShouldBeginEditing and textFieldShouldEndEditing can refuse these
    // changes.
    bool becomeFirstResponder() override;
    bool canResignFirstResponder() const override;
    bool resignFirstResponder() override;

    // Typing at the end of the text, each change offered to the delegate first.
    bool hasText() const override { return !text_.empty(); }
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void returnKey() override;
    // The clear button (when shown).
    void clearText();

    // Each layout rectangle is computed from the bounds given, so callers can ask for any size,
    // not only the current one.
    CGRect textRectForBounds(CGRect bounds) const;
    CGRect clearButtonRectForBounds(CGRect bounds) const;
    CGRect leftViewRectForBounds(CGRect bounds) const;
    CGRect rightViewRectForBounds(CGRect bounds) const;
    // The answer depends on clearButtonMode_ and on whether the field is editing.
    bool showsClearButton() const;
    // What is drawn for the text: dots for secure entry.
    std::string displayedText() const;

    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void layoutSubviews() override;
    void drawRect(CGContext& context, CGRect rect) override;
    // Shows the placeholder when the text is empty; otherwise it shows displayedText, so a secure
    // field exposes dots rather than its contents.
    std::string visibleText() const override { return text_.empty() ? placeholder_ : displayedText(); }

protected:
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;

private:
    // Maps a view mode such as WhileEditing or UnlessEditing to yes or no for the current editing_
    // state.
    bool shows(UITextFieldViewMode m) const;
    // The private edit step; range is in UTF-16 units, like the delegate's range.
    void replace(NSRange range, const std::string& replacement);
    std::string text_, placeholder_;
    std::shared_ptr<UIFont> font_;
    std::shared_ptr<UIColor> textColor_;
    NSTextAlignment alignment_ = NSTextAlignmentLeft;
    bool secure_ = false;
    UIKeyboardType keyboardType_ = UIKeyboardTypeDefault;
    UIReturnKeyType returnKeyType_ = UIReturnKeyDefault;
    UITextAutocapitalizationType autocapitalization_ = UITextAutocapitalizationTypeSentences;
    UITextAutocorrectionType autocorrection_ = UITextAutocorrectionTypeDefault;
    UITextFieldViewMode clearButtonMode_ = UITextFieldViewModeNever;
    UITextBorderStyle borderStyle_ = UITextBorderStyleNone;
    std::shared_ptr<UIView> leftView_, rightView_;
    UITextFieldViewMode leftViewMode_ = UITextFieldViewModeNever, rightViewMode_ = UITextFieldViewModeNever;
    std::shared_ptr<UIImage> background_;
    bool clearsOnBeginEditing_ = false;
    bool adjustsFontSizeToFitWidth_ = false;
    // True between didBecomeFirstResponder and didResignFirstResponder.
    bool editing_ = false;
    std::weak_ptr<UITextFieldDelegate> delegate_;
};
