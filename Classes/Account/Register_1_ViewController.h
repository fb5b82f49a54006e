#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include "Account/AccountForm.h"
#include "UIKit/UITextField.h"

// The first registration screen, presented from the login page: number, password, text-message
// code and the agreement; then the store creation.
class Register_1_ViewController : public AccountCodeForm, public UITextFieldDelegate {
public:
    static constexpr int64_t kCheckCodeTag = 370, kResendTag = 371, kPasswordTag = 372, kFirstSendTag = 373;
    static constexpr long kConfirmNumberAlertTag = 345, kFinalAlertTag = 804, kTickBoxTag = 657;

    void viewDidLoad() override;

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
    void keyboardWillHide(const NSNotification& note);

    const std::shared_ptr<UITextField>& myTextField() const { return myTextField_; }
    const std::shared_ptr<UITextField>& myPwdField() const { return myPwdField_; }
    const std::shared_ptr<UITextField>& myTextField2() const { return myTextField2_; }
    bool isRead() const { return isRead_; }

    // UITextFieldDelegate
    bool textFieldShouldReturn(const std::shared_ptr<UITextField>& textField) override;
    // UIAlertViewDelegate
    void clickedButtonAtIndex(const std::shared_ptr<UIAlertView>& alertView, long buttonIndex) override;
    // The kit's hooks
    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestOtherCode(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;

protected:
    // The sending buttons wait for every reply, the token renewal's too, and every failure is told.
    bool waitsFor(const NetWebServiceRequest&) const override { return true; }

private:
    void sendWaiting(const std::string& operation, int64_t tag, const Json& parameters);
    void refusedOrOther(int64_t tag, const Json& result);

    std::shared_ptr<UITextField> myTextField_;
    std::shared_ptr<UITextField> myPwdField_;
    std::shared_ptr<UITextField> myTextField2_;
    bool isRead_ = true;
    std::string message_;
    // What was sent: the number of the last code request the service accepted, and the password
    // of the last VerifyPassword; these are stored, whatever the fields hold by then.
    std::string numberSent_, acceptedNumber_, passwordSent_;
};
