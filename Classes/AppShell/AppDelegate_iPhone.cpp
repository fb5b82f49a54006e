/*
 * Runs the app's start-up and its app-wide service traffic. Launch styles the navigation bar and
 * starts sharing and push, then picks the first screen: the boot guide on first use, a silent
 * VerifyAccount then GetStore behind the launch picture when a login was kept, or otherwise the
 * login stack. Every request goes through makeRequest with a tag, and netRequestFinished routes
 * each reply by tag to the start-up or push handlers. During the silent login, a 40104 reply
 * renews the token once and repeats the step. Push notifications acknowledge the message and may
 * fetch an order or product to present over the top screen.
 */
#include "AppShell/AppDelegate_iPhone.h"
#include "AppShell/BootPageViewController.h"
#include "Foundation/Keychain.h"
#include "Foundation/NSCrypto.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSUserDefaults.h"
#include "Information/InfoWebViewController.h"
#include "Common/Additions/KQDeviceHelper.h"
#include "Kits/SocialSharing.h"
#include "Kits/PushClient.h"
#include "Home/MyStoreViewController_iPhone.h"
#include "Home/MySalesViewController_iPhone.h"
#include "Common/Additions/NSDictionary+KQLibraries.h"
#include "Orders/Order_Info_ViewController.h"
#include "Home/RecommendViewController_iPhone.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "Common/Service/SoapEnvelope.h"
#include "Common/Additions/UIKit/UIImage+KQLibraries.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UIScreen.h"
#include "AppShell/UITabbarController_iPhone.h"
#include "Common/Service/Settings/UserSqlList.h"

namespace {

std::string settingText(const std::string& path) { return Settings::shared().string(path); }

// Builds a new login stack on each call, with its bar hidden; the login screen gets this delegate,
// whose loginViewControllerDidLogin switches to the tabs.
std::shared_ptr<UINavigationController> loginStack(const std::shared_ptr<AppDelegate_iPhone>& delegate) {
    auto login = std::make_shared<RootViewController>();
    login->setDelegate(delegate);
    auto nav = std::make_shared<UINavigationController>(login);
    nav->setNavigationBarHidden(true);
    return nav;
}

}  // namespace

// Drops every observer entry that addNotification made, so the center keeps none for this object.
AppDelegate_iPhone::~AppDelegate_iPhone() { removeNotification(); }

// Null when the application's delegate is not an AppDelegate_iPhone, because the dynamic cast then
// fails.
std::shared_ptr<AppDelegate_iPhone> AppDelegate_iPhone::shared() {
    return std::dynamic_pointer_cast<AppDelegate_iPhone>(UIApplication::sharedApplication().delegate());
}

// Language value 1 picks the Chinese texts in showTimeoutAlert; any other value picks English.
bool AppDelegate_iPhone::isChinese() const { return UserSqlList::shareUserSqlList()->m_language() == 1; }

bool AppDelegate_iPhone::didFinishLaunchingWithOptions(UIApplication& application, const Json& launchOptions) {
    AppDelegate::didFinishLaunchingWithOptions(application, launchOptions);
    const bool iOS7 = BaseViewController_iPhone::systemVersionAtLeast(7.0);

    auto& bar = UINavigationBar::appearance();
    // The bar is 64 points high on iOS 7 and later and 44 before; the bar image is the main
    // screen's width by this height.
    const CGFloat barHeight = iOS7 ? 64 : 44;
    bar.setBackgroundImage(
        imageWithSolidColor(colorFromHexString("#e9395b"), CGSizeMake(UIScreen::mainScreen().bounds().size.width, barHeight), 1),
        UIBarMetricsDefault);
    bar.setShadowImage(std::make_shared<UIImage>(nullptr, 1));
    NSTextAttributes titleLook;
    titleLook.foregroundColor = UIColor::whiteColor();
    // A shadow in the title's own colour with zero offset leaves no visible shadow.
    titleLook.shadowColor = UIColor::whiteColor();
    titleLook.shadowOffset = CGSizeZero;
    titleLook.font = UIFont::boldSystemFontOfSize(16);
    bar.setTitleTextAttributes(titleLook);

    UserSqlList::shareUserSqlList()->setM_bIsLaunched(false);
    application.setApplicationIconBadgeNumber(0);
    initializePlat();
    application.setStatusBarStyle(iOS7 ? UIStatusBarStyleLightContent : UIStatusBarStyleBlackOpaque);

    // Held weakly so that the kit's static handler does not keep the delegate alive; once the
    // delegate is gone, the handler does nothing.
    std::weak_ptr<AppDelegate_iPhone> weak = sharedAs<AppDelegate_iPhone>();
    ServiceRequestKit::setBackToLoginHandler([weak] {
        if (auto self = weak.lock()) self->reLogin();
    });
    ServiceRequestKit::setAlertHandler([](const std::string& message) { showMessageAlert(message); });

    PushClient::start(static_cast<uint32_t>(Settings::shared().integer("push.access_id")), settingText("push.access_key"));
    // On each re-registration, unless push is unregistered: iOS 8 and later register notification
    // settings with one category and then register for remote notifications, while older systems
    // register the three types directly.
    PushClient::onReregister([] {
        if (PushClient::isUnregistered()) return;
        auto& app = UIApplication::sharedApplication();
        const unsigned types = UIUserNotificationTypeBadge | UIUserNotificationTypeSound | UIUserNotificationTypeAlert;
        if (BaseViewController_iPhone::systemVersionAtLeast(8.0)) {
            UIUserNotificationAction accept;
            accept.identifier = "ACCEPT_IDENTIFIER";
            accept.title = "Accept";
            accept.activationMode = UIUserNotificationActivationModeForeground;
            accept.destructive = false;
            accept.authenticationRequired = false;
            UIUserNotificationCategory invite;
            invite.identifier = "INVITE_CATEGORY";
            invite.setActions({accept}, UIUserNotificationActionContextDefault);
            // The same accept action is set for both the default and the minimal context, so it
            // shows in both.
            invite.setActions({accept}, UIUserNotificationActionContextMinimal);
            app.registerUserNotificationSettings(UIUserNotificationSettings::settingsForTypes(types, {invite}));
            app.registerForRemoteNotifications();
        } else {
            app.registerForRemoteNotificationTypes(UIRemoteNotificationTypeBadge | UIRemoteNotificationTypeSound |
                                                   UIRemoteNotificationTypeAlert);
        }
    });
    PushClient::handleLaunch(launchOptions, [] {}, [] {});

    auto& defaults = NSUserDefaults::standardUserDefaults();
    // Missing values become empty strings; the password comes from the keychain and the rest from
    // user defaults.
    const bool isLogin = defaults.boolForKey("ISLOGIN");
    userName_ = defaults.stringForKey("USER").value_or("");
    password_ = Keychain::shared().stringForItem("PASSWORD").value_or("");
    isFirstUse_ = defaults.boolForKey("ISFIRSTUSE");

    // ISFIRSTUSE stays false until firstScreenShown sets it, so every run before then opens the
    // boot guide and skips login altogether.
    if (!isFirstUse_) {
        // Marked seen only once a window shows it (firstScreenShown): a run whose window cannot open
        // has shown nothing.
        guideToBeSeen_ = true;
        auto nav = std::make_shared<UINavigationController>(std::make_shared<BootPageViewController>());
        nav->setNavigationBarHidden(true);
        window()->setRootViewController(nav);
        // Called after the root is set, because initHUD hangs the overlay on the root's view.
        initHUD();
        return true;
    }

    application.setApplicationIconBadgeNumber(0);
    defaults.setObject(KQDeviceHelper::deviceIdentifier(), "device_uuid");
    defaults.synchronize();
    // A kept login starts the silent login: launch picture and overlay go on the bare window, then
    // VerifyAccount, then GetStore, with no root until a reply picks one.
    if (isLogin) {
        // Only a 568-point-high screen gets the 320 by 568 picture; a 480- or 667-point screen
        // gets the 480-high one.
        const bool tall = UIScreen::mainScreen().bounds().size.height == 568;
        auto launch = std::make_shared<UIImageView>(CGRectMake(0, 0, 320, tall ? 568 : 480));
        launch->setImage(UIImage::imageNamed(tall ? "Default-568h" : "Default~iphone"));
        launch->setContentMode(UIViewContentModeScaleToFill);
        launch->setBackgroundColor(colorFromHexString("#f4f1e6"));
        window()->addSubview(launch);
        auto hud = std::make_shared<ProgressOverlay>(window());
        window()->addSubview(hud);
        setHUD(hud);
        addNotification();
        hud->show(true);
        // Fresh start-up flags: the renewal retry and the pending-password retry may each happen
        // once in this start-up.
        silentLoginRunning_ = true;
        silentLoginRenewed_ = false;
        silentLoginWithPending_ = false;
        sendLoginRequest();
    } else {
        window()->setRootViewController(loginStack(sharedAs<AppDelegate_iPhone>()));
        initHUD();
    }
    return true;
}

// The WeChat app id serves both the WeChat registration and two sharing platforms; the QQ app id
// and secret serve QZone, Tencent Weibo and QQ Friends.
void AppDelegate_iPhone::initializePlat() {
    SocialSharing::start(settingText("share.app_key"));
    WeChatClient::registerAppId(settingText("share.wechat_app_id"), settingText("share.wechat_description"));
    const std::string wechat = settingText("share.wechat_app_id");
    SocialSharing::connect(SharePlatform::WeChatFriends, {{"appId", wechat}});
    SocialSharing::connect(SharePlatform::WeChatMoments, {{"appId", wechat}});
    SocialSharing::connect(SharePlatform::QZone, {{"appKey", settingText("share.qq_app_id")},
                                                  {"appSecret", settingText("share.qq_app_secret")}});
    SocialSharing::connect(SharePlatform::SinaWeibo, {{"appKey", settingText("share.sina_app_key")},
                                                      {"appSecret", settingText("share.sina_app_secret")},
                                                      {"redirectUri", settingText("share.sina_redirect")}});
    SocialSharing::connect(SharePlatform::TencentWeibo, {{"appKey", settingText("share.qq_app_id")},
                                                         {"appSecret", settingText("share.qq_app_secret")},
                                                         {"redirectUri", settingText("share.tencent_weibo_redirect")}});
    SocialSharing::connect(SharePlatform::Renren, {{"appId", settingText("share.renren_app_id")},
                                                   {"appKey", settingText("share.renren_app_key")},
                                                   {"appSecret", settingText("share.renren_app_secret")}});
    SocialSharing::connect(SharePlatform::QQFriends, {{"appKey", settingText("share.qq_app_id")}});
    SocialSharing::connect(SharePlatform::Douban, {{"appKey", settingText("share.douban_api_key")},
                                                   {"appSecret", settingText("share.douban_secret")},
                                                   {"redirectUri", settingText("share.douban_redirect")}});
}

// Overlay

void AppDelegate_iPhone::HUDShow() {
    // The overlay is null until initHUD or the silent login sets one, and notifications may arrive
    // before that.
    if (HUD()) HUD()->show(true);
}

void AppDelegate_iPhone::HUDHidden() {
    if (HUD()) HUD()->hide(true);
}

// Does nothing without a root. Each call puts a new overlay on the current root's view and HUD_
// moves to it, so call it after every root change.
void AppDelegate_iPhone::initHUD() {
    auto root = window() ? window()->rootViewController() : nullptr;
    if (!root) return;
    auto hud = std::make_shared<ProgressOverlay>(root->view());
    root->view()->addSubview(hud);
    setHUD(hud);
    addNotification();
}

void AppDelegate_iPhone::addNotification() {
    // Every new overlay used to register again; one registration is enough for all of them.
    if (observersAdded_) return;
    // Set before registering, so this path runs at most once until removeNotification clears the
    // flag.
    observersAdded_ = true;
    auto self = sharedAs<AppDelegate_iPhone>();
    auto& center = NSNotificationCenter::defaultCenter();
    center.addObserver(self, &AppDelegate_iPhone::HUDShow, "HUD_SHOW_NOTIFICATION");
    center.addObserver(self, &AppDelegate_iPhone::HUDHidden, "HUD_HIDDEN_NOTIFICATION");
    center.addObserver(self, &AppDelegate_iPhone::getSession, "GETSESSION");
}

void AppDelegate_iPhone::removeNotification() {
    // Removes every registration of this object, then lets addNotification register again.
    NSNotificationCenter::defaultCenter().removeObserver(this);
    observersAdded_ = false;
}

// Root screens

void AppDelegate_iPhone::removeLaunchPicture() {
    if (!window()) return;
    // The views are collected first, since removing them while walking the window's subviews would
    // change that list; every image view directly on the window goes, not only the launch picture.
    std::vector<std::shared_ptr<UIView>> pictures;
    for (const auto& v : window()->subviews()) {
        if (std::dynamic_pointer_cast<UIImageView>(v)) pictures.push_back(v);
    }
    for (const auto& v : pictures) v->removeFromSuperview();
}

void AppDelegate_iPhone::showLoginPage() {
    // Ends the silent login, so later start-up replies no longer retry a renewal or a pending
    // password.
    silentLoginRunning_ = false;
    // The launch picture lies on the window over whatever root comes next.
    removeLaunchPicture();
    window()->setRootViewController(loginStack(sharedAs<AppDelegate_iPhone>()));
    initHUD();
}

// The kit's back-to-login handler ends here.
void AppDelegate_iPhone::reLogin() { showLoginPage(); }

void AppDelegate_iPhone::showTabBar() {
    silentLoginRunning_ = false;
    removeLaunchPicture();
    auto tabs = rootTabBarController();
    window()->setRootViewController(tabs);
    // Index 1 is the store stack, in rootTabBarController's order of recommend, store and sales.
    if (tabs->viewControllers().size() > 1) {
        auto stack = std::dynamic_pointer_cast<UINavigationController>(tabs->viewControllers()[1]);
        auto store = stack ? std::dynamic_pointer_cast<MyStoreViewController_iPhone>(stack->viewControllers().front()) : nullptr;
        if (store) {
            store->setStoreInfo(nullptr);
            store->refreshStoreInfo();
        }
    }
    initHUD();
}

void AppDelegate_iPhone::loginViewControllerDidLogin(RootViewController*) { showTabBar(); }

// Builds three stacks, each with this delegate so that willShowViewController sees every push; the
// icon and title lists follow the same order. The store screen starts with storeDic_ from the last
// GetStore reply.
std::shared_ptr<UITabbarController_iPhone> AppDelegate_iPhone::rootTabBarController() {
    auto self = sharedAs<AppDelegate_iPhone>();
    auto recommend = RecommendViewController_iPhone::init();
    auto store = MyStoreViewController_iPhone::init();
    store->setStoreInfo(storeDic_);
    auto sales = MySalesViewController_iPhone::init();
    std::vector<std::shared_ptr<UIViewController>> stacks;
    for (std::shared_ptr<UIViewController> root : {std::shared_ptr<UIViewController>(recommend),
                                                   std::shared_ptr<UIViewController>(store),
                                                   std::shared_ptr<UIViewController>(sales)}) {
        auto nav = std::make_shared<UINavigationController>(root);
        nav->setDelegate(self);
        stacks.push_back(nav);
    }
    auto tabs = std::make_shared<UITabbarController_iPhone>();
    tabs->setIconNameList({"icon_tab_shopping_default", "icon_tab_store_default", "icon_tab_my_default"});
    tabs->setSelectedIconNameList({"icon_tab_shopping_selected", "icon_tab_store_selected", "icon_tab_my_selected"});
    tabs->setTitleList({"商品推荐", "我的店铺", "我"});
    tabs->setViewControllers(stacks, true);
    return tabs;
}

std::shared_ptr<UIViewController> AppDelegate_iPhone::topViewController() {
    auto root = window() ? window()->rootViewController() : nullptr;
    // Only a navigation root yields its top screen; any other root is returned as it is.
    if (auto nav = std::dynamic_pointer_cast<UINavigationController>(root)) return nav->topViewController();
    return root;
}

void AppDelegate_iPhone::willShowViewController(const std::shared_ptr<UINavigationController>&,
                                                const std::shared_ptr<UIViewController>& viewController, bool animated) {
    auto root = window() ? window()->rootViewController() : nullptr;
    auto tabs = std::dynamic_pointer_cast<UITabbarController_iPhone>(root);
    if (!tabs) return;
    // The system bar always stays hidden; the tab controller's own bar follows the pushed screen's
    // hidesBottomBarWhenPushed.
    tabs->tabBar()->setHidden(true);
    if (viewController && viewController->hidesBottomBarWhenPushed()) tabs->hideTabbarAnimated(animated);
    else tabs->showTabbarAnimated(animated);
}

// Requests

std::shared_ptr<NetWebServiceRequest> AppDelegate_iPhone::makeRequest(const std::string& op, const Json& params,
                                                                      int64_t tag, bool withData) {
    // With data, the parameters travel in the envelope as JSON text, falling back to an empty JSON
    // object when they cannot be serialized, and are also passed to the kit. Without data, only
    // the operation name is sent and the kit gets null parameters.
    std::string envelope = withData ? SoapEnvelope::parameters(op, jsonString(params).value_or("{}")) : SoapEnvelope::none(op);
    return serviceRequest(op, envelope, tag, withData ? params : Json(), kitDelegate());
}

void AppDelegate_iPhone::sendLoginRequest() {
    Json params = Json::object();
    // Empty credentials are left out of the parameters rather than sent empty; the push token is
    // added when one was stored.
    if (!userName_.empty()) params["username"] = userName_;
    if (!password_.empty()) params["password"] = password_;
    if (auto token = NSUserDefaults::standardUserDefaults().stringForKey("push_token")) params["xg_token"] = *token;
    auto request = makeRequest("VerifyAccount", params, kLoginTag, true);
    request->startAsynchronous();
    setRunningRequest(request);
}

void AppDelegate_iPhone::sendGetStoreRequest() {
    HUDShow();
    auto request = makeRequest("GetStore", nullptr, kGetStoreTag, false);
    request->startAsynchronous();
    setRunningRequest(request);
}

// Reads the credentials from storage anew, using the strPassword key rather than login's password
// key; its reply is ignored under kSessionTag.
void AppDelegate_iPhone::getSession() {
    auto& defaults = NSUserDefaults::standardUserDefaults();
    Json params = Json::object();
    if (auto user = defaults.stringForKey("USER")) params["username"] = *user;
    if (auto pw = Keychain::shared().stringForItem("PASSWORD")) params["strPassword"] = *pw;
    if (auto token = defaults.stringForKey("push_token")) params["xg_token"] = *token;
    auto request = makeRequest("VerifyAccount", params, kSessionTag, true);
    request->startAsynchronous();
    setRunningRequest(request);
}

void AppDelegate_iPhone::sendNewTokenRequestApart() {
    Json params = Json::object();
    // Kept out of the running request and held in pushMessageRequest_, so an order or product
    // fetch in flight is not replaced, and its reply or failure clears the hold.
    if (auto token = NSUserDefaults::standardUserDefaults().stringForKey("received_token")) params["referer_token"] = *token;
    auto request = makeRequest("assign_new_access_token", params, kNewTokenTag, true);
    request->startAsynchronous();
    noteRenewalSent(request);
    pushMessageRequest_ = request;
}

void AppDelegate_iPhone::sendPushMessageRequest() {
    Json params = Json::object();
    // An empty push id is left out, and the acknowledgement is sent without it.
    if (!pushID_.empty()) params["push_id"] = pushID_;
    auto request = makeRequest("read_push_message", params, kPushMessageTag, true);
    request->startAsynchronous();
    // Kept apart from the running request: the fetch that follows must not cancel the acknowledgement.
    pushMessageRequest_ = request;
}

void AppDelegate_iPhone::sendOrderIDRequest() {
    Json params = Json::object();
    if (!orderID_.empty()) params["orderid"] = orderID_;
    auto request = makeRequest("getOrder", params, kOrderTag, true);
    request->startAsynchronous();
    setRunningRequest(request);
}

void AppDelegate_iPhone::sendProductIDRequest() {
    Json params = Json::object();
    if (!productID_.empty()) params["id"] = productID_;
    auto request = makeRequest("getProduct", params, kProductTag, true);
    request->startAsynchronous();
    setRunningRequest(request);
}

// Replies

void AppDelegate_iPhone::netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request, const std::string&,
                                            const std::string& responseData) {
    const int64_t tag = request->tag();
    NSLogDebug("reply " + std::to_string(tag) + " at " + std::to_string(NSRunLoop::mainRunLoop().now()));
    // An unreadable reply parses to null Json, which the handlers below receive as their result.
    auto parsed = parseJSON(JSONString(replyText(responseData)));
    const Json result = parsed ? *parsed : Json();
    NSLogValue("jsonDict is ", result);
    const int64_t code = resultCode(result);

    // Clears the hold on the push acknowledgement or renewal as soon as its reply arrives.
    if (request == pushMessageRequest_) pushMessageRequest_.reset();
    switch (tag) {
    case kLoginTag:
    case kGetStoreTag:
        handleStartupReply(tag, code, result);
        break;
    case kNewTokenTag:
        // Only a renewal asked for by handleStartupReply during the silent login leaves a retry
        // tag. For example, VerifyAccount gets 40104: the tag becomes kLoginTag, a 200 renewal
        // sends VerifyAccount again, and a second 40104 finds silentLoginRenewed_ set and opens
        // the login page.
        if (silentLoginRunning_ && silentLoginRetryTag_ != 0) {
            // The silent login goes on once with the renewed token, or gives up for the login page.
            keepRenewedToken(result);
            const int64_t retry = silentLoginRetryTag_;
            // Cleared before resending, so the repeated step cannot use this retry again.
            silentLoginRetryTag_ = 0;
            if (code != 200) showLoginPage();
            else if (retry == kLoginTag) { HUDShow(); sendLoginRequest(); }
            else sendGetStoreRequest();
        } else {
            // Outside the silent login (a push notification's exchanges): a refusal ends the session as
            // on any screen.
            readRenewal(request, result);
        }
        break;
    case kSessionTag:
        // The getSession reply needs no handling.
        break;
    case kPushMessageTag:
    case kOrderTag:
    case kProductTag:
        handlePushReply(tag, code, result);
        break;
    default:
        break;
    }
}

void AppDelegate_iPhone::handleStartupReply(int64_t tag, int64_t code, const Json& result) {
    // Both start-up replies hide the overlay first; each path below that sends again shows it
    // anew.
    HUDHidden();
    if (code == 40105) {
        // A 40105 ends the start-up and hands over to the kit's backToLoginPage.
        silentLoginRunning_ = false;
        backToLoginPage();
        return;
    }
    if (code == 40104) {
        const ExpiredToken calls = expiredTokenCalls();
        // Without a renewed token the start-up would stop here: renew once and repeat the step (after
        // the renewal of the token already out, when there is one).
        if (silentLoginRunning_ && !silentLoginRenewed_ && calls != ExpiredToken::NoSession) {
            silentLoginRenewed_ = true;
            silentLoginRetryTag_ = tag;
            if (calls == ExpiredToken::Renew) sendNewTokenRequest();
        } else if (silentLoginRunning_) {
            // A second 40104 in the same start-up, or one the kit cannot renew for, ends on the
            // login page.
            showLoginPage();
        } else if (calls == ExpiredToken::Renew) {
            // Outside the silent login, a renewal is sent only when the kit answers Renew, and the
            // step is not repeated.
            sendNewTokenRequest();
        }
        return;
    }
    if (tag == kLoginTag && code == 202 && silentLoginRunning_ && !silentLoginWithPending_) {
        // A password change whose answer was lost may have taken effect: its password, once.
        if (auto pending = Keychain::shared().stringForItem(kPendingPasswordItem)) {
            // Set before resending, so a second 202 falls through to the login page with its
            // message.
            silentLoginWithPending_ = true;
            password_ = *pending;
            HUDShow();
            sendLoginRequest();
            return;
        }
    }
    if (tag == kLoginTag && code == 200) {
        // The service took a password: the pending one becomes the kept one, or goes. A refusal does
        // not tell which holds (an account held off after too many wrong passwords refuses the right
        // one too): both stay.
        auto& keychain = Keychain::shared();
        // Only a success with the pending password writes it over PASSWORD; any 200 login drops
        // the pending item.
        if (silentLoginWithPending_ && !keychain.setStringForItem("PASSWORD", password_))
            NSLog("the password could not be kept");
        keychain.removeItem(kPendingPasswordItem);
    }
    if (code != 200) {
        showLoginPage();
        // The login page says why, as it does for a login typed there.
        const std::string message = textOrEmpty(valueForKey(result, "message"));
        // Only a login refused with 202 and a message shows an alert; other codes reach the login
        // page silently.
        if (tag == kLoginTag && code == 202 && !message.empty()) showMessageAlert(message);
        return;
    }
    if (tag == kLoginTag) {
        sendGetStoreRequest();
        return;
    }
    // Takes the first store of the reply's list. For example, data.store holding one object with
    // id 7 makes that object storeDic_ and stores 7 as SHOPID; an empty list or a non-object entry
    // leads to the login page.
    const Json* store = valueForKeyPath(result, "data.store.0");
    if (!store || !store->is_object()) {
        // No store to show: a failed login, and the storekeeper is told why.
        showLoginPage();
        RootViewController::showNoStoreAlert(result);
        return;
    }
    storeDic_ = *store;
    auto& defaults = NSUserDefaults::standardUserDefaults();
    if (const Json* id = valueForKey(storeDic_, "id")) defaults.setObject(*id, "SHOPID");
    defaults.synchronize();
    showTabBar();
}

void AppDelegate_iPhone::handlePushReply(int64_t tag, int64_t code, const Json& result) {
    // The acknowledgement reply leaves the overlay alone and renews through
    // sendNewTokenRequestApart; only the fetch replies below hide the overlay.
    if (tag == kPushMessageTag) {
        switch (code) {
        case 40105: backToLoginPage(); break;
        case 40104:
            if (expiredTokenCalls() == ExpiredToken::Renew) sendNewTokenRequestApart();
            break;
        case 202: showMessageAlert(textOrEmpty(valueForKey(result, "message"))); break;
        default: break;
        }
        return;
    }
    HUDHidden();
    // An unreadable reply stops here, after hiding the overlay.
    if (result.is_null()) return;
    if (code == 40104) {
        if (expiredTokenCalls() == ExpiredToken::Renew) sendNewTokenRequest();
        return;
    }
    if (code == 40105) {
        backToLoginPage();
        return;
    }
    auto top = topViewController();
    const Json data = result.contains("data") ? result["data"] : Json();
    if (tag == kOrderTag) {
        // Both 200 and 202 open the order screen: 200 with payState_ (nopay or hadpay) and the
        // order id, 202 with a fixed return-requested label and no id.
        if (code != 200 && code != 202) return;
        auto order = std::make_shared<Order_Info_ViewController>();
        order->setIsDismiss(true);
        if (code == 200) {
            order->setPayStr(payState_);
            order->setOrderId(intValue(Json(orderID_)));
        } else {
            order->setPayStr("已申请退货");
        }
        order->setM_jsonDict(data);
        // Presented over the top screen only when one exists; otherwise the fetched order is
        // dropped.
        if (top) top->presentViewController(std::make_shared<UINavigationController>(order), true);
        return;
    }
    if (code == 202) {
        showMessageAlert(textOrEmpty(valueForKey(result, "message")));
        return;
    }
    if (code != 200) return;
    auto page = std::make_shared<InfoWebViewController>();
    page->setIsDismiss(true);
    page->setDiscountUrl(textOrEmpty(valueForKey(data, "url")));
    // The title joins name and price with a space; for example, name Tea and price 12 give Tea 12.
    page->setDiscounTitle(textOrEmpty(valueForKey(data, "productName")) + " " + textOrEmpty(valueForKey(data, "productPrice")));
    page->setDiscounThumbnails(textOrEmpty(valueForKey(data, "productImage")));
    // flage is read as an integer and passed on as its decimal text.
    page->setM_flage(std::to_string(intValue(valueForKey(data, "flage"))));
    page->setM_productId(textOrEmpty(valueForKey(data, "id")));
    if (top) top->presentViewController(std::make_shared<UINavigationController>(page), true);
}

void AppDelegate_iPhone::netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError&) {
    HUDHidden();
    if (request == pushMessageRequest_) pushMessageRequest_.reset();
    const int64_t tag = request->tag();
    // A failure counts as start-up only while the silent login runs and only for the login, store
    // or renewal request; push fetches fail with a plain alert.
    const bool startup = silentLoginRunning_ && (tag == kLoginTag || tag == kGetStoreTag || tag == kNewTokenTag);
    showTimeoutAlert(startup);
}

void AppDelegate_iPhone::showTimeoutAlert(bool leadsToLogin) {
    const bool zh = isChinese();
    // Only a failed start-up login leads to the login page; elsewhere the storekeeper stays.
    std::shared_ptr<UIAlertViewDelegate> delegate;
    if (leadsToLogin) delegate = sharedAs<AppDelegate_iPhone>();
    auto alert = std::make_shared<UIAlertView>(zh ? "提示" : "tips", zh ? "您的网络请求超时!" : "Network request timeout!", delegate, "OK");
    // Only the start-up alert carries the tag and this delegate, so clickedButtonAtIndex acts on
    // that alert alone.
    if (leadsToLogin) alert->setTag(kFailureAlertTag);
    alert->show();
}

void AppDelegate_iPhone::clickedButtonAtIndex(const std::shared_ptr<UIAlertView>& alertView, long) {
    // Any button of the start-up failure alert ends the session and opens the login page.
    if (!alertView || alertView->tag() != kFailureAlertTag) return;
    leaveSession(/*keepBankCard=*/true);  // this path leaves the bound card alone
    showLoginPage();
}

// Push notifications

void AppDelegate_iPhone::didRegisterForRemoteNotificationsWithDeviceToken(UIApplication&, const std::string& deviceToken) {
    // The token is stored as hex text; an empty encoding stores nothing and skips the push
    // client's registration.
    const std::string token = HexEncode(deviceToken);
    if (token.empty()) return;
    auto& defaults = NSUserDefaults::standardUserDefaults();
    defaults.setObject(token, "push_token");
    defaults.synchronize();
    PushClient::registerDeviceToken(deviceToken, [] {}, [] {});
}

void AppDelegate_iPhone::didReceiveRemoteNotification(UIApplication& application, const Json& userInfo) {
    PushClient::notificationReceived(userInfo);
    std::string scarf = textOrEmpty(valueForKey(userInfo, "scarf"));
    // Slashes are stripped from the scarf text before parsing; anything that is not a JSON object
    // becomes an empty payload.
    std::erase(scarf, '/');
    auto parsed = parseJSON(scarf);
    const Json payload = parsed && parsed->is_object() ? *parsed : Json::object();

    const Json* r = valueForKey(payload, "r");
    // A missing or null r gives an empty push id; the acknowledgement is sent either way.
    pushID_ = r && !r->is_null() ? textOrEmpty(r) : "";
    sendPushMessageRequest();

    const Json* m = valueForKey(payload, "m");
    module_ = m && !m->is_null() ? textOrEmpty(m) : "";
    // nopay and hadpay fetch the order, and prodetail fetches the product; any other module only
    // acknowledges.
    if (module_ == "nopay" || module_ == "hadpay") {
        payState_ = module_;
        orderID_ = textOrEmpty(valueForKey(payload, "orderid"));
        HUDShow();
        sendOrderIDRequest();
    } else if (module_ == "prodetail") {
        productID_ = textOrEmpty(valueForKey(payload, "productid"));
        HUDShow();
        sendProductIDRequest();
    }
    application.setApplicationIconBadgeNumber(0);
}

void AppDelegate_iPhone::handleActionWithIdentifier(UIApplication&, const std::string&, const Json&,
                                                    std::function<void()> completionHandler) {
    // No action is handled; the completion handler runs at once when one is given.
    if (completionHandler) completionHandler();
}

// URL hand-off and WeChat

bool AppDelegate_iPhone::handleOpenURL(UIApplication&, const std::string& url) {
    auto self = sharedAs<AppDelegate_iPhone>();
    // Sharing gets the URL first; WeChat only sees what sharing did not take.
    if (SocialSharing::handleReturnURL(url, self)) return true;
    return WeChatClient::handleReturnURL(url, self);
}

bool AppDelegate_iPhone::openURL(UIApplication&, const std::string& url, const std::string& sourceApplication,
                                 const Json& annotation) {
    auto self = sharedAs<AppDelegate_iPhone>();
    if (SocialSharing::handleReturnURL(url, self)) return true;
    return WeChatClient::handleReturnURL(url, self);
}

void AppDelegate_iPhone::onResp(const std::shared_ptr<WeChatResponse>& resp) {
    // Only payment responses post the notification, with 1 for WeChatOk and 0 for any other code.
    if (!std::dynamic_pointer_cast<WeChatPayResponse>(resp)) return;
    NSNotificationCenter::defaultCenter().postNotificationName("weChatPaymentResultNotificationName",
                                                               resp->code == WeChatOk ? "1" : "0");
}

void AppDelegate_iPhone::firstScreenShown() {
    // Only a run that opened the boot guide marks it seen, and only once; later launches then skip
    // the guide.
    if (!guideToBeSeen_) return;
    guideToBeSeen_ = false;
    auto& defaults = NSUserDefaults::standardUserDefaults();
    defaults.setBool(true, "ISFIRSTUSE");
    defaults.synchronize();
}
