/*
 * Declares the closing registration screen's controller, which acts as its own delegate for text
 * fields, the image picker, an action sheet and alerts, and receives the request kit's reply
 * hooks. The two clickedButtonAtIndex overloads are told apart by their parameter type: one takes
 * the action sheet, the other takes alerts. Handlers are public so that target-action and gesture
 * wiring can reach them. The accessors hand out const references that follow later changes to the
 * fields.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include "Account/AccountForm.h"
#include "UIKit/UIImagePickerController.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITextField.h"

// The store creation that ends the registration: name, logo and WeChat account, then createStore,
// the login keys and the full home screen.
class Register_6_ViewController : public AccountForm,
                                  public UITextFieldDelegate,
                                  public UIImagePickerControllerDelegate,
                                  public UIActionSheetDelegate {
public:
    // Distinct alert tags, 1 and 2, so this screen's alerts can be told apart by tag when they
    // reach the alert overload of clickedButtonAtIndex.
    static constexpr long kConfirmAlertTag = 1, kCreatedAlertTag = 2;
    static constexpr CGFloat kLogoSide = 80;

    void viewDidLoad() override;

    void btnBackAction();
    void addImageView();
    void onNext();
    void onClick();
    void sendRequest();

    // Each accessor returns a const reference into this controller, valid only while the
    // controller lives; callers can read the member but cannot replace it.
    const std::shared_ptr<UITextField>& firstTextField() const { return firstTextField_; }
    const std::shared_ptr<UITextField>& secondTextField() const { return secondTextField_; }
    const std::shared_ptr<UIButton>& addBtn() const { return addBtn_; }
    const std::shared_ptr<UIImageView>& shopImageView() const { return shopImageView_; }
    const std::string& data() const { return data_; }
    const std::string& sendPhotoStr() const { return sendPhotoStr_; }
    const std::string& userName() const { return userName_; }

    // UITextFieldDelegate
    void textFieldDidBeginEditing(const std::shared_ptr<UITextField>& textField) override;
    void textFieldDidEndEditing(const std::shared_ptr<UITextField>& textField) override;
    bool textFieldShouldReturn(const std::shared_ptr<UITextField>& textField) override;
    // UIActionSheetDelegate
    void clickedButtonAtIndex(const std::shared_ptr<UIActionSheet>& actionSheet, long buttonIndex) override;
    // UIImagePickerControllerDelegate
    void didFinishPickingMediaWithInfo(const std::shared_ptr<UIImagePickerController>& picker,
                                       const UIImagePickerMediaInfo& info) override;
    // UIAlertViewDelegate
    void clickedButtonAtIndex(const std::shared_ptr<UIAlertView>& alertView, long buttonIndex) override;
    // The kit's hooks; createStore is what "下一步" waits for, and its reply is logged.
    void netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request, const std::string& result,
                            const std::string& responseData) override;
    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestOtherCode(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;

private:
    void shangAndXia(const std::shared_ptr<UIView>& view, CGRect frame);
    void setNextEnabled(bool enabled);
    void nameTaken(const std::string& message);

    // Kept as plain strings for the controller's lifetime; password_ has no accessor, unlike
    // userName_.
    std::string userName_;
    std::string password_;
    // Shared pointers keep these views alive as long as the controller, even while they are off
    // screen.
    std::shared_ptr<UIScrollView> myScroll_;
    std::shared_ptr<UITextField> firstTextField_;
    std::shared_ptr<UITextField> secondTextField_;
    std::shared_ptr<UIButton> addBtn_;
    std::shared_ptr<UIButton> nextButton_;
    std::shared_ptr<UIImageView> shopImageView_;
    std::shared_ptr<UILabel> addTitleLabel_;
    std::string data_;
    std::string sendPhotoStr_;
};
