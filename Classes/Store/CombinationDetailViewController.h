#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include "Common/Additions/Screen/BaseViewController_iPhone.h"
#include "Store/CombinationCommon.h"
#include "Store/CombinationDetailItem.h"
#include "Kits/MFMessageComposeViewController.h"
#include "Home/Share/MySheetView.h"
#include "Store/ProductGroupRecord.h"
#include "Common/Service/ServiceRequestKit.h"
#include "UIKit/UIImage.h"

// One product group of the store: its products as tiles, two a row, then the add tile while the
// group holds fewer than a group may. It works on the list's own record: a product removed here
// (the group saved at once) is gone from the list too. The right bar button shares the group.
class CombinationDetailViewController : public BaseViewController_iPhone,
                                        public ServiceRequestKit,
                                        public UITableViewDataSource,
                                        public groups::GroupGridDelegate,
                                        public ComDetailItemDelegate,
                                        public MySheetViewDelegate,
                                        public MFMessageComposeViewControllerDelegate {
public:
    static constexpr int64_t kEditGroupTag = 148130;
    // The part of a group a removal keeps.
    static constexpr size_t kFewestProducts = 2;

    static std::shared_ptr<CombinationDetailViewController> init() {
        return std::make_shared<CombinationDetailViewController>();
    }

    // What the list hands over.
    void setM_title(const std::string& title) { m_title = title; }
    void setM_comGroupId(int32_t groupId) { m_comGroupId = groupId; }
    void setComArr(const ProductList& list) { comArr = list; }
    void setDic_share(const ProductGroupRecord& record) { dic_share = record; }
    std::string m_title;
    int32_t m_comGroupId = 0;
    ProductList comArr = std::make_shared<Json>(Json::array());
    std::optional<ProductGroupRecord> dic_share;

    int64_t maxProductCount_ = 0;
    bool isAdded = false;
    std::shared_ptr<UIView> contentView;
    std::shared_ptr<UIScrollView> my_scroll;
    std::shared_ptr<UITableView> myTable;

    void viewDidLoad() override;
    void sendGroupLimitRequest();
    // The add marker at the end while the group is below its limit (a limit of 0 or less: none).
    void isShowAdd();
    void createBody();
    void btnBackAction();
    // The products' ids, the add marker left out, joined with ",".
    std::string getAllIds() const;

    // Tiles.
    void btnComDetailClick(int64_t cellTag) override;
    void btnComDetailAdd(int64_t cellTag) override;
    void btnComDetailDelete(int64_t cellTag) override;
    void sendEditStoreProductGroupRequest(int64_t index);
    // The limit request and a change while they run, each in a slot of its own, so that neither
    // (nor a token renewal) cancels the other and every removal hears its answer.
    const std::shared_ptr<NetWebServiceRequest>& limitRequest() const { return limitRequest_; }
    const std::shared_ptr<NetWebServiceRequest>& changeRequest() const { return changeRequest_; }
    // A removal sent and not yet answered.
    bool removalPending() const { return pendingRemoval_.has_value(); }

    // Replies.
    void netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request, const std::string& result,
                            const std::string& responseData) override;
    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    bool hidesOverlayOnReply(int64_t tag) const override { return tag != groups::kGroupLimitTag; }
    void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError& error) override;

    // The grid.
    int64_t numberOfRowsInSection(UITableView* tableView, int64_t section) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) override;
    std::shared_ptr<UITableViewCell> cellforMyStore(UITableView* tableView, const NSIndexPathRef& indexPath);

    // ---- Sharing the group.
    std::string discounTitle, discountUrl, discounThumbnails;
    std::shared_ptr<UIImage> discountImg;
    int32_t shareType = 0;
    MySheetShareViews shareViews;
    std::shared_ptr<MySheetView> m_sheetView() const { return shareViews.m_sheetView; }

    void btnShareAction();
    void btnCombinationShare();
    void createShareData();
    void onClickShopShare();
    void onClickShareHide();
    // Where the panel's holder comes to rest in a host of that height: by screen height, system
    // version and language, its targets within the host.
    static CGRect sharePanelFrame(CGFloat hostHeight);
    void openWenxinView() override;
    void openFirendsView() override;
    void openQQWeiBoView() override;
    void openSinaWeiBoView() override;
    void openQQZoneView() override;
    void openQQView() override;
    void openRenRenView() override;
    void openMessageView() override;
    // Target `index` of the screens' numbering, with the group's title and page; the panel stays up,
    // another target can be chosen at once.
    void postTo(int32_t index);
    bool checkQQ();
    void didFinishWithResult(const std::shared_ptr<MFMessageComposeViewController>& controller,
                             MessageComposeResult result) override;

private:
    struct Removal {
        Json entry;
        size_t index;
    };
    // The product at a tile's index, nullptr for the add marker or an index outside the list.
    const Json* productAt(int64_t index) const;
    void putBackRemoval();

    std::shared_ptr<NetWebServiceRequest> limitRequest_, changeRequest_;
    std::optional<Removal> pendingRemoval_;
};
