#pragma once
#include <memory>
#include "UIKit/UIButton.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIViewController.h"

// Base of the screens: white background, content below the navigation bar from iOS 7 on,
// and the white back button.
class BaseViewController_iPhone : public UIViewController {
public:
    void viewDidLoad() override;

    // The left bar button: the picture "icon_nav_back_white" running the screen's own action.
    template <class T>
    void backButtonWithSelector(void (T::*action)()) {
        auto image = UIImage::imageNamed("icon_nav_back_white");
        auto button = UIButton::buttonWithType(UIButtonTypeCustom);
        CGSize size = image ? image->size() : CGSizeZero;
        button->setFrame(CGRectMake(0, 0, size.width, size.height));
        button->setImage(image, UIControlStateNormal);
        button->addTarget(sharedAs<T>(), action, UIControlEventTouchUpInside);
        button->setExclusiveTouch(true);
        navigationItem()->setLeftBarButtonItem(UIBarButtonItem::initWithCustomView(button));
    }

    // The device profile's system version, compared as the screens do ("7.0" and later).
    static bool systemVersionAtLeast(double version);
};
