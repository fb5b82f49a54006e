#pragma once
#include <memory>
#include <string>
#include <vector>
#include "UIKit/UITextField.h"
#include "UIKit/UIView.h"

class UIWindow;

inline constexpr const char* UIKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* UIKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* UIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* UIKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* UIKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* UIKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* UIKeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* UIKeyboardAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";

// The on-screen keyboard: a plain key layout whose keys type into the first responder.
class UIKeyboardView : public UIView {
public:
    enum class KeyKind { Character, Delete, Return, Space, Shift, Mode };
    struct Key {
        CGRect rect;
        std::string label;
        KeyKind kind;
    };
    explicit UIKeyboardView(CGRect frame);
    void setKeyboardType(UIKeyboardType type) { type_ = type; setNeedsDisplay(); }
    UIKeyboardType keyboardType() const { return type_; }
    std::vector<Key> keys() const;
    // Presses the key labelled `label` (tests and hosts); false when there is none.
    bool pressKey(const std::string& label);
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override {}
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override;
    void drawRect(CGContext& context, CGRect rect) override;

private:
    void press(const Key& key);
    UIKeyboardType type_ = UIKeyboardTypeDefault;
    bool shifted_ = false;
    bool numbers_ = false;
};

// Shows the keyboard while a text input is first responder, posting the will/did notifications
// with its frame, a duration of 0.25 s and curve 7.
class UIKeyboard {
public:
    static constexpr CGFloat kHeight = 216;
    static constexpr double kAnimationDuration = 0.25;
    static constexpr int kAnimationCurve = 7;
    static UIKeyboard& shared();

    void show(UIWindow* window, UIKeyboardType type);
    // Hides it, unless a text input is taking over from another (the keyboard then stays up).
    void hide();
    // Set by a text input around its becomeFirstResponder.
    bool setHandingOver(bool h) { bool old = handingOver_; handingOver_ = h; return old; }
    bool isVisible() const { return view_ && view_->superviewRaw() != nullptr; }
    std::shared_ptr<UIKeyboardView> view() const { return view_; }
    CGRect frame() const;
    // Fresh state for a test.
    void reset();

private:
    void post(const char* name, CGRect begin, CGRect end);
    std::shared_ptr<UIKeyboardView> view_;
    std::weak_ptr<UIView> window_;
    bool handingOver_ = false;
};
