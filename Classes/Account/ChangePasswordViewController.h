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

// The logged-in storekeeper's change of password: the current one, the new one twice.
class ChangePasswordViewController : public BaseViewController_iPhone,
                                     public ServiceRequestKit,
                                     public UIAlertViewDelegate {
public:
    void viewDidLoad() override;

    void createBody();
    void btnBackAction();
    void onNext();
    void onClick();
    void sendChangePasswordRequest();

    const std::array<std::shared_ptr<UITextField>, 3>& field() const { return field_; }
    // ChangePassword is out: "改好了" waits for its reply.
    bool isWaiting() const { return waiting_; }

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
    std::shared_ptr<UIView> contentView_;
    std::shared_ptr<UIScrollView> my_scroll_;
    std::array<std::shared_ptr<UIImageView>, 3> img_;
    std::array<std::shared_ptr<UITextField>, 3> field_;
    bool waiting_ = false;
    std::string passwordSent_;
};
