#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "CommodityCell.h"
#include "CycleScrollView.h"
#include "MySheetView.h"
#include "storePageItem.h"
#include "Foundation/NSValues.h"
#include "HomeRecords.h"
#include "HomeTabConfig.h"
#include "ServiceRequestKit.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITextField.h"
#include "UIKit/UIViewController.h"

// The storekeeper's home screen, shared by the full home screen and the three tab roots: its
// state, the order of building, the bottom bar, switching panels with the first load of each,
// showing again, reports from other screens, the search fields and the list requests. The screen
// that owns it forwards its view's life to it; what differs between the four is the HomeTabConfig.
class HomeScreenCore : public NSObject,
                       public ServiceRequestKit,
                       public UITableViewDelegate,
                       public UITextFieldDelegate,
                       public CommodityCellDelegate,
                       public storePageItemDelegate,
                       public MySheetViewDelegate {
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

    const HomeTabConfig& config() const { return config_; }

    // The screen's view life.
    void viewDidLoad();
    void viewWillAppear();

    void initData();
    void goRecommand();
    void goShop();
    void goSale();
    void updateGroup();

    // Reports from other screens.
    void getStore();
    void getProduct();
    void selectData(const std::vector<std::string>& productIds);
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
    std::shared_ptr<UIView> headerView_;
    std::shared_ptr<UITextField> searchTextField_;
    std::shared_ptr<CycleScrollView> mainScorllView;
    std::shared_ptr<UITableView> myTable;
    std::shared_ptr<UIView> storeHeadView_;
    std::shared_ptr<UITextField> search;
    std::shared_ptr<UIScrollView> mySalePage;

    // ==== Replies, paging and failure recovery (HomeScreenReplies.cpp) ====
    // ==== end of replies ====

    // ==== Recommend and store panels (HomeRecommendPanel.cpp, HomeStorePanel.cpp) ====
    // ==== end of panels ====

    // ==== Me panel and sharing (HomeMePanel.cpp, HomeSharing.cpp) ====
    // ==== end of me panel and sharing ====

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
    void showPanelViews();
    void colourBottomBar();
    void loadPanelShown();
    std::string storeSearchText() const;
    // Builds, starts and returns one request of the screen with this delegate.
    std::shared_ptr<NetWebServiceRequest> makeRequest(const std::string& operation, int64_t tag, const Json* parameters);
    void btnMoreAction();

    HomeTabConfig config_;
    std::weak_ptr<UIViewController> screen_;
    std::shared_ptr<NetWebServiceRequest> storeRequest_;
};
