#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>
#include "Common/Additions/Screen/BaseViewController_iPhone.h"
#include "Store/CombinationCommon.h"
#include "Store/CombinationItem.h"
#include "Store/ProductGroupRecord.h"
#include "Common/Service/ServiceRequestKit.h"

// The store's product groups as tiles, two a row, and the add tile that opens the group editor.
// A tile opens the group's detail; its delete corner deletes the group at once.
class CombinationViewController : public BaseViewController_iPhone,
                                  public ServiceRequestKit,
                                  public UITableViewDataSource,
                                  public groups::GroupGridDelegate,
                                  public CombinationItemDelegate {
public:
    static constexpr int64_t kGroupListTag = 8110;
    static constexpr int64_t kDeleteGroupTag = 8111;

    // Writes combine_update "1": the first showing loads the groups.
    CombinationViewController();
    static std::shared_ptr<CombinationViewController> init() { return std::make_shared<CombinationViewController>(); }

    // The groups in reply order, then the add marker (an entry without a record).
    std::vector<std::optional<ProductGroupRecord>> comArr;
    int64_t comIndex = 0;
    int64_t maxGroupCount_ = 0;
    // The products a group may hold; a group with that many is full. 0 until the limit is known.
    int64_t maxProductInGroup_ = 0;
    std::shared_ptr<UIView> contentView;
    std::shared_ptr<UIScrollView> my_scroll;
    std::shared_ptr<UITableView> myTable;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void btnBackAction();

    void sendGroupListRequest();
    void sendDeleteGroupRequest(int32_t groupId);
    // The limit request while it runs, beside the running request.
    const std::shared_ptr<NetWebServiceRequest>& limitRequest() const { return limitRequest_; }

    // Tiles.
    void btnCombinationClick(int64_t cellTag) override;
    void btnCombinationAdd(int64_t cellTag) override;
    void btnCombinationDelete(int64_t cellTag) override;

    // Replies.
    void netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request, const std::string& result,
                            const std::string& responseData) override;
    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestOtherCode(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    bool hidesOverlayOnReply(int64_t tag) const override { return tag != groups::kGroupLimitTag; }
    // A delete's answer is shown whatever its code, before the code is acted on.
    bool showsEveryReplyMessage(int64_t tag) const override { return tag == kDeleteGroupTag; }
    void showAlert(const std::string& message) override;
    void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError& error) override;

    // The grid.
    int64_t numberOfRowsInSection(UITableView* tableView, int64_t section) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) override;

    // The record of a group entry, nullptr for the add marker or an index outside the list.
    const ProductGroupRecord* groupAt(int64_t index) const;
    size_t groupCount() const;

private:
    void fillTile(CombinationItem& item, const ProductGroupRecord& group) const;
    void showGroups(const Json* groups);

    std::shared_ptr<NetWebServiceRequest> limitRequest_;
};
