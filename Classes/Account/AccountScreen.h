#pragma once
// What the account screens share: their texts' language, their alerts and the keeping of passwords.
#include <memory>
#include <string>
#include <vector>
#include "UIKit/UIScrollView.h"

class UIAlertViewDelegate;
class UIAlertView;
class UIButton;
class UIImageView;
class UITextField;
class UIView;

namespace account {

// The texts are Chinese while the settings' language is 1.
bool chinese();
std::string tr(const std::string& zh, const std::string& en);

// An alert with a title, a message and buttons; shown at once and returned.
std::shared_ptr<UIAlertView> alert(const std::string& title, const std::string& message,
                                   const std::shared_ptr<UIAlertViewDelegate>& delegate, const std::string& cancel,
                                   const std::vector<std::string>& others = {}, long tag = 0);
// "提示" with the message and "OK", no delegate.
void tipAlert(const std::string& zhMessage, const std::string& enMessage);
// The common alert of a failed exchange.
void timeoutAlert();

// The user-defaults writes of these screens, each synchronized; passwords go to the keychain.
void storeDefault(const std::string& key, const std::string& value);
// The road token of a walked or abandoned road (registration or forgotten password) is forgotten.
void forgetRoadToken();
void storePassword(const std::string& key, const std::string& password);
std::string storedText(const std::string& key);
std::string storedPassword(const std::string& key);

// The entry row `row` of the profile-style forms: the field picture with its field inside.
std::shared_ptr<UITextField> addEntryRow(const std::shared_ptr<UIView>& parent, size_t row, const std::string& placeholder,
                                         bool secure, std::shared_ptr<UIImageView>& rowView);
// The forms' "改好了" button at `y`, and their picture at the bottom of `parent` (or of the first
// `bottom` points of it, when `parent` reaches further down than what shows).
std::shared_ptr<UIButton> addDoneButtonAndPicture(const std::shared_ptr<UIView>& parent, double y, double bottom = 0);
// The profile and bank-card forms' button titled `title` at `y`, the promise of secrecy under it and
// the picture under that.
std::shared_ptr<UIButton> addButtonPromiseAndPicture(const std::shared_ptr<UIView>& parent, double y,
                                                     const std::string& title);

// The height of what shows of a form under the status and navigation bars (the view is not laid out
// yet when the forms are built).
CGFloat visibleFormHeight();
// A form longer than the `visibleHeight` points of `scroll` that show scrolls down to its lowest view.
void letLowestViewShow(UIScrollView& scroll, CGFloat visibleHeight);

}  // namespace account
