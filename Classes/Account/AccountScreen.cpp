/*
 * Holds the helpers that the account screens share. Texts pick their language from the user
 * settings, and alerts are shown as soon as they are made. Plain values go to user defaults,
 * synchronized after each write, while passwords go to the keychain. The layout builders use fixed
 * points on a 320-point-wide form, where rows and buttons start at x 30 and are 261 wide.
 * letLowestViewShow measures the subviews already in the scroll view, so it belongs after a form's
 * views are added.
 */
#include "Account/AccountScreen.h"

#include <algorithm>
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UIScreen.h"
#include "Foundation/Keychain.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSUserDefaults.h"
#include "UIKit/UIAlertView.h"
#include "Common/Service/Settings/UserSqlList.h"

namespace account {

// Any language value other than 1 gives English.
bool chinese() { return UserSqlList::shareUserSqlList()->m_language() == 1; }

std::string tr(const std::string& zh, const std::string& en) { return chinese() ? zh : en; }

std::shared_ptr<UIAlertView> alert(const std::string& title, const std::string& message,
                                   const std::shared_ptr<UIAlertViewDelegate>& delegate, const std::string& cancel,
                                   const std::vector<std::string>& others, long tag) {
    auto view = std::make_shared<UIAlertView>(title, message, delegate, cancel, others);
    view->setTag(tag);
    view->show();
    return view;
}

void tipAlert(const std::string& zhMessage, const std::string& enMessage) {
    // The title and message follow the language, but the button reads "OK" in both.
    alert(tr("提示", "tips"), tr(zhMessage, enMessage), nullptr, "OK");
}

void timeoutAlert() { showRequestTimeoutAlert(); }

void storeDefault(const std::string& key, const std::string& value) {
    auto& defaults = NSUserDefaults::standardUserDefaults();
    defaults.setObject(value, key);
    defaults.synchronize();
}

void forgetRoadToken() {
    auto& defaults = NSUserDefaults::standardUserDefaults();
    defaults.removeObjectForKey("received_token");
    defaults.synchronize();
}

void storePassword(const std::string& key, const std::string& password) {
    // A failed keychain write is only logged, and the caller is not told.
    if (!Keychain::shared().setStringForItem(key, password)) NSLog("the password could not be kept");
}

std::string storedText(const std::string& key) {
    // An absent key and a stored empty string both come back as an empty string.
    return NSUserDefaults::standardUserDefaults().stringForKey(key).value_or("");
}

// As with storedText, a missing keychain item reads as an empty string.
std::string storedPassword(const std::string& key) { return Keychain::shared().stringForItem(key).value_or(""); }

std::shared_ptr<UITextField> addEntryRow(const std::shared_ptr<UIView>& parent, size_t row, const std::string& placeholder,
                                         bool secure, std::shared_ptr<UIImageView>& rowView) {
    // Rows are 43 points apart from y 14. Row 0 is at 14 and row 2 at 100, each 31 high, which
    // leaves 12 points between rows.
    rowView = std::make_shared<UIImageView>(CGRectMake(30, 14 + 43 * static_cast<CGFloat>(row), 261, 31));
    rowView->setImage(UIImage::imageNamed("kq_profile_bg.png"));
    rowView->setBackgroundColor(UIColor::clearColor());
    // UIKit image views ignore touches by default, so this lets taps reach the field inside.
    rowView->setUserInteractionEnabled(true);
    parent->addSubview(rowView);
    auto field = std::make_shared<UITextField>(CGRectMake(15, 0, 246, 31));
    field->setBorderStyle(UITextBorderStyleNone);
    field->setTextColor(UIColor::blackColor());
    field->setFont(UIFont::systemFontOfSize(12));
    field->setContentVerticalAlignment(UIControlContentVerticalAlignmentCenter);
    field->setPlaceholder(placeholder);
    // Passwords are not shown as they are typed.
    field->setSecureTextEntry(secure);
    rowView->addSubview(field);
    return field;
}

std::shared_ptr<UIButton> addDoneButtonAndPicture(const std::shared_ptr<UIView>& parent, double y, double bottom) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(30, y, 261, 31));
    button->setBackgroundImage(UIImage::imageNamed("kq_profile_btn.png"), UIControlStateNormal);
    button->setTitle("改好了", UIControlStateNormal);
    button->titleLabel()->setFont(UIFont::systemFontOfSize(12));
    parent->addSubview(button);
    // A positive bottom below the parent's height lifts the picture. With a parent 568 high and
    // bottom 455, the picture's top is 455 - 87 = 368. A zero, negative or larger bottom keeps the
    // parent's full height.
    const double height = bottom > 0 ? std::min<double>(bottom, parent->frame().size.height) : parent->frame().size.height;
    // The picture's top is 87 points above that bottom, so its 43-point height ends 44 points
    // above it.
    auto picture = std::make_shared<UIImageView>(CGRectMake(44, height - 87, 217, 43));
    picture->setImage(UIImage::imageNamed("kq_feedback_kq.png"));
    parent->addSubview(picture);
    return button;
}

std::shared_ptr<UIButton> addButtonPromiseAndPicture(const std::shared_ptr<UIView>& parent, double y,
                                                     const std::string& title) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(CGRectMake(30, y, 261, 31));
    button->setTitle(title, UIControlStateNormal);
    button->titleLabel()->setFont(UIFont::systemFontOfSize(12));
    button->setBackgroundImage(UIImage::imageNamed("kq_profile_btn.png"), UIControlStateNormal);
    parent->addSubview(button);
    // The promise starts 41 below the button's top, 10 under its bottom. The picture at y + 92
    // then starts 20 under the promise's bottom.
    auto promise = std::make_shared<UILabel>(CGRectMake(0, y + 41, 320, 31));
    promise->setText("我们向您承诺，您填写的资料我们绝对保密!");
    promise->setFont(UIFont::systemFontOfSize(15));
    promise->setTextColor(UIColor::blackColor());
    promise->setTextAlignment(NSTextAlignmentCenter);
    promise->setBackgroundColor(UIColor::clearColor());
    parent->addSubview(promise);
    auto picture = std::make_shared<UIImageView>(CGRectMake(44, y + 92, 217, 43));
    picture->setImage(UIImage::imageNamed("kq_feedback_kq.png"));
    parent->addSubview(picture);
    return button;
}

CGFloat visibleFormHeight() {
    // Measured from the screen and the fixed bar heights, not from the view's bounds.
    return UIScreen::mainScreen().bounds().size.height - UINavigationBar::kStatusBarHeight - UINavigationBar::kHeight;
}

void letLowestViewShow(UIScrollView& scroll, CGFloat visibleHeight) {
    constexpr CGFloat kMargin = 8;
    CGFloat lowest = 0;
    // Only direct subviews count, and lowest stays 0 when there are none.
    for (const auto& v : scroll.subviews()) lowest = std::max(lowest, CGRectGetMaxY(v->frame()));
    const CGFloat frameHeight = scroll.frame().size.height;
    // Nothing changes while the lowest view plus the margin fits inside both the frame and the
    // visible height.
    if (lowest + kMargin <= std::min(frameHeight, visibleHeight)) return;
    // The part of the scroll view under the visible area's bottom edge is scrolled past as well.
    CGSize content = scroll.contentSize();
    // The content only grows, since a larger existing height is kept. For example, a frame of 568,
    // a visible height of 504 and a lowest edge at 520 give 520 + 8 + 64 = 592. Scrolling the
    // extra 24 then brings the lowest edge to 496, with its margin ending at the visible bottom.
    content.height = std::max(content.height, lowest + kMargin + std::max<CGFloat>(0, frameHeight - visibleHeight));
    scroll.setContentSize(content);
    scroll.setScrollEnabled(true);
}

}  // namespace account
