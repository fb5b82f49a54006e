#pragma once
#include "BaseViewController_iPhone.h"

// The customer list; minimal until the customer screens are built.
class GuestViewController : public BaseViewController_iPhone {
public:
    void viewDidLoad() override;
};
