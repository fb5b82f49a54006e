#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include "Common/Additions/Screen/BaseViewController_iPhone.h"
#include "Common/Service/ServiceRequestKit.h"
#include "Account/SmsCountdown.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITextField.h"

// The first registration screen, presented from the login page: number, password, text-message
// code and the agreement; then the store creation.
class Register_1_ViewController : public BaseViewController_iPhone,
                                  public ServiceRequestKit,
                                  public UITextFieldDelegate,
                                  public UIAlertViewDelegate {
public:
    static constexpr int64_t kCheckCodeTag = 370, kResendTag = 371, kPasswordTag = 372, kFirstSendTag = 373;
    static constexpr long kConfirmNumberAlertTag = 345, kFinalAlertTag = 804, kTickBoxTag = 657;

    ~Register_1_ViewController() override;
    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

    void createBody();
    void createRegister2();
    void btnBackAction();
    void btnIsRead();
    void onProtocolView();
    void GetCodeBtnClick();
    void resetBtnClick();
    void onRegisterView();
    void onClick();
    bool checkTel(const std::string& tel);
    bool checkPwd(const std::string& password);
    bool checkCode(const std::string& code);
    void sendRequest();
    void sendGetMessageMaRequest();
    void validSecurityCode();
    void sendPwdRequest();
    void timerFireMethod(const std::shared_ptr<NSTimer>& timer);
    void keyboardWillHide(const NSNotification& note);

    const std::shared_ptr<UITextField>& myTextField() const { return myTextField_; }
    const std::shared_ptr<UITextField>& myPwdField() const { return myPwdField_; }
    const std::shared_ptr<UITextField>& myTextField2() const { return myTextField2_; }
    const SmsCountdown& countdown() const { return countdown_; }
    bool isRead() const { return isRead_; }
    // A code request or check is out: the sending buttons wait for its reply.
    bool isWaiting() const { return waiting_; }

    // UITextFieldDelegate
    bool textFieldShouldReturn(const std::shared_ptr<UITextField>& textField) override;
    // UIAlertViewDelegate
    void clickedButtonAtIndex(const std::shared_ptr<UIAlertView>& alertView, long buttonIndex) override;
    // NetWebServiceRequestDelegate and the kit's hooks
    void netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request, const std::string& result,
                            const std::string& responseData) override;
    void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError& error) override;
    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestOtherCode(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;

private:
    void sendWaiting(const std::string& operation, int64_t tag, const Json& parameters);
    void refusedOrOther(int64_t tag, const Json& result);

    std::shared_ptr<UIView> contentView_;
    std::shared_ptr<UIScrollView> my_scroll_;
    std::shared_ptr<UITextField> myTextField_;
    std::shared_ptr<UITextField> myPwdField_;
    std::shared_ptr<UITextField> myTextField2_;
    SmsCountdown countdown_;
    bool isRead_ = true;
    bool waiting_ = false;
    std::string message_;
    // What was sent: the number of the last code request the service accepted, and the password
    // of the last VerifyPassword; these are stored, whatever the fields hold by then.
    std::string numberSent_, acceptedNumber_, passwordSent_;
};
