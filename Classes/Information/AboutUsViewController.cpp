/*
 * Builds the about screen on the shared information-screen helpers: a content view that neither
 * scrolls nor pages by touch, as tall as the screen less the bars, with a background picture and a
 * centred version label.
 */
#include "Information/AboutUsViewController.h"
#include "Foundation/NSBundle.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"

void AboutUsViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setAutomaticallyAdjustsScrollViewInsets(false);
    const CGSize screen = mainScreenSize();
    // createBody positions the label from this frame's height, so the content view must exist
    // before createBody runs.
    makeContentView("#efefef", CGRectMake(0, 0, screen.width, screen.height - kBarsHeight));
    my_scroll_->setPagingEnabled(true);
    my_scroll_->setScrollEnabled(false);
    createBody();
    setTitleAndBackButton("关于MorvalePlumet");
}

void AboutUsViewController::createBody() {
    // The picture's top lies above the scroll view and is clipped away with it.
    auto picture = std::make_shared<UIImageView>(CGRectMake(0, -64, 320, 568));
    picture->setImage(UIImage::imageNamed("kq_about_bg.png"));
    my_scroll_->addSubview(picture);

    // The label sits 57 points above the scroll view's bottom and is centred in a 320-point width
    // (110 + 100 + 110).
    auto version = std::make_shared<UILabel>(CGRectMake(110, my_scroll_->frame().size.height - 57, 100, 17));
    version->setUserInteractionEnabled(true);
    version->setFont(UIFont::boldSystemFontOfSize(15));
    version->setBackgroundColor(colorFromHexString("efeeef"));
    version->setTextColor(UIColor::grayColor());
    version->setTextAlignment(NSTextAlignmentCenter);
    // The main bundle's short version string is wrapped as "V" + version + " for iOS".
    version->setText("V" + NSBundle::mainBundle().shortVersionString() + " for iOS");
    my_scroll_->addSubview(version);
}
