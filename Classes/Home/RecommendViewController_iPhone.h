#pragma once
#include "Home/HomeTabRoot.h"

// Root of the first tab: the home screen showing the recommended products only.
class RecommendViewController_iPhone : public HomeTabRoot {
public:
    static std::shared_ptr<RecommendViewController_iPhone> init() { return make<RecommendViewController_iPhone>(HomeTabConfig::recommendTab()); }
};
