#include "UIKit/UIApplication.h"

#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "Foundation/NSRunLoop.h"
#include "Foundation/SerialWorker.h"
#include "Render/TextLayout.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UIWindow.h"

UIApplication& UIApplication::sharedApplication() {
    static UIApplication* app = new UIApplication();
    return *app;
}

namespace {

// The system font at the sizes screens use most, the most used first, and the text most screens
// show: Latin letters, digits and signs, the full-width signs of Chinese text and its most frequent
// characters. Faces, metrics, shaping and glyphs made ready for these spare the first frames of the
// first screens the work; anything else is still done when first drawn.
std::vector<FontSpec> commonFonts() {
    std::vector<FontSpec> fonts;
    for (CGFloat size : {12, 15, 13, 17, 14, 11, 16, 18, 10}) fonts.push_back({kRenderFontFamily, size, false});
    for (CGFloat size : {17, 16, 15, 13}) fonts.push_back({kRenderFontFamily, size, true});
    return fonts;
}

constexpr const char* kCommonText =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"
    "￥¥，。：；！？、（）《》“”…—·"
    "的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去之过家学对可她里后小么心多"
    "天而能好都然没日于起还发成事只作当想看文无开手十用主行方又如前所本见经头面公同三已老从动两长知民样现分将外但"
    "身些与高意进把法此实回二理美点月明其种声全工己话儿者向情部正名定女问力机给等几很业最间新什打便位因重被走电四"
    "第门相次东政海口使教西再平真听世气信北少关并内加化由却代军产入先山五太水万市眼体别处总才场师书比住员九笑性通";

SerialWorker& fontWarmer() {
    static auto* warmer = new SerialWorker();  // never destroyed: its thread may still run at exit
    return *warmer;
}

}  // namespace

bool UIApplication::launch(const Json& launchOptions) {
    // Fonts are made ready on a thread of their own while the app starts, once per process.
    static std::once_flag warming;
    std::call_once(warming, [] {
        const CGFloat scale = UIScreen::mainScreen().scale();
        fontWarmer().post([scale] { warmFonts(commonFonts(), kCommonText, scale); });
    });
    // Bitmaps of pictures and frames come and go with the screens. glibc raises its mmap threshold
    // past every such block that is freed, so later ones would come from heaps that keep their
    // pages; a fixed threshold gives every bitmap's memory back when it goes.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    if (!delegate_) return false;
    return delegate_->didFinishLaunchingWithOptions(*this, launchOptions);
}

std::shared_ptr<UIWindow> UIApplication::keyWindow() const { return UIWindow::keyWindow(); }

std::vector<std::shared_ptr<UIWindow>> UIApplication::windows() const {
    std::vector<std::shared_ptr<UIWindow>> out;
    if (auto w = UIWindow::keyWindow()) out.push_back(w);
    return out;
}

namespace {
std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return {};
    std::string s = url.substr(0, colon);
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}
}  // namespace

bool UIApplication::openURL(const std::string& url) {
    openedURLs_.push_back(url);
    return true;
}

bool UIApplication::canOpenURL(const std::string& url) const {
    std::string s = schemeOf(url);
    if (s.empty() || removedSchemes_.count(s)) return false;
    static const std::set<std::string> builtIn{"http", "https", "tel", "sms", "mailto"};
    return builtIn.count(s) > 0 || extraSchemes_.count(s) > 0;
}

void UIApplication::setCanOpenScheme(const std::string& scheme, bool can) {
    std::string s = scheme;
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (can) { extraSchemes_.insert(s); removedSchemes_.erase(s); }
    else { extraSchemes_.erase(s); removedSchemes_.insert(s); }
}

bool UIApplication::deliverOpenURL(const std::string& url, const std::string& sourceApplication, const Json& annotation) {
    if (!delegate_) return false;
    return delegate_->openURL(*this, url, sourceApplication, annotation);
}

void UIApplication::deliverRemoteNotification(const Json& userInfo) {
    if (delegate_) delegate_->didReceiveRemoteNotification(*this, userInfo);
}

void UIApplication::deliverDeviceToken(const std::string& deviceToken) {
    if (delegate_) delegate_->didRegisterForRemoteNotificationsWithDeviceToken(*this, deviceToken);
}

void UIUserNotificationCategory::setActions(std::vector<UIUserNotificationAction> actions,
                                            UIUserNotificationActionContext context) {
    (context == UIUserNotificationActionContextMinimal ? minimalActions_ : defaultActions_) = std::move(actions);
}

std::vector<UIUserNotificationAction> UIUserNotificationCategory::actionsForContext(UIUserNotificationActionContext context) const {
    return context == UIUserNotificationActionContextMinimal ? minimalActions_ : defaultActions_;
}

void UIApplication::registerUserNotificationSettings(const UIUserNotificationSettings& settings) {
    remoteTypes_ = settings.types;
    notificationSettings_ = settings;
    // The platform answers on a later turn, once the user has seen its question.
    NSRunLoop::mainRunLoop().post([settings] {
        auto& app = UIApplication::sharedApplication();
        if (auto d = app.delegate()) d->didRegisterUserNotificationSettings(app, settings);
    });
}

void UIApplication::reset() {
    delegate_.reset();
    badge_ = 0;
    statusBarStyle_ = UIStatusBarStyleDefault;
    statusBarHidden_ = false;
    networkActivity_ = false;
    state_ = UIApplicationStateActive;
    openedURLs_.clear();
    extraSchemes_.clear();
    removedSchemes_.clear();
    ignoring_ = 0;
    remoteRegistrations_ = 0;
    remoteTypes_ = 0;
    notificationSettings_ = {};
}
