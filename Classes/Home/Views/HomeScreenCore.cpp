/*
 * Builds and runs the home screen, either the full three-panel screen or one of its tabs, with
 * HomeTabConfig flags choosing which parts exist and how they behave. loadView builds everything
 * once: the fonts, the bottom bar, the scroller, and the recommend, store and me panels.
 * updateGroup then switches panels by m_indexSegment (0 recommend, 1 store, 2 me): it shows their
 * views, sets the title and bar items, and schedules each panel's load through later. Requests go
 * out through makeRequest, and replies come back in netRequestFinished and netRequestFailed. Those
 * reset the per-panel delay counters, track the me page's request chain in meChain_, and end
 * pull-to-refresh. The store list filter is saved in user defaults by each list request and read
 * back by initData.
 */
#include "Home/Views/HomeScreenCore.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Foundation/Dispatch.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/NSTimer.h"
#include "Kits/StatusOverlay.h"
#include "Render/FontWarming.h"
#include "Common/Additions/NSDictionary+KQLibraries.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "Common/Service/SoapEnvelope.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UINavigationBar.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITabBarController.h"
#include "Common/Service/Settings/UserSqlList.h"

namespace {

// Written with the rest of the turn's changes when the turn ends, off the main thread.
void storeDefault(const std::string& key, const Json& value) { NSUserDefaults::standardUserDefaults().setObject(value, key); }

// A missing key yields textOrEmpty's result. Callers also treat the literal text "(null)" as
// empty.
std::string storedText(const std::string& key) { return textOrEmpty(NSUserDefaults::standardUserDefaults().objectForKey(key)); }

// The requests are started from "a global queue" block, which runs on a later turn of the main
// run loop; the block keeps the core until it has run.
void later(const std::shared_ptr<HomeScreenCore>& core, void (*step)(HomeScreenCore&)) {
    // step is a plain function pointer, so only captureless lambdas can be passed. The core is
    // captured strongly and is always alive when step runs.
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [core, step] { step(*core); });
}

// The sizes the home screen's lists and bars write in, for its first frames to find them loaded;
// the fonts used before it (the login screen's) are readied with them. The sample's glyphs are
// those of the figures every row shows.
void warmHomeFonts() {
    std::vector<FontSpec> fonts;
    // Regular sizes 10 to 15 and 27, and bold 13 and 17, match the fonts used in the lists and
    // bars.
    for (CGFloat size : {10, 11, 12, 13, 14, 15, 27}) fonts.push_back(UIFont::systemFontOfSize(size)->spec());
    for (CGFloat size : {13, 17}) fonts.push_back(UIFont::boldSystemFontOfSize(size)->spec());
    // The screen scale is passed so the glyphs are prepared at the device's pixel density.
    warmFontsAhead(std::move(fonts), "0123456789.,:%+-\xef\xbf\xa5", UIScreen::mainScreen().scale());
}

}  // namespace

HomeScreenCore::HomeScreenCore(HomeTabConfig config) : config_(std::move(config)) {
    isTable = false;
    // isHasClick starts true. textFieldDidBeginEditing clears it, and a return or the search
    // action sets it again.
    isHasClick = true;
    shareViewIsHide = false;
    // segIndex 1 holds only until loadView's initData reads the stored sort.
    segIndex = 1;
    bool chinese = UserSqlList::shareUserSqlList()->m_language() == 1;
    _arrMySales = chinese ? std::vector<std::string>{"订单管理", "销售统计", "客户管理", "我的银行卡"}
                          : std::vector<std::string>{"Order Management", "Sales Statistics", "Customer Management",
                                                     "My Bank Accounts"};
    _arrSalesPics = {"ic_order.png", "ic_statistics.png", "ic_account.png", "ic_bankcard.png"};
    m_categoryId = "";
    _sequence = "";
    // The starting panel is set here and set again in loadView, just before the first updateGroup.
    m_indexSegment = config_.startPanel;
}

HomeScreenCore::~HomeScreenCore() {
    // The share views are taken out of whatever view holds them, so they do not stay on screen
    // after the core is gone.
    for (const auto& v : {shareViews.shareChildView, shareViews.shareView})
        if (v) v->removeFromSuperview();
    // A retry still scheduled must not outlive the screen.
    cancelRecommendRetry();
}

std::shared_ptr<HomeScreenCore> HomeScreenCore::initWithScreen(const std::shared_ptr<UIViewController>& screen,
                                                               HomeTabConfig config) {
    auto core = std::make_shared<HomeScreenCore>(std::move(config));
    // The core must be created here, and not by the constructor alone, for screen() to find its
    // owner.
    core->screen_ = screen;
    return core;
}

CGFloat HomeScreenCore::screenWidth() const { return UIScreen::mainScreen().bounds().size.width; }

// The full home screen builds its view in viewDidLoad; a tab builds it in loadView and completes it
// in viewDidLoad with its one title.
void HomeScreenCore::loadView() {
    auto owner = screen();
    if (!owner || built_) return;
    built_ = true;
    // Before anything here lays out text or draws: the fonts are warmed, and the lists' pictures
    // read and sized, while the screen is built.
    warmHomeFonts();
    if (config_.buildsRecommendPanel) recommendRowPictures_ = CommodityCell::readPicturesAhead();
    if (config_.buildsStorePanel) storeItemPictures_ = storePageItem::readPicturesAhead();
    // The store record is requested before the views exist, so its reply can arrive while the
    // screen is still being built.
    if (config_.fetchesStoreAtLoad) getStore();
    auto mainView = owner->view();
    mainView->setBackgroundColor(UIColor::whiteColor());
    if (config_.stylesNavigationBar) {
        owner->setEdgesForExtendedLayout(UIRectEdgeNone);
        if (auto nav = owner->navigationController()) {
            // The bar is drawn red by its background picture; items tinted red would vanish on it, on
            // this screen and on every screen pushed over it (a system back item, a "完成").
            nav->navigationBar()->setTintColor(UIColor::whiteColor());
            NSTextAttributes attributes;
            attributes.foregroundColor = UIColor::whiteColor();
            nav->navigationBar()->setTitleTextAttributes(attributes);
        }
    }
    // initData runs before the panels are built and before updateGroup, so the first store-list
    // request uses the saved sort, category and page.
    initData();
    UserSqlList::shareUserSqlList()->setM_bIsLaunched(true);
    if (config_.keepsStoreId) {
        // No record is handed to this screen, so there is no store id to keep yet.
        auto& defaults = NSUserDefaults::standardUserDefaults();
        if (storeInfo && !storeInfo->storeId().empty())
            defaults.setObject(storeInfo->storeId(), "store_id");
        else
            defaults.removeObjectForKey("store_id");
        defaults.synchronize();
    }
    if (config_.ownBottomBar) buildBottomBar(mainView);
    // The scroller must exist before createBody, which sizes the lists from its bounds and may add
    // the store list and the me page to it.
    buildScroller(mainView);
    createBody(mainView);
    attachPullViews();
    isFirstRecommend = true;
    isFirstMyStore = true;
    m_indexSegment = config_.startPanel;
    // updateGroup comes last, when every panel exists. It shows the starting panel and schedules
    // its first load.
    updateGroup();
    // The bottom bar was added before the scroller and the panels, so it is brought back in front
    // of them.
    if (bottomBar) mainView->bringSubviewToFront(bottomBar);
}

void HomeScreenCore::viewDidLoad() {
    loadView();
    // With one title per panel, updateGroup sets the title instead of this fixed one.
    if (config_.titlePerPanel) return;
    if (auto owner = screen()) {
        owner->setTitle(config_.fixedTitle);
        owner->setHidesBottomBarWhenPushed(false);
    }
}

void HomeScreenCore::buildBottomBar(const std::shared_ptr<UIView>& mainView) {
    CGFloat w = screenWidth();
    // The bar is 49 points high at the bottom of the main view. Its flexible top margin keeps it
    // there when the view is resized.
    bottomBar = std::make_shared<UIView>(CGRectMake(0, mainView->frame().size.height - 49, w, 49));
    bottomBar->setBackgroundColor(colorFromHexString("#f9f9f9"));
    bottomBar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    mainView->addSubview(bottomBar);

    struct Cell { const char* caption; CGFloat captionWidth; void (HomeScreenCore::*action)(); };
    const Cell cells[] = {{"商品推荐", 60, &HomeScreenCore::goRecommand},
                          {"我的店铺", 60, &HomeScreenCore::goShop},
                          {"我", 15, &HomeScreenCore::goSale}};
    // Pointers to the members let the loop store each tab's icon and caption buttons.
    std::shared_ptr<UIButton>* icons[] = {&recommendButton_, &myShopButton_, &myselfButton_};
    std::shared_ptr<UIButton>* captions[] = {&m_recommend, &m_shop, &m_sale};
    auto me = self();
    for (int i = 0; i < 3; ++i) {
        auto cell = std::make_shared<UIView>(CGRectMake(i * w / 3, 0, w / 3, 49));
        cell->setBackgroundColor(colorFromHexString("#f9f9f9"));
        bottomBar->addSubview(cell);

        auto icon = UIButton::buttonWithType(UIButtonTypeCustom);
        // Each of the three cells is a third of the width and centres a 20-point icon. On a
        // 375-point screen the cell is 125 points wide and the icon sits at x 52.5.
        icon->setFrame(CGRectMake((w / 3 - 20) / 2, 5, 20, 20));
        icon->addTarget(me, cells[i].action, UIControlEventTouchUpInside);
        cell->addSubview(icon);
        *icons[i] = icon;

        auto caption = UIButton::buttonWithType(UIButtonTypeCustom);
        caption->setFrame(CGRectMake((w / 3 - cells[i].captionWidth) / 2, 34, cells[i].captionWidth, 10));
        caption->setBackgroundColor(UIColor::clearColor());
        caption->titleLabel()->setFont(UIFont::systemFontOfSize(12));
        caption->setTitle(cells[i].caption, UIControlStateNormal);
        // The caption fires the same action as the icon, so both parts of a tab respond.
        caption->addTarget(me, cells[i].action, UIControlEventTouchUpInside);
        cell->addSubview(caption);
        *captions[i] = caption;
    }
}

void HomeScreenCore::buildScroller(const std::shared_ptr<UIView>& mainView) {
    my_scroll = std::make_shared<UIScrollView>(mainView->bounds());
    my_scroll->setBackgroundColor(UIColor::clearColor());
    if (config_.pagingScroller) {
        // Paging mode is three screens wide, one page per panel. A zero content height allows no
        // vertical scroll, and the core as delegate follows swipes in
        // scrollViewDidEndDecelerating.
        my_scroll->setContentSize(CGSizeMake(3 * screenWidth(), 0));
        my_scroll->setDelegate(self());
        my_scroll->setPagingEnabled(true);
    } else {
        // A single-screen scroller does not bounce.
        my_scroll->setBounces(false);
    }
    my_scroll->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    mainView->addSubview(my_scroll);
}

void HomeScreenCore::createBody(const std::shared_ptr<UIView>& mainView) {
    // Each panel is built only when its flag is set, so the row callbacks must cope with lists
    // that do not exist.
    if (config_.buildsRecommendPanel) createRecommendView(mainView);
    if (config_.buildsStorePanel) createMyStoreView(mainView);
    if (config_.buildsMePanel) createMySaleView();
}

// The skeleton of the recommend panel: the list, its header with the carousel and the search field.
void HomeScreenCore::createRecommendView(const std::shared_ptr<UIView>& mainView) {
    CGFloat w = screenWidth();
    // The recommend list goes on the main view, not the scroller, so it does not move with paging.
    // showPanelViews hides or shows it.
    tableRecommend_ = std::make_shared<UITableView>(my_scroll->bounds(), UITableViewStylePlain);
    tableRecommend_->setBackgroundColor(UIColor::clearColor());
    tableRecommend_->setTag(kRecommendTableTag);
    tableRecommend_->setSeparatorColor(UIColor::clearColor());
    tableRecommend_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    mainView->addSubview(tableRecommend_);

    // The carousel's 187-point height matches the page height used by AdImg.
    mainScorllView = CycleScrollView::initWithFrame(CGRectMake(0, 0, w, 187), 5);
    mainScorllView->setBackgroundColor(UIColor::clearColor());
    // The 228-point header holds the 187-point carousel and, below it, the search row at y 192, 30
    // points high.
    headerView_ = std::make_shared<UIView>(CGRectMake(0, 0, w, 228));
    headerView_->setBackgroundColor(colorFromHexString("#f2f2f2"));
    headerView_->addSubview(mainScorllView);
    tableRecommend_->setTableHeaderView(headerView_);

    searchTextField_ = std::make_shared<UITextField>(CGRectMake(0, 192, 240, 30));
    searchTextField_->setBackgroundColor(UIColor::whiteColor());
    searchTextField_->layer()->setCornerRadius(2);
    // The placeholder text comes from the configuration.
    searchTextField_->setPlaceholder(config_.recommendSearchPlaceholder);
    searchTextField_->setFont(UIFont::systemFontOfSize(14));
    searchTextField_->setDelegate(self());
    searchTextField_->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    headerView_->addSubview(searchTextField_);
    buildRecommendPanel();
}

// The skeleton of the store panel: the list, its header and the search field.
void HomeScreenCore::createMyStoreView(const std::shared_ptr<UIView>& mainView) {
    CGFloat w = screenWidth();
    myTable = std::make_shared<UITableView>(my_scroll->bounds(), UITableViewStylePlain);
    myTable->setBackgroundColor(UIColor::clearColor());
    myTable->setShowsVerticalScrollIndicator(false);
    myTable->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // storeListInScroller decides the list's parent. showPanelViews then shows my_scroll together
    // with the store panel.
    if (config_.storeListInScroller) {
        myTable->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
        my_scroll->addSubview(myTable);
    } else {
        myTable->setSeparatorColor(UIColor::clearColor());
        mainView->addSubview(myTable);
    }

    storeHeadView_ = std::make_shared<UIView>(CGRectMake(0, 0, w, 252));
    myTable->setTableHeaderView(storeHeadView_);
    auto searchBackground = std::make_shared<UIImageView>(CGRectMake(10, 219, 243, 31));
    searchBackground->setImage(UIImage::imageNamed("kq_shop_searchbg.png"));
    searchBackground->setUserInteractionEnabled(true);
    storeHeadView_->addSubview(searchBackground);

    search = std::make_shared<UITextField>(CGRectMake(8, 0, 200, 31));
    search->setBackgroundColor(UIColor::clearColor());
    search->setTextColor(UIColor::blackColor());
    search->setFont(UIFont::systemFontOfSize(11));
    search->setPlaceholder("请输入商品关键字");
    search->setDelegate(self());
    // The search text saved by the last list request is restored.
    std::string stored = storedText("m_searchText");
    search->setText(stored == "(null)" ? "" : stored);
    searchBackground->addSubview(search);
    buildStorePanel();
}

// The me page: the scroller's third page (at x 0 in the me tab, whose scroller is one screen).
void HomeScreenCore::createMySaleView() {
    CGRect frame = my_scroll->bounds();
    if (config_.pagingScroller) frame.origin.x += 2 * screenWidth();
    mySalePage = std::make_shared<UIScrollView>(frame);
    mySalePage->setTag(555);
    mySalePage->setBackgroundColor(UIColor::clearColor());
    mySalePage->setContentSize(CGSizeMake(screenWidth(), my_scroll->bounds().size.height));
    mySalePage->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    my_scroll->addSubview(mySalePage);
    buildMePage();
    // On a short screen the entries lie under the bottom bar: the page scrolls down to its lowest
    // view (the bottom picture) and a little past it.
    constexpr CGFloat kBottomMargin = 12;
    CGFloat lowest = 0;
    // The lowest bottom edge among the page's subviews sets the minimum content height. A lowest
    // edge at 700 gives a content height of at least 712.
    for (const auto& v : mySalePage->subviews()) lowest = std::max(lowest, CGRectGetMaxY(v->frame()));
    CGSize content = mySalePage->contentSize();
    content.height = std::max(content.height, lowest + kBottomMargin);
    mySalePage->setContentSize(content);
}

void HomeScreenCore::showMePageScrolls() {
    // This does nothing until the page is in a window, since the measurements below are taken in
    // window coordinates.
    if (!mySalePage || !mySalePage->window()) return;
    const CGFloat seen = shownBottomIn(mySalePage);
    // When every entry lies within the part that is shown, the indicators are left alone.
    if (mePageEntriesBottom() <= seen) return;
    UIEdgeInsets insets = mySalePage->scrollIndicatorInsets();
    // The bottom indicator inset is the covered part. With bounds ending at 667 and the shown part
    // ending at 618, the inset is 49. Flashing the indicators then shows that the page scrolls.
    insets.bottom = std::max<CGFloat>(0, CGRectGetMaxY(mySalePage->bounds()) - seen);
    mySalePage->setScrollIndicatorInsets(insets);
    mySalePage->flashScrollIndicators();
}

CGFloat HomeScreenCore::shownBottomIn(const std::shared_ptr<UIView>& container) const {
    auto owner = screen();
    auto view = owner ? owner->view() : nullptr;
    // When there is nothing to measure, a huge bottom is returned, so the caller treats everything
    // as shown.
    if (!container || !view) return 1e9;
    // The bottom is found in window coordinates, then lowered to the top of any bar that is shown.
    // The result is converted into the container's own coordinates.
    CGFloat bottom = CGRectGetMaxY(view->convertRect(view->bounds(), nullptr));
    auto topOf = [](const std::shared_ptr<UIView>& v) { return CGRectGetMinY(v->convertRect(v->bounds(), nullptr)); };
    if (bottomBar && !bottomBar->isHidden()) bottom = std::min(bottom, topOf(bottomBar));
    // A tab's own root always has the tab bar over its bottom once shown; as the tab appears, the bar
    // may not be shown yet.
    if (auto tabs = owner->tabBarController())
        if (auto bar = tabs->tabBar(); bar && (!bar->isHidden() || !config_.ownBottomBar)) bottom = std::min(bottom, topOf(bar));
    return container->convertPointFromView(CGPointMake(0, bottom), nullptr).y;
}

void HomeScreenCore::initData() {
    auto& defaults = NSUserDefaults::standardUserDefaults();
    // A missing or zero "m_sort" falls back to sort 5.
    segIndex = intValue(defaults.objectForKey("m_sort"));
    if (segIndex == 0) segIndex = 5;
    std::string category = storedText("m_categoryId");
    m_categoryId = category == "(null)" ? "" : category;
    _pageIndex = intValue(defaults.objectForKey("m_pageIndex"));
    int32_t k = intValue(defaults.objectForKey("m_sortCategory"));
    // The category kind is stored plus one, so 0 means nothing was stored. A stored 2 gives kind 1
    // (the specials list), and nothing stored gives 0.
    m_sortCategory = k != 0 ? k - 1 : 0;
}

void HomeScreenCore::goRecommand() {
    // With a fixed panel, the recommend and store choices are ignored. goSale has no such check.
    if (config_.fixedPanel) return;
    // The storekeeper's own choice starts a fresh run of retries.
    recommendFailures_ = 0;
    m_indexSegment = 0;
    updateGroup();
}

void HomeScreenCore::goShop() {
    if (config_.fixedPanel) return;
    m_indexSegment = 1;
    updateGroup();
}

void HomeScreenCore::goSale() {
    m_indexSegment = 2;
    updateGroup();
}

void HomeScreenCore::updateGroup() {
    // Choosing another panel cancels a pending retry of the recommend list.
    if (m_indexSegment != 0) {
        cancelRecommendRetry();
        recommendFailures_ = 0;
    }
    if (search) search->endEditing(true);
    // In paging mode the scroller moves to the chosen page; panel 2 on a 375-point screen scrolls
    // to x 750.
    if (config_.pagingScroller) my_scroll->setContentOffset(CGPointMake(m_indexSegment * screenWidth(), 0));
    showPanelViews();
    if (config_.ownBottomBar) colourBottomBar();
    auto owner = screen();
    if (config_.titlePerPanel && owner) {
        static const char* const titles[] = {"商品推荐", "我的店铺", "我"};
        // The index is clamped, so an out-of-range panel index cannot read past the three titles.
        owner->setTitle(titles[std::clamp(m_indexSegment, 0, 2)]);
        // Both bar items are cleared for every panel. The me panel then adds the settings button
        // back below.
        owner->navigationItem()->setLeftBarButtonItem(nullptr);
        owner->navigationItem()->setRightBarButtonItem(nullptr);
    }
    // The me page carries the settings button, in the tab as on the full screen.
    if (m_indexSegment == 2 && owner) {
        auto more = UIButton::buttonWithType(UIButtonTypeCustom);
        more->setFrame(CGRectMake(0, 0, 20, 20));
        more->setImage(UIImage::imageNamed("icon_setting"), UIControlStateNormal);
        more->addTarget(self(), &HomeScreenCore::btnMoreAction, UIControlEventTouchUpInside);
        owner->navigationItem()->setLeftBarButtonItem(nullptr);
        owner->navigationItem()->setRightBarButtonItem(UIBarButtonItem::initWithCustomView(more));
    }
    // Loading comes after the views are shown. On the me page, the scroll hint then checks the
    // shown layout.
    loadPanelShown();
    if (m_indexSegment == 2) showMePageScrolls();
}

void HomeScreenCore::showPanelViews() {
    auto show = [](const std::shared_ptr<UIView>& v, bool shown) {
        if (v) v->setHidden(!shown);
    };
    bool recommend = m_indexSegment == 0, store = m_indexSegment == 1, me = m_indexSegment == 2;
    show(searchTextField_, recommend);
    show(tableRecommend_, recommend);
    show(headerView_, recommend);
    show(search, store);
    show(myTable, store);
    show(storeHeadView_, store);
    // Pinned on the screen's view, the kind bar goes with its panel.
    show(kindBar_, store);
    // The store tab's list lies in the scroller, which it shows with the list.
    show(my_scroll, me || (store && config_.storeListInScroller));
}

void HomeScreenCore::colourBottomBar() {
    struct Tab { std::shared_ptr<UIButton> icon, caption; const char* base; };
    const Tab tabs[] = {{recommendButton_, m_recommend, "icon_tab_shopping"},
                        {myShopButton_, m_shop, "icon_tab_store"},
                        {myselfButton_, m_sale, "icon_tab_my"}};
    for (int i = 0; i < 3; ++i) {
        bool selected = i == m_indexSegment;
        tabs[i].icon->setImage(UIImage::imageNamed(std::string(tabs[i].base) + (selected ? "_selected" : "_default")),
                               UIControlStateNormal);
        tabs[i].caption->setTitleColor(colorFromHexString(selected ? "#e9395b" : "#c9c9c9"), UIControlStateNormal);
    }
}

void HomeScreenCore::loadPanelShown() {
    switch (m_indexSegment) {
    case 0: {
        if (!config_.buildsRecommendPanel) return;
        bool refresh = storedText("refresh_recommend") == "1";
        // A load is sent on the first show, when "refresh_recommend" is "1", or while
        // delayForRecommend is above 0. The counter goes up with each load and is reset only by a
        // legal reply in netRequestFinished. So returning to the panel retries a load that went
        // unanswered.
        if (isFirstRecommend || delayForRecommend > 0 || refresh) {
            storeDefault("refresh_recommend", "0");
            isFirstRecommend = false;
            ++delayForRecommend;
            // A reload always starts again from page 1.
            recommend_pageIndex = 1;
            later(self(), [](HomeScreenCore& c) { c.sendRecommendProductListRequest("1"); });
        }
        break;
    }
    case 1:
        // In configurations where the store panel does not load on show, its loads come from
        // elsewhere, such as getProduct or selectData.
        if (!config_.buildsStorePanel || !config_.storePanelLoadsOnShow) return;
        if (isFirstMyStore || delayForMyStore > 0) {
            isFirstMyStore = false;
            ++delayForMyStore;
            _pageIndex = 1;
            later(self(), [](HomeScreenCore& c) { c.sendStoreListRequest("1"); });
        }
        break;
    case 2:
        if (!config_.buildsMePanel) return;
        // The me page requests its profit every time it is shown.
        ++delayForMySale;
        later(self(), [](HomeScreenCore& c) { c.sendGetMyProfitRequest(); });
        break;
    default:
        break;
    }
}

void HomeScreenCore::viewWillAppear() {
    // Each appearance allows requests again and clears isRunning.
    _isCanRequest = true;
    isRunning = false;
    if (auto owner = screen())
        if (auto nav = owner->navigationController()) nav->setNavigationBarHidden(false);
    // A me-page chain that stopped on code 40104 or on a failure is restarted from the profit
    // request when the screen reappears.
    if (config_.resumesMeChainOnAppear && meChain_ == MeChain::Interrupted) {
        ++delayForMySale;
        later(self(), [](HomeScreenCore& c) { c.sendGetMyProfitRequest(); });
    }
    if (!config_.reloadsRecommendOnAppear || m_indexSegment != 0) return;
    if (storedText("refresh_recommend") == "1") {
        // Marking the recommend panel as first makes updateGroup's load run from page 1.
        isFirstRecommend = true;
        updateGroup();
        storeDefault("refresh_recommend", "0");
    }
}

void HomeScreenCore::viewDidAppear() {
    if (m_indexSegment == 2) showMePageScrolls();
}

void HomeScreenCore::scrollViewDidEndDecelerating(UIScrollView* scrollView) {
    if (scrollView != my_scroll.get() || config_.fixedPanel) return;
    CGFloat width = scrollView->frame().size.width;
    if (width <= 0) return;
    // Rounds to the nearest page. With a width of 375: x 0 gives floor(−0.5)+1 = 0, x 200 gives
    // floor(0.03)+1 = 1, and x 375 gives floor(0.5)+1 = 1. A zero width returns early, before the
    // division.
    m_indexSegment = static_cast<int32_t>(std::floor((scrollView->contentOffset().x - width / 2) / width)) + 1;
    updateGroup();
}

void HomeScreenCore::getStore() {
    later(self(), [](HomeScreenCore& c) { c.sendGetStoreRequest(); });
}

void HomeScreenCore::getProduct() {
    // Restarts the store list at page 1 with the current sort and search text.
    _pageIndex = 1;
    sendStoreListRequest("1");
}

// The argument is not read. The list reloads from page 1 with sort 6.
void HomeScreenCore::selectData(const std::vector<std::string>&) {
    _pageIndex = 1;
    segIndex = 6;
    sendStoreListRequest("1");
}

void HomeScreenCore::getCard() { m_isBank = true; }

void HomeScreenCore::textFieldDidBeginEditing(const std::shared_ptr<UITextField>&) {
    // Any text field that starts editing hides the view and clears isHasClick.
    hideView();
    isHasClick = false;
}

bool HomeScreenCore::shouldChangeCharactersInRange(const std::shared_ptr<UITextField>&, NSRange, const std::string&) {
    // Every edit is accepted unchanged.
    return true;
}

bool HomeScreenCore::textFieldShouldReturn(const std::shared_ptr<UITextField>&) {
    if (search) search->endEditing(true);
    if (searchTextField_) searchTextField_->endEditing(true);
    isHasClick = true;
    return true;
}

std::string HomeScreenCore::storeSearchText() const { return search ? search->text() : ""; }

std::shared_ptr<NetWebServiceRequest> HomeScreenCore::makeRequest(const std::string& operation, int64_t tag,
                                                                   const Json* parameters) {
    // A missing parameter object is sent as JSON null.
    return startServiceRequest(operation, tag, parameters ? *parameters : Json(nullptr));
}

void HomeScreenCore::sendGetStoreRequest() {
    // Only one store-record request is kept. A new one cancels the one before it.
    if (storeRequest_) storeRequest_->cancel();
    storeRequest_ = makeRequest("GetStore", kGetStoreTag, nullptr);
}

void HomeScreenCore::sendStoreListRequest(const std::string& page) {
    // Category kind 1 uses the specials list; every other kind uses the keyword search.
    if (m_sortCategory == 1)
        sendSpecialProductListRequest(segIndex, page, storeSearchText());
    else
        sendSearchRequest(segIndex, page, storeSearchText());
}

namespace {

// The list filter, kept for the next start.
void storeListFilter(int32_t sortCategory, int32_t sort, const std::string& categoryId, const std::string& page,
                     const std::string& keywords) {
    storeDefault("m_sortCategory", std::to_string(sortCategory + 1));
    storeDefault("m_sort", std::to_string(sort));
    storeDefault("m_categoryId", categoryId);
    storeDefault("m_pageIndex", page);
    storeDefault("m_searchText", keywords);
}

}  // namespace

void HomeScreenCore::sendSearchRequest(int32_t sort, const std::string& page, const std::string& keywords) {
    // The search, the specials list and the profit request share the running-request slot. Each
    // goes through clearRequest before setting its own request there.
    clearRequest();
    // Only the search request sends "sequence"; both list requests send the category only when one
    // is chosen.
    Json parameters = {{"sort", std::to_string(sort)}, {"pageindex", page}, {"keywords", keywords}, {"sequence", _sequence}};
    if (!m_categoryId.empty()) parameters["categoryId"] = m_categoryId;
    storeListFilter(m_sortCategory, sort, m_categoryId, page, keywords);
    // The filter is saved before the request starts, so onListFilterStored sees the values just
    // written.
    if (onListFilterStored) onListFilterStored();
    setRunningRequest(makeRequest("GetStoreProductListV2", kStoreListTag, &parameters));
}

void HomeScreenCore::sendSpecialProductListRequest(int32_t sort, const std::string& page, const std::string& keywords) {
    clearRequest();
    Json parameters = {{"sort", std::to_string(sort)}, {"pageindex", page}, {"keywords", keywords}};
    if (!m_categoryId.empty()) parameters["categoryId"] = m_categoryId;
    storeListFilter(m_sortCategory, sort, m_categoryId, page, keywords);
    if (onListFilterStored) onListFilterStored();
    setRunningRequest(makeRequest("GetSpecialsProductList", kSpecialsListTag, &parameters));
}

// Held in its own slot: the store record's chain (the first store-list page) must not cancel it.
void HomeScreenCore::sendRecommendProductListRequest(const std::string& page) {
    Json parameters = {{"pageindex", page}};
    // The old request is moved out first, so when it is cancelled the slot already holds the new
    // one.
    auto previous = std::move(recommendRequest_);
    recommendRequest_ = makeRequest("todayRecommed", kRecommendTag, &parameters);
    if (previous) previous->cancel();
}

void HomeScreenCore::sendGetMyProfitRequest() {
    // The chain is marked running before its first request is sent.
    meChain_ = MeChain::Running;
    clearRequest();
    setRunningRequest(makeRequest("myProfit", kMyProfitTag, nullptr));
}

void HomeScreenCore::netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request, const std::string& result,
                                        const std::string& responseData) {
    const int64_t tag = request->tag();
    // The product-library picker shows the status overlay while its products are added.
    if (tag == kStoreListTag) StatusOverlay::hide();
    if (request == addRequest_) addRequest_.reset();
    // Any answer that is read at all means the panels' last loads have been heard.
    auto* reading = NetWebServiceRequest::answerBeingRead(responseData);
    std::string ownText;
    // The text is taken from the answer being read when there is one. Otherwise it is read from
    // the raw data into ownText, which keeps it alive for the check.
    const bool illegal = isIllegalRequestReply(reading ? reading->text : (ownText = replyText(responseData)));
    if (!illegal) delayForRecommend = delayForMyStore = delayForMySale = 0;
    // The answer being read is exposed for the duration of the kit's handling, and the outer value
    // is restored afterwards, so nested replies keep their own.
    NetWebServiceRequest::AnswerReading* outer = std::exchange(answerBeingRead_, reading);
    ServiceRequestKit::netRequestFinished(request, result, responseData);
    answerBeingRead_ = outer;
    const int64_t code = illegal ? 0 : resultCodeOf(responseData);
    // Code 200 keeps the chain running until the sales-order reply, which ends it as Done. 40104
    // marks it Interrupted, which viewWillAppear can resume. Any other code marks it Refused. An
    // illegal reply leaves the chain unchanged.
    if (!illegal)
        meChainStep(tag, code == 200 ? (tag == kSalesOrderTag ? MeChain::Done : MeChain::Running)
                         : code == 40104 ? MeChain::Interrupted
                                         : MeChain::Refused);
    // The kit's re-verification, renewal and way back to login are failures of the list too: its
    // pull view ends.
    if ((illegal || code == 40104 || code == 40105) &&
        (tag == kStoreListTag || tag == kSpecialsListTag || tag == kRecommendTag))
        endRefreshing();
}

void HomeScreenCore::netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError&) {
    // After a failure, the recommend and store panels load again on their next show.
    isFirstMyStore = true;
    isFirstRecommend = true;
    if (request == addRequest_) addRequest_.reset();
    if (config_.failureDismissesStatusOverlay) StatusOverlay::hide();
    // A failed me-page request leaves the chain Interrupted, ready to resume on the next
    // appearance.
    meChainStep(request ? request->tag() : 0, MeChain::Interrupted);
    // A pull view whose request failed does not spin on until some later reply.
    const int64_t tag = request ? request->tag() : 0;
    if (tag == kStoreListTag || tag == kSpecialsListTag || tag == kRecommendTag) endRefreshing();
}

void HomeScreenCore::meChainStep(int64_t tag, MeChain state) {
    // Only the three me-page requests move the chain; replies to any other tag leave it unchanged.
    if (tag == kMyProfitTag || tag == kBankCardTag || tag == kSalesOrderTag) meChain_ = state;
}
