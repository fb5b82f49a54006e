#pragma once
#include "BaseViewController_iPhone.h"

// The change-password screen. Minimal until the password screens are built.
class ChangePasswordViewController : public BaseViewController_iPhone {
public:
    void viewDidLoad() override;
};
