#pragma once
#include <array>
#include <memory>
#include <string>
#include "Account/AccountForm.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UITextField.h"

// The logged-in storekeeper's change of password: the current one, the new one twice.
class ChangePasswordViewController : public AccountForm {
public:
    void viewDidLoad() override;

    void createBody();
    void btnBackAction();
    void onNext();
    void onClick();
    void sendChangePasswordRequest();

    const std::array<std::shared_ptr<UITextField>, 3>& field() const { return field_; }

    // UIAlertViewDelegate
    void clickedButtonAtIndex(const std::shared_ptr<UIAlertView>& alertView, long buttonIndex) override;
    // The kit's hooks; ChangePassword is what "改好了" waits for.
    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestOtherCode(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;

protected:
    // The renewal's failure is told too.
    bool failureAlerts(const NetWebServiceRequest&) const override { return true; }

private:
    std::array<std::shared_ptr<UIImageView>, 3> img_;
    std::array<std::shared_ptr<UITextField>, 3> field_;
    std::string passwordSent_;
};
