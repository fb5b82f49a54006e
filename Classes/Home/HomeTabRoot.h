#pragma once
#include <memory>
#include "Common/Additions/Screen/BaseViewController_iPhone.h"
#include "Home/Views/HomeScreenCore.h"

// What the three tab roots share: the home-screen core with their tab's settings, which builds the
// view in loadView and gives it its one title in viewDidLoad.
class HomeTabRoot : public BaseViewController_iPhone {
public:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

    const std::shared_ptr<HomeScreenCore>& core() const { return core_; }

protected:
    template <class T>
    static std::shared_ptr<T> make(const HomeTabConfig& config) {
        auto screen = std::make_shared<T>();
        screen->core_ = HomeScreenCore::initWithScreen(screen, config);
        return screen;
    }

private:
    std::shared_ptr<HomeScreenCore> core_;
};
