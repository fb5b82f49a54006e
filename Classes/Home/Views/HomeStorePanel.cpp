// The store panel: store header, kind bar with the sort and category menus, keyword search, tiles.
#include <algorithm>
#include <memory>
#include "Foundation/Dispatch.h"
#include "Foundation/NSUserDefaults.h"
#include "Store/CombinationViewController.h"
#include "Home/Views/HomeScreenCore.h"
#include "Home/Views/HomeViewBuilders.h"
#include "Information/InfoWebViewController.h"
#include "Kits/RemoteImage.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UILongPressGestureRecognizer.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "Common/Service/Settings/UserSqlList.h"

namespace {

// Colour of the chosen kind label and of the chosen entry in either menu; every other entry is
// drawn in kEntryColour.
constexpr const char* kChosenColour = "#ea385c";
constexpr const char* kEntryColour = "#b3b2b1";
// Width of both menus, of their scroll windows and of every entry, and of the hit rectangles
// choseByPoint tests.
constexpr CGFloat kMenuWidth = 107;
// Every entry is one row of this height. The callers' room floor of three rows (75) still leaves
// scrollingEntries two whole entries: floor((75 − 8 − 12) / 25) = 2.
constexpr CGFloat kEntryHeight = 25;
constexpr CGFloat kEntriesTop = 8;   // the menus' room above their first entry
constexpr CGFloat kMenuGap = 4;      // kept between a menu and the bottom bar

std::string storedText(const std::string& key) { return textOrEmpty(NSUserDefaults::standardUserDefaults().objectForKey(key)); }

bool chineseTexts() { return UserSqlList::shareUserSqlList()->m_language() == 1; }

// Sort codes of the menu entries, by kind; 0 marks the category entry, which sorts nothing itself.
const std::vector<int32_t>& sortCodes(int32_t kind) {
    static const std::vector<int32_t> myItems = {1, 0, 7, 8, 2, 6, 3};
    static const std::vector<int32_t> specials = {1, 0, 8, 2, 6};
    return kind == 1 ? specials : myItems;
}

// Same lengths as sortCodes (7 and 5), which clickMenu relies on when it checks a menu index
// against the codes. oneLevelFromSeg returns these same texts, so the chosen entry is found by
// comparing titles.
const std::vector<std::string>& menuEntries(int32_t kind) {
    static const std::vector<std::string> myItems = {"默认排序", "按类型", "按价格", "按返利", "按销量", "按时间", "按库存"};
    static const std::vector<std::string> specials = {"默认排序", "按类型", "按价格", "按销量", "按时间"};
    return kind == 1 ? specials : myItems;
}

// The menus are image views, which take no touches unless enabled here; without that, neither
// their entries nor the long press would fire.
void styleMenuBox(UIView& box) {
    box.setBackgroundColor(UIColor::whiteColor());
    box.setUserInteractionEnabled(true);
    box.layer()->setCornerRadius(2);
    box.layer()->setShadowColor(UIColor::blackColor()->CGColor());
    box.layer()->setShadowOffset(CGSizeMake(0, 0));
    box.layer()->setShadowOpacity(0.5f);
    box.layer()->setShadowRadius(1);
}

// Nothing is pushed when the owner is gone or has no navigation controller. A pushed screen hides
// the tab bar.
void pushScreen(const std::shared_ptr<UIViewController>& owner, const std::shared_ptr<UIViewController>& screen) {
    if (!owner) return;
    if (auto nav = owner->navigationController()) {
        screen->setHidesBottomBarWhenPushed(true);
        nav->pushViewController(screen, true);
    }
}

// Transparent hit areas: the header buttons over the action strip's picture, the search clear
// area, the closing layer and the category entries.
std::shared_ptr<UIButton> clearButton(CGRect frame) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(frame);
    button->setBackgroundColor(UIColor::clearColor());
    return button;
}

}  // namespace

// Expects myTable, storeHeadView_ and search to exist already; myTable and search are used without
// a null check. The core becomes the list's data source and delegate.
void HomeScreenCore::buildStorePanel() {
    auto me = self();
    CGFloat w = screenWidth();
    myTable->setDataSource(me);
    myTable->setDelegate(me);

    auto background = std::make_shared<UIImageView>(CGRectMake(0, 0, w, 182));
    background->setImage(UIImage::imageNamed("kq_shop_bg.png"));
    background->setUserInteractionEnabled(true);
    background->setBackgroundColor(UIColor::clearColor());
    storeHeadView_->addSubview(background);

    // Shows the bundled icon until the remote logo arrives. storeLogoView lets a later store reply
    // in requestSucceeded set the logo again.
    shopImageView = std::make_shared<UIImageView>(CGRectMake(129, 24, 63, 63));
    shopImageView->setImage(UIImage::imageNamed("icon.png"));
    if (storeInfo) setRemoteImage(shopImageView, storeInfo->storeLogo(), UIImage::imageNamed("icon.png"));
    shopImageView->layer()->setCornerRadius(5);
    shopImageView->layer()->setMasksToBounds(true);
    shopImageView->setUserInteractionEnabled(true);
    background->addSubview(shopImageView);
    storeLogoView = shopImageView;

    // Lies over the logo at the same frame. It draws the border and the shadow, which the logo's
    // masksToBounds would clip, and it takes the tap that opens editMyStore.
    auto logoFrame = std::make_shared<UIView>(CGRectMake(129, 24, 63, 63));
    logoFrame->setBackgroundColor(UIColor::clearColor());
    logoFrame->layer()->setCornerRadius(5);
    logoFrame->layer()->setBorderColor(UIColor::whiteColor()->CGColor());
    logoFrame->layer()->setBorderWidth(0.5);
    logoFrame->layer()->setShadowColor(UIColor::blackColor()->CGColor());
    logoFrame->layer()->setShadowOffset(CGSizeMake(0, 0));
    logoFrame->layer()->setShadowOpacity(1);
    logoFrame->layer()->setShadowRadius(1);
    logoFrame->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(me, &HomeScreenCore::editMyStore));
    background->addSubview(logoFrame);

    storeNameLabel_ = homeviews::makeLabel(CGRectMake(0, 98, w, 16), 15, UIColor::whiteColor());
    storeNameLabel_->setTextAlignment(NSTextAlignmentCenter);
    storeNameLabel_->setAdjustsFontSizeToFitWidth(true);
    background->addSubview(storeNameLabel_);
    // Fills the label at once when a store record is already held; otherwise onStoreRecord, set
    // below, fills it when the record comes.
    showStoreName();

    auto slogan = homeviews::makeLabel(CGRectMake((w - 160) / 2, 124, 160, 14), 12, UIColor::whiteColor());
    slogan->setText("Morvale正品 货真价实 诚信经营");
    background->addSubview(slogan);

    auto strip = std::make_shared<UIImageView>(CGRectMake(139, 143, 182, 39));
    strip->setImage(UIImage::imageNamed("kq_shop_actions.png"));
    strip->setUserInteractionEnabled(true);
    background->addSubview(strip);
    // The four button frames tile the 182-wide strip from 0 to 181, each wider than its picture,
    // so a tap anywhere on the strip hits one of them.
    struct HeaderButton { long tag; const char* picture; CGRect pictureFrame; CGRect buttonFrame; };
    const HeaderButton headerButtons[] = {
        {kShopAddTag, "kq_shop_add.png", CGRectMake(16, 11, 17, 17), CGRectMake(0, 0, 48, 39)},
        {kShopGroupsTag, "kq_shop_com.png", CGRectMake(60, 9, 21, 21), CGRectMake(48, 0, 45, 39)},
        {kShopViewTag, "kq_shop_view.png", CGRectMake(103, 11, 27, 16), CGRectMake(93, 0, 47, 39)},
        {kShopShareTag, "kq_shop_shopShare.png", CGRectMake(152, 11, 19, 17), CGRectMake(141, 0, 40, 39)},
    };
    // All the pictures go in first, so every clear button lies above every picture and takes the
    // touches.
    for (const auto& b : headerButtons) strip->addSubview(homeviews::makePicture(b.picture, b.pictureFrame));
    for (const auto& b : headerButtons) {
        auto button = clearButton(b.buttonFrame);
        button->setTag(b.tag);
        // All four share one action; btnMenuShop tells them apart by their tags.
        button->addTarget(me, &HomeScreenCore::btnMenuShop, UIControlEventTouchUpInside);
        strip->addSubview(button);
    }

    // Sits right under the 182-high header picture. Its two labels are 160 wide, at x 0 and x 160.
    kindBar_ = std::make_shared<UIView>(CGRectMake(0, 182, w, 31));
    kindBar_->setTag(kKindBarTag);
    kindBar_->setBackgroundColor(colorFromHexString("#f2f2f2"));
    kindBar_->setUserInteractionEnabled(true);
    storeHeadView_->addSubview(kindBar_);
    bool chinese = chineseTexts();
    struct Kind { long tag; CGFloat x; const char* text; const char* english; };
    const Kind kinds[] = {{kMyItemsLabelTag, 0, "我的商品", "My Items"},
                          {kSpecialsLabelTag, 160, "店主专享", "Storekeepers Special"}};
    for (const auto& k : kinds) {
        auto label = homeviews::makeLabel(CGRectMake(k.x, 0, 160, 35), 12, UIColor::blackColor());
        label->setTag(k.tag);
        label->setText(chinese ? k.text : k.english);
        label->setTextAlignment(NSTextAlignmentCenter);
        label->setUserInteractionEnabled(true);
        // Both labels share one action, which reads the tapped label's tag to choose the kind.
        label->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(me, &HomeScreenCore::onClickCategory));
        auto arrow = homeviews::makePicture("kq_shop_arrow.png", CGRectMake(114, 15, 7, 4));
        arrow->setTag(kKindArrowTag);
        label->addSubview(arrow);
        kindBar_->addSubview(label);
    }

    search->setReturnKeyType(UIReturnKeySearch);
    search->setContentVerticalAlignment(UIControlContentVerticalAlignmentCenter);
    if (auto searchBackground = search->superview()) {
        searchBackground->addSubview(homeviews::makePicture("kq_shop_search_x.png", CGRectMake(213, 9, 12, 12)));
        auto clear = clearButton(CGRectMake(203, -5, 45, 38));
        clear->addTarget(me, &HomeScreenCore::btnClearSearchAction, UIControlEventTouchUpInside);
        searchBackground->addSubview(clear);
    }
    auto searchButton = std::make_shared<UIImageView>(CGRectMake(260, 219, 50, 31));
    searchButton->setImage(UIImage::imageNamed("kq_shop_search_bottom.png"));
    searchButton->setUserInteractionEnabled(true);
    searchButton->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(me, &HomeScreenCore::btnSearchResultAction));
    searchButton->addSubview(homeviews::makePicture("kq_shop_search_icon.png", CGRectMake(15, 7, 19, 19)));
    storeHeadView_->addSubview(searchButton);

    // Colours the kind labels from the stored kind and closes any menus left open.
    switchPanel();

    // Builds a callback from a member function. The callbacks are stored on the core itself, so
    // they hold it weakly, which avoids a reference cycle; once the core is gone they do nothing.
    std::weak_ptr<HomeScreenCore> weak = me;
    auto later = [weak](void (HomeScreenCore::*step)()) {
        return [weak, step] {
            if (auto core = weak.lock()) ((*core).*step)();
        };
    };
    onStoreRecord = later(&HomeScreenCore::showStoreName);
    onCategories = later(&HomeScreenCore::createSortContent);
    onListFilterStored = later(&HomeScreenCore::switchPanel);
}

// Also sets storeName, which the share texts, the detail page and the store editor read; it is
// left empty while there is no store record.
void HomeScreenCore::showStoreName() {
    storeName = storeInfo ? storeInfo->storeName() : "";
    if (storeNameLabel_) storeNameLabel_->setText(storeName);
}

// ---- Header.

void HomeScreenCore::btnMenuShop(const std::shared_ptr<UIButton>& sender) {
    // Without the store record there is no page to open and no link to post.
    const long tag = sender->tag();
    // Adding products and opening groups work without a store. clickShopToShare marks the share as
    // a store share ("1" in is_shop) before any branch runs.
    if (!storeInfo && (tag == kShopViewTag || tag == kShopShareTag)) return;
    clickShopToShare();
    switch (tag) {
    case kShopViewTag:
        goToDetailOfShop();
        break;
    case kShopShareTag:
        onClickShopShare();
        break;
    case kShopAddTag:
        onEnterOneView();
        break;
    case kShopGroupsTag:
        pushScreen(screen(), CombinationViewController::init());
        break;
    default:
        break;
    }
}

// The title matches the store post title built for sharing. The rebates, image and thumbnail come
// from whatever the last snapshot left.
void HomeScreenCore::goToDetailOfShop() {
    discountUrl = storeInfo ? storeInfo->storeUrl() : "";
    std::string title = chineseTexts() ? "欢迎光临" + storeName + "的Plumet店!" : "Welcome to " + storeName + "'s Plumet!";
    auto page = std::make_shared<InfoWebViewController>();
    page->setFRebates(_fRebates);
    page->setDiscountUrl(discountUrl);
    page->setDiscounTitle(title);
    page->setDiscountImg(discountImg);
    page->setDiscounThumbnails(discountPicPath);
    pushScreen(screen(), page);
}

// Not before the store record has come: the editor's empty fields could be saved over the store.
void HomeScreenCore::editMyStore() {
    // clickShopToShare refreshes the store image, WeChat id and logo path that the editor below is
    // filled from.
    if (!storeInfo) return;
    clickShopToShare();
    auto editor = EditShopViewController::init();
    editor->setImg(storeImg);
    editor->setStoreName(storeName);
    editor->setWeixinHao(storeWeiXinHao);
    editor->setImageUrl(discountPicPath);
    editor->setStrThemeId(storeInfo->themeId());
    editor->setDelegate(self());
    pushScreen(screen(), editor);
}

void HomeScreenCore::onEnterOneView() {
    auto picker = SelectCommodityViewController::init();
    picker->setDelegate(self());
    pushScreen(screen(), picker);
}

// ---- Tiles.

std::shared_ptr<UITableViewCell> HomeScreenCore::cellforMyStore(UITableView* tableView, const NSIndexPathRef& indexPath) {
    // Each row holds two tiles: row r shows comArr records 2r and 2r + 1. Row 3 shows records 6
    // and 7. The loop stops after the first tile when the second record does not exist.
    std::shared_ptr<UITableViewCell> cell;
    if (config_.reusesStoreRows) {
        static const std::string kReuse = "myStoreCellIdentifier";
        cell = tableView->dequeueReusableCellWithIdentifier(kReuse);
        if (!cell) cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, kReuse);
        // A reused row keeps none of its old tiles.
        for (const auto& old : std::vector<std::shared_ptr<UIView>>(cell->contentView()->subviews())) old->removeFromSuperview();
    } else {
        // Without reuse, a dequeued row is taken off the table and a new row is built every time.
        if (auto old = tableView->dequeueReusableCellWithIdentifier("Cell")) old->removeFromSuperview();
        cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "Cell");
    }
    cell->setBackgroundColor(UIColor::clearColor());
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    // For indexPath->row() = 3, first is 6.
    int64_t first = indexPath->row() * 2;
    const CGRect frames[] = {CGRectMake(10, 0, 145, 220), CGRectMake(164, 0, 145, 220)};
    for (int64_t i = 0; i < 2; ++i) {
        auto product = recordAt<ProductRecord>(comArr, first + i);
        if (!product) break;
        auto item = storePageItem::initWithFrame(frames[i]);
        item->setDelegate(self());
        item->setBackgroundColor(UIColor::clearColor());
        // The tile's tag is its index in comArr. Each btnStorePage handler reads the record back
        // by this index and checks it first, since the list may have changed since the row was
        // drawn.
        item->setCellTag(static_cast<int32_t>(first + i));
        fillStorePageItem(*item, *product);
        cell->contentView()->addSubview(item);
    }
    return cell;
}

// onTableShare snapshots from comArr, not the recommend list, and then opens the share panel.
void HomeScreenCore::btnStorePageShare(int32_t cellTag) {
    if (!recordAt<ProductRecord>(comArr, cellTag)) return;
    cell_index = cellTag;
    onTableShare(cellTag);
}

// No question is asked before a delete.
void HomeScreenCore::btnStorePageDelete(int32_t cellTag) {
    // The id is captured by value, so a later change to productId does not alter the request. The
    // delete reply flags the recommend list for a refresh and reloads page 1 of this list.
    auto product = recordAt<ProductRecord>(comArr, cellTag);
    if (!product) return;
    cell_index = cellTag;
    productId = product->productId();
    auto core = self();
    std::string id = productId;
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [core, id] { core->sendDeleteRequest(id); });
}

// The page is filled from the tapped tile's own record.
void HomeScreenCore::btnStorePageClick(int32_t cellTag) {
    // The snapshot already sets discountUrl from this record; the page itself is built from the
    // record directly.
    auto product = recordAt<ProductRecord>(comArr, cellTag);
    if (!product) return;
    cell_index = cellTag;
    clickMyTableToShare(false);
    discountUrl = product->url();
    auto page = productPageFor(*product);
    // The tab's page offers sharing: the product is in the store.
    if (config_.tileTapMarksInStore) page->setM_flage("1");
    pushScreen(screen(), page);
}

// A long press opens at most one product editor until the home screen shows again.
void HomeScreenCore::btnStorePageLongPress(int32_t cellTag) {
    if (isRunning || !recordAt<ProductRecord>(comArr, cellTag)) return;
    isRunning = true;
    cell_index = cellTag;
    clickMyTableToShare(false);
    auto editor = productEditorFromSnapshot();
    if (auto owner = screen())
        if (auto nav = owner->navigationController()) nav->pushViewController(editor, true);
}

// Reads only snapshot fields, so clickMyTableToShare must run before it. Sales and stock are
// passed as decimal text.
std::shared_ptr<EditProductViewController> HomeScreenCore::productEditorFromSnapshot() {
    auto editor = EditProductViewController::init();
    editor->setImg(discountImg);
    editor->setProductName(productName);
    editor->setProductPrice(productEditPrice);
    editor->setProductNum(std::to_string(sellNum));
    editor->setProductKu(std::to_string(kuNum));
    editor->setProductAddTime(addTime);
    editor->setProductDescript(discountContent);
    editor->setProductId(productId);
    editor->setDelegate(self());
    return editor;
}

// ---- Kind bar and menus.

void HomeScreenCore::onClickCategory(const std::shared_ptr<UIGestureRecognizer>& sender) {
    // Both labels are reset to black before the tapped one is coloured. The chosen kind is not
    // stored here: closing the menus through switchPanel recolours the labels from the stored
    // kind.
    auto tapped = sender ? sender->view() : nullptr;
    if (!tapped || !kindBar_) return;
    for (long tag : {kMyItemsLabelTag, kSpecialsLabelTag})
        if (auto label = std::dynamic_pointer_cast<UILabel>(kindBar_->viewWithTag(tag))) label->setTextColor(UIColor::blackColor());
    if (auto label = std::dynamic_pointer_cast<UILabel>(tapped)) label->setTextColor(colorFromHexString(kChosenColour));
    // Any tag other than the specials label means my items (0).
    m_sortCategory = tapped->tag() == kSpecialsLabelTag ? 1 : 0;
    updateTableUsedBySort();
}

namespace {

// Where the menus go: the list, or the screen's view while the kind bar is pinned.
std::shared_ptr<UIView> menuContainer(bool pinned, const std::shared_ptr<UIViewController>& owner,
                                      const std::shared_ptr<UITableView>& table) {
    // A pinned bar with no owner screen falls back to the list.
    if (pinned && owner) return owner->view();
    return table;
}

// On a short screen a menu ends above the bottom bar, `room` below its top. When that is less than its
// `natural` height and its `count` entries do not all fit, they scroll in a window of whole entries
// with an arrow under them saying that more lie below: the window, for the entries from its top, with
// the menu made as high as it needs. Null when the menu keeps its own layout.
std::shared_ptr<UIScrollView> scrollingEntries(UIView& menu, CGFloat room, CGFloat natural, size_t count) {
    // Worked example, for my items with room 120: whole = floor((120 − 8 − 12) / 25) = 4. Since
    // 120 < 194 and 4 < 7, the menu becomes 8 + 100 + 12 = 120 high, with a 100-high window over
    // 175 of content and the arrow at y 112. For specials with room 150: whole = floor(130 / 25) =
    // 5, which is not below 5, so the result is null.
    constexpr CGFloat kMoreHeight = 12;
    const CGFloat whole = std::floor((room - kEntriesTop - kMoreHeight) / kEntryHeight);
    if (room >= natural || whole >= static_cast<CGFloat>(count)) return nullptr;
    CGRect frame = menu.frame();
    frame.size.height = kEntriesTop + whole * kEntryHeight + kMoreHeight;
    menu.setFrame(frame);
    auto window = std::make_shared<UIScrollView>(CGRectMake(0, kEntriesTop, kMenuWidth, whole * kEntryHeight));
    window->setBackgroundColor(UIColor::clearColor());
    window->setContentSize(CGSizeMake(kMenuWidth, static_cast<CGFloat>(count) * kEntryHeight));
    menu.addSubview(window);
    auto more = std::make_shared<UIImageView>(
        CGRectMake((kMenuWidth - 7) / 2, kEntriesTop + whole * kEntryHeight + (kMoreHeight - 4) / 2, 7, 4));
    more->setImage(UIImage::imageNamed("kq_shop_arrow.png"));
    menu.addSubview(more);
    return window;
}

}  // namespace

void HomeScreenCore::updateTableUsedBySort() {
    // Closes any open menus first, so only one set is ever shown.
    switchPanelNoclick();
    auto container = menuContainer(addSrvOnce, screen(), myTable);
    if (!container) return;
    // Goes in before the menu, so it lies beneath it. A tap anywhere outside the menus hits this
    // layer, and switchPanel then closes them all.
    auto closing = clearButton(CGRectMake(0, 0, 1024, 1024));
    closing->setTag(kClosingLayerTag);
    closing->addTarget(self(), &HomeScreenCore::switchPanel, UIControlEventTouchUpInside);
    container->addSubview(closing);

    arrMenus = menuEntries(m_sortCategory);
    bool myItems = m_sortCategory == 0;
    // top is in the screen view's coordinates while the bar is pinned and in the list's
    // coordinates otherwise; choseByPoint uses the same two values plus kEntriesTop.
    const CGFloat top = addSrvOnce ? 141 : 219, natural = myItems ? 194 : 169;
    // The space from the menu's top to the container's shown bottom, less the gap, but never under
    // three entries.
    const CGFloat room = std::max(3 * kEntryHeight, shownBottomIn(container) - kMenuGap - top);
    // x 10 puts the menu under the my items label; x 203 puts it under the specials label.
    auto menu = std::make_shared<UIImageView>(CGRectMake(myItems ? 10 : 203, top, kMenuWidth, std::min(room, natural)));
    menu->setTag(kSortMenuTag);
    styleMenuBox(*menu);
    // A scrolling menu takes taps on its entry buttons. An unscrolled one disables its entries so
    // touches land on the menu itself, where a near-instant long press picks the entry under the
    // finger.
    auto window = scrollingEntries(*menu, room, natural, arrMenus.size());
    const bool scrolls = window != nullptr;
    std::shared_ptr<UIView> entries = menu;
    if (scrolls) {
        entries = window;
    } else {
        auto press = std::make_shared<UILongPressGestureRecognizer>(self(), &HomeScreenCore::longPressGesture);
        press->setMinimumPressDuration(0.01);
        menu->addGestureRecognizer(press);
    }

    // A stored kind of "1" means my items and "2" means specials. An entry is coloured as chosen
    // only when this menu's kind is the stored one and its title matches the stored sort.
    bool storedKindIsThis = storedText("m_sortCategory") == (myItems ? "1" : "2");
    std::string storedName = oneLevelFromSeg();
    for (size_t i = 0; i < arrMenus.size(); ++i) {
        auto entry = UIButton::buttonWithType(UIButtonTypeCustom);
        entry->setTag(kSortEntryTag + static_cast<long>(i));
        // Inside a window the entries start at 0, because the window itself already begins at
        // kEntriesTop.
        entry->setFrame(CGRectMake(0, (scrolls ? 0 : kEntriesTop) + kEntryHeight * static_cast<CGFloat>(i), kMenuWidth, kEntryHeight));
        entry->titleLabel()->setFont(UIFont::systemFontOfSize(12));
        entry->setTitle(arrMenus[i], UIControlStateNormal);
        entry->setBackgroundImage(UIImage::imageNamed("kq_editshop_save.png"), UIControlStateHighlighted);
        entry->setUserInteractionEnabled(scrolls);
        if (scrolls) entry->addTarget(self(), &HomeScreenCore::btnSortEntry, UIControlEventTouchUpInside);
        bool chosen = storedKindIsThis && arrMenus[i] == storedName;
        entry->setTitleColor(colorFromHexString(chosen ? kChosenColour : kEntryColour), UIControlStateNormal);
        entries->addSubview(entry);
    }
    container->addSubview(menu);
}

void HomeScreenCore::btnSortEntry(const std::shared_ptr<UIButton>& sender) {
    if (!sender) return;
    // The tag's offset from kSortEntryTag is the entry's index. The sender's superview is the
    // window, where updateMenusUIByIndex looks the entries up.
    const auto index = static_cast<int32_t>(sender->tag() - kSortEntryTag);
    updateMenusUIByIndex(index, sender->superview());
    clickMenu(index);
}

// Mirrors the unscrolled layout: 149 = 141 + 8 and 227 = 219 + 8. With the bar not pinned, a point
// at y 280 inside the menu's x range falls in entry floor((280 − 227) / 25) = 2. Returns −1
// outside every entry.
int32_t HomeScreenCore::choseByPoint(CGPoint point) const {
    CGFloat x = m_sortCategory == 0 ? 10 : 203;
    CGFloat top = addSrvOnce ? 149 : 227;
    for (size_t i = 0; i < arrMenus.size(); ++i) {
        CGRect entry = CGRectMake(x, top + kEntryHeight * static_cast<CGFloat>(i), kMenuWidth, kEntryHeight);
        if (CGRectContainsPoint(entry, point)) return static_cast<int32_t>(i);
    }
    return -1;
}

void HomeScreenCore::updateMenusUIByIndex(int32_t index, const std::shared_ptr<UIView>& menu) {
    if (!menu) return;
    for (size_t i = 0; i < arrMenus.size(); ++i) {
        auto entry = std::dynamic_pointer_cast<UIButton>(menu->viewWithTag(kSortEntryTag + static_cast<long>(i)));
        if (!entry) continue;
        bool chosen = static_cast<int32_t>(i) == index;
        entry->setTitleColor(colorFromHexString(chosen ? kChosenColour : kEntryColour), UIControlStateNormal);
    }
}

void HomeScreenCore::longPressGesture(const std::shared_ptr<UIGestureRecognizer>& sender) {
    if (!sender) return;
    // The point is read in the same view that menuContainer placed the menu in.
    std::shared_ptr<UIView> space = addSrvOnce && screen() ? screen()->view() : std::static_pointer_cast<UIView>(myTable);
    int32_t index = choseByPoint(sender->locationInView(space));
    if (index < 0) return;
    updateMenusUIByIndex(index, sender->view());
    // Each move recolours the entry under the finger; only an ended, cancelled or failed gesture
    // applies it.
    auto state = sender->state();
    if (state == UIGestureRecognizerStateEnded || state == UIGestureRecognizerStateCancelled ||
        state == UIGestureRecognizerStateFailed)
        clickMenu(index);
}

void HomeScreenCore::clickMenu(int32_t index) {
    const auto& codes = sortCodes(m_sortCategory);
    // The menu index is checked against the codes of the current kind, since a menu of the other
    // kind may have sent it.
    if (index < 0 || static_cast<size_t>(index) >= codes.size()) return;
    m_categoryId = "";
    auto core = self();
    // Entry 1 is the category entry. It asks for parent categories of type 4 for specials and type
    // 1 for my items. The reply fills m_sortArr and calls onCategories, which opens
    // createSortContent.
    if (index == 1) {
        // The menus stay open: the reply adds the category menu beside them.
        int32_t type = m_sortCategory == 1 ? 4 : 1;
        dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                       [core, type] { core->sendParentCateGoryRequest(type); });
        return;
    }
    // The price entry of my items flips the order on each choice: the first gives asc, the next
    // desc.
    if (m_sortCategory == 0 && index == 2) {
        _priceSelected = !_priceSelected;
        _sequence = _priceSelected ? "asc" : "desc";
    }
    segIndex = codes[static_cast<size_t>(index)];
    reloadStoreList();
    switchPanelNoclick();
}

// Maps the stored sort code back to its entry title. Code 9 maps to the category entry's title. An
// unknown code gives an empty title, so no entry is marked.
std::string HomeScreenCore::oneLevelFromSeg() const {
    switch (intValue(NSUserDefaults::standardUserDefaults().objectForKey("m_sort"))) {
    case 1: return "默认排序";
    case 9: return "按类型";
    case 7: return "按价格";
    case 8: return "按返利";
    case 2: return "按销量";
    case 6: return "按时间";
    case 3: return "按库存";
    default: return "";
    }
}

// Returns the index in m_sortArr of the stored category id, or −1 when none matches. Entry 0 is
// the all-types record that requestSucceeded puts first.
int32_t HomeScreenCore::twoLevelFrom() const {
    std::string stored = storedText("m_categoryId");
    for (size_t i = 0; i < m_sortArr.size(); ++i)
        if (CategoryRecord(m_sortArr[i]).categoryId() == stored) return static_cast<int32_t>(i);
    return -1;
}

// Replaces only an earlier category menu; the sort menu stays open beside it.
void HomeScreenCore::createSortContent() {
    auto container = menuContainer(addSrvOnce, screen(), myTable);
    if (!container) return;
    if (auto old = container->viewWithTag(kCategoryMenuTag)) old->removeFromSuperview();
    bool myItems = m_sortCategory == 0;
    const CGFloat top = addSrvOnce ? 141 : 219, natural = 169;
    const CGFloat room = std::max(3 * kEntryHeight, shownBottomIn(container) - kMenuGap - top);
    const CGFloat height = std::min(room, natural);
    // x 117 = 10 + 107 puts it right of the my items menu; x 96 = 203 − 107 puts it left of the
    // specials menu.
    auto menu = std::make_shared<UIImageView>(CGRectMake(myItems ? 117 : 96, top, kMenuWidth, height));
    menu->setTag(kCategoryMenuTag);
    styleMenuBox(*menu);
    auto categories = recordsOf<CategoryRecord>(&m_sortArr);
    auto scroller = scrollingEntries(*menu, room, natural, categories.size());
    const CGFloat entriesTop = scroller ? 0 : kEntriesTop;
    if (!scroller) {
        // Its entries scroll as they do in a long list.
        scroller = std::make_shared<UIScrollView>(CGRectMake(0, 0, kMenuWidth, height));
        scroller->setBackgroundColor(UIColor::clearColor());
        // Ten categories in a 169-high box give 250 + 16 = 266 of content.
        scroller->setContentSize(CGSizeMake(kMenuWidth, kEntryHeight * static_cast<CGFloat>(categories.size()) + 2 * kEntriesTop));
        menu->addSubview(scroller);
    }
    std::string storedKind = storedText("m_sortCategory");
    // A category is marked only when a kind has been stored.
    int32_t chosen = (storedKind == "1" || storedKind == "2") ? twoLevelFrom() : -1;
    for (size_t i = 0; i < categories.size(); ++i) {
        auto entry = clearButton(CGRectMake(0, entriesTop + kEntryHeight * static_cast<CGFloat>(i), kMenuWidth, kEntryHeight));
        entry->setTag(kCategoryEntryTag + static_cast<long>(i));
        entry->titleLabel()->setFont(UIFont::systemFontOfSize(13));
        entry->setTitle(categories[i].categoryName(), UIControlStateNormal);
        bool isChosen = static_cast<int32_t>(i) == chosen;
        entry->setTitleColor(colorFromHexString(isChosen ? kChosenColour : kEntryColour), UIControlStateNormal);
        entry->setTitleColor(UIColor::blackColor(), UIControlStateHighlighted);
        entry->addTarget(self(), &HomeScreenCore::btnSortContent, UIControlEventTouchUpInside);
        scroller->addSubview(entry);
    }
    container->addSubview(menu);
}

void HomeScreenCore::btnSortContent(const std::shared_ptr<UIButton>& sender) {
    auto category = recordAt<CategoryRecord>(m_sortArr, sender ? sender->tag() - kCategoryEntryTag : -1);
    if (!category) return;
    m_categoryId = category->categoryId();
    // 9 is the category sort code, which oneLevelFromSeg names as the category entry.
    segIndex = 9;
    reloadStoreList();
    switchPanelNoclick();
}

void HomeScreenCore::switchPanel() {
    std::string kind = storedText("m_sortCategory");
    // With no stored kind, the label colours are left as they are.
    if (kindBar_ && (kind == "1" || kind == "2")) {
        auto mine = std::dynamic_pointer_cast<UILabel>(kindBar_->viewWithTag(kMyItemsLabelTag));
        auto specials = std::dynamic_pointer_cast<UILabel>(kindBar_->viewWithTag(kSpecialsLabelTag));
        if (mine) mine->setTextColor(kind == "1" ? colorFromHexString(kChosenColour) : UIColor::blackColor());
        if (specials) specials->setTextColor(kind == "2" ? colorFromHexString(kChosenColour) : UIColor::blackColor());
    }
    switchPanelNoclick();
}

void HomeScreenCore::switchPanelNoclick() {
    // The menus may lie on the list or, while the bar is pinned, on the screen's view.
    std::vector<std::shared_ptr<UIView>> containers = {myTable, tableRecommend_, my_scroll};
    if (auto owner = screen()) containers.push_back(owner->view());
    for (const auto& container : containers) {
        if (!container) continue;
        std::vector<std::shared_ptr<UIView>> menus;
        for (const auto& v : container->subviews())
            if (v->tag() == kClosingLayerTag || v->tag() == kSortMenuTag || v->tag() == kCategoryMenuTag) menus.push_back(v);
        for (const auto& v : menus) v->removeFromSuperview();
    }
}

// ---- Search.

void HomeScreenCore::reloadStoreList() {
    // Resetting to page 1 makes storeListReplied retire comArr and replace it rather than append.
    // The sort, keywords and kind are read now, on the main thread, before the request is sent
    // from the queued block.
    _pageIndex = 1;
    auto core = self();
    int32_t sort = segIndex;
    std::string keywords = search ? search->text() : "";
    bool specials = m_sortCategory == 1;
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [core, sort, keywords, specials] {
        if (specials)
            core->sendSpecialProductListRequest(sort, "1", keywords);
        else
            core->sendSearchRequest(sort, "1", keywords);
    });
}

void HomeScreenCore::btnSearchResultAction() {
    reloadStoreList();
    // A paging scroller is moved to its second page, one screen width across.
    if (config_.pagingScroller && my_scroll) my_scroll->setContentOffset(CGPointMake(screenWidth(), 0), true);
    if (search) search->endEditing(true);
    // From now on, clickShopToShare copies the store record into the snapshot.
    isHasClick = true;
}

void HomeScreenCore::btnClearSearchAction() {
    if (!search) return;
    // A tap with an empty field dismisses the keyboard; a tap with text in it only clears the
    // text.
    if (search->text().empty()) search->endEditing(true);
    search->setText("");
}
