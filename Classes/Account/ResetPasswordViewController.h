#pragma once
#include <array>
#include <memory>
#include <string>
#include "Account/AccountForm.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UITextField.h"

// The new password after a forgotten one: typed twice, then ResetPassword with the accepted code.
class ResetPasswordViewController : public AccountForm {
public:
    static constexpr long kDoneAlertTag = 650;

    void viewDidLoad() override;
    // Despite its name: the text-message code the previous screen had accepted.
    void setOldPassword(const std::string& code) { oldPassword_ = code; }
    const std::string& oldPassword() const { return oldPassword_; }

    void btnBackAction();
    void onNext();
    void onClick();
    void sendChangePasswordRequest();

    const std::array<std::shared_ptr<UITextField>, 2>& field() const { return field_; }

    // UIAlertViewDelegate
    void clickedButtonAtIndex(const std::shared_ptr<UIAlertView>& alertView, long buttonIndex) override;
    // The kit's hook; ResetPassword is what "改好了" waits for.
    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;

private:
    std::string oldPassword_;
    std::array<std::shared_ptr<UITextField>, 2> field_;
    std::array<std::shared_ptr<UIImageView>, 2> img_;
    std::string passwordSent_;
};
