/*
 * Runs the order management screen: five status tabs over a horizontally paged scroll view, one
 * table per tab with a pull-to-refresh header and footer, a placeholder for empty lists, and
 * per-order actions. A tab tap clears the orders and asks for page 1 of that status, and later
 * pulls ask for the next page. Replies append rows and decide whether more pages exist. Unpaid
 * rows carry a bar whose delete button confirms with an alert before sending the order id, and
 * whose reminder button builds a payment message for sharing or for an editable text-message
 * popup.
 */
#include "Orders/Order_1_ViewController.h"
#include "Home/Share/SharePoster.h"

#include <algorithm>
#include "Foundation/NSBundle.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSUserDefaults.h"
#include "Kits/RemoteImage.h"
#include "Orders/Order_Info_ViewController.h"
#include "Orders/OrdersCommon.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIKeyboard.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"

using namespace orders;

namespace {

// One entry per tab, holding the button title and the status text its orders carry, each in
// Chinese and English; viewDidLoad reads the titles and statusOf reads the status texts.
struct Tab {
    const char* title;
    const char* englishTitle;
    const char* status;
    const char* englishStatus;
};
// Titles and status texts are two lists: tab 3 is titled "已完成" while its orders are "已关闭".
constexpr Tab kTabs[Order_1_ViewController::kTabCount] = {
    {"未付款", "unpaid", "未付款", "unpaid"},
    {"已付款", "paid", "已付款", "paid"},
    {"已发货", " Shipped", "已发货", "Shipped"},
    {"已完成", "closed", "已关闭", "closed"},
    {"退款", "refunded", "退款", "refunded"},
};

// tab must be 0 to kTabCount - 1; goLeft checks that range before updateGroup calls this.
std::string statusOf(int tab) { return chinese() ? kTabs[tab].status : kTabs[tab].englishStatus; }

// "%@" filled in order with the values.
std::string fill(const std::string& pattern, std::initializer_list<std::string> values) {
    std::string out;
    size_t from = 0;
    auto value = values.begin();
    // Each %@ takes the next value, and the loop stops when either list runs out, so extra %@ stay
    // as text and extra values are ignored. Example: pattern "a%@b%@" with the single value "1"
    // gives "a1b%@".
    for (size_t at; value != values.end() && (at = pattern.find("%@", from)) != std::string::npos; from = at + 2)
        out += pattern.substr(from, at - from) + *value++;
    return out + pattern.substr(from);
}

}  // namespace

// Tab 0 is shown first, so payState_ starts at the unpaid status text in the current language.
Order_1_ViewController::Order_1_ViewController() : payState_(chinese() ? "未付款" : "unpaid") {}

// Unregisters this controller from the notification center and detaches every pull header and
// footer that viewDidLoad made.
Order_1_ViewController::~Order_1_ViewController() {
    NSNotificationCenter::defaultCenter().removeObserver(this);
    for (auto& header : _header)
        if (header) header->detach();
    for (auto& footer : _footer)
        if (footer) footer->detach();
}

void Order_1_ViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    auto self = sharedAs<Order_1_ViewController>();
    auto& center = NSNotificationCenter::defaultCenter();
    // The keyboard notifications move the message popup up and back down.
    center.addObserver(self, &Order_1_ViewController::keyBoardWillShow, UIKeyboardWillShowNotification);
    center.addObserver(self, &Order_1_ViewController::keyBoardWillHide, UIKeyboardWillHideNotification);

    const bool zh = chinese();
    setTitle("订单管理");
    view()->setBackgroundColor(colorFromHexString("#eeedf3"));
    backButtonWithSelector(&Order_1_ViewController::btnBackAction);

    for (int tab = 0; tab < kTabCount; ++tab) {
        auto button = UIButton::buttonWithType(UIButtonTypeCustom);
        // Five 64-point buttons fill 320 points. Their tags start at kFirstTabTag so that goLeft
        // can recover the tab index.
        button->setFrame(CGRectMake(64 * tab, 0, 64, 44));
        button->setBackgroundColor(colorFromHexString("#e4e4e4"));
        button->setTitle(zh ? kTabs[tab].title : kTabs[tab].englishTitle, UIControlStateNormal);
        button->titleLabel()->setFont(UIFont::systemFontOfSize(14));
        button->setTitleColor(colorFromHexString("#7f7f7f"), UIControlStateNormal);
        button->setTag(kFirstTabTag + tab);
        button->addTarget(self, &Order_1_ViewController::goLeft, UIControlEventTouchUpInside);
        auto edge = std::make_shared<UIView>(CGRectMake(0, 8, 1, 28));
        edge->setBackgroundColor(colorFromHexString("#d7d7d7"));
        button->addSubview(edge);
        view()->addSubview(button);
    }
    // The arrow marker starts under tab 0 at x 30, the same 64 * tab + 30 that updateGroup
    // animates to.
    m_line = std::make_shared<UIImageView>(CGRectMake(30, 0, 7, 3));
    m_line->setImage(UIImage::imageNamed("kq_order_arrow.png"));
    m_line->setBackgroundColor(UIColor::clearColor());
    view()->addSubview(m_line);

    // Added before the scroll view, so the clear scroll view and its hidden tables lie above the
    // placeholder.
    addOnePayView();

    const CGRect bounds = view()->bounds();
    my_scroll = std::make_shared<UIScrollView>(CGRectMake(0, 44, bounds.size.width, bounds.size.height - 44));
    my_scroll->setBackgroundColor(UIColor::clearColor());
    my_scroll->setDelegate(std::static_pointer_cast<UITableViewDelegate>(self));
    // The content is five pages wide, but user scrolling is off, so only tab taps move between
    // pages.
    my_scroll->setContentSize(CGSizeMake(bounds.size.width * kTabCount, 0));
    my_scroll->setPagingEnabled(true);
    my_scroll->setScrollEnabled(false);
    my_scroll->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->addSubview(my_scroll);
    const CGSize page = my_scroll->bounds().size;
    // Each tab's table sits at x = page width * tab and stays hidden until its list arrives. Each
    // table has a header and a footer that call refreshViewBeginRefreshing here.
    for (int tab = 0; tab < kTabCount; ++tab) {
        auto table = std::make_shared<UITableView>(CGRectMake(page.width * tab, 0, page.width, page.height), UITableViewStylePlain);
        table->setSeparatorColor(UIColor::clearColor());
        table->setBackgroundColor(colorFromHexString("#eeedf3"));
        table->setDataSource(self);
        table->setDelegate(self);
        table->setHidden(true);
        table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
        my_scroll->addSubview(table);
        myTable[tab] = table;
        _header[tab] = PullRefreshHeader::make();
        _header[tab]->setScrollView(table);
        _header[tab]->setDelegate(self);
        _footer[tab] = PullRefreshFooter::make();
        _footer[tab]->setScrollView(table);
        _footer[tab]->setDelegate(self);
    }

    auto& defaults = NSUserDefaults::standardUserDefaults();
    defaults.setObject("0", "is_shop");
    defaults.synchronize();

    // _menuIndex is the service's status number, tab index + 1, so 1 asks for unpaid orders;
    // paging starts at page 1.
    _menuIndex = 1;
    _pageIndex = 1;
    sendOrderListRequest(_menuIndex, _pageIndex);
}

void Order_1_ViewController::addOnePayView() {
    const CGSize screen = UIScreen::mainScreen().bounds().size;
    // The placeholder starts at y 108, below the bars and the tab row, and takes the rest of the
    // screen height.
    oneView = std::make_shared<UIView>(CGRectMake(0, 108, screen.width, screen.height - 108));
    auto picture = std::make_shared<UIImageView>(CGRectMake(77, 35, 223, 247));
    picture->setImage(UIImage::imageNamed("kq_order_no.png"));
    oneView->addSubview(picture);
    view()->addSubview(oneView);
}

void Order_1_ViewController::viewWillAppear(bool animated) {
    BaseViewController_iPhone::viewWillAppear(animated);
    applyVisibility();
}

void Order_1_ViewController::applyVisibility() {
    // Only the current tab's table is toggled; tables of other tabs keep their state.
    auto table = currentTable();
    if (!table) return;
    table->setHidden(orderArr_.empty());
    oneView->setHidden(!orderArr_.empty());
}

void Order_1_ViewController::btnBackAction() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// ---- Tabs, pages, requests.

void Order_1_ViewController::goLeft(const std::shared_ptr<UIButton>& sender) {
    // A null sender or a tag outside the five tab tags is ignored; for example, tag kFirstTabTag +
    // 2 selects tab 2.
    const long tab = sender ? sender->tag() - kFirstTabTag : -1;
    if (tab < 0 || tab >= kTabCount) return;
    m_indexSegment_ = static_cast<int>(tab);
    updateGroup();
}

void Order_1_ViewController::updateGroup() {
    const int tab = m_indexSegment_;
    // Page and marker positions use fixed 320- and 64-point widths: tab 3 scrolls to x 960 and
    // moves the marker to x 222.
    my_scroll->setContentOffset(CGPointMake(320.0 * tab, 0), true);
    currentTable()->setFrame(CGRectMake(320.0 * tab, 0, 320, my_scroll->bounds().size.height));
    auto marker = m_line;
    UIView::animateWithDuration(0.25, [marker, tab] {
        CGRect f = marker->frame();
        f.origin.x = 64.0 * tab + 30;
        marker->setFrame(f);
    });
    // The old rows are cleared and page 1 of the new status is asked for at once. _pageIndex stays
    // 1, so a full reply moves it to 2.
    _pageIndex = 1;
    _menuIndex = tab + 1;
    orderArr_ = Json::array();
    sendOrderListRequest(_menuIndex, 1);
    // payState_ changes before the reply arrives, so the row heights and button bars of the
    // reloaded table follow the new tab.
    payState_ = statusOf(tab);
}

void Order_1_ViewController::endRefreshing() {
    // Moving the view out clears refreshBaseView_, so a second call does nothing until another
    // pull stores a view.
    if (auto pulled = std::move(refreshBaseView_)) pulled->endRefreshing();
}

void Order_1_ViewController::startRequest(const std::string& operation, int64_t tag, const Json& parameters) {
    // The request this one replaces ends without a reply: its pull view must not spin on, and the
    // overlay a page request showed must not stay up.
    endRefreshing();
    // This must run before setRunningRequest below replaces what runningRequest() returns.
    if (auto replaced = runningRequest(); replaced && replaced->tag() == kOrderListTag && !replaced->isFinished())
        NSNotificationCenter::defaultCenter().postNotificationName("HUD_HIDDEN_NOTIFICATION");
    setRunningRequest(startServiceRequest(operation, tag, parameters));
}

void Order_1_ViewController::sendOrderListRequest(int status, int page) {
    // Page and status go to the service as strings.
    NSNotificationCenter::defaultCenter().postNotificationName("HUD_SHOW_NOTIFICATION");
    startRequest("GetOrderList", kOrderListTag,
                 Json{{"pageindex", std::to_string(page)}, {"orderStatus", std::to_string(status)}});
}

void Order_1_ViewController::sendDeleteOrderRequest(const Json& orderId) {
    startRequest("DeleteOrder", kDeleteOrderTag, Json{{"orderId", orderId}});
}

void Order_1_ViewController::sendMessageRequest(const std::string& content) {
    // The message goes to phoneNumber, the payer number that onClickOrderBtn stored.
    startRequest("SendMsg", kSendMsgTag, Json{{"mobinum", phoneNumber}, {"content", content}});
}

void Order_1_ViewController::refreshViewBeginRefreshing(const std::shared_ptr<PullRefreshView>& refreshView) {
    // Both pulls ask for the next page; page 1 only comes with the view and a tab choice.
    if (_pageIndex == 0) {
        refreshView->endRefreshing();
        return;
    }
    sendOrderListRequest(_menuIndex, _pageIndex);
    // The view is stored after sending, because startRequest first ends and clears any earlier
    // pull view.
    refreshBaseView_ = refreshView;
}

// ---- Replies.

void Order_1_ViewController::netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request,
                                                const std::string& result, const std::string& responseData) {
    // The tag is taken before the base class handles the reply.
    const int64_t tag = request->tag();
    ServiceRequestKit::netRequestFinished(request, result, responseData);
    // However a page request ended (any code, a dropped page, a renewal sent in its place), its pull is over.
    if (tag == kOrderListTag) endRefreshing();
}

void Order_1_ViewController::requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    switch (request->tag()) {
    case kOrderListTag: {
        const Json* list = valueForKeyPath(result, "data.orderList");
        const Json rows = list && list->is_array() ? *list : Json::array();
        // A reply with more rows than a page is dropped whole, leaving the list and _pageIndex
        // unchanged.
        if (rows.size() > static_cast<size_t>(kPageSize)) return;   // not a page of this list
        // A full page of kPageSize rows moves to the next page, so page 2 sets 3; fewer rows set
        // 0, which stops paging.
        _pageIndex = rows.size() == static_cast<size_t>(kPageSize) ? _pageIndex + 1 : 0;
        // Rows are appended, so the pages build one list; only updateGroup clears it.
        for (const Json& row : rows) orderArr_.push_back(row);
        endRefreshing();
        applyVisibility();
        currentTable()->reloadData();
        break;
    }
    case kDeleteOrderTag:
        // The row goes; the empty view waits for the next appearance or page.
        if (nOrderIndex >= 0 && nOrderIndex < static_cast<int>(orderArr_.size()))
            orderArr_.erase(orderArr_.begin() + nOrderIndex);
        // -1 marks that no deletion is pending.
        nOrderIndex = -1;
        currentTable()->reloadData();
        break;
    case kSendMsgTag:
        showMessageAlert(textOrEmpty(valueForKey(result, "message")));
        break;
    default:
        break;
    }
}

void Order_1_ViewController::requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    // A refused page shows nothing.
    if (request->tag() == kOrderListTag) return;
    ServiceRequestKit::requestRefused(request, result);
}

void Order_1_ViewController::netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError&) {
    // The request may be null here, so its tag is read only when one is present.
    if (request && request->tag() == kOrderListTag) endRefreshing();
    requestFailed();
}

// ---- Rows.

const Json* Order_1_ViewController::recordAt(int64_t row) const {
    if (row < 0 || row >= static_cast<int64_t>(orderArr_.size())) return nullptr;
    return &orderArr_[static_cast<size_t>(row)];
}

// Either language's unpaid text counts, since payState_ takes whichever language was active when
// it was set.
bool Order_1_ViewController::unpaidShown() const { return payState_ == "未付款" || payState_ == "unpaid"; }

int64_t Order_1_ViewController::numberOfRowsInSection(UITableView*, int64_t) { return static_cast<int64_t>(orderArr_.size()); }

CGFloat Order_1_ViewController::heightForRowAtIndexPath(UITableView*, const NSIndexPathRef&) {
    // Unpaid rows are taller to leave room for the button bar.
    return unpaidShown() ? kUnpaidRowHeight : kRowHeight;
}

std::shared_ptr<UITableViewCell> Order_1_ViewController::cellForRowAtIndexPath(UITableView*, const NSIndexPathRef& indexPath) {
    // A new row every time; rows are not reused.
    auto cell = OrderCell::initWithStyle(UITableViewCellStyleDefault, "Cell");
    cell->setDelegate(sharedAs<Order_1_ViewController>());
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    cell->setBackgroundColor(UIColor::clearColor());
    // The row index becomes the number the bar buttons report back, and onClickOrderBtn and
    // deleteOrderClick use it as a list index.
    cell->cellTag = static_cast<int>(indexPath->row());
    cell->isShow = unpaidShown();
    cell->updateOrderCell();
    if (const Json* order = recordAt(indexPath->row())) {
        // The product picture loads from its address, with a bundled default image in its place
        // meanwhile.
        setRemoteImage(cell->orderImage, textOrEmpty(valueForKey(*order, "productImage")),
                       UIImage::imageNamed("icon_shopping_default"));
        cell->clientName->setText(textOrEmpty(valueForKey(*order, "consignee")));
        cell->clientPhone->setText(textOrEmpty(valueForKey(*order, "phoneNumber")));
        cell->clientAddress->setText(textOrEmpty(valueForKey(*order, "deliveryAddress")));
        cell->dateLabel->setText(textOrEmpty(valueForKey(*order, "addtime")));
    }
    return cell;
}

void Order_1_ViewController::didSelectRowAtIndexPath(UITableView*, const NSIndexPathRef& indexPath) {
    const Json* order = recordAt(indexPath->row());
    const Json* id = order ? valueForKey(*order, "id") : nullptr;
    // A row with no id, or with a null id, opens nothing.
    if (!id || id->is_null()) return;
    auto detail = std::make_shared<Order_Info_ViewController>();
    // The detail screen receives the status text of the tab in view.
    detail->setPayStr(payState_);
    detail->setOrderId(intValue(id));
    detail->setHidesBottomBarWhenPushed(true);
    if (auto nav = navigationController()) nav->pushViewController(detail, true);
}

// ---- Deleting.

void Order_1_ViewController::deleteOrderClick(int index) {
    // Kept for the alert's answer and for the delete reply, which removes this row.
    nOrderIndex = index;
    const bool zh = chinese();
    auto alert = std::make_shared<UIAlertView>(zh ? "删除订单" : "Delete Order", zh ? "确定删除订单?" : "Delete?",
                                               sharedAs<Order_1_ViewController>(), zh ? "取消" : "Cancel",
                                               std::vector<std::string>{zh ? "确定" : "OK"});
    // The tag lets clickedButtonAtIndex tell this alert apart from any other.
    alert->setTag(kDeleteAlertTag);
    alert->show();
}

void Order_1_ViewController::clickedButtonAtIndex(const std::shared_ptr<UIAlertView>& alertView, long buttonIndex) {
    // Only a non-cancel answer to the delete alert goes further.
    if (!alertView || alertView->tag() != kDeleteAlertTag || buttonIndex == alertView->cancelButtonIndex()) return;
    const Json* order = recordAt(nOrderIndex);
    const Json* id = order ? valueForKey(*order, "id") : nullptr;
    if (!id || id->is_null()) return;
    // The id goes as the list gave it: a number stays a number, a text a text.
    sendDeleteOrderRequest(*id);
}

// ---- The payment reminder.

std::string Order_1_ViewController::reminderText(const Json& order, const std::string& serviceTelephone) {
    // A missing key gives empty text, so the reminder still builds with gaps.
    auto text = [&](const char* key) { return textOrEmpty(valueForKey(order, key)); };
    // The four %@ take the payer name, product, price and quantity in order. The service phone is
    // joined between the two parts, and the payment link fills the last %@.
    return fill("尊敬的%@，您好！您在MorvalePlumet购买的商品:%@售价:%@数量:%@件还未支付，如未支付，系统将在24小时后关闭订单，"
                "如有疑问,请拨打客服电话",
                {text("contactname"), text("product"), text("productPrice"), text("quantity")}) +
           serviceTelephone + fill("按“4手机订单”，服务时间9：00~22：00，请点击支付%@", {text("payurl")});
}

void Order_1_ViewController::onClickOrderBtn(int index) {
    NSLogDebug("tag is " + std::to_string(index));
    const Json* order = recordAt(index);
    if (!order) return;
    // The reminder goes to whoever pays, not to the recipient the row shows.
    phoneNumber = textOrEmpty(valueForKey(*order, "telphone"));
    discountUrl = textOrEmpty(valueForKey(*order, "payurl"));
    payerName = textOrEmpty(valueForKey(*order, "contactname"));
    discountPicPath = textOrEmpty(valueForKey(*order, "productImage"));
    // With no product image, the launcher icon on the configured web host becomes the share
    // picture.
    if (discountPicPath.empty()) discountPicPath = Settings::shared().string("service.web_host") + "/images/ic_launcher.png";
    discountContent = reminderText(*order, Settings::shared().string("app.customer_service_phone"));
    // All reminder fields are set before the share sheet opens, because the later share and
    // message actions read them from these members.
    onClickShare();
}

void Order_1_ViewController::onClickShare() {
    auto table = currentTable();
    // There is nothing to share from while the current table is hidden, that is, while its list is
    // empty.
    if (!table || table->isHidden()) return;
    auto self = sharedAs<Order_1_ViewController>();
    shareViews.createShareView(view(), self, self, &Order_1_ViewController::onClickShareHide);
    const CGSize screen = UIScreen::mainScreen().bounds().size;
    // The sheet is 178 points tall; its top sits 242 points above the screen bottom in Chinese and
    // 172 in English.
    shareViews.slideIn(CGRectMake(0, screen.height - (chinese() ? 242 : 172), screen.width, 178));
}

// Slides the sheet out to a fixed frame starting at y 570.
void Order_1_ViewController::onClickShareHide() { shareViews.slideOut(CGRectMake(0, 570, 320, 350)); }

void Order_1_ViewController::post(int32_t index) {
    const ShareTarget* target = shareTargetAt(index);
    if (!target) return;
    // The lambda records shareType from the chosen target and builds the post from the reminder
    // fields stored on the last button tap.
    postToTarget(m_sheetView(), *target, [this, target] {
        shareType = shareTypeOf(*target);
        return SharePost{discountContent, (chinese() ? "尊敬的" : "Dear") + payerName, discountUrl, discountContent,
                         discountImg, true};
    });
}

// Each opener passes a fixed index to shareTargetAt; none of them passes 6.
void Order_1_ViewController::openWenxinView() { post(1); }
void Order_1_ViewController::openFirendsView() { post(2); }
void Order_1_ViewController::openQQWeiBoView() { post(3); }
void Order_1_ViewController::openSinaWeiBoView() { post(4); }
void Order_1_ViewController::openQQZoneView() { post(5); }
void Order_1_ViewController::openQQView() { post(7); }
void Order_1_ViewController::openRenRenView() { post(8); }

// The popup must exist before the animation, which reads middleView and screenView.
void Order_1_ViewController::openMessageView() {
    addProtocolAlertView();
    imageViewControllerBigAnimation();
}

void Order_1_ViewController::addProtocolAlertView() {
    const bool zh = chinese();
    const CGRect app = UIScreen::mainScreen().applicationFrame();
    // The dim layer is 20 points taller than the application frame, so it also covers the strip
    // above it.
    screenView = std::make_shared<UIView>(CGRectMake(0, 0, app.size.width, app.size.height + 20));
    screenView->setBackgroundColor(UIColor::blackColor());
    screenView->setAlpha(0);
    view()->addSubview(screenView);
    // A transparent holder the size of the application frame; the white card is centred in it.
    middleView = std::make_shared<UIView>(app);
    middleView->setBackgroundColor(UIColor::clearColor());
    view()->addSubview(middleView);

    const CGFloat w = 275, h = 243;
    auto card = std::make_shared<UIImageView>(CGRectMake(0, 0, w, h));
    card->setBackgroundColor(UIColor::whiteColor());
    card->setUserInteractionEnabled(true);
    card->setCenter(CGPointMake(app.size.width / 2, app.size.height / 2));
    card->layer()->setCornerRadius(5);
    middleView->addSubview(card);
    const auto blue = colorFromHexString("#2da6de");
    auto title = addLabel(card, CGRectMake(0, 15, w, 20), zh ? "编辑短信内容" : "Edit the message", 0);
    title->setTextAlignment(NSTextAlignmentCenter);
    title->setTextColor(blue);
    title->setFont(UIFont::boldSystemFontOfSize(19));
    auto line = [&](CGRect frame, const std::shared_ptr<UIColor>& colour) {
        auto v = std::make_shared<UIView>(frame);
        v->setBackgroundColor(colour);
        card->addSubview(v);
    };
    line(CGRectMake(0, 50, w, 2), blue);
    // Prefilled with the reminder text; whatever the user leaves here is what confirmBtnClicked
    // sends.
    oneTextView = std::make_shared<UITextView>(CGRectMake(5, 60, 265, 133));
    oneTextView->setBackgroundColor(UIColor::clearColor());
    oneTextView->setFont(UIFont::systemFontOfSize(13));
    oneTextView->setText(discountContent);
    oneTextView->setEditable(true);
    card->addSubview(oneTextView);
    // The lines at h - 50 and h - 45 separate the text area from the two 45-point buttons below.
    line(CGRectMake(0, h - 50, w, 2), blue);
    const auto grey = colorFromHexString("#B4B4B5");
    line(CGRectMake(0, h - 45, w, 0.5), grey);
    line(CGRectMake(w / 2, h - 45, 0.5, 45), grey);
    auto self = sharedAs<Order_1_ViewController>();
    auto button = [&](CGFloat x, const std::string& text, void (Order_1_ViewController::*action)()) {
        auto b = UIButton::buttonWithType(UIButtonTypeCustom);
        b->setFrame(CGRectMake(x, h - 45, w / 2, 45));
        b->setTitle(text, UIControlStateNormal);
        b->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
        b->addTarget(self, action, UIControlEventTouchUpInside);
        card->addSubview(b);
        return b;
    };
    cancelBtn = button(0, zh ? "取消" : "Cancel", &Order_1_ViewController::cancelBtnClicked);
    confirmBtn = button(w / 2, zh ? "确定" : "Confirm", &Order_1_ViewController::confirmBtnClicked);
}

void Order_1_ViewController::imageViewControllerBigAnimation() {
    const CGPoint centre = view()->center();
    // The popup starts almost invisible at 1% scale, 40 points above centre, then over one second
    // it grows into place while the dim layer goes to half opacity.
    middleView->setAlpha(0);
    middleView->setTransform(CGAffineTransformMakeScale(0.01, 0.01));
    middleView->setCenter(CGPointMake(centre.x, centre.y - 40));
    auto dim = screenView;
    auto popup = middleView;
    UIView::animateWithDuration(1.0, [dim, popup, centre] {
        dim->setAlpha(0.5);
        popup->setTransform(CGAffineTransformIdentity);
        popup->setAlpha(1);
        popup->setCenter(centre);
    });
}

void Order_1_ViewController::imageViewControllerSmallAnimation() {
    if (!middleView) return;
    const CGPoint centre = view()->center();
    // Clearing both members makes a second close, and the keyboard handlers, return early.
    auto dim = std::move(screenView);
    auto popup = std::move(middleView);
    // The popup is gone for the screen at once; its views leave when the animation ends.
    UIView::animateWithDuration(
        0.5,
        [popup, centre] {
            popup->setTransform(CGAffineTransformMakeScale(0.01, 0.01));
            popup->setCenter(CGPointMake(centre.x, centre.y - 40));
        },
        [dim, popup](bool) {
            dim->removeFromSuperview();
            popup->removeFromSuperview();
        });
}

void Order_1_ViewController::cancelBtnClicked() {
    if (oneTextView) oneTextView->resignFirstResponder();
    imageViewControllerSmallAnimation();
}

void Order_1_ViewController::confirmBtnClicked() {
    // The edited text is read first, then the popup closes and the message goes out.
    const std::string text = oneTextView ? oneTextView->text() : std::string();
    if (oneTextView) oneTextView->resignFirstResponder();
    imageViewControllerSmallAnimation();
    sendMessageRequest(text);
}

void Order_1_ViewController::keyBoardWillShow(const NSNotification& notification) {
    if (!middleView) return;
    auto popup = middleView;
    const double duration = notification.userInfo.value(UIKeyboardAnimationDurationUserInfoKey, 0.25);
    UIView::animateWithDuration(duration, [popup] {
        // Moves the popup to y -140 using the keyboard's own animation time, or 0.25 s if the
        // notification gives none.
        popup->setFrame(CGRectMake(0, -140, 320, popup->frame().size.height));
    });
}

void Order_1_ViewController::keyBoardWillHide(const NSNotification& notification) {
    if (!middleView) return;
    auto popup = middleView;
    const double duration = notification.userInfo.value(UIKeyboardAnimationDurationUserInfoKey, 0.25);
    UIView::animateWithDuration(duration, [popup] {
        // Moves the popup back to y 0 as the keyboard leaves.
        popup->setFrame(CGRectMake(0, 0, 320, popup->frame().size.height));
    });
}
