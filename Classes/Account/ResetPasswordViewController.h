#pragma once
#include <array>
#include <memory>
#include <string>
#include "Common/Additions/Screen/BaseViewController_iPhone.h"
#include "Common/Service/ServiceRequestKit.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITextField.h"

// The new password after a forgotten one: typed twice, then ResetPassword with the accepted code.
class ResetPasswordViewController : public BaseViewController_iPhone,
                                    public ServiceRequestKit,
                                    public UIAlertViewDelegate {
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
    // ResetPassword is out: "改好了" waits for its reply.
    bool isWaiting() const { return waiting_; }

    // UIAlertViewDelegate
    void clickedButtonAtIndex(const std::shared_ptr<UIAlertView>& alertView, long buttonIndex) override;
    // NetWebServiceRequestDelegate and the kit's hooks
    void netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request, const std::string& result,
                            const std::string& responseData) override;
    void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError& error) override;
    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;

private:
    std::string oldPassword_;
    std::shared_ptr<UIView> contentView_;
    std::shared_ptr<UIScrollView> my_scroll_;
    std::array<std::shared_ptr<UITextField>, 2> field_;
    std::array<std::shared_ptr<UIImageView>, 2> img_;
    bool waiting_ = false;
    std::string passwordSent_;
};
