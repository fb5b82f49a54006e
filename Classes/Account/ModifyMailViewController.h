#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include "Account/AccountForm.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UITextField.h"

// The change of e-mail address: typed twice, bound with bindingEmail when both are the same.
class ModifyMailViewController : public AccountForm {
public:
    static constexpr int64_t kBindTag = 2510;

    void viewDidLoad() override;
    void btnBackAction();
    void saveModify();
    void onClick();
    // Sends bindingEmail, whatever its name says.
    void sendgetMyProfileRequest();

    const std::array<std::shared_ptr<UITextField>, 2>& field() const { return field_; }

    // The kit's hooks. The binding's every answer shows the service's message, whatever its code (the
    // kit renews the token or goes back to the login page after it).
    bool showsEveryReplyMessage(int64_t tag) const override { return tag == kBindTag; }
    void showAlert(const std::string& message) override;
    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;

protected:
    // Only the binding's failure is told.
    bool failureAlerts(const NetWebServiceRequest& request) const override { return request.tag() == kBindTag; }

private:
    std::array<std::shared_ptr<UIImageView>, 2> img_;
    std::array<std::shared_ptr<UITextField>, 2> field_;
    std::string emailSent_;
};
