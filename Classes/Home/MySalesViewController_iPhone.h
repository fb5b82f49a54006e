#pragma once
#include "Home/HomeTabRoot.h"

// Root of the third tab: the home screen showing the personal page only.
class MySalesViewController_iPhone : public HomeTabRoot {
public:
    static std::shared_ptr<MySalesViewController_iPhone> init() { return make<MySalesViewController_iPhone>(HomeTabConfig::meTab()); }
};
