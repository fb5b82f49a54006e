// The loyalty-point popup of a product share, its explanation, and the share link that carries the
// chosen option (AddProductShare).
#include <algorithm>
#include "Common/Additions/Screen/BaseViewController_iPhone.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSUserDefaults.h"
#include "Home/Views/HomeScreenCore.h"
#include "Home/Views/HomeViewBuilders.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITextView.h"
#include "Common/Service/Settings/UserSqlList.h"

namespace {

// True when the stored language setting is 1. Every popup text is picked by this.
bool chinese() { return UserSqlList::shareUserSqlList()->m_language() == 1; }
// True from system version 7.0. It adds 20 points to the dim layer and keeps the animation centre
// where it is.
bool iOS7() { return BaseViewController_iPhone::systemVersionAtLeast(7.0); }

// The bottom 45 points of the box hold the buttons, starting at 343 − 45 = 298.
constexpr CGFloat kBoxWidth = 275, kBoxHeight = 343, kButtonHeight = 45;

std::shared_ptr<UIView> rule(CGRect frame, const char* colour) {
    auto v = std::make_shared<UIView>(frame);
    v->setBackgroundColor(colorFromHexString(colour));
    return v;
}

// The dimming layer and the holder with the white box, as both popups lay them over the screen's view.
struct PopupLayers {
    std::shared_ptr<UIView> layer, holder, box;
};

// Adds to host, in order: a black layer at alpha 0 over the app frame (20 points taller from
// system 7.0 on), then a clear holder the size of the app frame, then the 275×343 white box
// centred in the holder. The caller sets the starting scale and alpha, and growIn animates them.
PopupLayers makePopup(const std::shared_ptr<UIView>& host) {
    CGRect app = UIScreen::mainScreen().applicationFrame();
    PopupLayers p;
    p.layer = std::make_shared<UIView>(CGRectMake(0, 0, app.size.width, app.size.height + (iOS7() ? 20 : 0)));
    p.layer->setBackgroundColor(UIColor::blackColor());
    p.layer->setAlpha(0);
    host->addSubview(p.layer);
    p.holder = std::make_shared<UIView>(app);
    p.holder->setBackgroundColor(UIColor::clearColor());
    host->addSubview(p.holder);
    p.box = std::make_shared<UIView>(CGRectMake(0, 0, kBoxWidth, kBoxHeight));
    p.box->setBackgroundColor(UIColor::whiteColor());
    p.box->layer()->setCornerRadius(5);
    p.box->setCenter(CGPointMake(app.size.width / 2, app.size.height / 2));
    p.holder->addSubview(p.box);
    return p;
}

std::shared_ptr<UIButton> boxButton(CGRect frame, const std::string& title) {
    auto b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setFrame(frame);
    b->setTitle(title, UIControlStateNormal);
    b->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
    return b;
}

// Midpoint of the view's own bounds, not of its frame.
CGPoint centreOf(const std::shared_ptr<UIView>& v) { return CGPointMake(CGRectGetMidX(v->bounds()), CGRectGetMidY(v->bounds())); }

// Does nothing when the owner or its navigation controller is missing.
void setBarHidden(const std::shared_ptr<UIViewController>& owner, bool hidden) {
    if (owner)
        if (auto nav = owner->navigationController()) nav->setNavigationBarHidden(hidden);
}

// 0.5 s: the layer dims to half, the holder grows to full size at the view's centre.
void growIn(const std::shared_ptr<UIViewController>& owner, const std::shared_ptr<UIView>& layer,
            const std::shared_ptr<UIView>& holder) {
    CGPoint c = centreOf(owner->view());
    // Before system 7.0 the target centre is lifted 20 points.
    if (!iOS7()) c.y -= 20;
    UIView::animateWithDuration(0.5, [layer, holder, c] {
        layer->setAlpha(0.5);
        holder->setTransform(CGAffineTransformIdentity);
        holder->setAlpha(1);
        holder->setCenter(c);
    });
}

// 0.3 s: the holder shrinks away above the centre; then both layers go and the bar shows.
void shrinkOut(const std::shared_ptr<UIViewController>& owner, std::shared_ptr<UIView> layer, std::shared_ptr<UIView> holder) {
    CGPoint c = centreOf(owner->view());
    std::weak_ptr<UIViewController> weakOwner = owner;
    UIView::animateWithDuration(
        0.3, [holder, c] {
            holder->setTransform(CGAffineTransformMakeScale(0.0001, 0.0001));
            holder->setCenter(CGPointMake(c.x, c.y - 40));
        },
        [layer, holder, weakOwner](bool) {
            layer->removeFromSuperview();
            holder->removeFromSuperview();
            setBarHidden(weakOwner.lock(), false);
        });
}

}  // namespace

int32_t HomeScreenCore::pointsOf(const Json& option) const {
    // Points = _fRebates × integral / 100. For example, a rebate of 100 with integral 20 gives 20.
    const float points = _fRebates * static_cast<float>(intValue(valueForKey(option, "integral"))) / 100.0f;
    // Values below 1 give 0, and so does NaN, because the negated comparison is false for it.
    if (!(points >= 1.0f)) return 0;
    // Results from 2147483520 up give INT32_MAX, so the cast stays in range. Everything else is
    // truncated.
    return points < 2147483520.0f ? static_cast<int32_t>(points) : INT32_MAX;
}

const Json* HomeScreenCore::chosenOption() const {
    if (_IntegralArr.empty()) return nullptr;
    // A row chosen from a longer list than the one now held counts as the first.
    const size_t row = _indexPath && *_indexPath >= 0 ? static_cast<size_t>(*_indexPath) : 0;
    // For example, row 4 with three options returns option 0. A negative or unset row also gives
    // option 0.
    return &_IntegralArr[row < _IntegralArr.size() ? row : 0];
}

// ---- The popup.

void HomeScreenCore::showIntegralAlert() {
    auto owner = screen();
    // Nothing is shown without options or an owner. The choice is cleared, so row 0 shows as
    // chosen until a row is picked.
    if (_IntegralArr.empty() || !owner) return;
    _indexPath.reset();
    auto host = owner->view();
    auto p = makePopup(host);
    // Kept in fields so the grow and shrink animations can reach them. A second call overwrites
    // the first popup's fields.
    screenViewIntegral = p.layer;
    middleViewIntegral = p.holder;
    const bool zh = chinese();

    auto title = homeviews::makeLabel(CGRectMake(3, 0, 269, 50), 18, colorFromHexString("#e9395b"));
    title->setFont(UIFont::boldSystemFontOfSize(18));
    title->setNumberOfLines(2);
    title->setText(zh ? "请您选择出让多少自己获得的返利给买家（以积分的形式）" : "Please select Consumer Credit");
    p.box->addSubview(title);
    p.box->addSubview(rule(CGRectMake(0, 50, kBoxWidth, 2), "#e9395b"));

    _integralTable = std::make_shared<UITableView>(CGRectMake(0, 53, kBoxWidth, 243), UITableViewStylePlain);
    _integralTable->setBackgroundColor(UIColor::clearColor());
    _integralTable->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    // This core is both data source and delegate, and each cell comes from cellforIntegral.
    _integralTable->setDataSource(self());
    _integralTable->setDelegate(self());
    p.box->addSubview(_integralTable);

    // Each of the three buttons is 275 / 3 ≈ 91.7 points wide. They sit under a rule at y 298 with
    // vertical rules between them.
    const CGFloat third = kBoxWidth / 3, top = kBoxHeight - kButtonHeight;
    p.box->addSubview(rule(CGRectMake(0, top, kBoxWidth, 0.5), "B4B4B5"));
    p.box->addSubview(rule(CGRectMake(third, top, 0.5, kButtonHeight), "B4B4B5"));
    p.box->addSubview(rule(CGRectMake(2 * third, top, 0.5, kButtonHeight), "B4B4B5"));
    struct Button { const char* zh; const char* en; void (HomeScreenCore::*action)(); };
    // Order is cancel, explanation, confirm. The explanation button uses the same title in both
    // languages.
    const Button buttons[] = {{"取消", "cancel", &HomeScreenCore::btn1Clicked},
                              {"积分说明", "积分说明", &HomeScreenCore::btn2Clicked},
                              {"确定", "confirm", &HomeScreenCore::btn3Clicked}};
    for (int i = 0; i < 3; ++i) {
        auto b = boxButton(CGRectMake(third * i, top, third, kButtonHeight), zh ? buttons[i].zh : buttons[i].en);
        b->addTarget(self(), buttons[i].action, UIControlEventTouchUpInside);
        p.box->addSubview(b);
    }
    // Starts invisible at 1% scale, 40 points above the centre. growIn brings it to full size at
    // the centre.
    p.holder->setAlpha(0);
    p.holder->setTransform(CGAffineTransformMakeScale(0.01, 0.01));
    CGPoint c = centreOf(host);
    p.holder->setCenter(CGPointMake(c.x, c.y - 40));
    imageViewControllerBigAnimationIntegral();
}

void HomeScreenCore::imageViewControllerBigAnimationIntegral() {
    auto owner = screen();
    if (!owner || !middleViewIntegral) return;
    // Shows the navigation bar for this popup, while the explanation popup hides it.
    setBarHidden(owner, false);
    growIn(owner, screenViewIntegral, middleViewIntegral);
}

void HomeScreenCore::imageViewControllerSmallAnimationIntegral() {
    auto owner = screen();
    if (!owner || !middleViewIntegral) return;
    // The views are moved out, so both fields are null afterwards and a second call returns early.
    shrinkOut(owner, std::move(screenViewIntegral), std::move(middleViewIntegral));
}

// Cancel closes the popup and forgets the chosen row.
void HomeScreenCore::btn1Clicked() {
    imageViewControllerSmallAnimationIntegral();
    _indexPath.reset();
}

// Opens the explanation on top. The choice popup stays underneath.
void HomeScreenCore::btn2Clicked() { onDelete(); }

void HomeScreenCore::btn3Clicked() {
    // The popup closes first, then the share starts with the chosen row.
    imageViewControllerSmallAnimationIntegral();
    startShareWithIntegral();
}

void HomeScreenCore::startShareWithIntegral() {
    // An unset choice means row 0. The request is issued from a global queue, and the strong
    // capture keeps the core alive until it runs.
    const int64_t row = _indexPath.value_or(0);
    auto core = self();
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                   [core, row] { core->addProductShareRequest(row); });
}

std::shared_ptr<UITableViewCell> HomeScreenCore::cellforIntegral(UITableView* tableView, const NSIndexPathRef& indexPath) {
    // Any reusable cell is removed and a fresh cell is built each time, so a row never carries old
    // subviews.
    if (auto old = tableView->dequeueReusableCellWithIdentifier("Cell")) old->removeFromSuperview();
    auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "Cell");
    cell->setBackgroundColor(UIColor::clearColor());
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    const int64_t row = indexPath->row();
    // Rows outside the option list get an empty cell.
    if (row < 0 || static_cast<size_t>(row) >= _IntegralArr.size()) return cell;
    const CGFloat width = tableView->frame().size.width;
    // Only rows after the first get a top rule, which leaves separators between rows only.
    if (row > 0) cell->contentView()->addSubview(rule(CGRectMake(0, 0, width, 0.5), "B4B4B5"));
    const Json& option = _IntegralArr[static_cast<size_t>(row)];
    const int32_t points = pointsOf(option);
    const std::string description = textOrEmpty(valueForKey(option, "description"));
    auto text = homeviews::makeLabel(CGRectMake(15, 0, width - 75, 50), 14, UIColor::blackColor());
    text->setText(description + "(" + std::to_string(points) + (chinese() ? "积分)" : "loyalty points)"));
    cell->contentView()->addSubview(text);
    // With no choice set, row 0 shows as chosen, matching the default in startShareWithIntegral.
    const bool chosen = row == _indexPath.value_or(0);
    cell->contentView()->addSubview(
        homeviews::makePicture(chosen ? "选择商品_11.png" : "选择商品_13.png", CGRectMake(width - 60, 10, 30, 30)));
    return cell;
}

// ---- The explanation.

void HomeScreenCore::onDelete() {
    // Builds the explanation popup hidden, then grows it in.
    addProtocolAlertView();
    imageViewControllerBigAnimation();
}

void HomeScreenCore::addProtocolAlertView() {
    auto owner = screen();
    if (!owner) return;
    auto host = owner->view();
    auto p = makePopup(host);
    // These fields are separate from the choice popup's fields, so both popups can be open at
    // once.
    screenView = p.layer;
    middleView = p.holder;
    const bool zh = chinese();
    auto title = homeviews::makeLabel(CGRectMake(0, 15, kBoxWidth, 20), 19, colorFromHexString("#e9395b"));
    title->setFont(UIFont::boldSystemFontOfSize(19));
    title->setTextAlignment(NSTextAlignmentCenter);
    title->setText(zh ? "积分说明" : "loyalty points description");
    p.box->addSubview(title);
    p.box->addSubview(rule(CGRectMake(0, 50, kBoxWidth, 2), "#e9395b"));
    auto text = std::make_shared<UITextView>(CGRectMake(5, 60, 265, 223));
    text->setEditable(false);
    text->setBackgroundColor(UIColor::clearColor());
    text->setFont(UIFont::boldSystemFontOfSize(17));
    text->setText(zh ? "        消费者凡在MorvalePlumet上成功购买商品，均有机会获得店主以积分形式出让的返利。\n"
                       "        出让给消费者的积分将会在店主销售商品所获得的返利中扣除。例如一件商品返利100，店主选择将20%的返利以积分的形式返还给消费者，"
                       "1个积分等于人民币1元，消费者在成功购买后将获得20个积分，而店主将获得80元返利。\n"
                       "        店主也可以选择“无积分”即不给消费者返积分。\n"
                       "        消费者本次购买时所获得的积分可在之后的购买中抵现使用，1个积分等于人民币1元。"
                     : "Consumers may get loyalty points shared by storekeepers after successfully purchasing items on Plumet. "
                       "Storekeepers may also choose \"No loyalty Points\", in which case consumers will not get any loyalty "
                       "points.\n loyalty points can be used in future purchases as cash. One loyalty point equals RMB 1 Yuan.\n "
                       "The storekeeper can get 5 loyalty points for each new store opened through its recommendation.");
    p.box->addSubview(text);
    p.box->addSubview(rule(CGRectMake(0, kBoxHeight - kButtonHeight, kBoxWidth, 0.5), "B4B4B5"));
    auto confirm = boxButton(CGRectMake(0, kBoxHeight - kButtonHeight, kBoxWidth, kButtonHeight), zh ? "确定" : "confirm");
    confirm->addTarget(self(), &HomeScreenCore::confirmBtnClicked, UIControlEventTouchUpInside);
    p.box->addSubview(confirm);
    // Starts hidden at 1% scale, 40 points above the centre, until imageViewControllerBigAnimation
    // grows it in.
    p.holder->setAlpha(0);
    p.holder->setTransform(CGAffineTransformMakeScale(0.01, 0.01));
    CGPoint c = centreOf(host);
    p.holder->setCenter(CGPointMake(c.x, c.y - 40));
}

void HomeScreenCore::imageViewControllerBigAnimation() {
    auto owner = screen();
    if (!owner || !middleView) return;
    // Hides the navigation bar while the explanation shows. shrinkOut shows it again once the
    // popup is removed.
    setBarHidden(owner, true);
    growIn(owner, screenView, middleView);
}

void HomeScreenCore::imageViewControllerSmallAnimation() {
    auto owner = screen();
    if (!owner || !middleView) return;
    shrinkOut(owner, std::move(screenView), std::move(middleView));
}

// Confirm only closes the explanation, so the choice popup beneath it is still open.
void HomeScreenCore::confirmBtnClicked() { imageViewControllerSmallAnimation(); }

// ---- The share link with the chosen option.

// The storekeeper's own store: the record when it is held, else the id kept at login.
std::string HomeScreenCore::shareStoreId() const {
    if (storeInfo && !storeInfo->storeId().empty()) return storeInfo->storeId();
    // The login-time id is read from the SHOPID default. It is empty when that value is missing.
    return textOrEmpty(NSUserDefaults::standardUserDefaults().objectForKey("SHOPID"));
}

// Held apart from runningRequest: the share waits for its link whatever the lists do meanwhile.
void HomeScreenCore::addProductShareRequest(int64_t row) {
    // Rows outside the option list send no request.
    if (row < 0 || static_cast<size_t>(row) >= _IntegralArr.size()) return;
    const std::string option = textOrEmpty(valueForKey(_IntegralArr[static_cast<size_t>(row)], "id"));
    // On 200 the handler stores shareUrl (empty when missing) and shares item _indexShared. Any
    // other code shows the timeout alert. A reply arriving after the screen is gone is dropped.
    replyHandlers[kProductShareTag] = [weak = std::weak_ptr<HomeScreenCore>(self())](int64_t code, const Json& result) {
        auto c = weak.lock();
        if (!c) return;
        if (code == 200) {
            c->discountUrl = textOrEmpty(valueForKeyPath(result, "data.shareUrl"));
            c->goShareByIndex(c->_indexShared);
            return;
        }
        showRequestTimeoutAlert();
    };
    // The store, the product and the chosen option's id form the request parameters.
    Json parameters = {{"StoreID", shareStoreId()}, {"ProductID", productId}, {"IntegralID", option}};
    // A new request cancels one still running, so only the latest choice produces a link.
    if (shareRequest_) shareRequest_->cancel();
    shareRequest_ = startServiceRequest("AddProductShare", kProductShareTag, parameters);
}
