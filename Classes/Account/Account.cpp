#include "BingCardViewController.h"
#include "ChangePasswordViewController.h"
#include "ForgetPasswordViewController.h"
#include "MyProfileViewController.h"
#include "Register_1_ViewController.h"
#include "PlaceholderCaption.h"
#include "UIKit/UILabel.h"


void Register_1_ViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setTitle("注册");
    backButtonWithSelector(&Register_1_ViewController::btnBackAction);
    addCaption(view(), title());
}

void Register_1_ViewController::btnBackAction() { dismissViewControllerAnimated(true); }

void ForgetPasswordViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setTitle("忘记密码");
    backButtonWithSelector(&ForgetPasswordViewController::btnBackAction);
    addCaption(view(), title());
    addCaption(view(), tel_, 130);
}

void ForgetPasswordViewController::btnBackAction() { dismissViewControllerAnimated(true); }

void BingCardViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setTitle("我的银行卡");
    addCaption(view(), title());
}

void ChangePasswordViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setTitle("修改密码");
    addCaption(view(), title());
}

void MyProfileViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setTitle("我的资料");
    addCaption(view(), title());
}
