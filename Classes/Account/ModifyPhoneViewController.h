#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include "Account/AccountForm.h"
#include "UIKit/UITextField.h"

// The change of mobile number, the login name: a code to the new number, then the save, which
// ends the session and starts again from a login page with the new number.
class ModifyPhoneViewController : public AccountCodeForm, public UITextFieldDelegate {
public:
    static constexpr int64_t kFirstSendTag = 0, kSaveTag = 370, kResendTag = 371;
    static constexpr long kConfirmNumberAlertTag = 345, kChangedAlertTag = 666;

    void viewDidLoad() override;

    void btnBackAction();
    void GetCodeBtnClick();
    void resetBtnClick();
    void onNext2();
    void onClick();
    bool checkTel(const std::string& tel);
    void sendRequest();
    void sendGetMessageMaRequest();
    void sendRequest2();
    void goToLoginPage();

    const std::shared_ptr<UITextField>& myTextField() const { return myTextField_; }
    const std::shared_ptr<UITextField>& myTextField2() const { return myTextField2_; }

    bool textFieldShouldReturn(const std::shared_ptr<UITextField>& textField) override;
    void clickedButtonAtIndex(const std::shared_ptr<UIAlertView>& alertView, long buttonIndex) override;
    // The resend's reply is only logged.
    void netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request, const std::string& result,
                            const std::string& responseData) override;
    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestOtherCode(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;

protected:
    // "获取" and "保存" wait for the first code request and the save; every failure is told.
    bool waitsFor(const NetWebServiceRequest& request) const override {
        return request.tag() == kFirstSendTag || request.tag() == kSaveTag;
    }
    bool failureAlerts(const NetWebServiceRequest&) const override { return true; }

private:
    void refusedOrOther(int64_t tag, const Json& result);

    std::shared_ptr<UITextField> myTextField_;
    std::shared_ptr<UITextField> myTextField2_;
    std::string message_;
    // The number of the save the service accepted: the login page offers it.
    std::string numberSaved_;
};
