#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include "Account/AccountForm.h"
#include "UIKit/UITextField.h"

// The forgotten password, presented from the login page with the typed mobile number: the service
// sends a code to it, the storekeeper types it, and the new-password screen follows.
class ForgetPasswordViewController : public AccountCodeForm, public UITextFieldDelegate {
public:
    static constexpr int64_t kCheckCodeTag = 373, kSendCodeTag = 374;

    void viewDidLoad() override;
    void setTel(const std::string& tel) { tel_ = tel; }
    const std::string& tel() const { return tel_; }

    void createBody();
    void btnBackAction();
    void onNext();
    void sendRequest();
    void sendGetMessageMaRequest();
    void resetBtnClick();
    void onClickScreen();

    const std::shared_ptr<UITextField>& myTextField() const { return myTextField_; }

    // UITextFieldDelegate
    void textFieldDidBeginEditing(const std::shared_ptr<UITextField>& textField) override;
    void textFieldDidEndEditing(const std::shared_ptr<UITextField>& textField) override;
    bool textFieldShouldReturn(const std::shared_ptr<UITextField>& textField) override;
    // UIAlertViewDelegate
    void clickedButtonAtIndex(const std::shared_ptr<UIAlertView>& alertView, long buttonIndex) override;
    // The kit's hooks
    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestOtherCode(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;

protected:
    // The storekeeper asked for the check; the code request on opening fails silently, the count runs on.
    bool failureAlerts(const NetWebServiceRequest& request) const override { return request.tag() == kCheckCodeTag; }

private:
    void setNextEnabled(bool enabled);

    std::string tel_;
    std::shared_ptr<UITextField> myTextField_;
    std::shared_ptr<UIButton> nextButton_;
    // The code of the last check: it is the one the service accepted.
    std::string codeSent_;
};
