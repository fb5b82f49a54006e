#pragma once
#include <string>
#include "BaseViewController_iPhone.h"

// The forgotten-password screen, presented from the login page with the typed mobile number.
// Minimal until the password screens are built.
class ForgetPasswordViewController : public BaseViewController_iPhone {
public:
    void viewDidLoad() override;
    void setTel(const std::string& tel) { tel_ = tel; }
    const std::string& tel() const { return tel_; }
    void btnBackAction();

private:
    std::string tel_;
};
