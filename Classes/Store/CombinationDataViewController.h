/*
 * Declares the controller that lists the store's own products for picking and saves the picked set
 * as a product group. The opener fills in the combination, group id, title, joined ids and product
 * records through the setters. The listing state (page, sort, sort order, category and the search
 * field) feeds sendSearchRequest. Replies come back through the request delegate overrides, with
 * private handlers for list, category and save replies. Chosen ids are kept as text in combineArr,
 * beside small pictures in the bar's scroll view, and a save keeps its request in saveRequest_
 * apart from listing requests.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "Common/Additions/Screen/BaseViewController_iPhone.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSValues.h"
#include "Kits/PullRefreshView.h"
#include "Common/Service/ServiceRequestKit.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "UIKit/UITextField.h"
#include "Store/commodityItem.h"

// The product group editor: the store's own products, 20 a page, by sort, category and keyword;
// two to five of them are chosen into a bar of small pictures and saved as a new group or as the
// new name and products of an existing one.
class CombinationDataViewController : public BaseViewController_iPhone,
                                      public ServiceRequestKit,
                                      public PullRefreshViewDelegate,
                                      public UITextFieldDelegate,
                                      public commodityItemDelegate {
public:
    // These four tags are int64_t, the type of the tag that hidesOverlayOnReply and saveReplied
    // take, while the view tags from kFirstSortTag on are long.
    static constexpr int64_t kListTag = 2510;
    static constexpr int64_t kCategoryTag = 1061;
    static constexpr int64_t kAddGroupTag = 148120;
    static constexpr int64_t kEditGroupTag = 148130;
    // Both limits are size_t, so they compare directly with vector sizes such as combineArr.size()
    // or _arr_all_Commodities.size() without a cast.
    static constexpr size_t kPageSize = 20;
    static constexpr size_t kMaxChosen = 5;
    static constexpr long kFirstSortTag = 810;
    static constexpr long kCategoryButtonTag = 140508;
    static constexpr long kEmptyLabelTag = 985;
    static constexpr long kSortMenuTag = 10100, kSortLayerTag = 10101, kFirstSortEntryTag = 20100;
    static constexpr long kTapLayerTag = 200, kBarTag = 212, kNameFieldTag = 213, kSmallScrollTag = 814;
    static constexpr CGFloat kBarHeight = 121;
    static constexpr CGFloat kSmallStep = 73;

    static std::shared_ptr<CombinationDataViewController> initWithNibName();
    CombinationDataViewController();
    ~CombinationDataViewController() override;

    // ---- What the opener hands over.
    void setM_combination(int32_t combination) { m_combination_ = combination; }
    int32_t m_combination() const { return m_combination_; }
    // 0: a new group.
    void setM_comGroupId(int32_t groupId) { m_comGroupId_ = groupId; }
    int32_t m_comGroupId() const { return m_comGroupId_; }
    void setM_title(const std::string& title) { m_title_ = title; }
    const std::string& m_title() const { return m_title_; }
    // The group's product ids joined with ",".
    void setM_productIds(const std::string& ids) { m_productIds_ = ids; }
    const std::string& m_productIds() const { return m_productIds_; }
    // The group's ProductRecords, in group order.
    void setArrProducts(const Json& products) { arrProducts_ = products; }
    const Json& arrProducts() const { return arrProducts_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // ---- The listing.
    Json comArr = Json::array();
    // segIndex is int64_t like the sort parameter of sendSearchRequest, and paging starts at 1;
    // that call takes the page as text, so _pageIndex has to be turned into a string where it is
    // passed.
    int64_t segIndex = 1;
    int32_t _pageIndex = 1;
    std::string _sequence = "desc";
    std::string m_categoryId;
    Json m_sortArr = Json::array();
    std::vector<std::shared_ptr<commodityItem>> _arr_all_Commodities;
    std::shared_ptr<UITextField> search;
    std::shared_ptr<UIScrollView> BigScroll;
    std::shared_ptr<PullRefreshHeader> header;
    std::shared_ptr<PullRefreshFooter> footer;
    std::shared_ptr<PullRefreshView> refreshBaseView;

    // ---- The choice and the bar.
    std::vector<std::string> combineArr;
    // Small pictures for the choice, held in a vector of their own beside the ids in combineArr.
    std::vector<std::shared_ptr<UIImageView>> combineSmallArr;
    std::shared_ptr<UIScrollView> smallScroll;
    std::shared_ptr<UIView> bar;
    std::shared_ptr<UITextField> nameField;
    std::shared_ptr<UIButton> tapLayer;
    bool isCallAddProduct = false;

    // A save runs in a slot of its own, so a listing request does not cancel it; "确 定" waits for it.
    const std::shared_ptr<NetWebServiceRequest>& saveRequest() const { return saveRequest_; }

    void updateGroup();
    void sendSearchRequest(int64_t sort, const std::string& page, const std::string& keywords);
    void sortAction(const std::shared_ptr<UIButton>& sender);
    void onClickCategory(const std::shared_ptr<UIButton>& sender);
    void sendParentCateGoryRequest(int32_t kind);
    void createSortContent();
    void btnSortContent(const std::shared_ptr<UIButton>& sender);
    void removeSortView();
    void btnSearchResultAction();
    void addScrollView(int64_t count);
    void changeItemButtonBg();
    void backbuttonAction();

    bool hasChose(const std::string& productId) const;
    void removeIcon(const std::shared_ptr<UIGestureRecognizer>& recognizer);
    void updateviewOfSmallScroll();
    void combineAction();
    void sendAddStoreProductGroupRequest();
    void sendEditStoreProductGroupRequest();
    void btnBackToShop();
    void keyboardWillShow(const NSNotification& note);
    void keyboardWillHide(const NSNotification& note);
    // The keyboard frame, duration and curve come in as plain values, so this move does not depend
    // on a notification object being at hand.
    void containerViewUpAnimation(CGRect keyboardFrame, double duration, int curve);
    void switchPanel();
    // The small picture of a chosen product, found by its id text.
    std::shared_ptr<UIImageView> smallPictureFor(const std::string& productId) const;

    // commodityItemDelegate
    void commodityIsPressed(const std::string& strProductUrl) override;
    void commodityIsCombined(int32_t nIndex, const std::string& strId) override;
    // PullRefreshViewDelegate
    void refreshViewBeginRefreshing(const std::shared_ptr<PullRefreshView>& refreshView) override;
    // UITextFieldDelegate
    bool textFieldShouldReturn(const std::shared_ptr<UITextField>& textField) override;
    // NetWebServiceRequestDelegate
    void netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request, const std::string& result,
                            const std::string& responseData) override;
    void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError& error) override;
    // Returns false for every tag, so no reply to any request passes this check.
    bool hidesOverlayOnReply(int64_t tag) const override { return false; }
    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;

private:
    std::shared_ptr<CombinationDataViewController> self();
    void createBody();
    void changeUI();
    void endRefreshing();
    // Page 1 of the current sort, category and keywords, the list emptied.
    void reloadFromFirstPage();
    void listReplied(const Json& result);
    void categoryReplied(const Json& result);
    void saveReplied(int64_t tag, const Json& result);
    std::shared_ptr<UIImageView> makeSmallPicture(const Json& product);
    std::string joinedChoice() const;
    void lowerBar();

    // Defaults when the opener sets nothing: combination 1, group id 0 (a new group), an empty
    // title and id text, and an empty Json array of products.
    int32_t m_combination_ = 1;
    int32_t m_comGroupId_ = 0;
    std::string m_title_, m_productIds_;
    Json arrProducts_ = Json::array();
    // Empty until a save is sent; saveRequest() returns it by const reference, so a caller shares
    // ownership only if it copies the pointer.
    std::shared_ptr<NetWebServiceRequest> saveRequest_;
};
