#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include "AppShell/AppDelegate.h"
#include "Kits/WeChatClient.h"
#include "AppShell/RootViewController.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UINavigationController.h"

class UITabbarController_iPhone;

// The application delegate: start-up, silent login, the root tab bar, the app-wide overlay,
// push notifications, URL hand-off and the way back to the login page.
class AppDelegate_iPhone : public AppDelegate,
                           public UINavigationControllerDelegate,
                           public LoginViewControllerDelegate,
                           public WeChatClientDelegate,
                           public UIAlertViewDelegate {
public:
    static constexpr int64_t kLoginTag = 103;
    static constexpr int64_t kGetStoreTag = 104;
    static constexpr int64_t kSessionTag = 1033;
    static constexpr int64_t kPushMessageTag = 109;
    static constexpr int64_t kOrderTag = 72501;
    static constexpr int64_t kProductTag = 72502;
    static constexpr long kFailureAlertTag = 492;

    ~AppDelegate_iPhone() override;

    // The shared application's delegate, when it is one of these.
    static std::shared_ptr<AppDelegate_iPhone> shared();

    // UIApplicationDelegate
    bool didFinishLaunchingWithOptions(UIApplication& application, const Json& launchOptions) override;
    void didRegisterForRemoteNotificationsWithDeviceToken(UIApplication& application, const std::string& deviceToken) override;
    void didReceiveRemoteNotification(UIApplication& application, const Json& userInfo) override;
    void handleActionWithIdentifier(UIApplication& application, const std::string& identifier, const Json& userInfo,
                                    std::function<void()> completionHandler) override;
    bool handleOpenURL(UIApplication& application, const std::string& url) override;
    bool openURL(UIApplication& application, const std::string& url, const std::string& sourceApplication,
                 const Json& annotation) override;

    // LoginViewControllerDelegate
    void loginViewControllerDidLogin(RootViewController* controller) override;
    void reLogin();

    void HUDShow();
    void HUDHidden();
    void initHUD();
    void addNotification();
    void removeNotification();

    // UINavigationControllerDelegate of the three tab stacks.
    void willShowViewController(const std::shared_ptr<UINavigationController>& navigationController,
                                const std::shared_ptr<UIViewController>& viewController, bool animated) override;

    std::shared_ptr<UITabbarController_iPhone> rootTabBarController();
    std::shared_ptr<UIViewController> topViewController();
    void initializePlat();

    void sendLoginRequest();
    void sendGetStoreRequest();
    void getSession();
    void sendPushMessageRequest();
    void sendOrderIDRequest();
    void sendProductIDRequest();

    // WeChatClientDelegate
    void onResp(const std::shared_ptr<WeChatResponse>& resp) override;
    void onReq(const std::shared_ptr<WeChatRequest>& req) override {}

    // NetWebServiceRequestDelegate
    void netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request, const std::string& result,
                            const std::string& responseData) override;
    void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError& error) override;

    // UIAlertViewDelegate
    void clickedButtonAtIndex(const std::shared_ptr<UIAlertView>& alertView, long buttonIndex) override;

    // The window has shown the first screen: a first-run guide put up at launch is now seen, and the
    // next start opens the login page.
    void firstScreenShown();

    // State read by tests and the tour.
    const std::string& userName() const { return userName_; }
    const std::string& password() const { return password_; }
    bool isFirstUse() const { return isFirstUse_; }
    const std::string& pushID() const { return pushID_; }
    const std::string& module() const { return module_; }
    const std::string& payState() const { return payState_; }
    const std::string& orderID() const { return orderID_; }
    const std::string& productID() const { return productID_; }
    const Json& storeDic() const { return storeDic_; }
    const std::shared_ptr<NetWebServiceRequest>& pushMessageRequest() const { return pushMessageRequest_; }

private:
    std::shared_ptr<NetWebServiceRequest> makeRequest(const std::string& operation, const Json& params, int64_t tag,
                                                      bool withData);
    // Renewal of the token in the acknowledgement's own slot, so a running fetch is not cancelled.
    void sendNewTokenRequestApart();
    void showLoginPage();
    void showTabBar();
    void removeLaunchPicture();
    void finishSilentLogin();
    void showTimeoutAlert(bool leadsToLogin);
    bool isChinese() const;
    void handleStartupReply(int64_t tag, int64_t code, const Json& result);
    void handlePushReply(int64_t tag, int64_t code, const Json& result);

    std::string userName_;
    std::string password_;
    bool isFirstUse_ = false;
    bool guideToBeSeen_ = false;
    std::string pushID_, module_, payState_, orderID_, productID_;
    Json storeDic_;

    std::shared_ptr<NetWebServiceRequest> pushMessageRequest_;
    bool observersAdded_ = false;
    // The silent login of this start-up is under way: its failures end on the login page.
    bool silentLoginRunning_ = false;
    // The one renewal the silent login may make after a 40104, and the step it repeats.
    bool silentLoginRenewed_ = false;
    int64_t silentLoginRetryTag_ = 0;
    // The silent login sends the pending new password, its one try after the kept one was refused.
    bool silentLoginWithPending_ = false;
};
