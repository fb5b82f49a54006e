/*
 * Declares the picker that pages through a product library, lets the user mark products and passes
 * their ids on. Commodity holds one library record with every value as a string. The controller
 * keeps the filter state (sort, sequence, brand and catalogue ids, keywords, page index), the
 * products loaded so far in comArr and the chosen ids in selectArr. Each product tile reports
 * badge taps through commodityItemDelegate. List requests and the add request run in separate
 * slots, and request tags tell their replies apart. FinishDelegate is the outward callback, held
 * weakly.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include "Common/Additions/Screen/BaseViewController_iPhone.h"
#include "Foundation/NSValues.h"
#include "Kits/PullRefreshView.h"
#include "Common/Service/ServiceRequestKit.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITextField.h"
#include "Store/commodityItem.h"

// Told once products were added to the store from the picker.
class FinishDelegate {
public:
    virtual ~FinishDelegate() = default;
    // The empty default body means a delegate that does not override it hears nothing.
    virtual void selectData(const std::vector<std::string>& productIds) {}
};

// One product of the library, its twelve keys as texts.
class Commodity : public NSObject {
public:
    // Every field is a std::string, so price, sales and stock must be parsed before any
    // arithmetic.
    static std::shared_ptr<Commodity> fromRecord(const Json& record);
    std::string comId, comName, comPrice, imageUrl, comUrl, comDescription, comSales, comStock, addTime,
        comBusinessName, comCategoryName, comSortId;
};

// The product-library picker: pages of the company's library by sort, brand, category and keyword;
// the chosen products go into the store with AddProducts.
class SelectCommodityViewController : public BaseViewController_iPhone,
                                      public ServiceRequestKit,
                                      public UITableViewDataSource,
                                      public UITableViewDelegate,
                                      public UITextFieldDelegate,
                                      public UIAlertViewDelegate,
                                      public commodityItemDelegate,
                                      public PullRefreshViewDelegate {
public:
    // Request tags, int64_t like the tags taken by sendListRequest and hidesOverlayOnReply, so
    // that each reply can be matched to its kind of request.
    static constexpr int64_t kPageTag = 1050;
    static constexpr int64_t kAddTag = 1060;
    static constexpr int64_t kBusinessTag = 1070;
    static constexpr int64_t kCategoryTag = 1080;
    // Rows asked for per page; with _pageIndex counting from 1, page n covers items 27(n-1)+1 to
    // 27n, so page 3 holds items 55 to 81.
    static constexpr size_t kPageSize = 27;
    // Sort buttons all reach sortAction, which gets the pressed button, so its tag is what
    // identifies the chosen sort.
    static constexpr long kFirstSortTag = 810, kPriceSortTag = 812;
    static constexpr long kCategoryButtonTag = 140508, kBrandButtonTag = 140509;
    static constexpr long kBottomBarTag = 8120, kGoTopTag = 814;
    // Tag pairs for createMenu(leftTag, rightTag): 62/63 for the brand menu and 64/65 for the
    // category menu; menuTable and reloadMenuTable look the tables up by these tags.
    static constexpr long kBrandLeftTag = 62, kBrandRightTag = 63, kCategoryLeftTag = 64, kCategoryRightTag = 65;

    static std::shared_ptr<SelectCommodityViewController> init();
    SelectCommodityViewController();
    ~SelectCommodityViewController() override;

    // Held weakly: delegate() returns null once its owner is gone, so every caller must check it
    // before use.
    void setDelegate(const std::shared_ptr<FinishDelegate>& d) { delegate_ = d; }
    std::shared_ptr<FinishDelegate> delegate() const { return delegate_.lock(); }
    // This only stores the keyword; no request is sent from here.
    void set_strKeywrods(const std::string& keywords) { _strKeywrods = keywords; }

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;

    // ---- State.
    int32_t shopId = 0;
    // Pages are numbered from 1, not 0.
    int32_t _pageIndex = 1;
    int32_t _sort = 0;
    // Sort direction as the text sent with the request; it starts as "desc".
    std::string _sequence = "desc";
    std::string _strJgid, _strCatalogueid, _strKeywrods;
    // Products from every page loaded so far, in the order their pages arrived.
    std::vector<std::shared_ptr<Commodity>> comArr;
    // Ids of the marked products, the same strings that the tiles report through
    // commodityDotPress.
    std::vector<std::string> selectArr;
    bool isSelectAll = false;
    std::string selectProId;
    bool _bOnlybussiness = false, _bOnlycatagary = false;
    // Brands and categories each have two levels: a directory array and a subdirectory array for
    // the entry picked above it.
    Json _arr_brands_directories = Json::array();
    Json _arr_brands_subdirectories = Json::array();
    Json _arr_categories_directories = Json::array();
    Json _arr_categories_subdirectories = Json::array();
    // Empty until a row index has been stored.
    std::optional<int64_t> _indexPath;
    std::shared_ptr<PullRefreshView> refreshBaseView;

    // ---- Views.
    std::shared_ptr<UITableView> BigScroll;
    // Pull-to-refresh parts for the list: the header on top and the footer below for further
    // pages.
    std::shared_ptr<PullRefreshHeader> header;
    std::shared_ptr<PullRefreshFooter> footer;
    std::shared_ptr<UILabel> topLabel_1;
    std::shared_ptr<UITextField> search;
    std::shared_ptr<UIButton> body_button;
    std::shared_ptr<UIView> _brands_view, _all_categories_view;

    // ---- Actions.
    void sendGetProductsRequest();
    void sortAction(const std::shared_ptr<UIButton>& sender);
    void onClickCategory(const std::shared_ptr<UIButton>& sender);
    void remove_category_down();
    void btnSearchResultAction();
    void btnClearSearchAction();
    void selectAllCommodity();
    void onChange2();
    void goTop();
    void btnBackToShop();
    void backView();

    // The library lists beside the page requests, so a sort during them does not end them.
    const std::shared_ptr<NetWebServiceRequest>& listRequest() const { return listRequest_; }
    // The add request runs in a slot of its own; "确 定" waits for its answer.
    const std::shared_ptr<NetWebServiceRequest>& addRequest() const { return addRequest_; }

    // commodityItemDelegate
    void commodityDotPress(bool flag, const std::string& strId) override;
    void commodityIsPressed(const std::string& strProductUrl) override;
    // PullRefreshViewDelegate
    void refreshViewBeginRefreshing(const std::shared_ptr<PullRefreshView>& refreshView) override;
    // UITableViewDataSource, UITableViewDelegate
    int64_t numberOfRowsInSection(UITableView* tableView, int64_t section) override;
    // One data source and delegate serve the product table and the brand and category menu tables;
    // the tableView argument tells them apart, and menuCell builds the menu rows.
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) override;
    CGFloat heightForRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) override;
    void didSelectRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) override;
    // UITextFieldDelegate
    bool textFieldShouldReturn(const std::shared_ptr<UITextField>& textField) override;
    // UIAlertViewDelegate
    void clickedButtonAtIndex(const std::shared_ptr<UIAlertView>& alertView, long buttonIndex) override;
    // NetWebServiceRequestDelegate
    void netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request, const std::string& result,
                            const std::string& responseData) override;
    void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError& error) override;
    // Answers false for every tag, whatever kind of request replied.
    bool hidesOverlayOnReply(int64_t tag) const override { return false; }
    // The three possible outcomes of a parsed reply: accepted, refused, or any other result code.
    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestOtherCode(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;

private:
    // A shared pointer to this controller, for views and requests that take their target or
    // delegate as a shared pointer.
    std::shared_ptr<SelectCommodityViewController> self();
    void createBottomBar();
    void createTable();
    void createBody();
    void createGoTop();
    // Builds a two-column menu whose tables carry the given tags.
    std::shared_ptr<UIView> createMenu(long leftTag, long rightTag);
    void showCount();
    void endRefreshing();
    // Page 1 of the current filter, the list emptied (its rows stay until the reply redraws them).
    void reloadFromFirstPage();
    // A single sender for the page, brand and category lists; the tag chooses how the reply is
    // handled.
    void sendListRequest(const std::string& operation, int64_t tag);
    void pageReplied(const Json& result);
    void businessReplied(const Json& result);
    void categoryReplied(const Json& result);
    void addReplied(bool added);
    void chooseBrand(int64_t row);
    void chooseCategory(int64_t row);
    void chooseSubCategory(int64_t row);
    std::shared_ptr<UITableViewCell> menuCell(UITableView* tableView, int64_t row);
    std::shared_ptr<UITableView> menuTable(long tag) const;
    void reloadMenuTable(long tag);

    // Weak, so the picker never keeps the screen that receives selectData alive.
    std::weak_ptr<FinishDelegate> delegate_;
    // Two slots, so a list reply and an add reply can be pending at once without one replacing the
    // other.
    std::shared_ptr<NetWebServiceRequest> listRequest_, addRequest_;
    std::shared_ptr<UIButton> categoryButton_;
};
