#pragma once
#include "BaseViewController_iPhone.h"

// The first registration screen, presented from the login page. Minimal until registration is built.
class Register_1_ViewController : public BaseViewController_iPhone {
public:
    void viewDidLoad() override;
    void btnBackAction();
};
