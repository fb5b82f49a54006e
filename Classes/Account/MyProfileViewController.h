#pragma once
#include "BaseViewController_iPhone.h"

// The profile screen. Minimal until the account screens are built.
class MyProfileViewController : public BaseViewController_iPhone {
public:
    void viewDidLoad() override;
};
