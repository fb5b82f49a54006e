/*
 * Lets the user page through a product library for the shop whose id is in user defaults, narrow
 * it by sort order, brand, category and keyword, tick products, and send the ticked ids with
 * AddProducts. viewDidLoad resets the query state and sends getProductLibrary. The first page
 * reply chains getBusiness, and that reply chains getCategory, to fill the two drop-down menus.
 * Each filter action clears the list and refetches through reloadFromFirstPage. netRequestFinished
 * handles the overlay and the chained request for every reply, and requestSucceeded then
 * dispatches by tag. selectArr keeps ticked ids across pages and filters; a successful add hands
 * it to the delegate and pops the page.
 */
#include "Store/SelectCommodityViewController.h"

#include <algorithm>

#include "Foundation/NSLog.h"
#include "Foundation/NSUserDefaults.h"
#include "Kits/RemoteImage.h"
#include "Kits/StatusOverlay.h"
#include "Store/SearchBox.h"
#include "Information/PreviewViewController.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITableViewCell.h"
#include "Common/Service/Settings/UserSqlList.h"

namespace {

constexpr const char* kLoading = "加载中...";
constexpr CGFloat kMenuRowHeight = 41;
const CGRect kMenuClosed = CGRectMake(0, -265, 320, 265);
// Closed menus sit fully above the view (y −265, height 265) and open ones start at y 149; only
// the origin changes between the two.
const CGRect kMenuOpen = CGRectMake(0, 149, 320, 265);

// Chinese texts are used when the stored language is 1; any other value gets the English text.
bool chineseTexts() { return UserSqlList::shareUserSqlList()->m_language() == 1; }
std::string text(const char* chinese, const char* english) { return chineseTexts() ? chinese : english; }

std::shared_ptr<UILabel> makeLabel(CGRect frame, CGFloat size, const std::shared_ptr<UIColor>& colour,
                                   NSTextAlignment alignment) {
    auto label = std::make_shared<UILabel>(frame);
    label->setBackgroundColor(UIColor::clearColor());
    label->setFont(UIFont::systemFontOfSize(size));
    label->setTextColor(colour);
    label->setTextAlignment(alignment);
    return label;
}

std::shared_ptr<UIView> line(CGRect frame, const char* colour) {
    auto view = std::make_shared<UIView>(frame);
    view->setBackgroundColor(colorFromHexString(colour));
    return view;
}

// Ascending by the integer sort id; equal ids keep the order of the reply.
Json sortedBy(const Json& list, const char* key) {
    // A reply without an array gives an empty list, so the menu shows no rows.
    if (!list.is_array()) return Json::array();
    std::vector<Json> entries(list.begin(), list.end());
    std::stable_sort(entries.begin(), entries.end(),
                     [key](const Json& a, const Json& b) { return intValue(valueForKey(a, key)) < intValue(valueForKey(b, key)); });
    return Json(entries);
}

std::string joined(const std::vector<std::string>& ids) {
    std::string out;
    // Ids are joined with a comma only between them: {"3","7"} gives "3,7".
    for (const auto& id : ids) out += (out.empty() ? "" : ",") + id;
    return out;
}

}  // namespace

// Each field is read as text, so a missing key gives the empty text; price, stock and sort id stay
// as the service wrote them.
std::shared_ptr<Commodity> Commodity::fromRecord(const Json& record) {
    auto c = std::make_shared<Commodity>();
    auto read = [&record](const char* key) { return textOrEmpty(valueForKey(record, key)); };
    c->comId = read("id");
    c->comName = read("productName");
    c->comPrice = read("productPrice");
    c->imageUrl = read("productImage");
    c->comUrl = read("url");
    c->comDescription = read("productDescription");
    c->comSales = read("sales");
    c->comStock = read("stock");
    c->addTime = read("addedTime");
    c->comBusinessName = read("businessName");
    c->comCategoryName = read("categoryName");
    c->comSortId = read("sortId");
    return c;
}

std::shared_ptr<SelectCommodityViewController> SelectCommodityViewController::init() {
    return std::make_shared<SelectCommodityViewController>();
}

SelectCommodityViewController::SelectCommodityViewController() {
    // On iOS 7 and later the system would add its own insets to the table; turning that off leaves
    // the bottom inset set in createGoTop as the only one.
    if (systemVersionAtLeast(7.0)) setAutomaticallyAdjustsScrollViewInsets(false);
}

SelectCommodityViewController::~SelectCommodityViewController() {
    // The pull views are detached from the table as the controller goes.
    if (header) header->detach();
    if (footer) footer->detach();
}

// A shared pointer to this controller, handed to the tables, buttons, field, pull views and alerts
// as delegate or target.
std::shared_ptr<SelectCommodityViewController> SelectCommodityViewController::self() {
    return sharedAs<SelectCommodityViewController>();
}

void SelectCommodityViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    view()->setBackgroundColor(colorFromHexString("#efefef"));
    // The shop id is sent as storeid with every product request.
    shopId = intValue(NSUserDefaults::standardUserDefaults().objectForKey("SHOPID"));
    _strJgid.clear();
    _strCatalogueid.clear();
    _pageIndex = 1;
    _sort = 0;
    _sequence = "desc";
    // The product request goes out before the table exists, so pageReplied, which uses BigScroll,
    // must not run before createTable. createGoTop comes last because it inserts below body_button
    // and reads BigScroll's frame.
    sendGetProductsRequest();
    createTable();
    createBottomBar();
    createBody();
    setTitle("添加商品");
    backButtonWithSelector(&SelectCommodityViewController::btnBackToShop);
    createGoTop();
}

void SelectCommodityViewController::viewWillDisappear(bool animated) {
    BaseViewController_iPhone::viewWillDisappear(animated);
    // The loading overlay is not tied to a request, so it is taken down when the page leaves,
    // whatever is still running.
    StatusOverlay::hide();
}

// ---- Building.

void SelectCommodityViewController::createTable() {
    const CGRect screen = UIScreen::mainScreen().bounds();
    const bool tall = screen.size.height == 568;
    const bool modern = systemVersionAtLeast(7.0);
    // The table starts at y 100, under the sort and filter rows. A 568-point screen gets 428
    // points on iOS 7 and later and 408 before; any other screen gets 340 or 320.
    const CGFloat h = tall ? (modern ? 428 : 408) : (modern ? 340 : 320);
    BigScroll = std::make_shared<UITableView>(CGRectMake(0, 100, screen.size.width, h), UITableViewStylePlain);
    BigScroll->setBackgroundColor(UIColor::clearColor());
    BigScroll->setShowsVerticalScrollIndicator(true);
    // The same 111 is returned by heightForRowAtIndexPath for this table.
    BigScroll->setRowHeight(111);
    BigScroll->setDataSource(self());
    BigScroll->setDelegate(self());
    view()->addSubview(BigScroll);
    // Both pull views report to refreshViewBeginRefreshing, which asks for the next page.
    header = PullRefreshHeader::make();
    header->setScrollView(BigScroll);
    header->setDelegate(self());
    footer = PullRefreshFooter::make();
    footer->setScrollView(BigScroll);
    footer->setDelegate(self());
}

void SelectCommodityViewController::createBottomBar() {
    const CGRect screen = UIScreen::mainScreen().bounds();
    // The bar sits 102 points above the screen's bottom: on a 568-point screen it spans y 466 to
    // 504.
    auto bar = std::make_shared<UIView>(CGRectMake(0, screen.size.height - 102, screen.size.width, 38));
    bar->setTag(kBottomBarTag);
    bar->setBackgroundColor(colorFromHexString("#777777"));
    view()->addSubview(bar);

    topLabel_1 = makeLabel(CGRectMake(0, 12, bar->frame().size.width, 13), 12, UIColor::whiteColor(), NSTextAlignmentCenter);
    bar->addSubview(topLabel_1);
    // showCount writes into topLabel_1, so it can only run once the label exists.
    showCount();

    auto all = UIButton::buttonWithType(UIButtonTypeCustom);
    all->setFrame(CGRectMake(0, 0, 68, 38));
    all->setTitle("全 选", UIControlStateNormal);
    all->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    all->titleLabel()->setFont(UIFont::systemFontOfSize(12));
    all->addTarget(self(), &SelectCommodityViewController::selectAllCommodity, UIControlEventTouchUpInside);
    bar->addSubview(all);
    bar->addSubview(line(CGRectMake(68, 0, 1, 38), "#8d8d8d"));

    auto confirm = UIButton::buttonWithType(UIButtonTypeCustom);
    confirm->setFrame(CGRectMake(252, 0, 68, 38));
    confirm->setTitle("确 定", UIControlStateNormal);
    confirm->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
    confirm->titleLabel()->setFont(UIFont::systemFontOfSize(12));
    confirm->setBackgroundColor(colorFromHexString("#e9395b"));
    confirm->addTarget(self(), &SelectCommodityViewController::onChange2, UIControlEventTouchUpInside);
    bar->addSubview(confirm);
    // On every screen size set in createTable the table reaches below the bar's top (for example
    // 528 against 466), so the bar is raised above it.
    view()->bringSubviewToFront(bar);
}

std::shared_ptr<UIView> SelectCommodityViewController::createMenu(long leftTag, long rightTag) {
    // Each menu starts closed and transparent. Its left table lists brands or categories and its
    // right one their sub entries; this controller serves both and tells them apart by tag.
    auto menu = std::make_shared<UIView>(kMenuClosed);
    menu->setBackgroundColor(colorFromHexString("#f7f7f7"));
    menu->setAlpha(0);
    const std::pair<long, CGRect> columns[] = {{leftTag, CGRectMake(0, 0, 160, 246)}, {rightTag, CGRectMake(160, 0, 160, 246)}};
    for (const auto& [tag, frame] : columns) {
        auto table = std::make_shared<UITableView>(frame, UITableViewStylePlain);
        table->setTag(tag);
        // The right column's #eeeeee is also the chosen left row's colour in menuCell.
        table->setBackgroundColor(colorFromHexString(tag == leftTag ? "#f7f7f7" : "#eeeeee"));
        table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
        table->setRowHeight(kMenuRowHeight);
        table->setDataSource(self());
        table->setDelegate(self());
        menu->addSubview(table);
    }
    return menu;
}

void SelectCommodityViewController::createBody() {
    auto me = self();
    body_button = UIButton::buttonWithType(UIButtonTypeCustom);
    // A full-view black layer, hidden until a menu opens; a tap on it closes the menus. It is
    // added before the menus so they sit above it.
    body_button->setFrame(view()->bounds());
    body_button->setBackgroundColor(UIColor::blackColor());
    body_button->setAlpha(0);
    body_button->setHidden(true);
    body_button->addTarget(me, &SelectCommodityViewController::remove_category_down, UIControlEventTouchUpInside);
    view()->addSubview(body_button);

    _brands_view = createMenu(kBrandLeftTag, kBrandRightTag);
    view()->addSubview(_brands_view);
    _all_categories_view = createMenu(kCategoryLeftTag, kCategoryRightTag);
    view()->addSubview(_all_categories_view);

    auto background = UIImage::imageNamed("kq_add_btnbg.png");
    const char* sortTitles[] = {"按库存", "按返利", "按价格", "按销量"};
    for (int i = 0; i < 4; ++i) {
        auto button = UIButton::buttonWithType(UIButtonTypeCustom);
        // Sort buttons sit at x 11, 89, 167 and 245, each 67 wide with 11 between. The tag is all
        // sortAction gets to choose the sort code.
        button->setFrame(CGRectMake(11 + 78 * i, 15, 67, 31));
        button->setTag(kFirstSortTag + i);
        button->setBackgroundImage(background, UIControlStateNormal);
        button->setTitle(sortTitles[i], UIControlStateNormal);
        button->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
        button->titleLabel()->setFont(UIFont::systemFontOfSize(11));
        button->addTarget(me, &SelectCommodityViewController::sortAction, UIControlEventTouchUpInside);
        view()->addSubview(button);
    }
    const std::pair<long, const char*> filters[] = {{kCategoryButtonTag, "类型"}, {kBrandButtonTag, "品牌"}};
    // The filter buttons reuse the first two columns, x 11 and 89, one row lower at y 55.
    CGFloat x = 11;
    for (const auto& [tag, title] : filters) {
        auto button = UIButton::buttonWithType(UIButtonTypeCustom);
        button->setFrame(CGRectMake(x, 55, 67, 31));
        button->setTag(tag);
        button->setBackgroundImage(background, UIControlStateNormal);
        button->setTitle(title, UIControlStateNormal);
        button->setTitleColor(UIColor::blackColor(), UIControlStateNormal);
        button->titleLabel()->setFont(UIFont::systemFontOfSize(11));
        // The right inset of 10 keeps the title clear of the arrow at x 50.
        button->setTitleEdgeInsets(UIEdgeInsetsMake(0, 0, 0, 10));
        auto arrow = std::make_shared<UIImageView>(CGRectMake(50, 14, 7, 4));
        arrow->setImage(UIImage::imageNamed("kq_add_arrow.png"));
        arrow->setContentMode(UIViewContentModeScaleAspectFit);
        button->addSubview(arrow);
        button->addTarget(me, &SelectCommodityViewController::onClickCategory, UIControlEventTouchUpInside);
        view()->addSubview(button);
        // Only the category button is kept, because chooseSubCategory sets its title.
        if (tag == kCategoryButtonTag) categoryButton_ = button;
        x = 89;
    }

    // The box spans x 167 to 257 on the filter row, with the field at x 177 to 234. The field
    // starts with the keyword in force.
    search = store::addSearchField(*view(), {CGRectMake(167, 55, 90, 31), CGRectMake(10, 0, 57, 31), "非店铺内商品", 9},
                                   _strKeywrods, background, me);

    auto clear = UIButton::buttonWithType(UIButtonTypeCustom);
    // The clear button lies in the box's right end, x 239 to 250, just past the field's end at
    // 234.
    clear->setFrame(CGRectMake(239, 65, 11, 12));
    clear->setImage(UIImage::imageNamed("kq_add_clear.png"), UIControlStateNormal);
    clear->addTarget(me, &SelectCommodityViewController::btnClearSearchAction, UIControlEventTouchUpInside);
    view()->addSubview(clear);

    // The search button and its icon, right of the box at x 260, both run btnSearchResultAction.
    store::addSearchButtons(*view(), me, &SelectCommodityViewController::btnSearchResultAction);
}

void SelectCommodityViewController::createGoTop() {
    const bool tall = UIScreen::mainScreen().bounds().size.height == 568;
    auto top = UIButton::buttonWithType(UIButtonTypeCustom);
    // Between the last badge in sight at rest and the bottom bar: higher up on the tall screen it
    // would cover the third row's badge.
    top->setFrame(CGRectMake(273, tall ? 426 : 333, 35, 35));
    top->setTag(kGoTopTag);
    top->setImage(UIImage::imageNamed("kq_add_gotop.png"), UIControlStateNormal);
    top->addTarget(self(), &SelectCommodityViewController::goTop, UIControlEventTouchUpInside);
    // Under the dimming layer, as the bottom bar is: an open menu is not covered by it.
    view()->insertSubviewBelow(top, body_button);
    // The list's end rises above the button and the bar, so the last row's badge can be reached too.
    UIEdgeInsets inset = BigScroll->contentInset();
    // On a 568-point screen with iOS 7 the table ends at y 528 and the button starts at 426, so
    // the bottom inset is 102.
    inset.bottom = CGRectGetMaxY(BigScroll->frame()) - top->frame().origin.y;
    BigScroll->setContentInset(inset);
}

void SelectCommodityViewController::showCount() {
    // The count covers every ticked id, from any page or filter loaded so far.
    const std::string n = std::to_string(selectArr.size());
    topLabel_1->setText(chineseTexts() ? "添加(" + n + "件商品)" : "Add (" + n + "items)");
}

// ---- Requests.

void SelectCommodityViewController::sendGetProductsRequest() {
    // The overlay lets touches through, so the page stays usable while a page loads.
    StatusOverlay::show(kLoading, StatusOverlayMask::PassTouches);
    // Every product request carries the whole query state: unset filters and keyword go as empty
    // strings, and pageindex is the page asked for.
    Json params = {{"storeid", std::to_string(shopId)}, {"pageindex", std::to_string(_pageIndex)},
                   {"jgid", _strJgid},                 {"catalogueid", _strCatalogueid},
                   {"keyword", _strKeywrods},          {"sort", std::to_string(_sort)},
                   {"sequence", _sequence}};
    setRunningRequest(startServiceRequest("getProductLibrary", kPageTag, params));
}

void SelectCommodityViewController::sendListRequest(const std::string& operation, int64_t tag) {
    // The brand and category requests share listRequest_, so the category request replaces the
    // brand one held there.
    listRequest_ = startServiceRequest(operation, tag, Json());
}

void SelectCommodityViewController::reloadFromFirstPage() {
    // A filter change starts over from page 1 with an emptied list, so the reply's products become
    // the whole list.
    _pageIndex = 1;
    comArr.clear();
    sendGetProductsRequest();
}

void SelectCommodityViewController::endRefreshing() {
    // refreshBaseView is the last pull view that asked for a page; it is ended on every reply or
    // failure, even for loads started by a filter.
    if (refreshBaseView) refreshBaseView->endRefreshing();
}

// ---- Replies.

void SelectCommodityViewController::netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request,
                                                       const std::string& result, const std::string& responseData) {
    const int64_t tag = request->tag();
    // Clearing addRequest_ once the add is answered, whatever the answer, lets onChange2 send
    // again.
    if (tag == kAddTag && request == addRequest_) addRequest_.reset();
    // Token replies skip these checks and go straight to the base handler.
    if (tag != kNewTokenTag) {
        // A refused session only takes the overlay down here.
        if (isIllegalRequestReply(replyText(responseData))) {
            StatusOverlay::hide();
            endRefreshing();
            // Returning here keeps a refused-session reply from the base handler.
            return;
        }
        const Json reply = serviceResult(responseData);
        NSLogValue("root is ", Json(replyText(responseData)));
        NSLogValue("JsonDict is ", reply);
        const int64_t code = resultCode(reply);
        // A page reply that is not 200 stops the spinner and the pull here, since pageReplied only
        // runs on success.
        if (tag == kPageTag && code != 200) {
            StatusOverlay::hide();
            endRefreshing();
        }
        // Category and add replies take the overlay down whatever their code; a page reply's
        // overlay is handled in pageReplied.
        if (tag == kCategoryTag || tag == kAddTag) StatusOverlay::hide();
        // The category list is asked for whatever the brand list's reply holds.
        if (tag == kBusinessTag) {
            _bOnlycatagary = true;
            // The flag is set and categories are requested even when the brand reply failed or
            // held no brands.
            sendListRequest("getCategory", kCategoryTag);
        }
    }
    ServiceRequestKit::netRequestFinished(request, result, responseData);
}

void SelectCommodityViewController::netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError&) {
    // A failed add frees onChange2 for another try; any failure hides the overlay and stops a
    // pull.
    if (request == addRequest_) addRequest_.reset();
    StatusOverlay::hide();
    endRefreshing();
}

void SelectCommodityViewController::requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    switch (request->tag()) {
    case kPageTag: pageReplied(result); break;
    case kBusinessTag: businessReplied(result); break;
    case kCategoryTag: categoryReplied(result); break;
    case kAddTag: addReplied(true); break;
    default: break;
    }
}

void SelectCommodityViewController::requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    // A refused reply is treated like any other code, so a refused add also shows the failure
    // alert.
    requestOtherCode(request, result);
}

// A page or list reply of another code shows nothing; an add reply says it failed.
void SelectCommodityViewController::requestOtherCode(const std::shared_ptr<NetWebServiceRequest>& request, const Json&) {
    if (request->tag() == kAddTag) addReplied(false);
}

void SelectCommodityViewController::pageReplied(const Json& result) {
    // Only the first page reply asks for brands, and through them categories; the overlay then
    // stays up until the category reply hides it. Later page replies hide it here.
    if (!_bOnlybussiness) {
        _bOnlybussiness = true;
        sendListRequest("getBusiness", kBusinessTag);
    } else {
        StatusOverlay::hide();
    }
    const Json* products = valueForKeyPath(result, "data.product");
    const size_t count = products && products->is_array() ? products->size() : 0;
    // An empty page shows the service's message and leaves _pageIndex as it was, so the next pull
    // asks for the same page. The reload makes a list emptied by reloadFromFirstPage show no rows.
    if (count == 0) {
        showMessageAlert(textOrEmpty(valueForKey(result, "message")));
        endRefreshing();
        BigScroll->reloadData();
        return;
    }
    // A full page moves the index on; a short one sets it to 0, which refreshViewBeginRefreshing
    // reads as no more pages. A longer page leaves the index as it was.
    if (count == kPageSize) ++_pageIndex;
    else if (count < kPageSize) _pageIndex = 0;
    endRefreshing();
    // New products are appended to those already loaded.
    for (const Json& product : *products) comArr.push_back(Commodity::fromRecord(product));
    BigScroll->reloadData();
}

void SelectCommodityViewController::businessReplied(const Json& result) {
    // The no-brands reply is matched by its exact message, and the brand list keeps its old
    // contents.
    if (textOrEmpty(valueForKey(result, "message")) == "暂时没有品牌信息") {
        showMessageAlert("暂时没有品牌信息");
        return;
    }
    // Brands come from data.business, sorted by CategorySortId; a missing list leaves the menu
    // empty.
    _arr_brands_directories = sortedBy(valueForKeyPath(result, "data.business") ? *valueForKeyPath(result, "data.business") : Json(),
                                       "CategorySortId");
    reloadMenuTable(kBrandLeftTag);
}

void SelectCommodityViewController::categoryReplied(const Json& result) {
    if (textOrEmpty(valueForKey(result, "message")) == "暂时没有分类信息") {
        showMessageAlert("暂时没有分类信息");
        return;
    }
    // Categories come from a top-level category key, not from under data, and are sorted by
    // categorySortId.
    _arr_categories_directories = sortedBy(valueForKey(result, "category") ? *valueForKey(result, "category") : Json(),
                                           "categorySortId");
    reloadMenuTable(kCategoryLeftTag);
}

void SelectCommodityViewController::addReplied(bool added) {
    NSLogDebug(std::string("jsonDictAddPro is ") + (added ? "200" : "refused"));
    const std::string title = text("提示", "tips");
    if (added) {
        // Only the success alert has this controller as delegate, so only its OK leads to
        // backView; after a failure the page stays open for another try.
        auto alert = std::make_shared<UIAlertView>(title, text("添加商品成功!", "Add item succeeded!"), self(), "OK");
        alert->show();
    } else {
        auto alert = std::make_shared<UIAlertView>(title, text("添加商品失败!", "Add item failed!"), nullptr, "OK");
        alert->show();
    }
}

void SelectCommodityViewController::clickedButtonAtIndex(const std::shared_ptr<UIAlertView>&, long buttonIndex) {
    // Index 0 is the alert's only button.
    if (buttonIndex == 0) backView();
}

void SelectCommodityViewController::backView() {
    // The delegate gets every ticked id before the page is popped.
    if (auto d = delegate()) d->selectData(selectArr);
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// ---- Actions.

void SelectCommodityViewController::sortAction(const std::shared_ptr<UIButton>& sender) {
    const long tag = sender->tag();
    NSLogDebug("---" + std::to_string(tag - 809));
    _sort = static_cast<int32_t>(tag - 809);
    if (tag == kPriceSortTag) {
        // The first tap asks for ascending prices.
        _sequence = sender->isSelected() ? "desc" : "asc";
        // The price button's selected state records the order sent last, so taps alternate asc and
        // desc. The other sort buttons reuse whatever order was set last.
        sender->setSelected(!sender->isSelected());
    }
    // Any sort change drops the brand and category filters but keeps the keyword.
    _strJgid.clear();
    _strCatalogueid.clear();
    reloadFromFirstPage();
}

void SelectCommodityViewController::onClickCategory(const std::shared_ptr<UIButton>& sender) {
    // The chosen left row is cleared; menuCell draws the highlight from _indexPath when a menu
    // table reloads.
    _indexPath.reset();
    body_button->setHidden(false);
    body_button->setAlpha(0.5);
    const bool categories = sender->tag() == kCategoryButtonTag;
    auto chosen = categories ? _all_categories_view : _brands_view;
    auto other = categories ? _brands_view : _all_categories_view;
    // Opening one menu closes the other, so at most one is open at a time.
    chosen->setFrame(kMenuOpen);
    chosen->setAlpha(1);
    other->setFrame(kMenuClosed);
    other->setAlpha(0);
}

void SelectCommodityViewController::remove_category_down() {
    // Every pick and every search comes through here to hide the dimming layer and close both
    // menus.
    body_button->setHidden(true);
    body_button->setAlpha(0);
    for (const auto& menu : {_brands_view, _all_categories_view}) {
        menu->setFrame(kMenuClosed);
        menu->setAlpha(0);
    }
}

void SelectCommodityViewController::btnSearchResultAction() {
    search->resignFirstResponder();
    _sort = 0;
    _strJgid.clear();
    _strCatalogueid.clear();
    // A search drops sort, brand and category and makes the field's text the keyword in force.
    _strKeywrods = search->text();
    remove_category_down();
    reloadFromFirstPage();
}

// The keyword in force stays until the next search.
void SelectCommodityViewController::btnClearSearchAction() { search->setText(""); }

bool SelectCommodityViewController::textFieldShouldReturn(const std::shared_ptr<UITextField>& textField) {
    // Return only dismisses the keyboard; a search runs only from the search button.
    textField->resignFirstResponder();
    return true;
}

void SelectCommodityViewController::goTop() { BigScroll->setContentOffset(CGPointMake(0, 0), true); }

void SelectCommodityViewController::btnBackToShop() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

void SelectCommodityViewController::commodityDotPress(bool flag, const std::string& strId) {
    // A tick adds the id only if it is absent and an untick removes it only if present, so
    // repeated presses leave selectArr and the count unchanged.
    auto at = std::find(selectArr.begin(), selectArr.end(), strId);
    if (flag && at == selectArr.end()) selectArr.push_back(strId);
    if (!flag && at != selectArr.end()) selectArr.erase(at);
    showCount();
}

void SelectCommodityViewController::selectAllCommodity() {
    // Turning select-all on adds each loaded product's id not already ticked. Turning it off
    // clears the whole selection, including ids ticked one by one. The reload redraws every tile's
    // state.
    isSelectAll = !isSelectAll;
    if (isSelectAll) {
        for (const auto& c : comArr)
            if (std::find(selectArr.begin(), selectArr.end(), c->comId) == selectArr.end()) selectArr.push_back(c->comId);
    } else {
        selectArr.clear();
    }
    BigScroll->reloadData();
    showCount();
}

// Nothing chosen sends nothing; a second tap waits for the answer to the first.
void SelectCommodityViewController::onChange2() {
    if (addRequest_) return;
    if (selectArr.empty()) {
        showMessageAlert(text("请至少选择1款商品!", "Please choose at least one item!"));
        return;
    }
    // The ids go out comma-joined, for example "12,40".
    selectProId = joined(selectArr);
    NSLogDebug("select arr is " + selectProId);
    NSLogDebug("selectProId is " + selectProId);
    StatusOverlay::show(kLoading, StatusOverlayMask::PassTouches);
    addRequest_ = startServiceRequest("AddProducts", kAddTag, Json{{"productIds", selectProId}});
}

void SelectCommodityViewController::commodityIsPressed(const std::string& strProductUrl) {
    // A product tap opens its url in a preview page pushed onto the navigation stack.
    auto page = std::make_shared<PreviewViewController>();
    page->setDiscountUrl(strProductUrl);
    page->setHidesBottomBarWhenPushed(true);
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

// Both pulls ask for the next page; the selection stays, the select-all toggle does not.
void SelectCommodityViewController::refreshViewBeginRefreshing(const std::shared_ptr<PullRefreshView>& refreshView) {
    // Index 0 means the last page has been read, so the pull ends without a request.
    if (_pageIndex == 0) {
        refreshView->endRefreshing();
        return;
    }
    refreshBaseView = refreshView;
    // With isSelectAll reset, the next select-all tap turns it on and so covers the newly loaded
    // page too.
    isSelectAll = false;
    sendGetProductsRequest();
}

// ---- Menus.

std::shared_ptr<UITableView> SelectCommodityViewController::menuTable(long tag) const {
    // Brand tags pick the brand menu and any other tag the category menu. The result is null
    // before createBody has built the menus, and reloadMenuTable then does nothing.
    auto menu = tag == kBrandLeftTag || tag == kBrandRightTag ? _brands_view : _all_categories_view;
    return menu ? std::dynamic_pointer_cast<UITableView>(menu->viewWithTag(tag)) : nullptr;
}

void SelectCommodityViewController::reloadMenuTable(long tag) {
    if (auto table = menuTable(tag)) table->reloadData();
}

void SelectCommodityViewController::chooseBrand(int64_t row) {
    // Rows outside the brand list are ignored.
    if (row < 0 || static_cast<size_t>(row) >= _arr_brands_directories.size()) return;
    _indexPath = row;
    reloadMenuTable(kBrandLeftTag);
    _sort = 0;
    // The brand filter is the brand's branGUID; any category filter set earlier stays.
    _strJgid = textOrEmpty(valueForKey(_arr_brands_directories[row], "branGUID"));
    remove_category_down();
    reloadFromFirstPage();
}

void SelectCommodityViewController::chooseCategory(int64_t row) {
    if (row < 0 || static_cast<size_t>(row) >= _arr_categories_directories.size()) return;
    _indexPath = row;
    reloadMenuTable(kCategoryLeftTag);
    const Json& category = _arr_categories_directories[row];
    // The right list is rebuilt on each pick. An All row carrying the category's own id and name
    // comes first, then the sub categories as the reply gave them. A category without any leaves
    // the right list empty, and no filter changes.
    _arr_categories_subdirectories = Json::array();
    const Json* subs = valueForKey(category, "subCategory");
    if (subs && subs->is_array() && !subs->empty()) {
        const std::string id = textOrEmpty(valueForKey(category, "categoryId"));
        _arr_categories_subdirectories.push_back(Json{{"subCategoryId", id},
                                                      {"subCategoryParentId", id},
                                                      {"subCategoryName", text("全部", "All")},
                                                      {"subCategorySortId", "0"},
                                                      {"categoryName", textOrEmpty(valueForKey(category, "categoryName"))}});
        for (const Json& sub : *subs) _arr_categories_subdirectories.push_back(sub);
    }
    reloadMenuTable(kCategoryRightTag);
}

void SelectCommodityViewController::chooseSubCategory(int64_t row) {
    if (row < 0 || static_cast<size_t>(row) >= _arr_categories_subdirectories.size()) return;
    const Json& sub = _arr_categories_subdirectories[row];
    _sort = 0;
    _strJgid.clear();
    // The catalogue filter is the sub category's id, which is the parent's id for the All row; the
    // brand filter is dropped.
    _strCatalogueid = textOrEmpty(valueForKey(sub, "subCategoryId"));
    const std::string name = textOrEmpty(valueForKey(sub, "subCategoryName"));
    // The All row is recognised by its name in either language; the button then shows the parent
    // category's name, which only that row carries.
    const bool all = name == "全部" || name == "All";
    categoryButton_->setTitle(all ? textOrEmpty(valueForKey(sub, "categoryName")) : name, UIControlStateNormal);
    remove_category_down();
    reloadFromFirstPage();
}

std::shared_ptr<UITableViewCell> SelectCommodityViewController::menuCell(UITableView* tableView, int64_t row) {
    const long tag = tableView->tag();
    auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "MenuCell");
    cell->setBackgroundColor(UIColor::clearColor());
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    auto content = cell->contentView();
    const bool left = tag == kBrandLeftTag || tag == kCategoryLeftTag;
    std::string caption;
    if (left) {
        const Json& list = tag == kBrandLeftTag ? _arr_brands_directories : _arr_categories_directories;
        // Brand rows show brandName, category rows categoryName.
        caption = textOrEmpty(valueForKey(list[row], tag == kBrandLeftTag ? "brandName" : "categoryName"));
        const bool chosen = _indexPath && *_indexPath == row;
        auto area = std::make_shared<UIView>(chosen ? CGRectMake(0, 0, 160, 41) : CGRectMake(0, 0, 159, 40.5));
        area->setBackgroundColor(chosen ? colorFromHexString("#eeeeee") : UIColor::clearColor());
        content->addSubview(area);
        content->addSubview(line(CGRectMake(160, 0, 0.5, 41), chosen ? "#eeeeee" : "#e1e1e1"));
    } else {
        const Json& list = tag == kBrandRightTag ? _arr_brands_subdirectories : _arr_categories_subdirectories;
        caption = textOrEmpty(valueForKey(list[row], "subCategoryName"));
        auto area = std::make_shared<UIView>(CGRectMake(0, 0, 160, 40.5));
        area->setBackgroundColor(UIColor::clearColor());
        content->addSubview(area);
    }
    content->addSubview(line(CGRectMake(0, 40.5, 160, 0.5), "#e1e1e1"));
    // Left captions start at x 34 and right ones at x 26.
    auto label = makeLabel(left ? CGRectMake(34, 0, 126, 41) : CGRectMake(26, 0, 126, 41), 12, colorFromHexString("#383633"),
                           NSTextAlignmentLeft);
    label->setText(caption);
    content->addSubview(label);
    return cell;
}

// ---- Tables.

int64_t SelectCommodityViewController::numberOfRowsInSection(UITableView* tableView, int64_t) {
    switch (tableView->tag()) {
    case kBrandLeftTag: return static_cast<int64_t>(_arr_brands_directories.size());
    case kBrandRightTag: return static_cast<int64_t>(_arr_brands_subdirectories.size());
    case kCategoryLeftTag: return static_cast<int64_t>(_arr_categories_directories.size());
    case kCategoryRightTag: return static_cast<int64_t>(_arr_categories_subdirectories.size());
    // Any table without a menu tag, which means BigScroll, counts the loaded products.
    default: return static_cast<int64_t>(comArr.size());
    }
}

CGFloat SelectCommodityViewController::heightForRowAtIndexPath(UITableView* tableView, const NSIndexPathRef&) {
    // These match the row heights set in createTable and createMenu.
    return tableView == BigScroll.get() ? 111 : kMenuRowHeight;
}

// A new cell and tile for every row; a chosen product shows "已选中".
std::shared_ptr<UITableViewCell> SelectCommodityViewController::cellForRowAtIndexPath(UITableView* tableView,
                                                                                     const NSIndexPathRef& indexPath) {
    const int64_t row = indexPath->row();
    if (tableView != BigScroll.get()) {
        // A menu row out of range gets an empty cell.
        if (row < 0 || row >= numberOfRowsInSection(tableView, 0)) return std::make_shared<UITableViewCell>();
        return menuCell(tableView, row);
    }
    // A dequeued product cell is taken out of the table rather than reused, and a fresh cell and
    // tile are built.
    if (auto old = tableView->dequeueReusableCellWithIdentifier("CommodityCell")) old->removeFromSuperview();
    auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "CommodityCell");
    cell->setBackgroundColor(UIColor::clearColor());
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    // A row past the loaded products gets a blank cell.
    if (row < 0 || static_cast<size_t>(row) >= comArr.size()) return cell;
    const Commodity& c = *comArr[static_cast<size_t>(row)];
    auto item = commodityItem::initWithFrame(CGRectMake(0, 0, 320, 111));
    item->setBackgroundColor(UIColor::clearColor());
    item->set_nIndex(static_cast<int32_t>(row));
    item->setDelegate(self());
    item->set_strProductUrl(c.comUrl);
    item->set_strId(c.comId);
    item->_lblProductName->setText(c.comName);
    item->_lblProductPrice->setText("￥" + c.comPrice);
    setRemoteImage(item->_imgIcon, c.imageUrl, UIImage::imageNamed("icon_shopping_default"));
    const bool chosen = std::find(selectArr.begin(), selectArr.end(), c.comId) != selectArr.end();
    // set_flag is given the negation of whether the product's id is in selectArr.
    item->set_flag(!chosen);
    item->selectAllSmallItems();
    cell->contentView()->addSubview(item);
    return cell;
}

void SelectCommodityViewController::didSelectRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) {
    // Only the brand list, category list and sub category list react to a tap; product rows and
    // the brand menu's right column do nothing here.
    switch (tableView->tag()) {
    case kBrandLeftTag: chooseBrand(indexPath->row()); break;
    case kCategoryLeftTag: chooseCategory(indexPath->row()); break;
    case kCategoryRightTag: chooseSubCategory(indexPath->row()); break;
    default: break;
    }
}
