/*
 * Shows the new-user help as one picture, kHelpHeight points tall, inside a vertically scrolling
 * content view whose height is the screen less the bars.
 */
#include "Information/HelpViewController.h"
#include "UIKit/UIImageView.h"

void HelpViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setAutomaticallyAdjustsScrollViewInsets(false);
    const CGSize screen = mainScreenSize();
    makeContentView("#f2f2f2", CGRectMake(0, 0, screen.width, screen.height - kBarsHeight));
    my_scroll_->setShowsVerticalScrollIndicator(false);
    createBody();
    setTitleAndBackButton("新手帮助");
}

void HelpViewController::createBody() {
    auto picture = std::make_shared<UIImageView>(CGRectMake(0, 0, 320, kHelpHeight));
    picture->setImage(UIImage::imageNamed("kq_help_bg.jpg"));
    my_scroll_->addSubview(picture);
    // The content size matches the picture, so scrolling stops at the picture's bottom.
    my_scroll_->setContentSize(CGSizeMake(320, kHelpHeight));
}
