/*
 * Builds one fixed screen for rendering tests. The constructor first sets the main screen's size
 * and the navigation bar's shared appearance, then makes a key window of that size. The window's
 * root is a navigation controller around a plain view controller, whose view gets a picture, two
 * labels, a button and a password field. The kept pointers let callers find those views and their
 * frames. showAlert makes an alert on demand and keeps it in `alert`.
 */
#pragma once
#include <memory>

#include "UIKit/UIKit.h"

// A small screen in the app's style: a red navigation bar with a white title, Chinese labels,
// a picture and a button; the alert is shown on request.
struct DemoScreen {
    std::shared_ptr<UIWindow> window;
    std::shared_ptr<UINavigationController> nav;
    std::shared_ptr<UIViewController> root;
    std::shared_ptr<UILabel> title, body;
    std::shared_ptr<UIImageView> picture;
    std::shared_ptr<UIAlertView> alert;

    // Draws a vertical gradient into a bitmap twice the point size, drawn at scale 2 so each
    // one-point row fills two pixel rows. For size 100, row 50 gives t = 0.5, so red is 0.5 and
    // blue is 0.65.
    static std::shared_ptr<UIImage> gradient(CGSize size) {
        auto cg = CGImage::create(static_cast<int>(size.width * 2), static_cast<int>(size.height * 2));
        CGContext ctx(cg, 2);
        for (int i = 0; i < static_cast<int>(size.height); ++i) {
            double t = i / size.height;
            ctx.setFillColor({0.2 + 0.6 * t, 0.5, 0.9 - 0.5 * t, 1});
            ctx.fillRect(CGRectMake(0, i, size.width, 1));
        }
        return std::make_shared<UIImage>(cg, 2);
    }

    explicit DemoScreen(CGFloat height = 568) {
        // This must come before the window is made, because the window takes its frame from the
        // screen's bounds: 320 x 568 by default, or 320 x 480 when 480 is passed.
        UIScreen::mainScreen().setBoundsSize({320, height});
        auto& bar = UINavigationBar::appearance();
        bar.setBackgroundImage(UIImage::imageWithColor(UIColor::colorWithHexString("#e9395b"), {320, 64}, 2), UIBarMetricsDefault);
        bar.setShadowImage(std::make_shared<UIImage>(nullptr, 1));
        bar.setTitleTextAttributes({UIFont::boldSystemFontOfSize(16), UIColor::whiteColor(), UIColor::whiteColor(), {0, 0}});
        window = std::make_shared<UIWindow>(UIScreen::mainScreen().bounds());
        window->setBackgroundColor(UIColor::whiteColor());
        window->makeKeyAndVisible();
        root = std::make_shared<UIViewController>();
        root->setTitle("我的店铺");
        // With no edges extended, the view starts below the 64-point bar rather than under it.
        root->setEdgesForExtendedLayout(UIRectEdgeNone);
        nav = UINavigationController::initWithRootViewController(root);
        window->setRootViewController(nav);
        auto view = root->view();
        view->setBackgroundColor(UIColor::colorWithHexString("#f2f2f2"));
        picture = std::make_shared<UIImageView>(gradient({100, 100}));
        picture->setFrame(CGRectMake(15, 15, 90, 90));
        picture->setContentMode(UIViewContentModeScaleAspectFill);
        // The corner radius only shows because the view also clips to its bounds.
        picture->layer()->setCornerRadius(8);
        picture->setClipsToBounds(true);
        view->addSubview(picture);
        title = std::make_shared<UILabel>(CGRectMake(120, 15, 185, 24));
        title->setFont(UIFont::boldSystemFontOfSize(18));
        title->setTextColor(UIColor::colorWithHexString("#333333"));
        title->setText("新品上架：春季女装");
        view->addSubview(title);
        body = std::make_shared<UILabel>(CGRectMake(120, 45, 185, 60));
        body->setFont(UIFont::systemFontOfSize(13));
        body->setTextColor(UIColor::grayColor());
        // Three lines at 13 points fit the label's 60-point height; the rest of the text is cut
        // off.
        body->setNumberOfLines(3);
        body->setText("消费者凡在MorvalePlumet上成功购买商品，均有机会获得店主以积分形式出让的返利。出让给消费者的积分将会在店主销售商品所获得的返利中扣除。");
        view->addSubview(body);
        auto button = UIButton::buttonWithType(UIButtonTypeCustom);
        button->setFrame(CGRectMake(32, 130, 256, 40));
        button->setBackgroundColor(UIColor::colorWithHexString("#e9395b"));
        button->layer()->setCornerRadius(5);
        button->setTitle("登录", UIControlStateNormal);
        button->titleLabel()->setFont(UIFont::systemFontOfSize(16));
        view->addSubview(button);
        auto field = std::make_shared<UITextField>(CGRectMake(32, 185, 256, 30));
        field->setBorderStyle(UITextBorderStyleRoundedRect);
        field->setPlaceholder("请输入密码");
        field->setSecureTextEntry(true);
        view->addSubview(field);
    }

    void showAlert() {
        // The alert is kept in the member so the struct still holds it after it is shown.
        alert = std::make_shared<UIAlertView>("提示", "您的网络请求超时!", nullptr, "确定");
        alert->show();
    }
};
