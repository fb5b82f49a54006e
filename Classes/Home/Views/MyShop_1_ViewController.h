#pragma once
#include <memory>
#include "Home/Views/HomeScreenCore.h"
#include "UIKit/UIViewController.h"

// The full home screen with its three panels under its own bottom bar, pushed after a new store
// is created. It derives from the platform's view controller directly.
class MyShop_1_ViewController : public UIViewController {
public:
    static std::shared_ptr<MyShop_1_ViewController> init();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    const std::shared_ptr<HomeScreenCore>& core() const { return core_; }

private:
    std::shared_ptr<HomeScreenCore> core_;
};
