#pragma once
#include "BaseViewController_iPhone.h"

// The new-user help. Minimal until the information screens are built.
class HelpViewController : public BaseViewController_iPhone {
public:
    void viewDidLoad() override;
};
