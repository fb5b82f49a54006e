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

// The change of mobile number, the login name: a code to the new number, then the save, which
// ends the session and starts again from a login page with the new number.
class ModifyPhoneViewController : public BaseViewController_iPhone,
                                  public ServiceRequestKit,
                                  public UITextFieldDelegate,
                                  public UIAlertViewDelegate {
public:
    static constexpr int64_t kFirstSendTag = 0, kSaveTag = 370, kResendTag = 371;
    static constexpr long kConfirmNumberAlertTag = 345, kChangedAlertTag = 666;

    void viewDidLoad() override;
    void viewDidDisappear(bool animated) override;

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
    void timerFireMethod(const std::shared_ptr<NSTimer>& timer);

    const std::shared_ptr<UITextField>& myTextField() const { return myTextField_; }
    const std::shared_ptr<UITextField>& myTextField2() const { return myTextField2_; }
    const SmsCountdown& countdown() const { return countdown_; }
    // The first code request or the save is out: "获取" and "保存" wait for its reply.
    bool isWaiting() const { return waiting_; }

    bool textFieldShouldReturn(const std::shared_ptr<UITextField>& textField) override;
    void clickedButtonAtIndex(const std::shared_ptr<UIAlertView>& alertView, long buttonIndex) override;
    void netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request, const std::string& result,
                            const std::string& responseData) override;
    void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError& error) override;
    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestOtherCode(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;

private:
    void refusedOrOther(int64_t tag, const Json& result);

    std::shared_ptr<UIView> contentView_;
    std::shared_ptr<UIScrollView> my_scroll_;
    std::shared_ptr<UITextField> myTextField_;
    std::shared_ptr<UITextField> myTextField2_;
    SmsCountdown countdown_;
    bool waiting_ = false;
    std::string message_;
    // The number of the save the service accepted: the login page offers it.
    std::string numberSaved_;
};
