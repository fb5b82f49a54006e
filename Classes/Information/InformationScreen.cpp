/*
 * Holds the helpers the information screens share: the back button pops the navigation stack, and
 * makeContentView builds the content view and the clear scroll view that subclasses lay out in.
 */
#include "Information/InformationScreen.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIColor.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"

CGSize mainScreenSize() { return UIScreen::mainScreen().bounds().size; }

void InformationScreen::btnBackAction() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// Takes view()'s bounds at the time of the call, so subclasses call it from viewDidLoad;
// scrollFrame is in the content view's coordinates.
void InformationScreen::makeContentView(const std::string& background, CGRect scrollFrame) {
    contentView_ = std::make_shared<UIView>(view()->bounds());
    contentView_->setBackgroundColor(colorFromHexString(background));
    view()->addSubview(contentView_);
    my_scroll_ = std::make_shared<UIScrollView>(scrollFrame);
    my_scroll_->setBackgroundColor(UIColor::clearColor());
    contentView_->addSubview(my_scroll_);
}

void InformationScreen::setTitleAndBackButton(const std::string& title) {
    setTitle(title);
    backButtonWithSelector(&InformationScreen::btnBackAction);
}
