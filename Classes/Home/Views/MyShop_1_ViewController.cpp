/*
 * Builds the full home screen controller, whose HomeScreenCore is made with the full-home tab
 * configuration and gets the load and appear events after the base class has handled them.
 */
#include "Home/Views/MyShop_1_ViewController.h"

std::shared_ptr<MyShop_1_ViewController> MyShop_1_ViewController::init() {
    auto screen = std::make_shared<MyShop_1_ViewController>();
    screen->core_ = HomeScreenCore::initWithScreen(screen, HomeTabConfig::fullHome());
    return screen;
}

void MyShop_1_ViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    if (core_) core_->viewDidLoad();
}

void MyShop_1_ViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    if (core_) core_->viewWillAppear();
}
