#pragma once
#include "UIKit/UIViewController.h"

// Root of the first tab (recommended products). Minimal until the home screen is built.
class RecommendViewController_iPhone : public UIViewController {
public:
    void viewDidLoad() override;
};
