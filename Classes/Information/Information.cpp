/*
 * Sets up the product web page screen's view with its Chinese title, a back button and a caption
 * of the opener's title. It closes the screen by dismissing or popping, as isDismiss asks, and the
 * preview screen's load adds a caption of its address.
 */
#include "InfoWebViewController.h"
#include "PreviewViewController.h"
#include "PlaceholderCaption.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"


void InfoWebViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setTitle("商品详情");
    backButtonWithSelector(&InfoWebViewController::btnBackAction);
    addCaption(view(), discounTitle_);
}

void InfoWebViewController::btnBackAction() {
    if (isDismiss_) dismissViewControllerAnimated(true);
    else if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void PreviewViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    addCaption(view(), discountUrl_);
}

