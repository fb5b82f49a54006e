#pragma once
#include "UIKit/UIViewController.h"

// Root of the third tab (the personal page). Minimal until the home screen is built.
class MySalesViewController_iPhone : public UIViewController {
public:
    void viewDidLoad() override;
};
