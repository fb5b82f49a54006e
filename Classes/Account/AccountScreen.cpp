#include "AccountScreen.h"
#include "Foundation/Keychain.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSUserDefaults.h"
#include "UIKit/UIAlertView.h"
#include "UserSqlList.h"

namespace account {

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
    alert(tr("提示", "tips"), tr(zhMessage, enMessage), nullptr, "OK");
}

void timeoutAlert() { tipAlert("您的网络请求超时!", "Network request timeout!"); }

void storeDefault(const std::string& key, const std::string& value) {
    auto& defaults = NSUserDefaults::standardUserDefaults();
    defaults.setObject(value, key);
    defaults.synchronize();
}

void storePassword(const std::string& key, const std::string& password) {
    if (!Keychain::shared().setStringForItem(key, password)) NSLog("the password could not be kept");
}

std::string storedText(const std::string& key) {
    return NSUserDefaults::standardUserDefaults().stringForKey(key).value_or("");
}

std::string storedPassword(const std::string& key) { return Keychain::shared().stringForItem(key).value_or(""); }

}  // namespace account
