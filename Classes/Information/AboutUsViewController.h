#pragma once
#include "Information/InformationScreen.h"

// The about screen: one full-size picture and the app's version near the bottom.
class AboutUsViewController : public InformationScreen {
public:
    void viewDidLoad() override;
    void createBody();
};
