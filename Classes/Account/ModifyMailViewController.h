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

    // NetWebServiceRequestDelegate and the kit's hooks
    void netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request, const std::string& result,
                            const std::string& responseData) override;
    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestOtherCode(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;

protected:
    // Only the binding's failure is told.
    bool failureAlerts(const NetWebServiceRequest& request) const override { return request.tag() == kBindTag; }

private:
    void showMessage(const Json& result);

    std::array<std::shared_ptr<UIImageView>, 2> img_;
    std::array<std::shared_ptr<UITextField>, 2> field_;
    std::string emailSent_;
};
