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

// The forgotten password, presented from the login page with the typed mobile number: the service
// sends a code to it, the storekeeper types it, and the new-password screen follows.
class ForgetPasswordViewController : public BaseViewController_iPhone,
                                     public ServiceRequestKit,
                                     public UITextFieldDelegate,
                                     public UIAlertViewDelegate {
public:
    static constexpr int64_t kCheckCodeTag = 373, kSendCodeTag = 374;

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;
    void setTel(const std::string& tel) { tel_ = tel; }
    const std::string& tel() const { return tel_; }

    void createBody();
    void btnBackAction();
    void onNext();
    void sendRequest();
    void sendGetMessageMaRequest();
    void resetBtnClick();
    void onClickScreen();
    void timerFireMethod(const std::shared_ptr<NSTimer>& timer);

    const std::shared_ptr<UITextField>& myTextField() const { return myTextField_; }
    const SmsCountdown& countdown() const { return countdown_; }
    // A code request or check is out: "下一步" and the resend wait for its reply.
    bool isWaiting() const { return waiting_; }

    // UITextFieldDelegate
    void textFieldDidBeginEditing(const std::shared_ptr<UITextField>& textField) override;
    void textFieldDidEndEditing(const std::shared_ptr<UITextField>& textField) override;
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
    void setNextEnabled(bool enabled);

    std::string tel_;
    std::shared_ptr<UIView> contentView_;
    std::shared_ptr<UIScrollView> my_scroll_;
    std::shared_ptr<UITextField> myTextField_;
    std::shared_ptr<UIButton> nextButton_;
    SmsCountdown countdown_;
    bool waiting_ = false;
    // The code of the last check: it is the one the service accepted.
    std::string codeSent_;
};
