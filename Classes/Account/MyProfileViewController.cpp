/*
 * Builds and runs a profile form of seven labelled text rows, two gender check boxes and a save
 * button on the scroll view from buildFormScroll. viewDidLoad lays out the form through createBody
 * and then sends getMyProfile under kLoadTag. requestSucceeded fills the rows and m_gender_ from
 * the reply's data object. saveModify sends the editable rows and m_gender_ as modifyProfile under
 * kSaveTag, and a success, refusal or other code for that tag is shown through showSaveMessage.
 * The keyboard handlers enlarge the scroll while typing, then restore the resting state that
 * createBody records in restingContentSize_ and restingScrolls_.
 */
#include "Account/MyProfileViewController.h"
#include <algorithm>
#include <cmath>
#include "Account/AccountScreen.h"
#include "Account/ModifyMailViewController.h"
#include "Account/ModifyPhoneViewController.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITapGestureRecognizer.h"

using account::tr;

// The order matters: createBody must fill field_ and gender_ before the load request goes out,
// because requestSucceeded writes into both arrays.
void MyProfileViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    auto self = sharedAs<MyProfileViewController>();
    observeKeyboard(&MyProfileViewController::keyBoardWillShow, &MyProfileViewController::keyBoardWillHide);
    // A tap anywhere on the view ends editing in every row through onClick.
    view()->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(self, &MyProfileViewController::onClick));
    setTitle("我的资料");
    backButtonWithSelector(&MyProfileViewController::btnBackAction);
    createBody();
    sendGetMyProfileRequest();
}

void MyProfileViewController::createBody() {
    auto self = sharedAs<MyProfileViewController>();
    // On a screen about 480 points tall (within one point), the form keeps scrolling and its
    // content is the screen size. On any other height, scrolling is switched off. For example, a
    // height of 568 gives |568 − 480| = 88 > 1, so the form stays fixed.
    const CGSize screen = UIScreen::mainScreen().bounds().size;
    buildFormScroll(screen.height);
    my_scroll_->setBackgroundColor(colorFromHexString("#efefef"));
    if (std::fabs(screen.height - 480) <= 1) my_scroll_->setContentSize(screen);
    else my_scroll_->setScrollEnabled(false);

    // The placeholders are indexed by row. The order is 0 mobile, 1 e-mail, 2 nickname, 3 ID, 4
    // birthday, 5 gender, 6 income, and saveModify and requestSucceeded depend on these indexes.
    static const char* const zh[kRows] = {"手机号", "email", "昵称", "身份证", "生 日", "性 别", "收 入"};
    static const char* const en[kRows] = {"Mobile", "E-mail", "Nickname", "ID", "Birthday", "Gender", "Income"};
    for (size_t row = 0; row < kRows; ++row) {
        // Rows 0 and 1 are 207 wide instead of 261, so they end at 30 + 207 = 237 and leave room
        // for the change buttons at x 240. Rows step 43 points down from y 14, so row 6 sits at 14
        // + 43·6 = 272.
        const CGFloat width = row < 2 ? 207 : 261;
        img_[row] = std::make_shared<UIImageView>(CGRectMake(30, 14 + 43 * static_cast<CGFloat>(row), width, 31));
        img_[row]->setImage(UIImage::imageNamed("kq_profile_bg.png"));
        img_[row]->setBackgroundColor(UIColor::clearColor());
        // Row 5's image view takes no touches, so its field can't be edited. The gender is chosen
        // with the check boxes placed over that row at y 229.
        img_[row]->setUserInteractionEnabled(row != 5);
        my_scroll_->addSubview(img_[row]);
        field_[row] = std::make_shared<UITextField>(CGRectMake(15, 0, width - 15, 31));
        field_[row]->setBorderStyle(UITextBorderStyleNone);
        field_[row]->setTextColor(UIColor::blackColor());
        field_[row]->setFont(UIFont::systemFontOfSize(12));
        field_[row]->setPlaceholder(tr(zh[row], en[row]));
        field_[row]->setContentVerticalAlignment(UIControlContentVerticalAlignmentCenter);
        // Both the mobile row and the birthday row get the phone pad.
        if (row == 0 || row == 4) field_[row]->setKeyboardType(UIKeyboardTypePhonePad);
        // Mobile and e-mail are only shown here; the two change buttons push separate screens to
        // edit them.
        if (row < 2) field_[row]->setUserInteractionEnabled(false);
        img_[row]->addSubview(field_[row]);
    }
    // Builds a change button level with rows 0 and 1: y 14 and 57 = 14 + 43.
    auto change = [&](CGFloat y, void (MyProfileViewController::*action)()) {
        auto button = UIButton::buttonWithType(UIButtonTypeCustom);
        button->setFrame(CGRectMake(240, y, 51, 31));
        button->setBackgroundImage(UIImage::imageNamed("kq_profile_bg.png"), UIControlStateNormal);
        button->setTitle("修 改", UIControlStateNormal);
        button->titleLabel()->setFont(UIFont::systemFontOfSize(12));
        button->setTitleColor(colorFromHexString("#919191"), UIControlStateNormal);
        button->setTitleColor(UIColor::whiteColor(), UIControlStateHighlighted);
        button->addTarget(self, action, UIControlEventTouchUpInside);
        my_scroll_->addSubview(button);
    };
    change(14, &MyProfileViewController::gotoModifyPhonePage);
    change(57, &MyProfileViewController::gotoModifyMailPage);

    account::addButtonPromiseAndPicture(my_scroll_, 315, "保 存")
        ->addTarget(self, &MyProfileViewController::saveModify, UIControlEventTouchUpInside);
    // The resting scroll state is read after letLowestViewShow, so keyBoardWillHide restores what
    // that call set rather than the size used while typing.
    account::letLowestViewShow(*my_scroll_, account::visibleFormHeight());
    restingContentSize_ = my_scroll_->contentSize();
    restingScrolls_ = my_scroll_->isScrollEnabled();

    // Box 0 is at x0 = 120 and box 1 at x0 = 177. Each 43×32 transparent button covers its
    // 11-point check box at x0 + 20, and its label starts at x0 + 40.
    for (size_t box = 0; box < 2; ++box) {
        const CGFloat x0 = 120 + 57 * static_cast<CGFloat>(box);
        gender_[box] = std::make_shared<UIImageView>(CGRectMake(x0 + 20, 239, 11, 11));
        gender_[box]->setContentMode(UIViewContentModeScaleAspectFill);
        gender_[box]->setImage(UIImage::imageNamed("kq_profile_checkbox0.png"));
        my_scroll_->addSubview(gender_[box]);
        auto button = UIButton::buttonWithType(UIButtonTypeCustom);
        button->setFrame(CGRectMake(x0, 229, 43, 32));
        button->setBackgroundColor(UIColor::clearColor());
        // Box 0 gets kMaleTag and box 1 gets kMaleTag + 1, which choseGender compares against.
        button->setTag(kMaleTag + static_cast<long>(box));
        button->addTarget(self, &MyProfileViewController::choseGender, UIControlEventTouchUpInside);
        my_scroll_->addSubview(button);
        // As wide as its text: a box of 11 points holds less than one character of this font.
        const std::string text = box == 0 ? tr("男", "Male") : tr("女", "Female");
        const CGFloat width = std::max<CGFloat>(11, sizeWithFont(text, UIFont::systemFontOfSize(12)).width);
        auto label = std::make_shared<UILabel>(CGRectMake(x0 + 40, 239, width, 11));
        label->setText(text);
        label->setTextAlignment(NSTextAlignmentLeft);
        label->setTextColor(colorFromHexString("#919191"));
        label->setFont(UIFont::systemFontOfSize(12));
        label->setBackgroundColor(UIColor::clearColor());
        my_scroll_->addSubview(label);
    }
}

// Each time the screen appears, a non-empty value stored under change_mail overwrites the e-mail
// row; an empty one leaves the row alone. A getMyProfile reply that arrives later still overwrites
// the row with the server's value.
void MyProfileViewController::viewWillAppear(bool animated) {
    BaseViewController_iPhone::viewWillAppear(animated);
    const std::string mail = account::storedText("change_mail");
    if (!mail.empty()) field_[1]->setText(mail);
}

void MyProfileViewController::btnBackAction() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void MyProfileViewController::gotoModifyPhonePage() {
    auto next = std::make_shared<ModifyPhoneViewController>();
    next->setHidesBottomBarWhenPushed(true);
    if (auto nav = navigationController()) nav->pushViewController(next, true);
}

void MyProfileViewController::gotoModifyMailPage() {
    auto next = std::make_shared<ModifyMailViewController>();
    next->setHidesBottomBarWhenPushed(true);
    if (auto nav = navigationController()) nav->pushViewController(next, true);
}

// A value of 1 checks box 0 and unchecks box 1; every other value does the reverse.
void MyProfileViewController::showGender() {
    const bool male = m_gender_ == 1;
    gender_[0]->setImage(UIImage::imageNamed(male ? "kq_profile_checkbox1.png" : "kq_profile_checkbox0.png"));
    gender_[1]->setImage(UIImage::imageNamed(male ? "kq_profile_checkbox0.png" : "kq_profile_checkbox1.png"));
}

// A missing sender or any tag other than kMaleTag selects 2. The value stays local until
// saveModify sends it.
void MyProfileViewController::choseGender(const std::shared_ptr<UIButton>& sender) {
    m_gender_ = sender && sender->tag() == kMaleTag ? 1 : 2;
    showGender();
}

void MyProfileViewController::onClick() {
    for (const auto& f : field_) f->resignFirstResponder();
}

void MyProfileViewController::sendGetMyProfileRequest() {
    NSNotificationCenter::defaultCenter().postNotificationName("HUD_SHOW_NOTIFICATION");
    setRunningRequest(startServiceRequest("getMyProfile", kLoadTag, nullptr));
}

void MyProfileViewController::saveModify() {
    NSNotificationCenter::defaultCenter().postNotificationName("HUD_SHOW_NOTIFICATION");
    // Sends rows 3, 4, 6 and 2 plus the gender as a decimal string, so gender 2 goes as "2".
    // Mobile and e-mail are not part of the save.
    const Json parameters = {{"PassPort", field_[3]->text()},
                             {"gender", std::to_string(m_gender_)},
                             {"birthday", field_[4]->text()},
                             {"incomeRange", field_[6]->text()},
                             {"nickname", field_[2]->text()}};
    setRunningRequest(startServiceRequest("modifyProfile", kSaveTag, parameters));
}

// While typing, the content grows to 320×852 and scrolling turns on, so rows under the keyboard
// can be scrolled up. The animation takes the notification's duration. The lambda captures its own
// copy of the scroll pointer.
void MyProfileViewController::keyBoardWillShow(const NSNotification& note) {
    auto scroll = my_scroll_;
    UIView::animateWithDuration(keyboardDuration(note), [scroll] {
        scroll->setContentSize(CGSizeMake(320, 852));
        scroll->setScrollEnabled(true);
    });
}

// Scrolling is always set back to the resting flag and the offset back to the top. The resting
// content size is restored only when the form scrolls at rest; otherwise the enlarged size stays
// but cannot be scrolled.
void MyProfileViewController::keyBoardWillHide(const NSNotification& note) {
    auto scroll = my_scroll_;
    const CGSize content = restingContentSize_;
    const bool scrolls = restingScrolls_;
    UIView::animateWithDuration(keyboardDuration(note), [scroll, content, scrolls] {
        scroll->setScrollEnabled(scrolls);
        if (scrolls) scroll->setContentSize(content);
        scroll->setContentOffset(CGPointMake(0, 0));
    });
}

// A save reply goes straight to the alert. For a load reply, a missing or non-object data leaves
// the form untouched.
void MyProfileViewController::requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    if (request->tag() == kSaveTag) return showSaveMessage(result);
    if (request->tag() != kLoadTag) return;
    const Json* data = valueForKey(result, "data");
    if (!data || !data->is_object()) return;
    static const std::pair<size_t, const char*> rows[] = {{0, "phoneNumber"}, {1, "email"}, {2, "nickname"},
                                                          {3, "passPort"},    {4, "birthday"}, {6, "incomeRange"}};
    // Row 5 is skipped because the gender comes separately; a missing key clears its row to empty
    // text.
    for (const auto& [row, key] : rows) field_[row]->setText(textOrEmpty(valueForKey(*data, key)));
    m_gender_ = static_cast<int32_t>(intValue(valueForKey(*data, "gender")));
    showGender();
}

void MyProfileViewController::showSaveMessage(const Json& result) {
    account::alert(tr("提示", "tips"), textOrEmpty(valueForKey(result, "message")), nullptr, tr("确定", "OK"));
}

// Refusals of a save are shown here; refusals of any other request go to the kit's default
// handling.
void MyProfileViewController::requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    if (request->tag() == kSaveTag) showSaveMessage(result);
    else ServiceRequestKit::requestRefused(request, result);
}

// Only save replies are reported; other codes for the load are ignored.
void MyProfileViewController::requestOtherCode(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    if (request->tag() == kSaveTag) showSaveMessage(result);
}
