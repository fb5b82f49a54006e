#include "AboutUsViewController.h"
#include "FeedbackViewController.h"
#include "HelpViewController.h"
#include "InfoWebViewController.h"
#include "InformationViewController.h"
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

void InformationViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setTitle("促销资讯");
    addCaption(view(), title());
}

void AboutUsViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setTitle("关于MorvalePlumet");
    addCaption(view(), title());
}

void HelpViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setTitle("新手帮助");
    addCaption(view(), title());
}

void FeedbackViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setTitle("我要反馈");
    addCaption(view(), title());
}
