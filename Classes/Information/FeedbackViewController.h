#pragma once
#include "BaseViewController_iPhone.h"

// The feedback screen. Minimal until the information screens are built.
class FeedbackViewController : public BaseViewController_iPhone {
public:
    void viewDidLoad() override;
};
