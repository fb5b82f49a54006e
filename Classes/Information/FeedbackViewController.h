#pragma once
#include <memory>
#include <string>
#include "Information/InformationScreen.h"
#include "UIKit/UIButton.h"

// The feedback screen: an invitation to follow the company's WeChat service account and a button
// that calls the customer-service hotline.
class FeedbackViewController : public InformationScreen {
public:
    void viewDidLoad() override;
    void createBody();
    void btnCallAction();
    void callPayer();

    // The hotline's ten digits (setting "app.hotline") and the same in groups of three, three and four.
    static std::string hotline();
    static std::string spacedHotline(const std::string& digits);

    const std::shared_ptr<UIButton>& hotlineButton() const { return hotlineButton_; }
    const std::shared_ptr<UIButton>& onlineButton() const { return onlineButton_; }

private:
    std::shared_ptr<UIButton> hotlineButton_;
    std::shared_ptr<UIButton> onlineButton_;
};
