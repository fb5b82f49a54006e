/*
 * Builds the feedback screen and places the call to customer service. viewDidLoad makes the
 * full-screen content view before createBody fills it. The hotline is read from settings each time
 * it is needed, shown on the button in spaced groups, and dialled through a telprompt address.
 * Devices whose model is one of the listed non-phone kinds get an alert instead, in Chinese or
 * English depending on the user's language setting. A second, online-feedback button is built but
 * kept hidden.
 */
#include "Information/FeedbackViewController.h"
#include "Foundation/NSBundle.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScreen.h"
#include "Common/Service/Settings/UserSqlList.h"
#include "Common/Additions/UIKit/UILabel+WholeText.h"

namespace {

// The invitation is split by hand across two such labels at fixed positions, 18 points apart.
std::shared_ptr<UILabel> invitationLine(CGRect frame, const std::string& text) {
    auto label = std::make_shared<UILabel>(frame);
    label->setText(text);
    label->setFont(UIFont::systemFontOfSize(12));
    label->setTextColor(colorFromHexString("#ada2a3"));
    label->setBackgroundColor(UIColor::clearColor());
    showWholeText(label);
    return label;
}

std::shared_ptr<UIButton> feedbackButton(CGRect frame, const std::string& title) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(frame);
    button->setBackgroundImage(UIImage::imageNamed("kq_feedback_btn.png"), UIControlStateNormal);
    button->setTitle(title, UIControlStateNormal);
    button->titleLabel()->setFont(UIFont::systemFontOfSize(12));
    return button;
}

}  // namespace

// The setting is read on every call, so a changed value shows the next time the screen is built or
// the button is pressed.
std::string FeedbackViewController::hotline() { return Settings::shared().string("app.hotline"); }

// Only a ten-character value is grouped: "0123456789" becomes "012 345 6789". Any other length,
// the empty string included, comes back unchanged.
std::string FeedbackViewController::spacedHotline(const std::string& digits) {
    if (digits.size() != 10) return digits;
    return digits.substr(0, 3) + " " + digits.substr(3, 3) + " " + digits.substr(6);
}

void FeedbackViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setAutomaticallyAdjustsScrollViewInsets(false);
    const CGSize screen = mainScreenSize();
    makeContentView("#efefef", CGRectMake(0, 0, screen.width, screen.height));
    my_scroll_->setPagingEnabled(true);
    my_scroll_->setScrollEnabled(false);
    my_scroll_->setShowsVerticalScrollIndicator(false);
    createBody();
    setTitleAndBackButton("我要反馈");
}

void FeedbackViewController::createBody() {
    my_scroll_->addSubview(invitationLine(CGRectMake(27, 36, 272, 13), "欢迎关注MorvalePlumet微信服务号“Morvale”，了解更"));
    my_scroll_->addSubview(invitationLine(CGRectMake(27, 54, 262, 13), "多资讯信息。"));

    // The title keeps the custom button's white, on the filled button picture.
    hotlineButton_ = feedbackButton(CGRectMake(27, 95, 262, 30), "咨询热线：" + spacedHotline(hotline()));
    hotlineButton_->addTarget(sharedAs<FeedbackViewController>(), &FeedbackViewController::btnCallAction,
                              UIControlEventTouchUpInside);
    my_scroll_->addSubview(hotlineButton_);

    onlineButton_ = feedbackButton(CGRectMake(27, 138, 262, 30), "在线反馈");
    onlineButton_->setHidden(true);
    my_scroll_->addSubview(onlineButton_);

    // The picture is placed 120 points above the screen's bottom; the scroll view here is the full
    // screen height, as set in viewDidLoad.
    auto picture = std::make_shared<UIImageView>(CGRectMake(44, mainScreenSize().height - 120, 217, 43));
    picture->setImage(UIImage::imageNamed("kq_feedback_kq.png"));
    my_scroll_->addSubview(picture);
}

void FeedbackViewController::btnCallAction() { callPayer(); }

void FeedbackViewController::callPayer() {
    const std::string model = UIDevice::currentDevice().model();
    // These four model names lead to the alert; every other model goes on to the telephone
    // address.
    if (model == "iPod touch" || model == "iPad" || model == "iPhone Simulator" || model == "iPad Simulator") {
        // A language value of 1 picks the Chinese texts; any other value picks the English ones.
        const bool zh = UserSqlList::shareUserSqlList()->m_language() == 1;
        auto alert = std::make_shared<UIAlertView>(zh ? "对不起" : "sorry",
                                                   zh ? "您的设备不支持电话功能"
                                                      : "Your device does not support the phone function",
                                                   nullptr, zh ? "确定" : "OK");
        alert->show();
        return;
    }
    // The telprompt scheme asks the user to confirm before the call is placed.
    UIApplication::sharedApplication().openURL("telprompt://" + hotline());
}
