/*
 * Builds the store-creation step: a logo picker, a store-name field prefilled with the number
 * stored as REGUSER, and an optional second field, all on an inner scroll that slides up while
 * typing. The logo starts as the bundled icon and is replaced by a picked photo scaled to
 * kLogoSide. Either way, the logo is kept as JPEG bytes in data_ and as base64 in sendPhotoStr_.
 * onNext validates the name and logo and asks for confirmation; the confirmed alert calls
 * sendRequest, which posts createStore with the logo and fields in a SOAP envelope. Success saves
 * the login state, credentials and store id, and its alert pushes MyShop_1_ViewController.
 * Refusals and other codes go through nameTaken.
 */
#include "Account/Register_6_ViewController.h"
#include "Account/AccountScreen.h"
#include "Foundation/NSCrypto.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "Home/Views/MyShop_1_ViewController.h"
#include "Common/Additions/NSDictionary+KQLibraries.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "Common/Additions/UIKit/UIImage+KQLibraries.h"
#include "Common/Service/SoapEnvelope.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITapGestureRecognizer.h"

using account::tr;

void Register_6_ViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    auto self = sharedAs<Register_6_ViewController>();
    // These are the values stored by Register_1_ViewController's final alert; the name field
    // starts out holding that number.
    userName_ = account::storedText("REGUSER");
    password_ = account::storedPassword("REGPASSWORD");
    setTitle("创建店铺");
    backButtonWithSelector(&Register_6_ViewController::btnBackAction);
    nextButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
    nextButton_->setFrame(CGRectMake(0, 0, 60, 21));
    nextButton_->setTitle("下一步", UIControlStateNormal);
    nextButton_->titleLabel()->setFont(UIFont::systemFontOfSize(15));
    nextButton_->setExclusiveTouch(true);
    nextButton_->addTarget(self, &Register_6_ViewController::onNext, UIControlEventTouchUpInside);
    navigationItem()->setRightBarButtonItem(UIBarButtonItem::initWithCustomView(nextButton_));

    const CGRect bounds = view()->bounds();
    // The outer scroll pages but does not scroll. The inner myScroll_, sized to the view, holds
    // every control and is the view that shangAndXia moves.
    buildFormScroll(UIScreen::mainScreen().bounds().size.height);
    my_scroll_->setPagingEnabled(true);
    my_scroll_->setScrollEnabled(false);
    myScroll_ = std::make_shared<UIScrollView>(bounds);
    myScroll_->setContentSize(bounds.size);
    myScroll_->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(self, &Register_6_ViewController::onClick));
    my_scroll_->addSubview(myScroll_);

    auto panel = std::make_shared<UIView>(CGRectMake(10, 16, 300, 100));
    panel->setBackgroundColor(UIColor::whiteColor());
    myScroll_->addSubview(panel);
    auto icon = UIImage::imageNamed("icon.png");
    // addBtn_ shows the icon. shopImageView_ shares its frame and stays hidden until a photo is
    // picked.
    addBtn_ = UIButton::buttonWithType(UIButtonTypeCustom);
    addBtn_->setFrame(CGRectMake(15, 10, kLogoSide, kLogoSide));
    addBtn_->setBackgroundImage(icon, UIControlStateNormal);
    addBtn_->addTarget(self, &Register_6_ViewController::addImageView, UIControlEventTouchUpInside);
    panel->addSubview(addBtn_);
    shopImageView_ = std::make_shared<UIImageView>(CGRectMake(15, 10, kLogoSide, kLogoSide));
    shopImageView_->setHidden(true);
    panel->addSubview(shopImageView_);
    addTitleLabel_ = std::make_shared<UILabel>(CGRectMake(101, 30, 300, 40));
    addTitleLabel_->setText(tr("点击修改店铺图标", "Click to add store icon"));
    addTitleLabel_->setBackgroundColor(UIColor::clearColor());
    addTitleLabel_->setFont(UIFont::systemFontOfSize(18));
    panel->addSubview(addTitleLabel_);

    auto label = [&](CGRect frame, const std::string& text) {
        auto l = std::make_shared<UILabel>(frame);
        l->setText(text);
        l->setBackgroundColor(UIColor::clearColor());
        l->setFont(UIFont::systemFontOfSize(16));
        myScroll_->addSubview(l);
    };
    label(CGRectMake(18, 176, 300, 40), tr("店铺名称", "store name"));
    label(CGRectMake(25, 216, 150, 40), tr("微信号", "WeChat Account"));
    // Each field lies over an image box at x 85, with the text starting 15 points further in at x
    // 100. The name row is at y 174 and the second row at 215.
    auto field = [&](CGFloat y, const std::string& placeholder) {
        auto box = std::make_shared<UIImageView>(CGRectMake(85, y, 215, 38));
        box->setImage(UIImage::imageNamed("kq_login_input.png"));
        myScroll_->addSubview(box);
        auto f = std::make_shared<UITextField>(CGRectMake(100, y, 200, 38));
        f->setBackgroundColor(UIColor::clearColor());
        f->setDelegate(self);
        f->setPlaceholder(placeholder);
        f->setFont(UIFont::systemFontOfSize(15));
        f->setContentVerticalAlignment(UIControlContentVerticalAlignmentCenter);
        myScroll_->addSubview(f);
        return f;
    };
    firstTextField_ = field(174, tr("保存后无法修改,10字以内", "Can be modified after saving, within 10 characters"));
    firstTextField_->setText(userName_);
    secondTextField_ = field(215, tr("可选项，方便买家与您联系!", "Optional, for you to better communicate with buyers!"));

    // Even without a pick, the bundled icon is encoded. sendPhotoStr_ is therefore empty only if
    // the icon gives no image or no JPEG bytes, and onNext then refuses.
    data_ = icon ? UIImageJPEGRepresentation(icon, 1.0) : std::string();
    sendPhotoStr_ = Base64Encode(data_);
}

void Register_6_ViewController::btnBackAction() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void Register_6_ViewController::addImageView() {
    auto sheet = std::make_shared<UIActionSheet>(tr("请选择图片来源", "Please select the Source"),
                                                 sharedAs<Register_6_ViewController>(), tr("取消", "Cancel"), "",
                                                 std::vector<std::string>{tr("本地相册", "Albums"), tr("相机", "Camera")});
    sheet->showInView(view());
}

// Only indexes 0 and 1 act.
void Register_6_ViewController::clickedButtonAtIndex(const std::shared_ptr<UIActionSheet>&, long buttonIndex) {
    if (buttonIndex != 0 && buttonIndex != 1) return;
    UIImagePickerControllerSourceType source = UIImagePickerControllerSourceTypeSavedPhotosAlbum;
    // Without a camera, both choices open the saved-photos album. With one, 0 opens the photo
    // library and 1 the camera.
    if (UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceTypeCamera))
        source = buttonIndex == 0 ? UIImagePickerControllerSourceTypePhotoLibrary : UIImagePickerControllerSourceTypeCamera;
    auto picker = std::make_shared<UIImagePickerController>();
    picker->setDelegate(sharedAs<Register_6_ViewController>());
    picker->setAllowsEditing(true);
    picker->setSourceType(source);
    presentViewController(picker, true);
}

void Register_6_ViewController::didFinishPickingMediaWithInfo(const std::shared_ptr<UIImagePickerController>& picker,
                                                              const UIImagePickerMediaInfo& info) {
    // The picker is dismissed first, whatever it returns; if there is no original image, nothing
    // else changes. The full image is displayed, but only the copy scaled to kLogoSide × kLogoSide
    // is encoded for upload.
    picker->dismissViewControllerAnimated(true);
    auto it = info.find(UIImagePickerControllerOriginalImage);
    if (it == info.end() || !it->second) return;
    shopImageView_->setImage(it->second);
    addBtn_->setHidden(true);
    addTitleLabel_->setHidden(true);
    shopImageView_->setHidden(false);
    auto scaled = imageWithImage(it->second, CGSizeMake(kLogoSide, kLogoSide));
    data_ = scaled ? UIImageJPEGRepresentation(scaled, 1.0) : std::string();
    sendPhotoStr_ = Base64Encode(data_);
    NSLogDebug("sendphotostr is " + sendPhotoStr_);
}

// A waiting request blocks a new confirmation. The checks run in order: name present, logo
// present, name at most 20 UTF-16 units (21 is refused).
void Register_6_ViewController::onNext() {
    if (waiting_) return;
    auto refuse = [](const std::string& zh, const std::string& en) {
        account::alert(tr("提示", "tips"), tr(zh, en), nullptr, tr("确定", "OK"));
    };
    const std::string name = firstTextField_->text();
    if (name.empty()) return refuse("请输入您的店铺名字!", "Please enter your store name!");
    if (sendPhotoStr_.empty()) return refuse("请选择添加的图片!", "Enter store pictures!");
    if (utf16Length(name) > 20) return refuse("店铺名在20个字符以内", "Store name must be within 20 characters");
    account::alert(tr("提示", "tips"), tr("填写店铺的名字不可修改!", "Fill in the name of the store can not be modified!"),
                   sharedAs<Register_6_ViewController>(), tr("取消", "Cancel"), {tr("确定", "OK")}, kConfirmAlertTag);
}

void Register_6_ViewController::sendRequest() {
    // The parameters travel twice: as JSON text inside the envelope next to the base64 logo, and
    // as the request's own parameters. themeId is always "0", and "{}" goes into the envelope if
    // serialising fails.
    const Json parameters = {{"storename", firstTextField_->text()}, {"microSign", secondTextField_->text()}, {"themeId", "0"}};
    const std::string envelope =
        SoapEnvelope::logoAndParameters("createStore", sendPhotoStr_, jsonString(parameters).value_or("{}"));
    auto request = serviceRequest("createStore", envelope, 0, parameters, kitDelegate());
    request->startAsynchronous();
    waiting_ = true;
    setRunningRequest(request);
}

// The created alert has only its one button, so any button index pushes MyShop_1_ViewController.
void Register_6_ViewController::clickedButtonAtIndex(const std::shared_ptr<UIAlertView>& alertView, long buttonIndex) {
    if (alertView->tag() == kConfirmAlertTag) {
        if (buttonIndex == 1 && !waiting_) sendRequest();
    } else if (alertView->tag() == kCreatedAlertTag) {
        auto home = MyShop_1_ViewController::init();
        home->setHidesBottomBarWhenPushed(true);
        if (auto nav = navigationController()) nav->pushViewController(home, true);
    }
}

void Register_6_ViewController::netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request,
                                                   const std::string& result, const std::string& responseData) {
    // Logs the decoded reply of every request except those tagged kNewTokenTag, then lets
    // AccountForm dispatch it to the hooks below.
    if (request->tag() != kNewTokenTag) NSLogValue("root6 is ", Json(replyText(responseData)));
    AccountForm::netRequestFinished(request, result, responseData);
}

// Any success is taken as the store being created, since no tag is checked. The credentials read
// in viewDidLoad are saved, and a missing storeid stores a null JSON value under SHOPID.
void Register_6_ViewController::requestSucceeded(const std::shared_ptr<NetWebServiceRequest>&, const Json& result) {
    auto& defaults = NSUserDefaults::standardUserDefaults();
    defaults.setBool(true, "ISLOGIN");
    defaults.synchronize();
    account::storeDefault("USER", userName_);
    account::storePassword("PASSWORD", password_);
    const Json* storeId = valueForKey(result, "storeid");
    defaults.setObject(storeId ? *storeId : Json(), "SHOPID");
    defaults.synchronize();
    account::alert(tr("提示", "tips"), tr("恭喜您，MorvalePlumet创建成功!", "Congratulations to you, the Plumet will create success!"),
                   sharedAs<Register_6_ViewController>(), tr("确定", "Ok"), {}, kCreatedAlertTag);
}

// An empty message falls back to the fixed name-taken text.
void Register_6_ViewController::nameTaken(const std::string& message) {
    account::alert(tr("提示", "tips"), message.empty() ? tr("该店名已被注册，换一个试试", "The store name has been registered for a try") : message,
                   nullptr, tr("确定", "OK"));
}

void Register_6_ViewController::requestRefused(const std::shared_ptr<NetWebServiceRequest>&, const Json& result) {
    nameTaken(textOrEmpty(valueForKey(result, "message")));
}

void Register_6_ViewController::requestOtherCode(const std::shared_ptr<NetWebServiceRequest>&, const Json&) { nameTaken(""); }

void Register_6_ViewController::shangAndXia(const std::shared_ptr<UIView>& moved, CGRect frame) {
    // Moves the view to frame over 0.5 seconds with ease-in and no delay.
    UIView::animateWithDuration(0.5, 0, UIViewAnimationOptionCurveEaseIn, [moved, frame] { moved->setFrame(frame); }, nullptr);
}

// Both the bar item and the button inside it are switched, so neither accepts taps when disabled.
void Register_6_ViewController::setNextEnabled(bool enabled) {
    if (auto item = navigationItem()->rightBarButtonItem()) item->setEnabled(enabled);
    nextButton_->setEnabled(enabled);
}

// Starting to edit any field enables Next and slides the inner scroll 90 points up.
void Register_6_ViewController::textFieldDidBeginEditing(const std::shared_ptr<UITextField>&) {
    setNextEnabled(true);
    const CGSize size = view()->bounds().size;
    shangAndXia(myScroll_, CGRectMake(0, -90, size.width, size.height));
}

void Register_6_ViewController::textFieldDidEndEditing(const std::shared_ptr<UITextField>&) {
    // After editing, Next stays enabled only while the name field holds text.
    setNextEnabled(!firstTextField_->text().empty());
}

// Return slides the inner scroll back to the top before ending editing.
bool Register_6_ViewController::textFieldShouldReturn(const std::shared_ptr<UITextField>& textField) {
    const CGSize size = view()->bounds().size;
    shangAndXia(myScroll_, CGRectMake(0, 0, size.width, size.height));
    textField->resignFirstResponder();
    return true;
}

// Only text fields that are direct subviews of myScroll_ are reached, which covers both fields
// here. The scroll then slides back.
void Register_6_ViewController::onClick() {
    for (const auto& sub : myScroll_->subviews())
        if (auto field = std::dynamic_pointer_cast<UITextField>(sub)) field->resignFirstResponder();
    const CGSize size = view()->bounds().size;
    shangAndXia(myScroll_, CGRectMake(0, 0, size.width, size.height));
}
