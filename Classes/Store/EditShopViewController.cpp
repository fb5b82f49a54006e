/*
 * Builds the store editor: a logo that opens a photo-source sheet, name and WeChat fields, a
 * yes/no choice for showing the phone number, and a save button. Saving runs as a chain: onNext
 * checks the input, sendImageRequest makes sure sendPhotoStr holds a base64 JPEG (a picked
 * picture, else the current logo fetched from imageUrl), startUpload sends UploadImage, and the
 * upload's success hands the returned file name to sendRequest, which sends EditStore. The reply
 * methods tell the two requests apart by tag. A saved store writes the phone choice to the user
 * defaults and, once its alert is closed, tells the delegate and pops back.
 */
#include "Store/EditShopViewController.h"

#include "Foundation/NSCrypto.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "Kits/RemoteImage.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "Common/Additions/UIKit/UIImage+KQLibraries.h"
#include "Common/Service/SoapEnvelope.h"
#include "UIKit/UIApplication.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "Common/Service/Settings/UserSqlList.h"

namespace {

// The 81x tags mark the two small check images and the 91x tags the larger tap areas over them;
// btnIsShowNum finds the marks by tag and reads the area tag of the button pressed.
constexpr long kShowMarkTag = 810, kHideMarkTag = 811, kShowAreaTag = 910, kHideAreaTag = 911;

// Language setting 1 picks the Chinese texts; any other value picks English.
bool chineseTexts() { return UserSqlList::shareUserSqlList()->m_language() == 1; }
std::string text(const char* chinese, const char* english) { return chineseTexts() ? chinese : english; }

// The grey 15-point caption used for the phone row's question and its yes/no answers.
std::shared_ptr<UILabel> greyLabel(CGRect frame, const std::string& value, NSTextAlignment alignment) {
    auto label = std::make_shared<UILabel>(frame);
    label->setText(value);
    label->setTextColor(colorFromHexString("#cecece"));
    label->setFont(UIFont::systemFontOfSize(15));
    label->setBackgroundColor(UIColor::clearColor());
    label->setTextAlignment(alignment);
    return label;
}

// User interaction is turned on so text fields placed inside the image row can take touches.
std::shared_ptr<UIImageView> inputRow(CGRect frame) {
    auto row = std::make_shared<UIImageView>(frame);
    row->setImage(UIImage::imageNamed("kq_login_input.png"));
    row->setBackgroundColor(UIColor::clearColor());
    row->setUserInteractionEnabled(true);
    return row;
}

// The characters a WeChat account may not carry.
bool hasIllegalCharacters(const std::string& text) {
    // Plain substring search: "a;b" is rejected, while a single "|" passes, since only the pair
    // "||" is listed.
    for (const char* bad : {"\"", ";", "'", "&", "||"})
        if (text.find(bad) != std::string::npos) return true;
    return false;
}

// Compares the first three bytes with the JPEG start marker; at least four bytes are required, so
// a three-byte string is never taken as JPEG.
bool isJpeg(const std::string& bytes) {
    return bytes.size() > 3 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xD8 &&
           static_cast<unsigned char>(bytes[2]) == 0xFF;
}

}  // namespace

EditShopViewController::EditShopViewController() {
    // The phone choice starts from the value the last successful save stored; with nothing stored
    // it reads false.
    m_bIsSavePhone = NSUserDefaults::standardUserDefaults().boolForKey("is_save_number");
}

void EditShopViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    setTitle("编辑店铺信息");
    backButtonWithSelector(&EditShopViewController::btnBackAction);
    UIApplication::sharedApplication().setStatusBarHidden(false);

    // contentView fills the view and carries the light grey background behind both scroll views.
    contentView = std::make_shared<UIView>(view()->bounds());
    contentView->setBackgroundColor(colorFromHexString("#efefef"));
    view()->addSubview(contentView);

    const CGRect screen = UIScreen::mainScreen().bounds();
    // Leaves 64 points of the screen height for the bars above; paging is on but scrolling off, so
    // this outer view never moves by itself.
    my_scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, screen.size.width, screen.size.height - 64));
    my_scroll->setBackgroundColor(UIColor::clearColor());
    my_scroll->setPagingEnabled(true);
    my_scroll->setScrollEnabled(false);
    contentView->addSubview(my_scroll);

    // The inner form is 45 points shorter than the outer view, leaving a strip at the bottom for
    // the save button.
    myScroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, 320, my_scroll->frame().size.height - 45));
    myScroll->setShowsVerticalScrollIndicator(false);
    myScroll->setBackgroundColor(UIColor::clearColor());
    // A tap on empty form space runs onClick, closing the keyboard and resetting the form's frame.
    myScroll->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(self(), &EditShopViewController::onClick));
    my_scroll->addSubview(myScroll);
    // Must follow the creation of myScroll, since buildContents adds every form view to it.
    buildContents();

    auto save = UIButton::buttonWithType(UIButtonTypeCustom);
    // Sits in the 45-point strip below the form, 40 points tall and centred on a 320-point width.
    save->setFrame(CGRectMake(100, my_scroll->frame().size.height - 45, 120, 40));
    save->setBackgroundColor(colorFromHexString("#e9395b"));
    save->setTitle("保  存", UIControlStateNormal);
    save->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    save->titleLabel()->setFont(UIFont::systemFontOfSize(17));
    save->layer()->setCornerRadius(10);
    save->addTarget(self(), &EditShopViewController::onNext, UIControlEventTouchUpInside);
    my_scroll->addSubview(save);
}

void EditShopViewController::viewWillAppear(bool animated) {
    BaseViewController_iPhone::viewWillAppear(animated);
    UIApplication::sharedApplication().setStatusBarHidden(false);
}

void EditShopViewController::buildContents() {
    auto me = self();
    // The logo, its border view and the tap overlay share this one frame, stacked in that order,
    // so the overlay on top takes the tap.
    const CGRect logo = CGRectMake(125, 13, 72, 72);
    shopImageView = std::make_shared<UIImageView>(logo);
    setRemoteImage(shopImageView, imageUrl, UIImage::imageNamed("icon.png"));
    shopImageView->setBackgroundColor(UIColor::clearColor());
    shopImageView->layer()->setCornerRadius(5);
    shopImageView->setClipsToBounds(true);
    shopImageView->setUserInteractionEnabled(true);
    myScroll->addSubview(shopImageView);

    // A white hairline border with a soft shadow drawn over the logo picture.
    auto frame = std::make_shared<UIView>(logo);
    frame->setBackgroundColor(UIColor::clearColor());
    frame->layer()->setCornerRadius(5);
    frame->layer()->setBorderColor(UIColor::whiteColor()->CGColor());
    frame->layer()->setBorderWidth(0.5);
    frame->layer()->setShadowColor(UIColor::blackColor()->CGColor());
    frame->layer()->setShadowOffset(CGSizeMake(0, 0));
    frame->layer()->setShadowOpacity(1);
    frame->layer()->setShadowRadius(1);
    myScroll->addSubview(frame);

    auto overlay = std::make_shared<UIImageView>(logo);
    overlay->setImage(UIImage::imageNamed("pm_sidebar_iconbg.png"));
    overlay->setUserInteractionEnabled(true);
    // Tapping the logo opens the photo-source sheet through changeImageView.
    overlay->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(me, &EditShopViewController::changeImageView));
    myScroll->addSubview(overlay);

    auto caption = std::make_shared<UILabel>(CGRectMake(132, 94, 60, 14));
    caption->setText("更改头像");
    caption->setTextColor(colorFromHexString("#c9c9c9"));
    caption->setFont(UIFont::systemFontOfSize(13));
    caption->setBackgroundColor(UIColor::clearColor());
    myScroll->addSubview(caption);

    // Each field has this screen as its delegate, so the return key runs textFieldShouldReturn.
    auto field = [&](const std::string& placeholder) {
        auto f = std::make_shared<UITextField>(CGRectMake(10, 0, 251, 32));
        f->setPlaceholder(placeholder);
        f->setFont(UIFont::systemFontOfSize(15));
        f->setBackgroundColor(UIColor::clearColor());
        f->setContentVerticalAlignment(UIControlContentVerticalAlignmentCenter);
        f->setDelegate(me);
        return f;
    };
    // The fields start with the values the caller gave through setStoreName and setWeixinHao.
    auto nameRow = inputRow(CGRectMake(30, 137, 261, 32));
    firstTextField = field("店 名");
    firstTextField->setText(storeName);
    nameRow->addSubview(firstTextField);
    myScroll->addSubview(nameRow);

    auto weixinRow = inputRow(CGRectMake(30, 174, 261, 32));
    secondTextField = field("微信号");
    secondTextField->setText(weixinHao);
    weixinRow->addSubview(secondTextField);
    myScroll->addSubview(weixinRow);

    // An empty input row as background for the question label and the yes/no choice.
    myScroll->addSubview(inputRow(CGRectMake(30, 211, 261, 32)));
    myScroll->addSubview(greyLabel(CGRectMake(40, 211, 261, 32), "是否显示手机号码", NSTextAlignmentLeft));
    // The two options of the phone choice; exactly one starts with the shown image, following
    // m_bIsSavePhone.
    const struct {
        long markTag, areaTag;
        CGFloat markX, areaX;
        const char* caption;
        bool shown;
    } choices[] = {{kShowMarkTag, kShowAreaTag, 183, 163, "是", m_bIsSavePhone},
                   {kHideMarkTag, kHideAreaTag, 248, 228, "否", !m_bIsSavePhone}};
    // Each option gets a 12-point mark image and a 52-point clear button around it that carries
    // the area tag and runs btnIsShowNum.
    for (const auto& c : choices) {
        auto mark = UIButton::buttonWithType(UIButtonTypeCustom);
        mark->setFrame(CGRectMake(c.markX, 223, 12, 12));
        mark->setTag(c.markTag);
        mark->setImage(UIImage::imageNamed(c.shown ? "kq_editshop_show.png" : "kq_editshop_hide.png"), UIControlStateNormal);
        myScroll->addSubview(mark);
        auto area = UIButton::buttonWithType(UIButtonTypeCustom);
        area->setFrame(CGRectMake(c.areaX, 203, 52, 52));
        area->setTag(c.areaTag);
        area->setBackgroundColor(UIColor::clearColor());
        area->addTarget(me, &EditShopViewController::btnIsShowNum, UIControlEventTouchUpInside);
        myScroll->addSubview(area);
        myScroll->addSubview(greyLabel(CGRectMake(c.areaX, 203, 52, 52), c.caption, NSTextAlignmentRight));
    }

    auto phoneRow = inputRow(CGRectMake(30, 248, 261, 32));
    fourTextField = field("手机号码");
    // The phone field is display-only: it shows the number stored under "USER" when the choice is
    // yes and stays empty otherwise.
    fourTextField->setUserInteractionEnabled(false);
    fourTextField->setText(m_bIsSavePhone ? NSUserDefaults::standardUserDefaults().stringForKey("USER").value_or("") : "");
    phoneRow->addSubview(fourTextField);
    myScroll->addSubview(phoneRow);
}

void EditShopViewController::btnBackAction() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// Works on the marks by tag, so it does nothing until buildContents has added both.
void EditShopViewController::btnIsShowNum(const std::shared_ptr<UIButton>& sender) {
    auto show = std::dynamic_pointer_cast<UIButton>(myScroll->viewWithTag(kShowMarkTag));
    auto hide = std::dynamic_pointer_cast<UIButton>(myScroll->viewWithTag(kHideMarkTag));
    if (!show || !hide) return;
    // Both marks are reset first, then only the chosen one is set, so exactly one shows as chosen.
    show->setImage(UIImage::imageNamed("kq_editshop_hide.png"), UIControlStateNormal);
    hide->setImage(UIImage::imageNamed("kq_editshop_hide.png"), UIControlStateNormal);
    // Only the show area's tag means yes; any other sender, such as the hide area, means no.
    m_bIsSavePhone = sender->tag() == kShowAreaTag;
    (m_bIsSavePhone ? show : hide)->setImage(UIImage::imageNamed("kq_editshop_show.png"), UIControlStateNormal);
    // The phone field follows the choice at once, with the same rule as when the form was built.
    fourTextField->setText(m_bIsSavePhone ? NSUserDefaults::standardUserDefaults().stringForKey("USER").value_or("") : "");
}

// Animates the form back, over 0.25 s, to the full frame viewDidLoad gave it, whatever frame it
// has at the time.
void EditShopViewController::shangAndXiaAndFrame() {
    auto scroll = myScroll;
    const CGRect frame = CGRectMake(0, 0, 320, my_scroll->frame().size.height - 45);
    UIView::animateWithDuration(0.25, 0, UIViewAnimationOptionCurveEaseIn, [scroll, frame] { scroll->setFrame(frame); }, nullptr);
}

// All three fields give up focus before the frame is reset.
void EditShopViewController::onClick() {
    for (const auto& field : {firstTextField, secondTextField, fourTextField}) field->resignFirstResponder();
    shangAndXiaAndFrame();
}

// The return key closes the keyboard and resets the form's frame, the same as a tap on the form.
bool EditShopViewController::textFieldShouldReturn(const std::shared_ptr<UITextField>& textField) {
    textField->resignFirstResponder();
    shangAndXiaAndFrame();
    return true;
}

// ---- Picking a logo.

// Without a camera the sheet offers only what the phone can open.
void EditShopViewController::changeImageView() {
    // Remembered so clickedButtonAtIndex knows whether a camera button was offered.
    cameraSheet_ = UIImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceTypeCamera);
    std::vector<std::string> sources = {text("本地相册", "Albums")};
    if (cameraSheet_) sources.push_back(text("相机", "Camera"));
    auto sheet = std::make_shared<UIActionSheet>(text("请选择图片来源", "Please select the Source"), self(),
                                                 text("取消", "Cancel"), "", sources);
    sheet->showInView(view());
}

void EditShopViewController::clickedButtonAtIndex(const std::shared_ptr<UIActionSheet>&, long buttonIndex) {
    // Index 0 is always the album; index 1 opens the camera only when the sheet offered it, and
    // any other index does nothing.
    if (buttonIndex == 0) openPicker(UIImagePickerControllerSourceTypePhotoLibrary);
    else if (buttonIndex == 1 && cameraSheet_) openPicker(UIImagePickerControllerSourceTypeCamera);
}

void EditShopViewController::openPicker(UIImagePickerControllerSourceType source) {
    auto picker = std::make_shared<UIImagePickerController>();
    picker->setSourceType(source);
    picker->setDelegate(self());
    // Editing is allowed so the reply carries an edited image, the only one
    // didFinishPickingMediaWithInfo uses.
    picker->setAllowsEditing(true);
    presentViewController(picker, true);
}

void EditShopViewController::didFinishPickingMediaWithInfo(const std::shared_ptr<UIImagePickerController>& picker,
                                                           const UIImagePickerMediaInfo& info) {
    // The picker closes in every case; a reply without an edited image leaves the shown logo and
    // sendPhotoStr as they were.
    picker->dismissViewControllerAnimated(true);
    auto edited = info.find(UIImagePickerControllerEditedImage);
    if (edited == info.end() || !edited->second) return;
    cancelRemoteImage(shopImageView);
    shopImageView->setImage(edited->second);
    // The picture shown keeps its full size, while the one uploaded is scaled to a kLogoSide
    // square and encoded as JPEG at full quality.
    auto logo = imageWithImage(edited->second, CGSizeMake(kLogoSide, kLogoSide));
    // If scaling gives no image, an empty byte string is encoded instead.
    const std::string data = logo ? UIImageJPEGRepresentation(logo, 1.0) : std::string();
    sendPhotoStr = Base64Encode(data);
}

void EditShopViewController::imagePickerControllerDidCancel(const std::shared_ptr<UIImagePickerController>& picker) {
    picker->dismissViewControllerAnimated(true);
}

// ---- Saving.

void EditShopViewController::showMessage(const char* chinese, const char* english) { showMessageAlert(text(chinese, english)); }

void EditShopViewController::onNext() {
    // Only the WeChat field is checked for the listed characters; the store name is sent as typed.
    if (hasIllegalCharacters(secondTextField->text())) {
        showMessageAlert("您输入了非法字符");
        return;
    }
    // The store is saved only with a logo this service issued: a picked picture, else the current one.
    if (sendPhotoStr.empty() && imageUrl.empty()) {
        showMessage("请先选择店铺头像!", "Please choose a store logo first!");
        return;
    }
    // Both checks passed, so either a picked picture or a current logo URL is there to upload.
    sendImageRequest();
}

void EditShopViewController::sendImageRequest() {
    // A picked picture, or a logo fetched by an earlier save, goes up directly without a new
    // fetch.
    if (!sendPhotoStr.empty()) {
        startUpload();
        return;
    }
    // A fetch already running is not started twice; a second tap while it runs does nothing.
    if (logoFetch_) return;
    // The current logo goes up again unchanged; it is fetched off the main thread first.
    std::weak_ptr<EditShopViewController> weak = self();
    // The callback holds the screen weakly, so a screen closed in the meantime drops the result.
    logoFetch_ = HTTPExchange::fetch(imageUrl, {}, [weak](const std::shared_ptr<HTTPExchange>& exchange) {
        auto screen = weak.lock();
        if (!screen) return;
        // Cleared first, so any outcome, including failure, allows a new fetch on the next save.
        screen->logoFetch_.reset();
        const std::string& bytes = exchange->responseData();
        // Counted as fetched only with no error, status 200 and a non-empty body; anything else
        // ends in the read-failure message.
        const bool fetched = !exchange->error() && exchange->responseStatusCode() == 200 && !bytes.empty();
        auto picture = fetched ? UIImage::imageWithData(bytes) : nullptr;
        if (!picture) {
            screen->showMessage("店铺头像读取失败，请重新选择头像!", "The store logo could not be read; please choose it again!");
            return;
        }
        // The upload carries a JPEG: a logo kept in another format goes up re-encoded.
        screen->sendPhotoStr = Base64Encode(isJpeg(bytes) ? bytes : UIImageJPEGRepresentation(picture, 1.0));
        // sendPhotoStr is now filled, so a retry after a failed upload skips the fetch.
        screen->startUpload();
    });
}

void EditShopViewController::startUpload() {
    // The upload carries kUploadImageTag, which the reply methods use to tell it from the
    // EditStore save.
    auto request = serviceRequest("UploadImage", SoapEnvelope::image("UploadImage", sendPhotoStr), kUploadImageTag, Json(),
                                  kitDelegate());
    request->startAsynchronous();
    setRunningRequest(request);
}

void EditShopViewController::sendRequest() {
    // An empty theme id is sent as "0".
    if (themeId.empty()) themeId = "0";
    // The logo field is the file name from the upload reply; the phone choice goes as "1" for yes
    // and "2" for no.
    Json params = {{"StoreLogo", stroeLogo},
                   {"storeName", firstTextField->text()},
                   {"WeixinNum", secondTextField->text()},
                   {"themeId", themeId},
                   {"isShowPhoneNo", std::to_string(m_bIsSavePhone ? 1 : 2)}};
    setRunningRequest(startServiceRequest("EditStore", kEditStoreTag, params));
}

void EditShopViewController::requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    if (request->tag() == kUploadImageTag) {
        // The upload's answer must name the stored file under data.filename; without it the chain
        // stops here.
        stroeLogo = textOrEmpty(valueForKeyPath(result, "data.filename"));
        if (stroeLogo.empty()) {
            showMessage("上传头像失败!", "The logo upload failed!");
            return;
        }
        // Second step of the chain: save the store with the new logo file name.
        sendRequest();
        return;
    }
    // Only after a successful save is the phone choice stored, so a failed save keeps the earlier
    // stored value.
    auto& defaults = NSUserDefaults::standardUserDefaults();
    defaults.setBool(m_bIsSavePhone, "is_save_number");
    defaults.synchronize();
    // This screen is the alert's delegate, so closing it reaches clickedButtonAtIndex and pops
    // back.
    auto alert = std::make_shared<UIAlertView>(text("提示", "tips"), text("修改成功!", "Successfully modified!"), self(),
                                               text("确定", "OK"));
    alert->show();
}

// A refused upload stops the save with the service's word; a refused save has its own fixed text.
void EditShopViewController::requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    if (request->tag() == kUploadImageTag) {
        // The service's message is shown when given, else the fixed upload-failure text.
        const std::string message = textOrEmpty(valueForKey(result, "message"));
        if (message.empty()) showMessage("上传头像失败!", "The logo upload failed!");
        else showMessageAlert(message);
        return;
    }
    // The alert has no delegate, so closing it leaves the storekeeper on the form with the entered
    // values.
    auto alert = std::make_shared<UIAlertView>(text("提示", "tips"), text("修改失败!", "Modification fails!"), nullptr,
                                               text("确定", "OK"));
    alert->show();
}

// An upload answered with any other code stopped the save as well; a save's other codes say nothing.
void EditShopViewController::requestOtherCode(const std::shared_ptr<NetWebServiceRequest>& request, const Json&) {
    if (request->tag() == kUploadImageTag) showMessage("上传头像失败!", "The logo upload failed!");
}

// Only the overlay is asked to hide; no message is shown and the form stays for another try.
void EditShopViewController::netRequestFailed(const std::shared_ptr<NetWebServiceRequest>&, const NetError&) {
    NSNotificationCenter::defaultCenter().postNotificationName("HUD_HIDDEN_NOTIFICATION");
}

void EditShopViewController::clickedButtonAtIndex(const std::shared_ptr<UIAlertView>&, long buttonIndex) {
    // Only the first button acts. The delegate is held weakly, so when it is gone the screen still
    // pops.
    if (buttonIndex != 0) return;
    if (auto d = delegate()) d->getStore();
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}
