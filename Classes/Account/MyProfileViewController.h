#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include "Common/Additions/Screen/BaseViewController_iPhone.h"
#include "Foundation/NSNotificationCenter.h"
#include "Common/Service/ServiceRequestKit.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITextField.h"

// The storekeeper's profile: shown as getMyProfile gives it, the editable part saved with
// modifyProfile; the number and the e-mail address are changed on screens of their own.
class MyProfileViewController : public BaseViewController_iPhone, public ServiceRequestKit {
public:
    static constexpr int64_t kLoadTag = 2510, kSaveTag = 2511;
    static constexpr long kMaleTag = 211, kFemaleTag = 212;
    static constexpr size_t kRows = 7;

    ~MyProfileViewController() override;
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
    const std::shared_ptr<UIScrollView>& my_scroll() const { return my_scroll_; }

    // NetWebServiceRequestDelegate and the kit's hooks
    void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError& error) override;
    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestOtherCode(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;

private:
    void showGender();
    void showSaveMessage(const Json& result);

    std::shared_ptr<UIView> contentView_;
    std::shared_ptr<UIScrollView> my_scroll_;
    // How the form scrolls without the keyboard (on a short screen, down to its lowest view).
    CGSize restingContentSize_{};
    bool restingScrolls_ = false;
    std::array<std::shared_ptr<UIImageView>, kRows> img_;
    std::array<std::shared_ptr<UITextField>, kRows> field_;
    std::array<std::shared_ptr<UIImageView>, 2> gender_;
    int32_t m_gender_ = 0;
};
