/*
 * Shows one product read-only (picture, name, price, sales count and add time) above an editable
 * description box, and saves that description. The values come from fields the setters filled
 * before the view loads. viewDidLoad adds the Done button and builds everything once through
 * addView. Done runs sendRequest, which sends EditProduct with the product id and the box's text.
 * A success shows the service's message in an alert whose delegate is this screen; closing it with
 * the first button asks the delegate to reload the product and pops back, while a refusal or
 * failed request leaves the screen as it is.
 */
#include "Store/EditProductViewController.h"

#include "Foundation/NSNotificationCenter.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "Common/Service/Settings/UserSqlList.h"

namespace {

// Language setting 1 picks the Chinese texts and any other value picks English; it is read on
// every call, so each label follows the setting at the moment it is built.
bool chineseTexts() { return UserSqlList::shareUserSqlList()->m_language() == 1; }
std::string text(const char* chinese, const char* english) { return chineseTexts() ? chinese : english; }

}  // namespace

void EditProductViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setTitle(text("修改商品", "Modify product"));
    // A light grey, opaque background behind the scroll area.
    view()->setBackgroundColor(UIColor::colorWithRed(228 / 255.0, 228 / 255.0, 228 / 255.0, 1));
    view()->setOpaque(true);
    navigationItem()->setRightBarButtonItem(UIBarButtonItem::initWithTitle(
        text("完成", "Done"), UIBarButtonItemStyleDone, sharedAs<EditProductViewController>(), &EditProductViewController::onNext));
    // The title and Done button come first; addView then builds the content from the product
    // fields, so those must already be set.
    addView();
}

void EditProductViewController::viewWillAppear(bool animated) {
    BaseViewController_iPhone::viewWillAppear(animated);
    if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

void EditProductViewController::addView() {
    // An empty sales count still shows a number, so the label reads "0件" or "0PCS" instead of a
    // bare unit.
    if (productNum.empty()) productNum = "0";
    // Only a screen exactly 568 points tall gets the 504-point scroll area; every other height
    // gets 416.
    const bool tall = UIScreen::mainScreen().bounds().size.height == 568;
    myScroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, tall ? 504 : 416));
    view()->addSubview(myScroll);

    // An 84-point bordered box framing the 70-point picture, which sits 7 points inside it.
    auto box = std::make_shared<UIView>(CGRectMake(9, 10, 84, 84));
    box->layer()->setBorderColor(UIColor::grayColor()->CGColor());
    box->layer()->setBorderWidth(0.5);
    box->layer()->setCornerRadius(5);
    myScroll->addSubview(box);
    auto picture = std::make_shared<UIImageView>(CGRectMake(16, 17, 70, 70));
    picture->setImage(img);
    myScroll->addSubview(picture);

    // Labels keep the platform's default font.
    auto label = [&](CGRect frame, const std::string& value) {
        auto l = std::make_shared<UILabel>(frame);
        l->setTextColor(UIColor::blackColor());
        l->setBackgroundColor(UIColor::clearColor());
        l->setText(value);
        myScroll->addSubview(l);
    };
    label(CGRectMake(111, 17, 181, 21), productName);
    label(CGRectMake(111, 59, 17, 21), "￥");
    label(CGRectMake(132, 59, 147, 21), productPrice);
    label(CGRectMake(15, 106, 43, 21), text("销量:", "Sales volume:"));
    // Count and unit are joined without a space: a productNum of "12" shows as "12PCS" in English.
    label(CGRectMake(56, 106, 55, 21), productNum + text("件", "PCS"));
    label(CGRectMake(97, 106, 51, 21), text("时间:", "time:"));
    label(CGRectMake(138, 106, 180, 21), productAddTime);
    label(CGRectMake(15, 145, 85, 21), text("店主描述:", "Shopkeeper description:"));

    // The only editable view; its text at the moment of saving is what sendRequest sends as the
    // description.
    myTextView = std::make_shared<UITextView>(CGRectMake(10, 170, 300, 140));
    myTextView->setText(productDescript);
    myTextView->setFont(UIFont::systemFontOfSize(17));
    myTextView->setTextAlignment(NSTextAlignmentLeft);
    myTextView->layer()->setBorderColor(UIColor::grayColor()->CGColor());
    myTextView->layer()->setBorderWidth(0.5);
    myTextView->layer()->setCornerRadius(7);
    myScroll->addSubview(myTextView);

    // A tap anywhere on the screen runs onViewClick, closing the keyboard.
    view()->addGestureRecognizer(
        std::make_shared<UITapGestureRecognizer>(sharedAs<EditProductViewController>(), &EditProductViewController::onViewClick));
}

void EditProductViewController::onViewClick() {
    // Every text view among the scroll's subviews gives up focus; here that is only myTextView.
    for (const auto& sub : myScroll->subviews())
        if (auto field = std::dynamic_pointer_cast<UITextView>(sub)) field->resignFirstResponder();
}

void EditProductViewController::onNext() { sendRequest(); }

void EditProductViewController::sendRequest() {
    // Tag 0 marks the request; the reply methods here do not read it, as this screen sends only
    // this one kind.
    setRunningRequest(startServiceRequest("EditProduct", 0, Json{{"productid", productId}, {"description", myTextView->text()}}));
}

void EditProductViewController::requestSucceeded(const std::shared_ptr<NetWebServiceRequest>&, const Json& result) {
    // The screen is the alert's delegate, so the alert's button comes back to
    // clickedButtonAtIndex.
    auto alert = std::make_shared<UIAlertView>("", textOrEmpty(valueForKey(result, "message")),
                                               sharedAs<EditProductViewController>(), messageAlertButtonTitle());
    alert->show();
}

// The service's word; the screen and the text stay for another try.
void EditProductViewController::requestRefused(const std::shared_ptr<NetWebServiceRequest>&, const Json& result) {
    showMessageAlert(textOrEmpty(valueForKey(result, "message")));
}

// Only the overlay is asked to hide; no message appears and the typed text stays for another try.
void EditProductViewController::netRequestFailed(const std::shared_ptr<NetWebServiceRequest>&, const NetError&) {
    NSNotificationCenter::defaultCenter().postNotificationName("HUD_HIDDEN_NOTIFICATION");
}

void EditProductViewController::clickedButtonAtIndex(const std::shared_ptr<UIAlertView>&, long buttonIndex) {
    // Only the first button acts. The delegate is held weakly, so when it is gone the screen still
    // pops.
    if (buttonIndex != 0) return;
    if (auto d = delegate()) d->getProduct();
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
