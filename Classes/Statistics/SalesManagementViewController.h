#pragma once
#include "BaseViewController_iPhone.h"

// The sales statistics screen; minimal until the statistics screens are built.
class SalesManagementViewController : public BaseViewController_iPhone {
public:
    void viewDidLoad() override;
};
