/*
 * Shows a first-run guide of four paged images in one scroll view. Tapping the fourth page or
 * dragging past it calls startUse, which pushes the login page once, with the application delegate
 * as its login delegate.
 */
#include "AppShell/BootPageViewController.h"
#include "AppShell/AppDelegate_iPhone.h"
#include "AppShell/RootViewController.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITapGestureRecognizer.h"

void BootPageViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    if (systemVersionAtLeast(7.0)) setAutomaticallyAdjustsScrollViewInsets(false);
    // Screens 568 points tall get pages 568 points high; every other screen gets 460.
    const CGFloat height = UIScreen::mainScreen().bounds().size.height == 568 ? 568 : 460;
    myScroll_ = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, height));
    view()->addSubview(myScroll_);
    myScroll_->setDelegate(sharedAs<BootPageViewController>());
    myScroll_->setPagingEnabled(true);
    myScroll_->setContentSize(CGSizeMake(1280, height));
    static const char* const pictures[] = {"新手入门1.png", "新手入门2.png", "新手入门3.png", "新手入门4.png"};
    for (int i = 0; i < 4; ++i) {
        auto page = std::make_shared<UIImageView>(CGRectMake(320.0 * i, 0, 320, height));
        page->setImage(UIImage::imageNamed(pictures[i]));
        myScroll_->addSubview(page);
        if (i == 3) {
            page->setUserInteractionEnabled(true);
            page->addGestureRecognizer(
                std::make_shared<UITapGestureRecognizer>(sharedAs<BootPageViewController>(), &BootPageViewController::startUse));
        }
    }
}

void BootPageViewController::scrollViewDidScroll(UIScrollView* scrollView) {
    // Four 320-point pages leave the last page resting at offset 960, so only a drag more than 10
    // points beyond the end opens the login page.
    if (scrollView->contentOffset().x > 970) startUse();
}

void BootPageViewController::startUse() {
    // A drag past the end reports many offsets above 970, so this flag keeps the login page from
    // being pushed again.
    if (loginPushed_) return;
    auto nav = navigationController();
    if (!nav) return;
    loginPushed_ = true;
    auto login = std::make_shared<RootViewController>();
    login->setDelegate(std::dynamic_pointer_cast<LoginViewControllerDelegate>(UIApplication::sharedApplication().delegate()));
    login->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(login, true);
}
