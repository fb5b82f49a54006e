#include "GuestViewController.h"
#include "Order_1_ViewController.h"
#include "Order_Info_ViewController.h"
#include "PlaceholderCaption.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"

void Order_1_ViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setTitle("订单管理");
    addCaption(view(), title(), 100);
}

void GuestViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setTitle("客户管理");
    addCaption(view(), title(), 100);
}

void Order_Info_ViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setTitle("订单详情");
    backButtonWithSelector(&Order_Info_ViewController::btnBackAction);
    addCaption(view(), "状态:" + payStr_, 100);
    addCaption(view(), textOrEmpty(valueForKey(m_jsonDict_, "orderCode")), 130);
}

void Order_Info_ViewController::btnBackAction() {
    if (isDismiss_) dismissViewControllerAnimated(true);
    else if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
