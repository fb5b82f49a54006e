/*
 * Shows one customer's details. viewDidLoad builds a white recipient panel and a purchase-totals
 * panel inside a scroll view, then asks the service for the customer by clientId_. The reply fills
 * the labels. Only after the reply has arrived does the invisible button over the phone number
 * place a call through caller_.
 */
#include "Orders/ClientViewController.h"

#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIColor.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"

using namespace orders;

void ClientViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setTitle("客户详情");
    backButtonWithSelector(&ClientViewController::btnBackAction);
    // Automatic inset adjustment is turned off only on iOS 7 or later.
    if (systemVersionAtLeast(7.0)) setAutomaticallyAdjustsScrollViewInsets(false);
    const CGSize screen = UIScreen::mainScreen().bounds().size;
    contentView = addContentView(view());
    my_scroll = addPagingHolder(contentView);
    // A 568-high screen gets 504 points, which is 64 less; any other height gets 480.
    myScroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, screen.width, screen.height == 568 ? 504 : 480));
    // 203 for the recipient panel, 90 for the totals panel and 25 to spare, 318 points in all.
    myScroll->setContentSize(CGSizeMake(320, 203 + 90 + 25));
    my_scroll->addSubview(myScroll);
    addOneView();
    addTwoView();
    sendGetClientRequest();
}

void ClientViewController::addOneView() {
    const bool zh = chinese();
    oneView = std::make_shared<UIView>(CGRectMake(0, 0, 320, 203));
    oneView->setBackgroundColor(UIColor::whiteColor());
    myScroll->addSubview(oneView);
    addHeaderBar(oneView, 1, "订单详情(3_03.png", 8, zh ? "收 货 人 信 息" : "Recipient's Information:",
                 CGRectMake(47, 9, 150, 21));
    payerName = addLabel(oneView, CGRectMake(19, 45, 51, 21), "");
    payerPhoneNumber = addLabel(oneView, CGRectMake(19, 78, 100, 21), "");
    payerPhoneNumber->setTextColor(colorFromHexString("#e9395b"));
    phoneButton = UIButton::buttonWithType(UIButtonTypeCustom);
    // The button has the phone label's frame, so tapping the number calls callPayer.
    phoneButton->setFrame(CGRectMake(19, 78, 100, 21));
    phoneButton->addTarget(sharedAs<ClientViewController>(), &ClientViewController::callPayer, UIControlEventTouchUpInside);
    oneView->addSubview(phoneButton);
    addLabel(oneView, CGRectMake(20, 115, 51, 21), zh ? "备注:" : "Remarks:");
    remark = addLabel(oneView, CGRectMake(66, 114, 234, 21), "无");
    address = addLabel(oneView, CGRectMake(19, 150, 290, 46), "");
    address->setNumberOfLines(0);
    address->setLineBreakMode(NSLineBreakByWordWrapping);
    // Separators below the name, phone and remark rows and at the panel's bottom.
    for (CGFloat y : {70.0, 105.0, 140.0, 201.0}) addLine(oneView, CGRectMake(0, y, 320, 1));
}

void ClientViewController::addTwoView() {
    const bool zh = chinese();
    twoView = std::make_shared<UIView>(CGRectMake(0, 210, 320, 90));
    twoView->setBackgroundColor(UIColor::whiteColor());
    myScroll->addSubview(twoView);
    addHeaderBar(twoView, 0, "客户详情_07.png", 8, zh ? "累 计 购 买" : "Total", CGRectMake(47, 9, 84, 21));
    orderCount = addLabel(twoView, CGRectMake(8, 57, 31, 21), "", 0);
    orderCount->setTextColor(colorFromHexString("#e9395b"));
    orderCount->setTextAlignment(NSTextAlignmentRight);
    addLabel(twoView, CGRectMake(47, 57, 44, 21), zh ? "笔  共" : "Orders, total", 0);
    orderPrice = addLabel(twoView, CGRectMake(99, 57, 81, 21), "", 0);
    orderPrice->setTextColor(colorFromHexString("#e9395b"));
    orderPrice->setTextAlignment(NSTextAlignmentCenter);
    addLabel(twoView, CGRectMake(184, 57, 17, 21), zh ? "元" : "Yuan", 0);
    addLine(twoView, CGRectMake(0, 89, 320, 1));
}

void ClientViewController::sendGetClientRequest() {
    // Uses tag 0, and the customer id is sent as decimal text.
    setRunningRequest(startServiceRequest("GetCustomer", 0, Json{{"customerid", std::to_string(clientId_)}}));
}

void ClientViewController::requestSucceeded(const std::shared_ptr<NetWebServiceRequest>&, const Json& result) {
    const Json data = result.contains("data") ? result["data"] : Json();
    // A missing key empties its label.
    payerName->setText(textOrEmpty(valueForKey(data, "consignee")));
    payerPhoneNumber->setText(textOrEmpty(valueForKey(data, "phoneNumber")));
    address->setText(textOrEmpty(valueForKey(data, "deliveryAddress")));
    remark->setText(textOrEmpty(valueForKey(data, "buyerRemark")));
    orderPrice->setText(textOrEmpty(valueForKey(data, "totalBuyMoney")));
    orderCount->setText(textOrEmpty(valueForKey(data, "totalBuyAmount")));
    // Marks the phone number as loaded; callPayer does nothing before this point.
    loaded_ = true;
}

void ClientViewController::netRequestFailed(const std::shared_ptr<NetWebServiceRequest>&, const NetError&) {
    requestFailed();
}

void ClientViewController::callPayer() {
    // Before the reply arrives the phone label is empty, so taps are ignored.
    if (!loaded_) return;
    caller_->callSomeBody(payerPhoneNumber->text());
}

void ClientViewController::btnBackAction() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
