/*
 * Runs the bank-card binding form. viewDidLoad fills the bank list in the settings' language,
 * builds five entry rows over a scroll view with a drop-down table for the bank, and prefills from
 * any bank info set beforehand. The bank field cannot be typed in; a tap on its row or arrow opens
 * the list, and choosing a row writes the name and closes it. onNext validates and asks for
 * confirmation, whose second button sends Bandbankaccount. The success alert then tells the
 * delegate the number sent and pops the screen.
 */
#include "Account/BingCardViewController.h"
#include "Account/AccountScreen.h"
#include "Common/Service/HomeRecords.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "Account/SelectionCell.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UILabel.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITapGestureRecognizer.h"

using account::tr;

namespace {

// These are parallel lists: entry i of each names the same bank. viewDidLoad walks the English
// list by the Chinese one's count, so both must keep the same length.
constexpr const char* kBanksZh[] = {"中国银行", "中国工商银行", "中国建设银行", "中国农业银行", "交通银行",
                                    "招商银行", "中信银行", "中国民生银行", "中国兴业银行", "上海浦东发展银行",
                                    "中国光大银行", "平安银行", "华夏银行", "深圳发展银行", "中国邮政储蓄"};
constexpr const char* kBanksEn[] = {"Bank of China", "Industrial and Commercial Bank of China", "China Construction Bank",
                                    "Agricultural Bank of China", "Bank of Communications", "China Merchants Bank",
                                    "China CITIC Bank", "China Minsheng Banking", "China Industrial Bank",
                                    "Shanghai Pudong Development Bank", "China Everbright Bank", "Ping An Bank",
                                    "Hua Xia Bank", "Shenzhen Develop Bank", "Postal Savings Bank of China"};

// 16 to 19 ASCII digits and nothing else.
bool isCardNumber(const std::string& text) {
    // Length counts bytes, so any non-ASCII character fails either here or in the digit loop.
    if (text.size() < 16 || text.size() > 19) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

void BingCardViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    observeKeyboard(&BingCardViewController::keyBoardWillShow, &BingCardViewController::keyBoardWillHide);
    setTitle("我的银行卡");
    backButtonWithSelector(&BingCardViewController::btnBackAction);
    // The list is cleared first so a second load does not double it; the language is read as the
    // list is built and stays fixed until the next load.
    bankArr_.clear();
    for (size_t i = 0; i < std::size(kBanksZh); ++i) bankArr_.emplace_back(account::chinese() ? kBanksZh[i] : kBanksEn[i]);
    buildForm();
    prefill();
}

void BingCardViewController::buildForm() {
    auto self = sharedAs<BingCardViewController>();
    const CGRect bounds = view()->bounds();
    // The scroll view starts at the view's full height, and fitScrollToKeyboard later resizes it.
    buildFormScroll(bounds.size.height);
    contentView_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    my_scroll_->setBackgroundColor(colorFromHexString("#f2f2f2"));
    // The content height is the screen's, not the view's; letLowestViewShow below may raise it
    // further.
    my_scroll_->setContentSize(CGSizeMake(bounds.size.width, UIScreen::mainScreen().bounds().size.height));
    my_scroll_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);

    // A clear full-height button is added first, so it lies under everything and turns taps on
    // empty space into onViewClick.
    auto background = UIButton::buttonWithType(UIButtonTypeCustom);
    background->setFrame(CGRectMake(0, 0, 320, bounds.size.height));
    background->setBackgroundColor(UIColor::clearColor());
    background->addTarget(self, &BingCardViewController::onViewClick, UIControlEventTouchUpInside);
    my_scroll_->addSubview(background);

    auto hint = std::make_shared<UILabel>(CGRectMake(30, 38, 290, 13));
    hint->setText("亲，请准确、完整填写您的银行卡，以便及时获取返利。");
    hint->setFont(UIFont::boldSystemFontOfSize(11));
    hint->setTextColor(colorFromHexString("#a89d9e"));
    hint->setTextAlignment(NSTextAlignmentLeft);
    hint->setBackgroundColor(UIColor::clearColor());
    my_scroll_->addSubview(hint);

    static const char* const zh[kRows] = {"请填写开户人姓名", "请选择您的开户行", "请填写分行和支行信息", "请填写您的银行卡号",
                                          "请再次填写您的银行卡号"};
    static const char* const en[kRows] = {"Enter the account holder's name", "Please select your bank",
                                          "Please fill in the branches and sub-branches Information",
                                          "Please fill in your bank card number", "Please fill in your bank card number again"};
    std::array<std::shared_ptr<UITextField>, kRows> fields;
    for (size_t row = 0; row < kRows; ++row) {
        // Rows start at 62, 43 apart: name at 62, bank at 105, branch at 148, number at 191 and
        // repeat at 234.
        img_[row] = std::make_shared<UIImageView>(CGRectMake(30, 62 + 43 * static_cast<CGFloat>(row), 261, 31));
        img_[row]->setImage(UIImage::imageNamed("kq_profile_bg.png"));
        img_[row]->setUserInteractionEnabled(true);
        my_scroll_->addSubview(img_[row]);
        fields[row] = std::make_shared<UITextField>(CGRectMake(15, 0, 246, 31));
        fields[row]->setFont(UIFont::systemFontOfSize(12));
        fields[row]->setBorderStyle(UITextBorderStyleNone);
        fields[row]->setContentVerticalAlignment(UIControlContentVerticalAlignmentCenter);
        fields[row]->setPlaceholder(tr(zh[row], en[row]));
        fields[row]->setDelegate(self);
        img_[row]->addSubview(fields[row]);
    }
    // Field names do not follow row order: row 2, the branch, is fifthTextField_, and rows 3 and
    // 4, the number and its repeat, are third and four.
    firstTextField_ = fields[0];
    secondTextField_ = fields[1];
    fifthTextField_ = fields[2];
    thirdTextField_ = fields[3];
    fourTextField_ = fields[4];
    // The bank comes from the list only.
    secondTextField_->setEnabled(false);
    // The field is disabled, so taps land on its row image, which toggles the list.
    img_[1]->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(self, &BingCardViewController::changeOpenStatus));

    openButton = UIButton::buttonWithType(UIButtonTypeCustom);
    // The arrow sits at the right end of the bank row, which spans y 105 to 136.
    openButton->setFrame(CGRectMake(262, 121, 7, 4));
    openButton->setImage(UIImage::imageNamed("kq_shop_arrow.png"), UIControlStateNormal);
    openButton->addTarget(self, &BingCardViewController::changeOpenStatus, UIControlEventTouchUpInside);
    my_scroll_->addSubview(openButton);

    // At 306 the button comes below the last row, which ends at 234 + 31 = 265; its promise and
    // picture follow at 347 and 398.
    account::addButtonPromiseAndPicture(my_scroll_, 306, "完 成")
        ->addTarget(self, &BingCardViewController::onNext, UIControlEventTouchUpInside);
    // The picture under the promise, added last, stays whole in view on a short screen instead of
    // showing a sliver of its top at the bottom edge.
    if (auto picture = std::dynamic_pointer_cast<UIImageView>(my_scroll_->subviews().back())) {
        CGRect frame = picture->frame();
        // The picture is lifted only when it would reach past the visible area. With a visible
        // height of 400, its y goes from 398 to 400 - 43 = 357.
        frame.origin.y = std::min(frame.origin.y, account::visibleFormHeight() - frame.size.height);
        picture->setFrame(frame);
    }
    // The background button's bottom equals the scroll frame's height, so the check in
    // letLowestViewShow always goes on to enlarge the content and enable scrolling.
    account::letLowestViewShow(*my_scroll_, account::visibleFormHeight());

    // Added last, so the open list lies over everything below the bank row.
    tb = std::make_shared<UITableView>(CGRectMake(30, 137, 261, 0), UITableViewStylePlain);
    tb->setSeparatorColor(UIColor::clearColor());
    tb->setRowHeight(31);
    tb->setDataSource(self);
    tb->setDelegate(self);
    my_scroll_->addSubview(tb);
}

void BingCardViewController::prefill() {
    // Without bank info every field stays empty.
    if (dictBankInfo_.is_null()) return;
    const BankInfo info(dictBankInfo_);
    firstTextField_->setText(info.masterName());
    // The bank names have no blank in Chinese, so the first blank ends the bank; the branch may have more.
    const std::string bankname = info.bankname();
    const auto blank = bankname.find(' ');
    // Without a blank, substr keeps the whole name and the branch stays empty. English bank names
    // contain blanks, so they split after their first word.
    secondTextField_->setText(bankname.substr(0, blank));
    if (blank != std::string::npos) fifthTextField_->setText(bankname.substr(blank + 1));
    // The stored number fills both number fields, so the equality check in onNext passes
    // unchanged.
    thirdTextField_->setText(info.bankaccount());
    fourTextField_->setText(info.bankaccount());
}

void BingCardViewController::btnBackAction() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void BingCardViewController::animateList(CGFloat height, bool opened) {
    // The animation blocks hold the list and arrow strongly but the form only weakly, so a form
    // freed mid-animation is not kept alive and no flag is set.
    auto list = tb;
    auto arrow = openButton;
    std::weak_ptr<BingCardViewController> weak = sharedAs<BingCardViewController>();
    UIView::animateWithDuration(
        kListSeconds,
        [list, arrow, height] {
            CGRect frame = list->frame();
            frame.size.height = height;
            list->setFrame(frame);
            // The arrow gets the same image either way; the list's height is the only visible
            // change.
            arrow->setImage(UIImage::imageNamed("kq_shop_arrow.png"), UIControlStateNormal);
        },
        [weak, opened](bool) {
            // isOpened_ changes only on completion, so a tap during the animation still sees the
            // old state.
            if (auto self = weak.lock()) self->isOpened_ = opened;
        });
}

void BingCardViewController::onViewClick() {
    // The close runs on every background tap, even with the list already closed, and every field
    // then gives up the keyboard.
    animateList(0, false);
    for (const auto& field : {firstTextField_, secondTextField_, fifthTextField_, thirdTextField_, fourTextField_})
        field->resignFirstResponder();
}

void BingCardViewController::changeOpenStatus() {
    // onViewClick has already started a close and dropped the keyboard, and the animation started
    // next sets the final height.
    onViewClick();
    // The flag still says what the list was before this tap: it changes only when an animation ends.
    if (isOpened_) animateList(0, false);
    else animateList(kListHeight, true);
}

int64_t BingCardViewController::numberOfRowsInSection(UITableView*, int64_t) {
    // The section is ignored: the table has a single section of all the banks.
    return static_cast<int64_t>(bankArr_.size());
}

std::shared_ptr<UITableViewCell> BingCardViewController::cellForRowAtIndexPath(UITableView*,
                                                                               const NSIndexPathRef& indexPath) {
    // A new cell is made for each row rather than reused, and a null or out-of-range path gets it
    // back empty.
    auto cell = std::make_shared<SelectionCell>(UITableViewCellStyleDefault, "SelectionCell");
    const int64_t row = indexPath ? indexPath->row() : -1;
    if (row < 0 || static_cast<size_t>(row) >= bankArr_.size()) return cell;
    cell->lb->setText(bankArr_[static_cast<size_t>(row)]);
    // Only the first row shows its top gap.
    cell->firstCellGap->setHidden(row != 0);
    return cell;
}

void BingCardViewController::didSelectRowAtIndexPath(UITableView*, const NSIndexPathRef& indexPath) {
    const int64_t row = indexPath ? indexPath->row() : -1;
    if (row < 0 || static_cast<size_t>(row) >= bankArr_.size()) return;
    // The chosen name goes into the disabled bank field. Since a choice is made from an open list,
    // isOpened_ is true and changeOpenStatus closes it.
    secondTextField_->setText(bankArr_[static_cast<size_t>(row)]);
    changeOpenStatus();
}

bool BingCardViewController::textFieldShouldReturn(const std::shared_ptr<UITextField>& textField) {
    textField->resignFirstResponder();
    return true;
}

bool BingCardViewController::checkBankCard(const std::string& number) {
    // The empty-number alert has a fixed Chinese title while its message follows the language; a
    // malformed number goes through tipAlert instead.
    if (number.empty()) {
        account::alert("提示", tr("请输入银行卡号码!", "Please enter your bank card number!"), nullptr, "OK");
        return false;
    }
    if (!isCardNumber(number)) {
        account::tipAlert("请输入正确的银行卡号码", "Please enter a valid bank card number");
        return false;
    }
    return true;
}

void BingCardViewController::onNext() {
    // A request already out blocks a second submission.
    if (waiting_) return;
    // The checks run in order: name, bank, the two numbers matching, branch, then format. The
    // first failure shows its message and stops.
    if (firstTextField_->text().empty()) return showMessageAlert(tr("请输入姓名", "Enter your name"));
    if (secondTextField_->text().empty()) return showMessageAlert(tr("请选择您的开户银行", "Please select your bank"));
    if (thirdTextField_->text() != fourTextField_->text())
        return showMessageAlert(tr("您两次输入的银行卡号不相同，请再次输入",
                                   "Your bank card is not the same two entries, please re-enter"));
    if (fifthTextField_->text().empty())
        return showMessageAlert(tr("请填写分行和支行信息", "Please fill in the branches and sub-branches Information"));
    // The numbers are equal by now, and || stops at the first failure, so at most one format alert
    // shows.
    if (!checkBankCard(thirdTextField_->text()) || !checkBankCard(fourTextField_->text())) return;
    // Nothing is sent here; clickedButtonAtIndex sends when button 1 of this alert is chosen.
    account::alert(tr("提示", "tips"), tr("确认修改!", "Confirm the changes!"), sharedAs<BingCardViewController>(),
                   tr("取消", "Cancel"), {tr("确定", "OK")}, kConfirmAlertTag);
}

void BingCardViewController::sendBandbankaccountRequest() {
    // The flag is set before sending, and AccountForm clears it when the reply or failure comes.
    waiting_ = true;
    // The sent number is kept so the delegate later gets exactly what was bound, even if the field
    // changes meanwhile.
    numberSent_ = thirdTextField_->text();
    const Json parameters = {{"realname", firstTextField_->text()},
                             {"bankaccount", numberSent_},
                             {"bankname", secondTextField_->text() + " " + fifthTextField_->text()}};
    setRunningRequest(startServiceRequest("Bandbankaccount", 0, parameters));
}

void BingCardViewController::clickedButtonAtIndex(const std::shared_ptr<UIAlertView>& alertView, long buttonIndex) {
    if (alertView->tag() == kConfirmAlertTag) {
        // Button 0 is cancel, and the waiting check stops a repeated confirmation from sending
        // twice.
        if (buttonIndex == 1 && !waiting_) sendBandbankaccountRequest();
        return;
    }
    // Any other tag is ignored, and the bound alert's single button tells the delegate and goes
    // back.
    if (alertView->tag() != kBoundAlertTag) return;
    // The delegate is held weakly; a freed or non-responding delegate is skipped, but the screen
    // still pops.
    if (auto told = delegate(); told && told->respondsToGetCard()) told->getCard(numberSent_);
    btnBackAction();
}

void BingCardViewController::requestSucceeded(const std::shared_ptr<NetWebServiceRequest>&, const Json&) {
    // This form is the alert's delegate, so its button reaches clickedButtonAtIndex with
    // kBoundAlertTag.
    account::alert(tr("提示", "tips"), tr("银行卡绑定成功!", "Bank card binding success!"), sharedAs<BingCardViewController>(),
                   "OK", {}, kBoundAlertTag);
}

void BingCardViewController::requestRefused(const std::shared_ptr<NetWebServiceRequest>&, const Json&) {
    // A refusal only shows the message, leaving the entered fields as they are.
    showMessageAlert(tr("您的名字跟银行卡号信息不匹配，请再次输入",
                        "Your name does not match with the bank card information, please re-enter"));
}

void BingCardViewController::keyBoardWillShow(const NSNotification& note) { fitScrollToKeyboard(note); }

void BingCardViewController::keyBoardWillHide(const NSNotification& note) { fitScrollToKeyboard(note); }

// The scroll view ends where the keyboard's top will be, so the lower rows can be scrolled into sight.
void BingCardViewController::fitScrollToKeyboard(const NSNotification& note) {
    const CGRect end = CGRectValue(valueForKey(note.userInfo, UIKeyboardFrameEndUserInfoKey));
    // Converting from nil takes the keyboard's end origin from window coordinates into the view's.
    const CGPoint top = view()->convertPointFromView(end.origin, nullptr);
    const double duration = keyboardDuration(note);
    // UIKit's animation options carry the curve in the bits from 16 up, so shifting the keyboard's
    // curve value makes the matching option.
    const unsigned curve = static_cast<unsigned>(intValue(valueForKey(note.userInfo, UIKeyboardAnimationCurveUserInfoKey)));
    auto scroll = my_scroll_;
    UIView::animateWithDuration(duration, 0, static_cast<UIViewAnimationOptions>(UIViewAnimationOptionBeginFromCurrentState | (curve << 16)),
                                [scroll, top] {
                                    CGRect frame = scroll->frame();
                                    // The height runs from the scroll view's top down to the
                                    // keyboard's top. A keyboard top at 352 with the scroll view
                                    // at y 0 gives 352; on hide the end frame lies below the
                                    // screen, so the height grows back.
                                    frame.size.height = top.y - frame.origin.y;
                                    scroll->setFrame(frame);
                                },
                                nullptr);
}
