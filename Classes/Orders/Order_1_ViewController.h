#pragma once
#include "BaseViewController_iPhone.h"

// The order management screen; minimal until the orders screens are built.
class Order_1_ViewController : public BaseViewController_iPhone {
public:
    void viewDidLoad() override;
};
