#include "BingCardViewController.h"
#include "MyProfileViewController.h"
#include "PlaceholderCaption.h"
#include "UIKit/UILabel.h"


void BingCardViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setTitle("我的银行卡");
    addCaption(view(), title());
}

void MyProfileViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setTitle("我的资料");
    addCaption(view(), title());
}
