#pragma once
#include "BaseViewController_iPhone.h"

// The news and promotions list. Minimal until the information screens are built.
class InformationViewController : public BaseViewController_iPhone {
public:
    void viewDidLoad() override;
};
