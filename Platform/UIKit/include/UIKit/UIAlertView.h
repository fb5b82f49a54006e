#pragma once
#include <memory>
#include <string>
#include <vector>
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

class UIAlertView;

class UIAlertViewDelegate {
public:
    virtual ~UIAlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(const std::shared_ptr<UIAlertView>& alertView, long buttonIndex) {}
    virtual void willPresentAlertView(const std::shared_ptr<UIAlertView>& alertView) {}
    virtual void didPresentAlertView(const std::shared_ptr<UIAlertView>& alertView) {}
    virtual void willDismissWithButtonIndex(const std::shared_ptr<UIAlertView>& alertView, long buttonIndex) {}
    virtual void didDismissWithButtonIndex(const std::shared_ptr<UIAlertView>& alertView, long buttonIndex) {}
    virtual void alertViewCancel(const std::shared_ptr<UIAlertView>& alertView) {}
};

// What an alert and an action sheet share: the button titles, the delegate, the list of those on
// screen and what a press and a dismissal do. `Self` is the alert or the sheet, `Delegate` its delegate.
template <class Self, class Delegate>
class UIButtonModal : public UIView {
public:
    std::shared_ptr<Delegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<Delegate>& d) { delegate_ = d; }
    std::string buttonTitleAtIndex(long index) const;
    long numberOfButtons() const { return static_cast<long>(buttons_.size()); }
    long cancelButtonIndex() const { return cancelIndex_; }
    void setCancelButtonIndex(long i) { cancelIndex_ = i; }
    bool isVisible() const { return visible_; }

    // What a tap on a button does: clickedButtonAtIndex, then the dismissal.
    void pressButtonAtIndex(long index);
    void dismissWithClickedButtonIndex(long index, bool animated);

protected:
    explicit UIButtonModal(const std::shared_ptr<Delegate>& delegate);
    // Oldest first.
    static std::vector<std::shared_ptr<Self>>& onScreen();
    static void dismissAllOnScreen();
    // Marks it shown and adds it to the list on screen.
    void appear();
    // A button that presses `index` when tapped.
    std::shared_ptr<UIButton> makeButton(long index, CGRect frame, const std::shared_ptr<UIColor>& color,
                                         const std::shared_ptr<UIFont>& font);
    std::shared_ptr<Self> self();

    std::vector<std::string> buttons_;
    long cancelIndex_ = -1;
    bool visible_ = false;
    std::vector<std::shared_ptr<NSObject>> holders_;

private:
    std::weak_ptr<Delegate> delegate_;
};

// A real view over the key window: a dimmed layer and a centred white box with the title, the
// message and the buttons. The cancel button is index 0 when there is one; the others follow.
class UIAlertView : public UIButtonModal<UIAlertView, UIAlertViewDelegate> {
public:
    UIAlertView(const std::string& title, const std::string& message, const std::shared_ptr<UIAlertViewDelegate>& delegate,
                const std::string& cancelButtonTitle, const std::vector<std::string>& otherButtonTitles = {});

    const std::string& title() const { return title_; }
    void setTitle(const std::string& t) { title_ = t; }
    const std::string& message() const { return message_; }
    void setMessage(const std::string& m) { message_ = m; }
    long addButtonWithTitle(const std::string& title);
    long firstOtherButtonIndex() const;

    void show();

    // The alerts on screen, oldest first (tests read and press them).
    static std::vector<std::shared_ptr<UIAlertView>> visibleAlerts();
    static std::shared_ptr<UIAlertView> topAlert();
    static void dismissAll();

    CGRect boxFrame() const;
    void layoutSubviews() override;
    std::string visibleText() const override { return title_ + "\n" + message_; }

private:
    void build();
    std::string title_, message_;
    std::shared_ptr<UIView> box_;
};

class UIActionSheet;

class UIActionSheetDelegate {
public:
    virtual ~UIActionSheetDelegate() = default;
    virtual void clickedButtonAtIndex(const std::shared_ptr<UIActionSheet>& actionSheet, long buttonIndex) {}
    virtual void willDismissWithButtonIndex(const std::shared_ptr<UIActionSheet>& actionSheet, long buttonIndex) {}
    virtual void didDismissWithButtonIndex(const std::shared_ptr<UIActionSheet>& actionSheet, long buttonIndex) {}
    virtual void actionSheetCancel(const std::shared_ptr<UIActionSheet>& actionSheet) {}
};

// A sheet of buttons from the bottom of the window. Indexes: the destructive button first, then the
// others, then the cancel button.
class UIActionSheet : public UIButtonModal<UIActionSheet, UIActionSheetDelegate> {
public:
    UIActionSheet(const std::string& title, const std::shared_ptr<UIActionSheetDelegate>& delegate,
                  const std::string& cancelButtonTitle, const std::string& destructiveButtonTitle,
                  const std::vector<std::string>& otherButtonTitles = {});

    const std::string& title() const { return title_; }
    long addButtonWithTitle(const std::string& title);
    long destructiveButtonIndex() const { return destructiveIndex_; }
    void setDestructiveButtonIndex(long i) { destructiveIndex_ = i; }
    long firstOtherButtonIndex() const;

    void showInView(const std::shared_ptr<UIView>& view);

    static std::vector<std::shared_ptr<UIActionSheet>> visibleSheets();
    static std::shared_ptr<UIActionSheet> topSheet();
    static void dismissAll();

    CGRect sheetFrame() const;
    void layoutSubviews() override;
    std::string visibleText() const override { return title_; }

private:
    void build();
    std::string title_;
    long destructiveIndex_ = -1;
    std::shared_ptr<UIView> sheet_;
    std::shared_ptr<UIView> cancelBox_;
};

extern template class UIButtonModal<UIAlertView, UIAlertViewDelegate>;
extern template class UIButtonModal<UIActionSheet, UIActionSheetDelegate>;
