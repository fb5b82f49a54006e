#pragma once
#include <memory>
#include "Foundation/NSObject.h"
#include "UIKit/UIEvent.h"

class UIResponder : public NSObject {
public:
    ~UIResponder() override;

    // Views answer their view controller or superview; controllers their view's superview.
    virtual UIResponder* nextResponder() const { return nullptr; }

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool canResignFirstResponder() const { return true; }
    // One first responder at a time: the previous one must agree to resign.
    virtual bool becomeFirstResponder();
    virtual bool resignFirstResponder();
    bool isFirstResponder() const;
    static std::shared_ptr<UIResponder> currentFirstResponder();

    // By default a touch goes on to the next responder, as on the platform.
    virtual void touchesBegan(const UITouchSet& touches, UIEvent* event);
    virtual void touchesMoved(const UITouchSet& touches, UIEvent* event);
    virtual void touchesEnded(const UITouchSet& touches, UIEvent* event);
    virtual void touchesCancelled(const UITouchSet& touches, UIEvent* event);

protected:
    // Hooks around the change of first responder (the keyboard follows them).
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}
};
