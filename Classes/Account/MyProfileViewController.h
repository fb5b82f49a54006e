#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include "Account/AccountForm.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UITextField.h"

// The storekeeper's profile: shown as getMyProfile gives it, the editable part saved with
// modifyProfile; the number and the e-mail address are changed on screens of their own.
class MyProfileViewController : public AccountForm {
public:
    static constexpr int64_t kLoadTag = 2510, kSaveTag = 2511;
    static constexpr long kMaleTag = 211, kFemaleTag = 212;
    static constexpr size_t kRows = 7;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    void createBody();
    void btnBackAction();
    void gotoModifyPhonePage();
    void gotoModifyMailPage();
    void choseGender(const std::shared_ptr<UIButton>& sender);
    void saveModify();
    void onClick();
    void sendGetMyProfileRequest();
    void keyBoardWillShow(const NSNotification& note);
    void keyBoardWillHide(const NSNotification& note);

    const std::array<std::shared_ptr<UITextField>, kRows>& field() const { return field_; }
    const std::array<std::shared_ptr<UIImageView>, kRows>& img() const { return img_; }
    const std::array<std::shared_ptr<UIImageView>, 2>& gender() const { return gender_; }
    int32_t m_gender() const { return m_gender_; }

    // The kit's hooks
    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestOtherCode(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;

protected:
    // A failed save is told; the load stays silent and the form empty.
    bool failureAlerts(const NetWebServiceRequest& request) const override { return request.tag() == kSaveTag; }

private:
    void showGender();
    void showSaveMessage(const Json& result);

    // How the form scrolls without the keyboard (on a short screen, down to its lowest view).
    CGSize restingContentSize_{};
    bool restingScrolls_ = false;
    std::array<std::shared_ptr<UIImageView>, kRows> img_;
    std::array<std::shared_ptr<UITextField>, kRows> field_;
    std::array<std::shared_ptr<UIImageView>, 2> gender_;
    int32_t m_gender_ = 0;
};
