#pragma once
#include "BaseViewController_iPhone.h"

// The about screen. Minimal until the information screens are built.
class AboutUsViewController : public BaseViewController_iPhone {
public:
    void viewDidLoad() override;
};
