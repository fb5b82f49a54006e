/*
 * Builds the order-detail page and fills it from one order record. The page is four stacked blocks
 * in a scroll view: status, recipient, items and order information. The record is either the one
 * handed over by the opener or the data field of a getOrder reply. updateUI writes it into the
 * labels that the add*View methods created and then sets loaded_. Tapping the phone number opens
 * an alert whose buttons lead to dialling through caller_ or to a text message. A long press on
 * the order number copies the order code, and a tap on the logistics label pushes a web preview
 * built from that code.
 */
#include "Orders/Order_Info_ViewController.h"

#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Kits/RemoteImage.h"
#include "Information/PreviewViewController.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "Home/Share/SharePoster.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILongPressGestureRecognizer.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIPasteboard.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITapGestureRecognizer.h"

using namespace orders;

namespace {

std::shared_ptr<UIColor> brandRed() { return colorFromHexString("#e9395b"); }

std::shared_ptr<UIView> whiteBlock(CGRect frame) {
    auto block = std::make_shared<UIView>(frame);
    block->setBackgroundColor(UIColor::whiteColor());
    return block;
}

}  // namespace

void Order_Info_ViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    // Light grey (228/255 per channel) shows in the gaps between the white blocks.
    view()->setBackgroundColor(UIColor::colorWithRed(228 / 255.0, 228 / 255.0, 228 / 255.0, 1));
    setTitle("订单详情");
    backButtonWithSelector(&Order_Info_ViewController::btnBackAction);
    // The views must exist before updateUI, because updateUI writes into the labels built here.
    addView();
    if (isDismiss_) updateUI(m_jsonDict_);
    else sendGetClientRequest();
}

void Order_Info_ViewController::addView() {
    myScroll = std::make_shared<UIScrollView>(UIScreen::mainScreen().bounds());
    myScroll->setBackgroundColor(UIColor::clearColor());
    view()->addSubview(myScroll);
    addOneView();
    addTwoView();
    addThreeView();
    addFourView();
    // 40 + 203 + 235 + 347 + 25 = 850, enough for the last block at y 502 with height 347 (ending
    // at 849).
    myScroll->setContentSize(CGSizeMake(320, 40 + 203 + 235 + 347 + 25));
}

void Order_Info_ViewController::addOneView() {
    const bool zh = chinese();
    oneView = std::make_shared<UIView>(CGRectMake(0, 0, 320, 40));
    oneView->setBackgroundColor(UIColor::colorWithRed(66 / 255.0, 68 / 255.0, 67 / 255.0, 1));
    myScroll->addSubview(oneView);
    addLabel(oneView, CGRectMake(11, 10, 51, 21), zh ? "状态:" : "Status:")->setTextColor(UIColor::whiteColor());
    // Takes payStr_ once at load, so the opener must call setPayStr before the view loads.
    payState = addLabel(oneView, CGRectMake(61, 10, 63, 21), payStr_);
    payState->setTextColor(UIColor::redColor());
}

void Order_Info_ViewController::addTwoView() {
    const bool zh = chinese();
    twoView = whiteBlock(CGRectMake(0, 40, 320, 203));
    myScroll->addSubview(twoView);
    addHeaderBar(twoView, 0, "订单详情(3_03.png", 8, zh ? "收货人信息" : "Recipient's Information", CGRectMake(47, 9, 84, 21));
    // Separators at y 70, 105, 140 and 201 split the block into its rows.
    for (CGFloat y : {70.0, 105.0, 140.0, 201.0}) addLine(twoView, CGRectMake(0, y, 320, 1));
    payerName = addLabel(twoView, CGRectMake(19, 45, 51, 21), "");
    payerPhoneNumber = addLabel(twoView, CGRectMake(19, 78, 100, 21), "");
    payerPhoneNumber->setTextColor(brandRed());
    // This hint shares the number's row at y 78 but is right-aligned across 296 points, so it sits
    // to the right of the number.
    auto hint = addLabel(twoView, CGRectMake(19, 78, 296, 21),
                         zh ? "(点击电话号码联系收货人)" : "(Click the telephone number to contact the Recipient)", 14);
    hint->setTextAlignment(NSTextAlignmentRight);
    hint->setTextColor(brandRed());
    // A custom button laid over the number's frame (19, 78, 100, 21) takes the taps and calls
    // callPayer.
    phoneButton = UIButton::buttonWithType(UIButtonTypeCustom);
    phoneButton->setFrame(CGRectMake(19, 78, 100, 21));
    phoneButton->addTarget(sharedAs<Order_Info_ViewController>(), &Order_Info_ViewController::callPayer,
                           UIControlEventTouchUpInside);
    twoView->addSubview(phoneButton);
    addLabel(twoView, CGRectMake(20, 114, 51, 21), zh ? "备注:" : "Remarks:");
    // Shows "无" until updateUI replaces it with the buyer's remark.
    remark = addLabel(twoView, CGRectMake(66, 114, 234, 21), "无");
    address = addLabel(twoView, CGRectMake(19, 150, 290, 46), "");
    address->setNumberOfLines(0);
    address->setLineBreakMode(NSLineBreakByWordWrapping);
}

void Order_Info_ViewController::addThreeView() {
    const bool zh = chinese();
    threeView = whiteBlock(CGRectMake(0, 255, 320, 235));
    myScroll->addSubview(threeView);
    addHeaderBar(threeView, 0, "订单详情(3_06.png", 8, zh ? "商品信息" : "Item information", CGRectMake(47, 9, 84, 21));
    // One 320-wide page per product; with paging on, each swipe shows exactly one product.
    comScroll = std::make_shared<UIScrollView>(CGRectMake(0, 40, 320, 88));
    comScroll->setPagingEnabled(true);
    threeView->addSubview(comScroll);
    for (CGFloat y : {128.0, 163.0, 198.0, 233.0}) addLine(threeView, CGRectMake(0, y, 320, 1));
    // Vertical divider at x 97 separates the captions from the values in the three price rows.
    addLine(threeView, CGRectMake(97, 128, 1, 107));
    struct Row {
        CGFloat y;
        const char* zh;
        const char* en;
        CGRect value;
    };
    // Each row gives a caption's y, its two captions and its value frame; the value labels land in
    // money, fare and preferential in this order.
    const Row rows[] = {
        {136, "订单总价", "Order price", CGRectMake(135, 136, 150, 21)},
        {172, "运       费", "Shipping       Charges", CGRectMake(136, 172, 132, 21)},
        {208, "订单优惠", "Order Discount", CGRectMake(135, 208, 183, 21)},
    };
    std::shared_ptr<UILabel>* values[] = {&money, &fare, &preferential};
    for (int i = 0; i < 3; ++i) {
        addLabel(threeView, CGRectMake(19, rows[i].y, 68, 21), zh ? rows[i].zh : rows[i].en);
        addLabel(threeView, CGRectMake(112, rows[i].y, 21, 21), "￥");
        *values[i] = addLabel(threeView, rows[i].value, "");
    }
}

void Order_Info_ViewController::addFourView() {
    const bool zh = chinese();
    // Unlike the other blocks, this block is as wide as the screen.
    fourView = whiteBlock(CGRectMake(0, 502, UIScreen::mainScreen().bounds().size.width, 347));
    myScroll->addSubview(fourView);
    addHeaderBar(fourView, 0, "订单详情(3_09.png", 8, zh ? "订单信息" : "Order Information", CGRectMake(47, 9, 84, 21));
    for (CGFloat y : {75.0, 110.0, 145.0, 187.0, 222.0, 250.0}) addLine(fourView, CGRectMake(0, y, 320, 1));
    addLine(fourView, CGRectMake(97, 40, 1, 245));
    // Captions, value members and starting texts share one row order, so the three arrays must
    // stay aligned.
    const char* captions[][2] = {{"订单编号", "Order Number"},   {"订单返利", "Order Rebates"},
                                 {"订单积分", "Order Loyalty Points"}, {"下单时间", "Placement Time"},
                                 {"付款时间", "Payment Time"},  {"订单备注", "Order Remarks"},
                                 {"物流信息", "Shipping Information"}};
    std::shared_ptr<UILabel>* values[] = {&orderNumber, &orderRebates, &orderIntegral, &orderTime,
                                          &payTime,     &orderRemark,  &logistics};
    const std::string starts[] = {"", zh ? "返利" : "Rebates", zh ? "积分" : "Loyalty Points", "", "", "",
                                  zh ? "点击查看" : "Click to View"};
    for (int row = 0; row < 7; ++row) {
        // Rows step by 36 points from 48: row 0 at 48, row 6 (logistics) at 264.
        const CGFloat y = 48 + 36 * row;
        addLabel(fourView, CGRectMake(19, y, 100, 21), captions[row][zh ? 0 : 1]);
        *values[row] = addLabel(fourView, CGRectMake(107, y, 200, 21), starts[row], 0);
    }
    // The gesture recognizers below take the controller as their target.
    auto self = sharedAs<Order_Info_ViewController>();
    orderNumber->setTextColor(brandRed());
    orderNumber->setUserInteractionEnabled(true);
    orderNumber->addGestureRecognizer(
        std::make_shared<UILongPressGestureRecognizer>(self, &Order_Info_ViewController::openCopyInfo));
    auto hint = addLabel(fourView, CGRectMake(252, 48, 200, 21), zh ? "(长按复制)" : "(Press and hold to copy)", 12);
    hint->setTextColor(brandRed());
    orderRemark->setNumberOfLines(0);
    orderRemark->setLineBreakMode(NSLineBreakByWordWrapping);
    // updateUI never sets this label, so it keeps its "Click to View" text and works as a tap
    // target.
    logistics->setTextColor(brandRed());
    logistics->setUserInteractionEnabled(true);
    logistics->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(self, &Order_Info_ViewController::openPreview));
}

void Order_Info_ViewController::createComList(int index, const Json& product) {
    // Page x is 320 × index + 6, so product 2 starts at 646: a 6-point inset inside its own
    // 320-wide page.
    auto page = std::make_shared<UIView>(CGRectMake(320 * index + 6, 6, 308, 77));
    page->setBackgroundColor(UIColor::clearColor());
    comScroll->addSubview(page);
    auto picture = std::make_shared<UIImageView>(CGRectMake(13, 5, 79, 65));
    page->addSubview(picture);
    setRemoteImage(picture, textOrEmpty(valueForKey(product, "productImage")), UIImage::imageNamed("icon_shopping_default"));
    const bool zh = chinese();
    addLabel(page, CGRectMake(108, 5, 181, 21), textOrEmpty(valueForKey(product, "productName")), 15);
    addLabel(page, CGRectMake(108, 25, 35, 21), zh ? "价格:" : "Price:", 12);
    auto price = addLabel(page, CGRectMake(153, 25, 131, 21), textOrEmpty(valueForKey(product, "productPrice")), 17);
    price->setTextColor(UIColor::colorWithRed(245 / 255.0, 103 / 255.0, 61 / 255.0, 1));
    addLabel(page, CGRectMake(108, 45, 35, 21), zh ? "数量:" : "Quantity:", 12);
    addLabel(page, CGRectMake(153, 45, 131, 21), textOrEmpty(valueForKey(product, "quantity")), 17);
}

void Order_Info_ViewController::updateUI(const Json& record) {
    // A non-object record leaves the page empty and loaded_ false, so calls and copies stay
    // blocked.
    if (!record.is_object()) return;
    NSLogValue("jsonDict is ", record);
    // With no customer field, an empty Json is read instead, and the four recipient labels take
    // what textOrEmpty gives for an absent key.
    const Json customer = record.contains("customer") ? record["customer"] : Json();
    payerName->setText(textOrEmpty(valueForKey(customer, "consignee")));
    payerPhoneNumber->setText(textOrEmpty(valueForKey(customer, "phoneNumber")));
    remark->setText(textOrEmpty(valueForKey(customer, "buyerRemark")));
    address->setText(textOrEmpty(valueForKey(customer, "deliveryAddress")));
    int count = 0;
    // count ends as the number of products, for example 3, which gives a content width of 960.
    if (const Json* list = valueForKey(record, "productList"); list && list->is_array())
        for (const Json& product : *list) createComList(count++, product);
    comScroll->setContentSize(CGSizeMake(320.0 * count, 88));
    money->setText(textOrEmpty(valueForKey(record, "totalPrice")));
    fare->setText(textOrEmpty(valueForKey(record, "shippingRates")));
    orderRebates->setText(textOrEmpty(valueForKey(record, "profit")));
    orderIntegral->setText(textOrEmpty(valueForKey(record, "Integral")));
    orderNumber->setText(textOrEmpty(valueForKey(record, "orderCode")));
    orderTime->setText(textOrEmpty(valueForKey(record, "orderedTime")));
    payTime->setText(textOrEmpty(valueForKey(record, "paymentTime")));
    preferential->setText(textOrEmpty(valueForKey(record, "ordersOffers")));
    // The order code serves both the copy and the preview URL.
    discountUrl_ = textOrEmpty(valueForKey(record, "orderCode"));
    // Set only after every label is filled, which unblocks callPayer and openCopyInfo.
    loaded_ = true;
}

void Order_Info_ViewController::sendGetClientRequest() {
    // The id goes out as a decimal string, and the request is kept as the running one.
    setRunningRequest(startServiceRequest("getOrder", 0, Json{{"orderid", std::to_string(orderId_)}}));
}

void Order_Info_ViewController::requestSucceeded(const std::shared_ptr<NetWebServiceRequest>&, const Json& result) {
    // A reply without a data field leaves the page unfilled.
    if (const Json* data = valueForKey(result, "data")) updateUI(*data);
}

void Order_Info_ViewController::netRequestFailed(const std::shared_ptr<NetWebServiceRequest>&, const NetError&) {
    // Hides the HUD and shows the timeout alert.
    requestFailed();
}

void Order_Info_ViewController::callPayer() {
    // Nothing happens before the order has loaded or when the number is empty.
    if (!loaded_ || payerPhoneNumber->text().empty()) return;
    const bool zh = chinese();
    // The cancel button is index 0, dial is 1 and text message is 2, matching
    // clickedButtonAtIndex.
    auto alert = std::make_shared<UIAlertView>(payerPhoneNumber->text(), "", sharedAs<Order_Info_ViewController>(), "取消",
                                               std::vector<std::string>{zh ? "打电话" : "Dial the phone number",
                                                                        zh ? "发短信" : "Send a short message"});
    alert->setTag(kPhoneAlertTag);
    alert->show();
}

// A text with commas gets a chooser from caller_ instead of a direct dial.
void Order_Info_ViewController::callSomeBody() { caller_->callSomeBody(payerPhoneNumber->text()); }

void Order_Info_ViewController::openMessageView() {
    // Pre-fills the message with the payer's number as the one recipient.
    presentShareMessage(*this, "", sharedAs<Order_Info_ViewController>(), {payerPhoneNumber->text()});
}

void Order_Info_ViewController::didFinishWithResult(const std::shared_ptr<MFMessageComposeViewController>&,
                                                    MessageComposeResult result) {
    // The composer is closed first, then the result is logged.
    dismissViewControllerAnimated(true);
    logShareMessageResult(result);
}

void Order_Info_ViewController::openCopyInfo() {
    // One press copies once, however long it is held; the alert's button frees the next copy.
    if (isShaking_ || !loaded_ || discountUrl_.empty()) return;
    // Held until the copy alert's button is pressed.
    isShaking_ = true;
    UIPasteboard::generalPasteboard()->setString(discountUrl_);
    const bool zh = chinese();
    auto alert = std::make_shared<UIAlertView>(zh ? "提示" : "tips", zh ? "复制成功!" : "Copy success!",
                                               sharedAs<Order_Info_ViewController>(), zh ? "确定" : "OK");
    alert->setTag(kCopyAlertTag);
    alert->show();
}

void Order_Info_ViewController::openPreview() {
    if (discountUrl_.empty()) return;
    auto page = std::make_shared<PreviewViewController>();
    // For example, order code A1 opens the web host followed by /orderQuery/A1.html.
    page->setDiscountUrl(Settings::shared().string("service.web_host") + "/orderQuery/" + discountUrl_ + ".html");
    page->setHidesBottomBarWhenPushed(true);
    // Outside a navigation controller, the preview is built but never shown.
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

void Order_Info_ViewController::clickedButtonAtIndex(const std::shared_ptr<UIAlertView>& alertView, long buttonIndex) {
    if (!alertView) return;
    // The alert tag tells the copy alert from the phone alert.
    if (alertView->tag() == kCopyAlertTag) {
        // Any button of the copy alert allows the next copy.
        isShaking_ = false;
    } else if (alertView->tag() == kPhoneAlertTag) {
        if (buttonIndex == 1) callSomeBody();
        else if (buttonIndex == 2) openMessageView();
    }
}

void Order_Info_ViewController::btnBackAction() {
    // A modally handed record closes by dismissing; a fetched order pops off the navigation stack.
    if (isDismiss_) dismissViewControllerAnimated(true);
    else if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
