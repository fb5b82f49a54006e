// The me panel: rebate total and beaten share, the four entries, the settings menu and logout.
#include <algorithm>
#include <vector>
#include "Information/AboutUsViewController.h"
#include "AppShell/AppDelegate_iPhone.h"
#include "Home/Share/SharePoster.h"
#include "Common/Additions/Screen/BaseViewController_iPhone.h"
#include "Account/BingCardViewController.h"
#include "Account/ChangePasswordViewController.h"
#include "Information/FeedbackViewController.h"
#include "Foundation/Dispatch.h"
#include "Foundation/NSUserDefaults.h"
#include "Orders/GuestViewController.h"
#include "Information/HelpViewController.h"
#include "Home/Views/HomeScreenCore.h"
#include "Home/Views/HomeViewBuilders.h"
#include "Kits/MFMessageComposeViewController.h"
#include "Account/MyProfileViewController.h"
#include "Orders/Order_1_ViewController.h"
#include "Statistics/SalesManagementViewController.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "Common/Service/SoapEnvelope.h"
#include "Statistics/SummaryProfitViewController.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UINavigationController.h"
#include "Common/Service/Settings/UserSqlList.h"
#include "Common/Additions/UIKit/UILabel+WholeText.h"

using homeviews::makeLabel;

namespace {

// Tags on the two clear buttons laid over the rebate total and the beaten share. btnMyProfit tells
// the two apart by these values.
constexpr long kRebateButtonTag = 766, kRankButtonTag = 767;
// The four entry buttons take tags 908 to 911 in entry order. btnMySales switches on
// kFirstEntryTag plus an index, so the entries array and that switch must keep the same order.
constexpr long kFirstEntryTag = 908;
// The six settings-menu rows take tags 102 to 107 in title order, so the last row (logout) gets
// 107, which equals kLogoutEntryTag. btnMenuMore matches 102 to 106 as literals, so those cases
// only line up while kFirstMenuEntryTag is 102. switchPanelMore finds the menu's layer and box by
// their tags.
constexpr long kMenuLayerTag = 1100, kMenuBoxTag = 1101, kFirstMenuEntryTag = 102, kLogoutEntryTag = 107;
// Tag of the bind-card alert. meAlertAnswered acts only on alerts that carry it.
constexpr long kBankAlertTag = 1122;
// Tags of the grey notes placed after the two figures. Each show method removes the view with its
// tag before adding a new one, so repeated updates keep a single note.
constexpr long kRebateNoteTag = 822, kDefeatNoteTag = 821;
// Top and height of the entry captions. mePageEntriesBottom derives 402 + 13 = 415 from them, so
// moving the captions moves that value too.
constexpr CGFloat kEntryCaptionY = 402, kEntryCaptionHeight = 13;

// True when the stored language setting is 1. The sheet text below picks Chinese or English by it.
bool chinese() { return UserSqlList::shareUserSqlList()->m_language() == 1; }

// Builds a light grey rule of the given frame, used to underline each figure.
std::shared_ptr<UIView> line(CGRect frame) {
    auto v = std::make_shared<UIView>(frame);
    v->setBackgroundColor(colorFromHexString("#d7d7d7"));
    return v;
}

// Holds each logout request until its reply or failure, so neither another request of the screen
// nor the screen going away cancels it; the reply still reaches the screen if it is there.
class LogoutExchange : public NetWebServiceRequestDelegate, public std::enable_shared_from_this<LogoutExchange> {
public:
    // Creates the exchange, makes it the request's delegate and stores it in the static list
    // before starting. The list's strong reference keeps it alive while the request runs, and the
    // request carries kLogoutTag so the core can route the reply.
    static void start(const std::shared_ptr<HomeScreenCore>& core) {
        auto exchange = std::make_shared<LogoutExchange>();
        exchange->core_ = core;
        const std::string op = "logout";
        exchange->request_ = ServiceRequestKit::serviceRequest(op, SoapEnvelope::none(op), HomeScreenCore::kLogoutTag,
                                                               nullptr, exchange);
        // This has to come before startAsynchronous. Otherwise the only owner is the local
        // shared_ptr, which ends when start returns.
        live().push_back(exchange);
        exchange->request_->startAsynchronous();
    }
    // Counts exchanges still held. This includes exchanges whose reply has arrived but whose
    // removal is still queued for a later main-queue turn.
    static size_t pending() { return live().size(); }

    // Releases first, then forwards the reply only if the screen still exists. A reply for a
    // screen that is gone is dropped.
    void netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request, const std::string& result,
                            const std::string& responseData) override {
        release();
        if (auto core = core_.lock()) core->netRequestFinished(request, result, responseData);
    }
    void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError& error) override {
        release();
        if (auto core = core_.lock()) core->netRequestFailed(request, error);
    }

private:
    // Function-local static, created on first use. It owns every exchange from start until the
    // queued erase.
    static std::vector<std::shared_ptr<LogoutExchange>>& live() {
        static std::vector<std::shared_ptr<LogoutExchange>> exchanges;
        return exchanges;
    }
    // The request is still reporting; it is let go on a later turn.
    void release() {
        // The lambda holds this strong reference, so the exchange survives its own removal from
        // the list. std::erase then drops every matching pointer from live().
        auto self = shared_from_this();
        dispatch_async(dispatch_get_main_queue(), [self] { std::erase(live(), self); });
    }

    // Weak, so a pending logout never keeps the screen alive.
    std::weak_ptr<HomeScreenCore> core_;
    // Held so the request lives exactly as long as its exchange.
    std::shared_ptr<NetWebServiceRequest> request_;
};

}  // namespace

// The screen answers alerts, the logout question, the bank-card screen and the composer through this.
struct HomeScreenCore::MeDelegates : public UIAlertViewDelegate,
                                     public UIActionSheetDelegate,
                                     public BindCardViewDelegate,
                                     public MFMessageComposeViewControllerDelegate {
    // Weak back-reference. Every callback does nothing once the screen is gone.
    std::weak_ptr<HomeScreenCore> core;

    void clickedButtonAtIndex(const std::shared_ptr<UIAlertView>& alertView, long buttonIndex) override {
        // A null alert is read as tag 0, which meAlertAnswered ignores.
        if (auto c = core.lock()) c->meAlertAnswered(alertView ? alertView->tag() : 0, buttonIndex);
    }
    // The sheet shown by outLogin is answered here. Its button index goes straight to
    // logoutAnswered.
    void clickedButtonAtIndex(const std::shared_ptr<UIActionSheet>&, long buttonIndex) override {
        if (auto c = core.lock()) c->logoutAnswered(buttonIndex);
    }
    // The string passed back by the bind screen is ignored. The core's getCard takes no argument.
    void getCard(const std::string&) override {
        if (auto c = core.lock()) c->getCard();
    }
    bool respondsToGetCard() const override { return true; }
    void didFinishWithResult(const std::shared_ptr<MFMessageComposeViewController>& controller,
                             MessageComposeResult result) override {
        // The composer is dismissed even when the screen is already gone.
        if (controller) controller->dismissViewControllerAnimated(true);
        if (auto c = core.lock()) c->messageComposeFinished(result);
    }
};

namespace {

// Creates the shared delegate object on first need and stores it in slot. Alerts, the logout
// sheet, the bind screen and the composer then all share that one instance. The core must already
// be owned by a shared_ptr, because shared_from_this is called.
std::shared_ptr<HomeScreenCore::MeDelegates> delegatesOf(HomeScreenCore& core,
                                                        std::shared_ptr<HomeScreenCore::MeDelegates>& slot) {
    if (!slot) {
        slot = std::make_shared<HomeScreenCore::MeDelegates>();
        slot->core = std::static_pointer_cast<HomeScreenCore>(core.shared_from_this());
    }
    return slot;
}

}  // namespace

void HomeScreenCore::buildMePage() {
    auto page = mySalePage;
    // Nothing is built until mySalePage exists.
    if (!page) return;
    auto me = self();

    auto picture = homeviews::makePicture("kq_sale_icon.png", CGRectMake(55, 5, 210, 214));
    picture->setUserInteractionEnabled(true);
    page->addSubview(picture);
    page->addSubview(homeviews::makePicture("kq_sale_rmb.png", CGRectMake(117, 233, 13.3, 16.45)));

    auto caption = makeLabel(CGRectMake(60, 243, 160, 13), 12, UIColor::blackColor());
    caption->setText("我的返利:");
    caption->setTextAlignment(NSTextAlignmentLeft);
    page->addSubview(caption);

    // Red rebate figure. showRebateTotal later replaces its text and narrows it to the text width.
    rankNmuberlabel = makeLabel(CGRectMake(135, 228, 77, 25), 24, colorFromHexString("#ff3000"));
    rankNmuberlabel->setText("0.");
    rankNmuberlabel->setTextAlignment(NSTextAlignmentLeft);
    showWholeText(rankNmuberlabel);
    page->addSubview(rankNmuberlabel);
    page->addSubview(line(CGRectMake(116, 257, 147, 0.5)));

    auto note = makeLabel(CGRectMake(244, 260, 30, 11), 10, UIColor::grayColor());
    note->setText("(税前)");
    note->setTextAlignment(NSTextAlignmentLeft);
    note->setAdjustsFontSizeToFitWidth(true);
    page->addSubview(note);

    auto rankCaption = makeLabel(CGRectMake(60, 302, 160, 13), 12, UIColor::blackColor());
    rankCaption->setText("销售排名:");
    page->addSubview(rankCaption);
    auto beaten = makeLabel(CGRectMake(115, 299, 160, 13), 12, UIColor::grayColor());
    beaten->setText("你已击败");
    page->addSubview(beaten);

    // showBeatenShare later replaces this text and resizes the label to fit it.
    m_lbl_defeat = makeLabel(CGRectMake(163, 289, 60, 21), 20, colorFromHexString("ff3000"));
    m_lbl_defeat->setText("1%");
    m_lbl_defeat->setTextAlignment(NSTextAlignmentLeft);
    page->addSubview(m_lbl_defeat);
    page->addSubview(line(CGRectMake(116, 315, 147, 0.5)));

    // Two transparent 147×24 buttons cover the figure rows at y 230 and y 289. Both go to
    // btnMyProfit, which tells them apart by tag.
    const long buttonTags[] = {kRebateButtonTag, kRankButtonTag};
    const CGFloat buttonYs[] = {230, 289};
    for (int i = 0; i < 2; ++i) {
        auto button = UIButton::buttonWithType(UIButtonTypeCustom);
        button->setFrame(CGRectMake(116, buttonYs[i], 147, 24));
        button->setBackgroundColor(UIColor::clearColor());
        button->setTag(buttonTags[i]);
        button->addTarget(me, &HomeScreenCore::btnMyProfit, UIControlEventTouchUpInside);
        page->addSubview(button);
    }

    struct Entry { CGRect frame; const char* picture; };
    // The third entry is larger than the others (64×62 at y 340, against 53×51 at y 343).
    const Entry entries[] = {{CGRectMake(24, 343, 53, 51), "kq_sale_order.png"},
                             {CGRectMake(96, 343, 53, 51), "kq_sale_statistics.png"},
                             {CGRectMake(165, 340, 64, 62), "kq_sale_client.png"},
                             {CGRectMake(240, 343, 53, 51), "kq_sale_card.png"}};
    const CGFloat captionXs[] = {28, 100, 172, 244};
    for (int i = 0; i < 4; ++i) {
        auto entry = UIButton::buttonWithType(UIButtonTypeCustom);
        entry->setFrame(entries[i].frame);
        entry->setBackgroundColor(UIColor::clearColor());
        entry->setImage(UIImage::imageNamed(entries[i].picture), UIControlStateNormal);
        entry->setTag(kFirstEntryTag + i);
        entry->addTarget(me, &HomeScreenCore::btnMySales, UIControlEventTouchUpInside);
        page->addSubview(entry);

        auto label = makeLabel(CGRectMake(captionXs[i], kEntryCaptionY, 160, kEntryCaptionHeight), 12, UIColor::blackColor());
        label->setTextAlignment(NSTextAlignmentLeft);
        // Captions come from _arrMySales by index. If it holds fewer than four items, the
        // remaining captions stay empty.
        if (static_cast<size_t>(i) < _arrMySales.size()) label->setText(_arrMySales[static_cast<size_t>(i)]);
        page->addSubview(label);
    }
    page->addSubview(homeviews::makePicture("kq_sale_bottom.png", CGRectMake(122, 440, 75, 15)));

    // Weak captures, so the callbacks stored on the core do not own the core and keep it alive.
    onProfit = [weak = std::weak_ptr<HomeScreenCore>(me)] {
        if (auto c = weak.lock()) c->showRebateTotal();
    };
    onSalesRank = [weak = std::weak_ptr<HomeScreenCore>(me)] {
        if (auto c = weak.lock()) c->showBeatenShare();
    };
}

// 402 + 13 = 415, the bottom edge of the entry captions.
CGFloat HomeScreenCore::mePageEntriesBottom() { return kEntryCaptionY + kEntryCaptionHeight; }

void HomeScreenCore::showRebateTotal() {
    if (!rankNmuberlabel) return;
    // Reads the profit of the first record in m_profitArr. A missing record or an empty profit
    // sets the fixed text and leaves the width and note untouched.
    auto summary = recordAt<ProfitSummary>(m_profitArr, 0);
    std::string profit = summary ? summary->profit() : "";
    if (profit.empty()) {
        rankNmuberlabel->setText("0.00.");
        return;
    }
    rankNmuberlabel->setText(profit);
    // Measures the text at 24 pt within 162×75 and sets the label to that width, so the note can
    // follow the digits.
    CGFloat w = sizeWithFont(profit, UIFont::systemFontOfSize(24), CGSizeMake(162, 75)).width;
    CGRect frame = rankNmuberlabel->frame();
    rankNmuberlabel->setFrame(CGRectMake(frame.origin.x, frame.origin.y, w, 25));
    if (!mySalePage) return;
    if (auto old = mySalePage->viewWithTag(kRebateNoteTag)) old->removeFromSuperview();
    // The note sits 20 points right of the text and 10 points lower. For example, x 135 with w 60
    // places it at x 215.
    auto note = makeLabel(CGRectMake(frame.origin.x + w + 20, frame.origin.y + 10, 80, 13), 12, UIColor::grayColor());
    note->setTag(kRebateNoteTag);
    note->setText("(点击查看明细)");
    mySalePage->addSubview(note);
}

void HomeScreenCore::showBeatenShare() {
    if (!m_lbl_defeat) return;
    // The rank can lie outside 1..T; the share shown never leaves 0..100 %.
    std::string text = salesRank ? salesRank->beatenShareText() : defeatText;
    m_lbl_defeat->setText(text);
    // Same measurement as the rebate figure but at 20 pt. Here the note follows with no gap and 8
    // points lower.
    CGFloat w = sizeWithFont(text, UIFont::systemFontOfSize(20), CGSizeMake(162, 75)).width;
    CGRect frame = m_lbl_defeat->frame();
    m_lbl_defeat->setFrame(CGRectMake(frame.origin.x, frame.origin.y, w, 21));
    if (!mySalePage) return;
    if (auto old = mySalePage->viewWithTag(kDefeatNoteTag)) old->removeFromSuperview();
    auto note = makeLabel(CGRectMake(frame.origin.x + w, frame.origin.y + 8, 60, 13), 12, UIColor::grayColor());
    note->setTag(kDefeatNoteTag);
    note->setText("的小伙伴");
    mySalePage->addSubview(note);
}

void HomeScreenCore::pushFromMePanel(const std::shared_ptr<UIViewController>& target) {
    // Pushes with the bottom bar hidden. The target is dropped without effect when the screen or
    // its navigation controller is gone, and it must not be null.
    auto owner = screen();
    auto nav = owner ? owner->navigationController() : nullptr;
    if (!nav) return;
    target->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(target, true);
}

void HomeScreenCore::btnMyProfit(const std::shared_ptr<UIButton>& sender) {
    if (!sender) return;
    // The rank area opens sales management. The rebate area opens the monthly summary only when
    // m_isBank is set, and otherwise asks for a bank card.
    if (sender->tag() == kRankButtonTag) {
        onEnterSell();
        return;
    }
    if (m_isBank) {
        Json months = Json::array();
        // Copies monthSummary in reverse order. A missing or non-array value leaves the list
        // empty, and the summary screen still opens.
        if (auto summary = recordAt<ProfitSummary>(m_profitArr, 0))
            if (const Json* list = summary->value("monthSummary"); list && list->is_array())
                for (auto it = list->rbegin(); it != list->rend(); ++it) months.push_back(*it);
        auto target = std::make_shared<SummaryProfitViewController>();
        target->setM_summaryProfits(months);
        pushFromMePanel(target);
        return;
    }
    // Index 0 is the cancel button and 1 is the single other button. meAlertAnswered binds a card
    // only on 1.
    auto alert = std::make_shared<UIAlertView>("", "请先绑定银行卡～", delegatesOf(*this, meDelegates_), "取消",
                                               std::vector<std::string>{"确定"});
    alert->setTag(kBankAlertTag);
    alert->show();
}

void HomeScreenCore::meAlertAnswered(long tag, long buttonIndex) {
    if (tag == kBankAlertTag && buttonIndex == 1) bingBankCard();
}

void HomeScreenCore::btnMySales(const std::shared_ptr<UIButton>& sender) {
    if (!sender) return;
    // Tags 908 to 911 map to order, sales, client and bank card, the layout order used in
    // buildMePage.
    switch (sender->tag()) {
    case kFirstEntryTag: onEnterOrder(); break;
    case kFirstEntryTag + 1: onEnterSell(); break;
    case kFirstEntryTag + 2: onEnterClient(); break;
    case kFirstEntryTag + 3: bingBankCard(); break;
    default: break;
    }
}

void HomeScreenCore::onEnterOrder() { pushFromMePanel(std::make_shared<Order_1_ViewController>()); }
void HomeScreenCore::onEnterSell() { pushFromMePanel(std::make_shared<SalesManagementViewController>()); }
void HomeScreenCore::onEnterClient() { pushFromMePanel(std::make_shared<GuestViewController>()); }

void HomeScreenCore::bingBankCard() {
    auto target = std::make_shared<BingCardViewController>();
    // Sharing the delegates sends the bind screen's getCard back to this core. The held bank
    // record is passed in when present.
    target->setDelegate(delegatesOf(*this, meDelegates_));
    if (_dictBank) target->set_dictBankInfo(_dictBank->json());
    pushFromMePanel(target);
}

void HomeScreenCore::btnMoreAction() {
    auto owner = screen();
    if (!owner) return;
    auto mainView = owner->view();
    auto me = self();
    // A transparent 1024×1024 button under the menu catches any tap outside it and closes the menu
    // through switchPanelMore.
    auto layer = UIButton::buttonWithType(UIButtonTypeCustom);
    layer->setFrame(CGRectMake(0, 0, 1024, 1024));
    layer->setBackgroundColor(UIColor::clearColor());
    layer->setTag(kMenuLayerTag);
    layer->addTarget(me, &HomeScreenCore::switchPanelMore, UIControlEventTouchUpInside);
    mainView->addSubview(layer);

    // The me tab's view starts below its navigation bar on every system.
    CGFloat y = config_.settingsMenuUnderBar ? 2 : (BaseViewController_iPhone::systemVersionAtLeast(7.0) ? 66 : 46);
    // Six rows of 40 points make the box 240 tall.
    auto box = std::make_shared<UIImageView>(CGRectMake(191, y, 127, 40 * 6));
    box->setTag(kMenuBoxTag);
    homeviews::styleDropDown(*box);
    mainView->addSubview(box);

    static const char* const titles[] = {"修改密码", "我的资料", "关于MorvalePlumet", "新手帮助", "我要反馈", "退出"};
    for (int i = 0; i < 6; ++i) {
        auto entry = UIButton::buttonWithType(UIButtonTypeCustom);
        entry->setFrame(CGRectMake(0, 40 * i, 127, 40));
        entry->setBackgroundColor(UIColor::clearColor());
        entry->setTag(kFirstMenuEntryTag + i);
        entry->titleLabel()->setFont(UIFont::systemFontOfSize(15));
        showWholeText(entry->titleLabel());
        entry->setTitle(titles[i], UIControlStateNormal);
        entry->setTitleColor(colorFromHexString("#262626"), UIControlStateNormal);
        entry->addTarget(me, &HomeScreenCore::btnMenuMore, UIControlEventTouchUpInside);
        // Every row except the last gets a 1-point rule at its lower edge.
        if (i < 5) {
            auto rule = std::make_shared<UIView>(CGRectMake(0, 40, 127, 1));
            rule->setBackgroundColor(colorFromHexString("#d5d5d5"));
            entry->addSubview(rule);
        }
        box->addSubview(entry);
    }
}

void HomeScreenCore::switchPanelMore() {
    auto owner = screen();
    if (!owner) return;
    auto mainView = owner->view();
    // Removes the layer and the box by tag. This does nothing when no menu is shown.
    if (auto v = mainView->viewWithTag(kMenuLayerTag)) v->removeFromSuperview();
    if (auto v = mainView->viewWithTag(kMenuBoxTag)) v->removeFromSuperview();
}

void HomeScreenCore::btnMenuMore(const std::shared_ptr<UIButton>& sender) {
    // The menu closes before any action, so every tap on a row dismisses it, even one with an
    // unknown tag.
    switchPanelMore();
    if (!sender) return;
    switch (sender->tag()) {
    case 102: pushFromMePanel(std::make_shared<ChangePasswordViewController>()); break;
    case 103: pushFromMePanel(std::make_shared<MyProfileViewController>()); break;
    case 104: pushFromMePanel(std::make_shared<AboutUsViewController>()); break;
    case 105: pushFromMePanel(std::make_shared<HelpViewController>()); break;
    case 106: pushFromMePanel(std::make_shared<FeedbackViewController>()); break;
    case kLogoutEntryTag: outLogin(); break;
    default: break;
    }
}

// Logging out is asked first; the service hears of it only once the storekeeper confirmed.
void HomeScreenCore::outLogin() {
    auto owner = screen();
    if (!owner) return;
    const bool zh = chinese();
    // The sheet's delegate is the shared MeDelegates, which sends the chosen index to
    // logoutAnswered. All texts follow the language setting.
    auto sheet = std::make_shared<UIActionSheet>(
        zh ? "退出后不会删除任何历史数据，下次登录依然可以使用本账号。"
           : "No historical data will be deleted after you exit. You can still use this account for your next login.",
        delegatesOf(*this, meDelegates_), zh ? "取消" : "Cancel", zh ? "退出登录" : "sign out");
    sheet->showInView(owner->view());
}

void HomeScreenCore::sendLogoutRequest() {
    // The handler is installed before the request starts, so the kLogoutTag reply finds it. Code
    // 202 shows the server's message and stops, 200 goes on to logoutSucceeded, and any other code
    // is ignored. A reply arriving after the screen is gone reaches no core.
    replyHandlers[kLogoutTag] = [weak = std::weak_ptr<HomeScreenCore>(self())](int64_t code, const Json& result) {
        if (code == 202) showMessageAlert(textOrEmpty(valueForKey(result, "message")));
        if (code != 200) return;
        if (auto c = weak.lock()) c->logoutSucceeded(result);
    };
    // LogoutExchange holds the request, so the pop and reLogin that follow do not cancel it.
    LogoutExchange::start(self());
}

// Includes exchanges whose reply arrived but whose removal is still queued.
size_t HomeScreenCore::logoutsInFlight() { return LogoutExchange::pending(); }

void HomeScreenCore::logoutSucceeded(const Json& result) {
    // The me tab keeps quiet about a successful logout.
    if (!config_.logoutSuccessAlert) return;
    // Shows the server's message, or an empty one when it sent none.
    showMessageAlert(textOrEmpty(valueForKey(result, "message")));
}

void HomeScreenCore::logoutAnswered(long buttonIndex) {
    // Only index 0 goes on to log out.
    if (buttonIndex != 0) return;
    // The new root screen lets this screen go; it stays alive until the steps below are done.
    auto keepAlive = self();
    // The request goes out first, then the session is left, the stack is popped to the root and
    // the app logs in again.
    sendLogoutRequest();
    leaveSession();
    if (auto owner = screen())
        if (auto nav = owner->navigationController()) nav->popToRootViewControllerAnimated(true);
    if (auto app = AppDelegate_iPhone::shared()) app->reLogin();
}

void HomeScreenCore::presentMessageComposer(const std::string& body) {
    // Presents the composer with the shared delegates. Its finish callback dismisses it and
    // reaches messageComposeFinished.
    if (auto owner = screen()) presentShareMessage(*owner, body, delegatesOf(*this, meDelegates_));
}
