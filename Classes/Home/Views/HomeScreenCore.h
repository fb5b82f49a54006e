#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "Home/Views/CommodityCell.h"
#include "Home/Views/CycleScrollView.h"
#include "Store/EditProductViewController.h"
#include "Store/EditShopViewController.h"
#include "Home/Share/MySheetView.h"
#include "Home/Views/storePageItem.h"
#include "Foundation/NSValues.h"
#include "Common/Service/HomeRecords.h"
#include "Home/Views/HomeTabConfig.h"
#include "Kits/PullRefreshView.h"
#include "Store/SelectCommodityViewController.h"
#include "Common/Service/ServiceRequestKit.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIViewController.h"

class NSTimer;
class UIImageView;

// The storekeeper's home screen, shared by the full home screen and the three tab roots: its
// state, the order of building, the bottom bar, switching panels with the first load of each,
// showing again, reports from other screens, the search fields and the list requests. The screen
// that owns it forwards its view's life to it; what differs between the four is the HomeTabConfig.
class InfoWebViewController;

class HomeScreenCore : public NSObject,
                       public ServiceRequestKit,
                       public UITableViewDataSource,
                       public UITableViewDelegate,
                       public UITextFieldDelegate,
                       public CommodityCellDelegate,
                       public storePageItemDelegate,
                       public MySheetViewDelegate,
                       public GetStoreDataDelegate,
                       public GetProductDataDelegate,
                       public FinishDelegate {
public:
    static constexpr int64_t kGetStoreTag = 253;
    static constexpr int64_t kMyProfitTag = 1062;
    static constexpr int64_t kStoreListTag = 2510;
    static constexpr int64_t kSpecialsListTag = 2511;
    static constexpr int64_t kRecommendTag = 2512;
    static constexpr long kRecommendTableTag = 64;

    // The core of `screen`, which keeps it; the screen is held weakly.
    static std::shared_ptr<HomeScreenCore> initWithScreen(const std::shared_ptr<UIViewController>& screen,
                                                          HomeTabConfig config);
    explicit HomeScreenCore(HomeTabConfig config);
    // A share panel laid on the window and a pending retry leave with the screen.
    ~HomeScreenCore() override;

    const HomeTabConfig& config() const { return config_; }

    // The screen's view life: a tab builds its view in loadView, the full screen in viewDidLoad.
    void loadView();
    void viewDidLoad();
    void viewWillAppear();
    void viewDidAppear();

    void initData();
    void goRecommand();
    void goShop();
    void goSale();
    void updateGroup();

    // Reports from other screens.
    void getStore() override;
    void getProduct() override;
    void selectData(const std::vector<std::string>& productIds) override;
    void getCard();

    // Senders.
    void sendGetStoreRequest();
    void sendSearchRequest(int32_t sort, const std::string& page, const std::string& keywords);
    void sendSpecialProductListRequest(int32_t sort, const std::string& page, const std::string& keywords);
    void sendRecommendProductListRequest(const std::string& page);
    void sendGetMyProfitRequest();
    // The store list of the current kind with segIndex, `page` and the store search text.
    void sendStoreListRequest(const std::string& page);
    // The store-record request runs beside runningRequest, so no other request cancels its chain.
    const std::shared_ptr<NetWebServiceRequest>& storeRequest() const { return storeRequest_; }

    // UIScrollViewDelegate
    void scrollViewDidEndDecelerating(UIScrollView* scrollView) override;
    // UITextFieldDelegate
    void textFieldDidBeginEditing(const std::shared_ptr<UITextField>& textField) override;
    bool shouldChangeCharactersInRange(const std::shared_ptr<UITextField>& textField, NSRange range,
                                       const std::string& replacementString) override;
    bool textFieldShouldReturn(const std::shared_ptr<UITextField>& textField) override;
    // NetWebServiceRequestDelegate
    void netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request, const std::string& result,
                            const std::string& responseData) override;
    void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError& error) override;
    void netRequestStarted(const std::shared_ptr<NetWebServiceRequest>& request) override {}
    // The home screen's replies leave the app-wide overlay alone.
    bool hidesOverlayOnReply(int64_t tag) const override { return false; }
    // The lists whose first page is kept in the user defaults as it came.
    bool sharesResult(int64_t tag) const override {
        return tag == kRecommendTag || tag == kStoreListTag || tag == kSpecialsListTag;
    }

    // ---- State (the screen's fields).
    std::optional<StoreInfo> storeInfo;
    int32_t m_indexSegment = 0;
    bool isFirstRecommend = false;
    bool isFirstMyStore = false;
    int32_t delayForRecommend = 0, delayForMyStore = 0, delayForMySale = 0;
    bool _isCanRequest = false;
    bool m_isBank = false;
    bool isRunning = false;
    bool isHasClick = true;
    bool isTable = false;
    bool shareViewIsHide = false;
    Json recommend_arr = Json::array();
    Json recommend_activities = Json::array();
    Json comArr = Json::array();
    Json m_sortArr = Json::array();
    Json m_profitArr = Json::array();
    std::vector<std::string> _arrMySales, _arrSalesPics;
    int32_t m_sortCategory = 0;
    int32_t segIndex = 1;
    std::string m_categoryId;
    int32_t _pageIndex = 0;
    std::string _sequence;
    int32_t recommend_pageIndex = 0;

    // ---- Views.
    std::shared_ptr<UIScrollView> my_scroll;
    std::shared_ptr<UIView> bottomBar;
    std::shared_ptr<UIButton> recommendButton_, myShopButton_, myselfButton_;
    std::shared_ptr<UIButton> m_recommend, m_shop, m_sale;
    std::shared_ptr<UITableView> tableRecommend_;
    std::vector<std::shared_ptr<UIImage>> recommendRowPictures_;  // read ahead for its rows, kept with it
    std::shared_ptr<UIView> headerView_;
    std::shared_ptr<UITextField> searchTextField_;
    std::shared_ptr<CycleScrollView> mainScorllView;
    std::shared_ptr<UITableView> myTable;
    std::vector<std::shared_ptr<UIImage>> storeItemPictures_;  // read ahead for its items, kept with it
    std::shared_ptr<UIView> storeHeadView_;
    std::shared_ptr<UITextField> search;
    std::shared_ptr<UIScrollView> mySalePage;

    // ==== Replies, paging and failure recovery (HomeScreenReplies.cpp) ====
    static constexpr int64_t kAddProductsTag = 1060;
    static constexpr int64_t kCategoryTag = 1061;
    static constexpr int64_t kBankCardTag = 1130;
    static constexpr int64_t kSalesOrderTag = 1150;
    static constexpr int64_t kDeleteProductTag = 2520;
    static constexpr size_t kStorePageSize = 20;
    static constexpr size_t kRecommendPageSize = 27;
    // Automatic retries of the recommend list after failed replies in a row.
    static constexpr int kRecommendRetryLimit = 5;

    // Senders of the replies' chains; the panels call them too. Ids travel as the service's text.
    void sendGetProfitRequest();
    void sendGetSalesOrderRequest();
    void sendParentCateGoryRequest(int32_t type);
    void sendAddProductsRequest(const std::string& productIds);
    void sendDeleteRequest(const std::string& productId);
    // True from an AddProducts request until its reply or failure (the add buttons ignore taps meanwhile).
    bool addProductsPending() const { return addRequest_ != nullptr; }
    // The recommend list is held apart from runningRequest so a store-list chain does not cancel it.
    const std::shared_ptr<NetWebServiceRequest>& recommendRequest() const { return recommendRequest_; }

    void refreshMyTable();
    void recommendFailed();
    // Where the me page's chain (summary, card, rank) stands. It stops for good when it is done or
    // refused; a failed exchange or a renewed token interrupts it.
    enum class MeChain { NotStarted, Running, Done, Refused, Interrupted };
    MeChain meChain() const { return meChain_; }
    // The chain's state after an answer of `tag` (ignored for tags outside the chain).
    void meChainStep(int64_t tag, MeChain state);
    MeChain meChain_ = MeChain::NotStarted;
    // The retry scheduled after a failed recommend reply, if any.
    bool recommendRetryScheduled() const { return recommendRetry_ != nullptr; }
    int recommendFailuresInARow() const { return recommendFailures_; }

    // Pull views: index 0 on the store list, index 1 on the recommend list.
    std::shared_ptr<PullRefreshHeader> _header[2];
    std::shared_ptr<PullRefreshFooter> _footer[2];
    std::shared_ptr<PullRefreshView> refreshBaseView;
    void refreshViewBeginRefreshing(const std::shared_ptr<PullRefreshView>& refreshView);

    std::optional<BankInfo> _dictBank;
    std::optional<SalesRankSummary> salesRank;
    // "%0.1f%%" of the beaten share, kept within 0..100.
    std::string defeatText;

    // What the replies ask of the panels. Each panel sets the ones it shows; unset ones are skipped.
    std::function<void()> onStoreRecord;       // store header: name (the logo is loaded here)
    std::function<void()> onActivities;        // AdImg: the carousel from recommend_activities
    std::function<void()> onCategories;        // createSortContent: the menu from m_sortArr
    std::function<void()> onListFilterStored;  // switchPanel: the kind labels' colours
    std::function<void()> onProfit;            // me panel: rebate total from m_profitArr
    std::function<void()> onSalesRank;         // me panel: defeatText
    // Replies of tags the other sections own (logout 108, GetIntegralList 2540): code and result.
    std::map<int64_t, std::function<void(int64_t code, const Json& result)>> replyHandlers;
    // Store logo view, set by the store panel; the GetStore reply loads the logo into it.
    std::shared_ptr<UIImageView> storeLogoView;

    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestOtherCode(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;

    // The replies' own state and steps (used only by the core's files).
    void attachPullViews();
    void endRefreshing();
    void cancelRecommendRetry();
    void storeListReplied(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result);
    void recommendReplied(const Json& result);
    void showCachedRecommendLists();
    void listFailed(int64_t tag, const Json& result);
    void addProductReplied(bool added);
    std::shared_ptr<NetWebServiceRequest> recommendRequest_, addRequest_;
    std::shared_ptr<NSTimer> recommendRetry_;
    int recommendFailures_ = 0;
    // The answer being reported to this screen, whose lists the replies take instead of copying.
    NetWebServiceRequest::AnswerReading* answerBeingRead_ = nullptr;
    std::string addingProductIds_;
    std::shared_ptr<PullRefreshViewDelegate> pullDelegate_;
    // ==== end of replies ====

    // ==== Recommend and store panels (HomeRecommendPanel.cpp, HomeStorePanel.cpp) ====
    // The product page of a row or tile, from its own record and the share picture at hand.
    std::shared_ptr<InfoWebViewController> productPageFor(const ProductRecord& product) const;
    // The product editor of the tile in the share snapshot (a long press, the tile menu's "编辑").
    std::shared_ptr<EditProductViewController> productEditorFromSnapshot();
    static constexpr long kKindBarTag = 6019;
    static constexpr long kMyItemsLabelTag = 140508;
    static constexpr long kSpecialsLabelTag = 140509;
    static constexpr long kKindArrowTag = 1;
    static constexpr long kClosingLayerTag = 100;
    static constexpr long kSortMenuTag = 101;
    static constexpr long kSortEntryTag = 102;
    static constexpr long kCategoryMenuTag = 10100;
    static constexpr long kCategoryEntryTag = 20100;
    static constexpr long kShopAddTag = 807, kShopGroupsTag = 808, kShopViewTag = 809, kShopShareTag = 810;
    static constexpr CGFloat kRecommendRowHeight = 148;
    static constexpr CGFloat kStoreRowHeight = 230;
    // Content offset of the store list past which the kind bar is pinned.
    static constexpr CGFloat kPinOffset = 182.5;

    std::string selectProId;
    bool _priceSelected = false;
    std::vector<std::string> arrMenus;
    bool addSrvOnce = false;
    std::shared_ptr<UIImageView> shopImageView;
    std::shared_ptr<UILabel> storeNameLabel_;
    std::shared_ptr<UIView> kindBar_;

    // Recommend panel: completes what createRecommendView starts.
    void buildRecommendPanel();
    void AdImg();
    void tapAdsAction(int32_t index);
    void btnRecommendSearchResultAction();
    void btnMailAction();
    std::shared_ptr<UITableViewCell> cellforRecommend(UITableView* tableView, const NSIndexPathRef& indexPath);
    void btnRecommendShare(int64_t cellTag) override;
    void btnRecommendAdd(int64_t cellTag) override;
    // An add is queued or under way: the add buttons wait for its answer.
    bool isAddingProduct() const;
    // An add tapped whose request has not been started yet.
    bool addQueued_ = false;

    // Store panel: completes what createMyStoreView starts.
    void buildStorePanel();
    // The store name of storeInfo into the header (and storeName); again after each new store record.
    void showStoreName();
    void goToDetailOfShop();
    void editMyStore();
    void onEnterOneView();
    void btnMenuShop(const std::shared_ptr<UIButton>& sender);
    std::shared_ptr<UITableViewCell> cellforMyStore(UITableView* tableView, const NSIndexPathRef& indexPath);
    void onClickCategory(const std::shared_ptr<UIGestureRecognizer>& sender);
    void updateTableUsedBySort();
    void longPressGesture(const std::shared_ptr<UIGestureRecognizer>& sender);
    int32_t choseByPoint(CGPoint point) const;
    void updateMenusUIByIndex(int32_t index, const std::shared_ptr<UIView>& menu);
    void clickMenu(int32_t index);
    std::string oneLevelFromSeg() const;
    // The category menu from m_sortArr (on the GetParentCateGory reply).
    void createSortContent();
    int32_t twoLevelFrom() const;
    void btnSortContent(const std::shared_ptr<UIButton>& sender);
    // An entry of a sort menu too long for the screen, which scrolls instead of tracking a press.
    void btnSortEntry(const std::shared_ptr<UIButton>& sender);
    // Kind labels back to the stored kind; the menus close.
    void switchPanel();
    void switchPanelNoclick();
    void btnSearchResultAction();
    void btnClearSearchAction();
    // Page 1 of the current kind's list with segIndex and the search text.
    void reloadStoreList();
    void btnStorePageShare(int32_t cellTag) override;
    void btnStorePageDelete(int32_t cellTag) override;
    void btnStorePageClick(int32_t cellTag) override;
    void btnStorePageLongPress(int32_t cellTag) override;

    // UITableViewDataSource, UITableViewDelegate (both lists).
    int64_t numberOfRowsInSection(UITableView* tableView, int64_t section) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) override;
    CGFloat heightForRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) override;
    void didSelectRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) override;
    void scrollViewDidScroll(UIScrollView* scrollView) override;
    // ==== end of panels ====

    // ==== Me panel and sharing (HomeMePanel.cpp, HomeSharing.cpp) ====
    static constexpr int64_t kLogoutTag = 108;
    static constexpr int64_t kIntegralListTag = 2540;
    // The me page's labels; the myProfit and GetSalesOrder replies write their texts.
    std::shared_ptr<UILabel> rankNmuberlabel, m_lbl_defeat;
    // Builds the me page's contents into mySalePage (called at the end of createMySaleView).
    void buildMePage();
    // Where the four entries' captions end, in the page.
    static CGFloat mePageEntriesBottom();
    // The me page's figures (the replies' onProfit and onSalesRank): the rebate total of m_profitArr
    // with its "(点击查看明细)" note (tag 822), defeatText with "的小伙伴" (tag 821).
    void showRebateTotal();
    void showBeatenShare();
    void btnMyProfit(const std::shared_ptr<UIButton>& sender);
    void btnMySales(const std::shared_ptr<UIButton>& sender);
    void onEnterOrder();
    void onEnterSell();
    void onEnterClient();
    void bingBankCard();
    void btnMenuMore(const std::shared_ptr<UIButton>& sender);
    void switchPanelMore();
    void outLogin();
    void sendLogoutRequest();
    // Logout requests still waiting for their reply; they outlive the screen that sent them.
    static size_t logoutsInFlight();
    // The storekeeper's answer to the logout question (0 = "退出登录").
    void logoutAnswered(long buttonIndex);
    // Code 200 of a logout reply.
    void logoutSucceeded(const Json& result);
    // The bank-card alert's answer (tag 1122, index 1 opens the bank-card screen).
    void meAlertAnswered(long tag, long buttonIndex);
    // Pushes a screen of the me panel with the bottom bar hidden.
    void pushFromMePanel(const std::shared_ptr<UIViewController>& target);

    // Share entry points of the panels' buttons; rows and tiles share their own record.
    // Recommended row `index` (recommend_arr): product snapshot, then the panel.
    void onClickShopShare(int32_t index);
    // Store tile `index` (comArr): product snapshot, then the panel.
    void onTableShare(int64_t index);
    // Store header: store snapshot (also before the header's other buttons and the logo tap).
    void clickShopToShare();
    // Product snapshot of row cell_index of the recommended list (true) or the store list (false).
    void clickMyTableToShare(bool recommended);
    // Opens the share panel over its transparent layer with the snapshot as it stands.
    void onClickShopShare();
    void onClickShareHide();
    // MySheetViewDelegate
    void hideView() override;
    void hideViewShop() override;
    void openWenxinView() override;
    void openFirendsView() override;
    void openQQWeiBoView() override;
    void openSinaWeiBoView() override;
    void openQQZoneView() override;
    void openMessageView() override;
    void openQQView() override;
    void openRenRenView() override;
    void goShareByIndex(int32_t index);
    bool checkQQ();
    // The loyalty-point options; tag 2540.
    void getIntegralListRequest();
    // Code 200 of a GetIntegralList reply.
    void integralListSucceeded(const Json& result);
    // For the recommend list's reply (code 200): fetches the options once per appearance.
    void integralListAfterRecommend();
    // The text-message composer with `body`, this screen answering it.
    void presentMessageComposer(const std::string& body);
    void messageComposeFinished(int result);
    // The text of a product post.
    std::string shareIntegral() const;
    // The options request is held apart from runningRequest: fetching them must not cancel the
    // store-list chain that the store record's reply started.
    std::shared_ptr<NetWebServiceRequest> integralRequest_;
    // The share panel's views (layer, holder, panel).
    MySheetShareViews shareViews;
    std::shared_ptr<MySheetView> m_sheetView() const { return shareViews.m_sheetView; }

    // The share snapshot: the product or store last chosen for sharing or opening.
    int32_t cell_index = 0;
    bool copyDataIsYes = false;
    int32_t shareType = 0;
    std::string discountUrl, discountPicPath, discountContent, productName, productPrice, productEditPrice;
    std::string addTime, productId, storeName, storeWeiXinHao, storeUrl;
    int32_t sellNum = 0, kuNum = 0;
    float _fRebates = 0;
    std::shared_ptr<UIImage> discountImg, storeImg;
    Json _IntegralArr = Json::array();
    // The alert, action-sheet, bank-card and composer delegates of the me panel and sharing.
    struct MeDelegates;
    std::shared_ptr<MeDelegates> meDelegates_;
    // ==== end of me panel and sharing ====

    // ==== Loyalty points and row menus (HomePointsPopup.cpp, HomeRowMenus.cpp) ====
    static constexpr int64_t kProductShareTag = 256;
    // The chosen row of the points popup; none means the first.
    std::optional<int64_t> _indexPath;
    // The network last chosen for the product in the open share panel (0: none since it opened).
    int32_t _indexShared = 0;
    // The `flage` of the row whose menu is open (0: not in the store).
    int32_t m_flage = 0;
    std::shared_ptr<UIView> screenViewIntegral, middleViewIntegral, screenView, middleView;
    std::shared_ptr<UITableView> _integralTable;
    void openIntegralView() override { showIntegralAlert(); }
    void openIntegralDes() override { btn2Clicked(); }
    void showIntegralAlert();
    void imageViewControllerBigAnimationIntegral();
    void imageViewControllerSmallAnimationIntegral();
    void btn1Clicked();
    void btn2Clicked();
    void btn3Clicked();
    void startShareWithIntegral();
    std::shared_ptr<UITableViewCell> cellforIntegral(UITableView* tableView, const NSIndexPathRef& indexPath);
    void onDelete();
    void addProtocolAlertView();
    void imageViewControllerBigAnimation();
    void imageViewControllerSmallAnimation();
    void confirmBtnClicked();
    // The whole points of `option` for the snapshot's rebate (0 below one point).
    int32_t pointsOf(const Json& option) const;
    // The option of `_indexPath`, else the first; none without options.
    const Json* chosenOption() const;
    // AddProductShare for option `row` of `_IntegralArr`; its reply posts to `_indexShared`.
    void addProductShareRequest(int64_t row);
    std::string shareStoreId() const;
    const std::shared_ptr<NetWebServiceRequest>& shareRequest() const { return shareRequest_; }
    std::shared_ptr<NetWebServiceRequest> shareRequest_;
    // A recommended row's menu (details, share or add) and a store tile's menu.
    void btnRecommendAction(int64_t cellTag);
    void btnMenuRecommend(const std::shared_ptr<UIButton>& sender);
    void btnOperateAction(int32_t cellTag);
    void btnMenu(const std::shared_ptr<UIButton>& sender);
    // ==== end of points and menus ====

private:
    std::shared_ptr<UIViewController> screen() const { return screen_.lock(); }
    std::shared_ptr<HomeScreenCore> self() { return std::static_pointer_cast<HomeScreenCore>(shared_from_this()); }
    CGFloat screenWidth() const;
    void buildBottomBar(const std::shared_ptr<UIView>& mainView);
    void buildScroller(const std::shared_ptr<UIView>& mainView);
    void createBody(const std::shared_ptr<UIView>& mainView);
    void createRecommendView(const std::shared_ptr<UIView>& mainView);
    void createMyStoreView(const std::shared_ptr<UIView>& mainView);
    void createMySaleView();
    // On a short screen, where the me page's entries lie under the bottom bar, its scroll indicator
    // says so as the page appears.
    void showMePageScrolls();
    // How far down a view of `container` is seen, in its coordinates: the bottom of the screen's view,
    // or the top of the tab bar or of the screen's own bottom bar over it.
    CGFloat shownBottomIn(const std::shared_ptr<UIView>& container) const;
    void showPanelViews();
    void colourBottomBar();
    void loadPanelShown();
    std::string storeSearchText() const;
    // Builds, starts and returns one request of the screen with this delegate.
    std::shared_ptr<NetWebServiceRequest> makeRequest(const std::string& operation, int64_t tag, const Json* parameters);
    void btnMoreAction();

    HomeTabConfig config_;
    bool built_ = false;
    std::weak_ptr<UIViewController> screen_;
    std::shared_ptr<NetWebServiceRequest> storeRequest_;
};
