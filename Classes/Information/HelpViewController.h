#pragma once
#include "Information/InformationScreen.h"

// The new-user help: one tall picture in a vertical scroll view.
class HelpViewController : public InformationScreen {
public:
    static constexpr CGFloat kHelpHeight = 1779;

    void viewDidLoad() override;
    void createBody();
};
