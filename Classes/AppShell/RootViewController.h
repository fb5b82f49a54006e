#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include "Common/Additions/Screen/BaseViewController_iPhone.h"
#include "Common/Service/ServiceRequestKit.h"
#include "UIKit/UITextField.h"

class RootViewController;

// Told of a successful login.
class LoginViewControllerDelegate {
public:
    virtual ~LoginViewControllerDelegate() = default;
    virtual void loginViewControllerDidLogin(RootViewController* controller) {}
};

// The login page: mobile number and password, then VerifyAccount and GetStore.
class RootViewController : public BaseViewController_iPhone, public UITextFieldDelegate, public ServiceRequestKit {
public:
    static constexpr int64_t kLoginTag = 103;
    static constexpr int64_t kGetStoreTag = 104;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void setDelegate(const std::weak_ptr<LoginViewControllerDelegate>& delegate) { delegate_ = delegate; }
    std::shared_ptr<LoginViewControllerDelegate> delegate() const { return delegate_.lock(); }

    const std::shared_ptr<UITextField>& firstTextField() const { return firstTextField_; }
    const std::shared_ptr<UITextField>& secondTextField() const { return secondTextField_; }

    void initUI();
    void onEnterMainView();
    void onNext();
    void resetPassword();
    void onEnterRegisterView();
    void onClick();
    bool checkTel(const std::string& tel);

    void sendLoginRequest();
    void sendGetStoreRequest();
    // A GetStore answer without a store ends the login: the storekeeper is told why, with the
    // service's message when it gave one. The silent login at start-up says it the same way.
    static void showNoStoreAlert(const Json& result);

    // UITextFieldDelegate
    void textFieldDidBeginEditing(const std::shared_ptr<UITextField>& textField) override;
    void textFieldDidEndEditing(const std::shared_ptr<UITextField>& textField) override;
    bool textFieldShouldReturn(const std::shared_ptr<UITextField>& textField) override;

    void netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request, const std::string& result,
                            const std::string& responseData) override;
    // The kit's hooks. The login's reply hides the overlay, the store's (which follows it) does not;
    // an ended session is left where the page already is.
    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void sessionEnded(const std::shared_ptr<NetWebServiceRequest>&, const Json&) override { leaveSession(); }
    bool hidesOverlayOnReply(int64_t tag) const override { return tag != kGetStoreTag; }
    void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError& error) override;

private:
    static bool isChinese();
    // The token of a login's reply, stored as it came (null when the data has none).
    static void keepLoginToken(const Json& result);
    bool onShortScreen() const;
    void moveViewTo(CGFloat y);

    std::shared_ptr<UITextField> firstTextField_;
    std::shared_ptr<UITextField> secondTextField_;
    std::weak_ptr<LoginViewControllerDelegate> delegate_;
    // What the last VerifyAccount carried: stored on success, whatever the fields hold by then.
    std::string sentUser_;
    std::string sentPassword_;
};
