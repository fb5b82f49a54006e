/*
 * Builds the login page and runs a two-step login. The typed number and password go out as
 * VerifyAccount, and a success sends GetStore. A reply carrying a first store records the login in
 * user defaults and the keychain before the delegate is told. On 480-point screens the page slides
 * up while a field is being edited.
 */
#include "AppShell/RootViewController.h"
#include <cmath>
#include "Account/ForgetPasswordViewController.h"
#include "Account/Register_1_ViewController.h"
#include "Foundation/Keychain.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "Common/Additions/NSDictionary+KQLibraries.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "Common/Service/SoapEnvelope.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "Common/Service/Settings/UserSqlList.h"

namespace {
// A one-button alert with no delegate, so dismissing it triggers nothing.
void alertWithOK(const std::string& title, const std::string& message) {
    std::make_shared<UIAlertView>(title, message, nullptr, "OK")->show();
}
}  // namespace

// A language setting of 1 selects the Chinese texts; any other value gives English.
bool RootViewController::isChinese() { return UserSqlList::shareUserSqlList()->m_language() == 1; }

// Short means within one point of 480, the only height at which editing lifts the page.
bool RootViewController::onShortScreen() const {
    return std::fabs(UIScreen::mainScreen().bounds().size.height - 480) <= 1;
}

void RootViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    initUI();
}

void RootViewController::viewWillAppear(bool animated) {
    BaseViewController_iPhone::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
}

void RootViewController::initUI() {
    const bool zh = isChinese();
    const CGFloat screenHeight = UIScreen::mainScreen().bounds().size.height;
    // The background covers 480 points on 480-point screens and 568 on every other height.
    const CGFloat pageHeight = screenHeight == 480 ? 480 : 568;
    auto page = view();

    auto background = std::make_shared<UIImageView>(CGRectMake(0, 0, 320, pageHeight));
    background->setBackgroundColor(colorFromHexString("#f2f2f2"));
    page->addSubview(background);

    auto logo = std::make_shared<UIImageView>(CGRectMake(115, 109, 91, 54));
    logo->setImage(UIImage::imageNamed("kq_login_logo.png"));
    page->addSubview(logo);

    // Each input box is an image with touches turned on, or the text field placed inside it would
    // never receive taps.
    auto makeBox = [&](CGFloat y) {
        auto box = std::make_shared<UIImageView>(CGRectMake(32, y, 257, 30));
        box->setImage(UIImage::imageNamed("kq_login_input.png"));
        box->setBackgroundColor(UIColor::clearColor());
        box->setUserInteractionEnabled(true);
        page->addSubview(box);
        return box;
    };
    auto makeField = [&](const std::shared_ptr<UIView>& box, const std::string& placeholder) {
        // The frame is in the box's coordinates, so the field starts 13 points inside the 30-point
        // box.
        auto field = std::make_shared<UITextField>(CGRectMake(13, 0, 257, 30));
        field->setBorderStyle(UITextBorderStyleNone);
        field->setFont(UIFont::systemFontOfSize(13));
        field->setPlaceholder(placeholder);
        field->setContentVerticalAlignment(UIControlContentVerticalAlignmentCenter);
        field->setDelegate(sharedAs<RootViewController>());
        box->addSubview(field);
        return field;
    };

    auto userBox = makeBox(215);
    firstTextField_ = makeField(userBox, zh ? "请输入用户名" : "mobile number");
    firstTextField_->setKeyboardType(UIKeyboardTypePhonePad);
    // The number kept by the last login that reached a store is filled in; a missing or empty
    // entry leaves the placeholder.
    if (auto user = NSUserDefaults::standardUserDefaults().stringForKey("USER"); user && !user->empty()) {
        firstTextField_->setText(*user);
    }

    auto passwordBox = makeBox(260);
    secondTextField_ = makeField(passwordBox, zh ? "请输入密码" : "password");
    secondTextField_->setSecureTextEntry(true);

    auto login = UIButton::buttonWithType(UIButtonTypeCustom);
    login->setFrame(CGRectMake(32, 302, 257, 30));
    login->setBackgroundImage(UIImage::imageNamed("kq_login_btn.png"), UIControlStateNormal);
    login->setTitle(zh ? "登录" : "Log in", UIControlStateNormal);
    login->titleLabel()->setFont(UIFont::systemFontOfSize(16));
    login->addTarget(sharedAs<RootViewController>(), &RootViewController::onEnterMainView, UIControlEventTouchUpInside);
    page->addSubview(login);

    // Links are labels with tap recognizers, so user interaction must be turned on for them to
    // react.
    auto makeLink = [&](CGRect frame, const std::string& text, void (RootViewController::*action)()) {
        auto label = std::make_shared<UILabel>(frame);
        label->setText(text);
        label->setFont(UIFont::systemFontOfSize(11));
        label->setTextAlignment(NSTextAlignmentRight);
        label->setTextColor(UIColor::blackColor());
        label->setBackgroundColor(UIColor::clearColor());
        label->setUserInteractionEnabled(true);
        label->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(sharedAs<RootViewController>(), action));
        page->addSubview(label);
    };
    makeLink(CGRectMake(166, 345, 46, 11), zh ? "立即注册" : "Register", &RootViewController::onEnterRegisterView);
    makeLink(CGRectMake(243, 345, 47, 12), zh ? "忘记密码" : "Forgot the password", &RootViewController::resetPassword);

    auto version = std::make_shared<UILabel>(CGRectMake(0, pageHeight - 30, 320, 13));
    version->setText("V " + NSBundle::mainBundle().shortVersionString() + " for iOS");
    version->setFont(UIFont::boldSystemFontOfSize(12));
    version->setTextColor(colorFromHexString("#c9c9c9"));
    version->setTextAlignment(NSTextAlignmentCenter);
    version->setBackgroundColor(UIColor::clearColor());
    page->addSubview(version);

    // A tap anywhere else on the page ends editing through onClick.
    page->addGestureRecognizer(
        std::make_shared<UITapGestureRecognizer>(sharedAs<RootViewController>(), &RootViewController::onClick));
}

void RootViewController::onEnterMainView() { onNext(); }

bool RootViewController::checkTel(const std::string& tel) {
    // Only emptiness is checked; any non-empty text passes as a number.
    if (!tel.empty()) return true;
    const bool zh = isChinese();
    alertWithOK(zh ? "提示" : "tips", zh ? "请输入号码 !" : "Enter your mobile number!");
    return false;
}

void RootViewController::onNext() {
    // The number is checked before the password, so an empty form reports only the missing number.
    if (!checkTel(firstTextField_->text())) return;
    if (secondTextField_->text().empty()) {
        const bool zh = isChinese();
        alertWithOK(zh ? "提示" : "tips", zh ? "密码不能为空!" : "Enter your password!");
        return;
    }
    sendLoginRequest();
}

void RootViewController::sendLoginRequest() {
    NSNotificationCenter::defaultCenter().postNotificationName("HUD_SHOW_NOTIFICATION");
    // The sent values are kept apart from the fields, so what is stored after success is what the
    // server checked, even if the fields change meanwhile.
    sentUser_ = firstTextField_->text();
    sentPassword_ = secondTextField_->text();
    Json params = Json::object();
    params["username"] = sentUser_;
    params["password"] = sentPassword_;
    // The push token is added only when one has been stored.
    if (auto token = NSUserDefaults::standardUserDefaults().stringForKey("push_token")) params["xg_token"] = *token;
    setRunningRequest(startServiceRequest("VerifyAccount", kLoginTag, params));
}

void RootViewController::sendGetStoreRequest() {
    setRunningRequest(startServiceRequest("GetStore", kGetStoreTag, nullptr));
}

void RootViewController::netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request,
                                            const std::string& result, const std::string& responseData) {
    // A login's reply leaves its token whatever its code, before the code is acted on: a 40104
    // renews from it.
    if (request->tag() == kLoginTag) keepLoginToken(serviceResult(responseData));
    ServiceRequestKit::netRequestFinished(request, result, responseData);
}

void RootViewController::keepLoginToken(const Json& result) {
    // Nothing is kept when data is missing, not an object, or empty. When data has no
    // access_token, an empty Json replaces the kept token, so an older token does not outlive a
    // newer login reply.
    const Json* data = valueForKey(result, "data");
    if (!data || !data->is_object() || data->empty()) return;
    const Json* token = valueForKey(*data, "access_token");
    auto& defaults = NSUserDefaults::standardUserDefaults();
    defaults.setObject(token ? *token : Json(), "received_token");
    defaults.synchronize();
}

void RootViewController::requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    // A login success only starts the store lookup; the login is recorded when GetStore succeeds.
    // Replies with any other tag are ignored.
    if (request->tag() == kLoginTag) {
        sendGetStoreRequest();
        return;
    }
    if (request->tag() != kGetStoreTag) return;
    // Only the first entry of data.store counts. For example, data.store = [] leaves store null
    // and shows the no-store alert.
    const Json* store = valueForKeyPath(result, "data.store.0");
    // Without a store there is nothing to log in to: the page stays and nothing is stored.
    if (!store || !store->is_object()) {
        showNoStoreAlert(result);
        return;
    }
    auto& defaults = NSUserDefaults::standardUserDefaults();
    // ISLOGIN, USER and SHOPID are written and flushed together; SHOPID keeps its previous value
    // when the store has no id.
    defaults.setBool(true, "ISLOGIN");
    defaults.setObject(sentUser_, "USER");
    if (const Json* id = valueForKey(*store, "id")) defaults.setObject(*id, "SHOPID");
    defaults.synchronize();
    // A keychain failure is only logged, and the login still completes.
    if (!Keychain::shared().setStringForItem("PASSWORD", sentPassword_)) NSLog("the password could not be kept");
    // The password typed here is the one that holds; a pending one from a lost answer is moot.
    Keychain::shared().removeItem(kPendingPasswordItem);
    // The delegate hears of the login only after every storing step has run.
    if (auto d = delegate()) d->loginViewControllerDidLogin(this);
}

void RootViewController::requestRefused(const std::shared_ptr<NetWebServiceRequest>&, const Json& result) {
    // The server's message is shown as it is; an absent message gives an empty text.
    showMessageAlert(textOrEmpty(valueForKey(result, "message")));
}

void RootViewController::showNoStoreAlert(const Json& result) {
    const bool zh = isChinese();
    std::string message = textOrEmpty(valueForKey(result, "message"));
    // The server's message wins; the fixed text covers a reply that has none.
    if (message.empty()) message = zh ? "您还没有店铺，无法登录!" : "There is no store for this account!";
    alertWithOK(zh ? "提示" : "tips", message);
}

void RootViewController::netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError& error) {
    // A failure of either request hides the overlay and reports a timeout, whatever the error.
    NSNotificationCenter::defaultCenter().postNotificationName("HUD_HIDDEN_NOTIFICATION");
    const bool zh = isChinese();
    alertWithOK(zh ? "提示" : "tips", zh ? "您的网络请求超时!" : "Network request timeout!");
}

void RootViewController::resetPassword() {
    // The recovery screen receives the typed number, so a number is required first. The screen
    // opens modally in its own navigation stack, and only when this page sits in one.
    if (!checkTel(firstTextField_->text())) return;
    auto forget = std::make_shared<ForgetPasswordViewController>();
    forget->setTel(firstTextField_->text());
    auto nav = std::make_shared<UINavigationController>(forget);
    if (auto own = navigationController()) own->presentViewController(nav, true);
}

void RootViewController::onEnterRegisterView() {
    // Registration needs no number and opens modally in its own navigation stack.
    auto reg = std::make_shared<Register_1_ViewController>();
    auto nav = std::make_shared<UINavigationController>(reg);
    if (auto own = navigationController()) own->presentViewController(nav, true);
}

void RootViewController::moveViewTo(CGFloat y) {
    auto page = view();
    // Over 0.3 seconds only the page's vertical origin changes; x, width and height stay as they
    // are.
    UIView::animateWithDuration(0.3, [page, y] {
        CGRect f = page->frame();
        f.origin.y = y;
        page->setFrame(f);
    });
}

void RootViewController::textFieldDidBeginEditing(const std::shared_ptr<UITextField>&) {
    // Lifting by 80 moves the boxes at 215 and 260 to 135 and 180 on screen.
    if (onShortScreen()) moveViewTo(-80);
}

// The page returns to 0 on any screen; on taller screens, which are never lifted, this changes
// nothing.
void RootViewController::textFieldDidEndEditing(const std::shared_ptr<UITextField>&) { moveViewTo(0); }

bool RootViewController::textFieldShouldReturn(const std::shared_ptr<UITextField>& textField) {
    if (onShortScreen()) moveViewTo(0);
    return textField->resignFirstResponder();
}

void RootViewController::onClick() {
    // Both fields resign, since the tap does not tell which one is being edited.
    if (onShortScreen()) moveViewTo(0);
    firstTextField_->resignFirstResponder();
    secondTextField_->resignFirstResponder();
}
