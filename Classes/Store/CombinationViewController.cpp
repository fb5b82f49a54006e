/*
 * Lists the store's product groups as a two-column grid of tiles. Each group's record is held as
 * an optional in comArr, with one empty entry at the end standing for the add tile. The group list
 * is refetched whenever the screen appears while the "combine_update" default reads as 1; the
 * constructor sets that value and the detail screen overwrites it. A tap on a group pushes the
 * detail with the group's own product list. A delete erases the tile only on success, and the
 * limit reply sets the per-group cap that marks tiles full.
 */
#include "Store/CombinationViewController.h"

#include "Store/CombinationDataViewController.h"
#include "Store/CombinationDetailViewController.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "Kits/RemoteImage.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIImage.h"
#include "UIKit/UINavigationController.h"

namespace {

void postNotification(const char* name) { NSNotificationCenter::defaultCenter().postNotificationName(name); }

// The strip's small pictures and their dividers: the layout differs with an even or odd number of groups.
struct StripGeometry {
    CGRect picture, divider;
    UIViewContentMode mode;
};
// k is the picture's place in the strip, counting from 0. For an even count, k of 0 and 1 put
// pictures at x 12 and 58, with dividers at x 53 and 99. For an odd count, the pictures sit at 12
// and 57 and the dividers at 51 and 97.
StripGeometry stripGeometry(bool evenGroups, CGFloat k) {
    if (evenGroups)
        return {CGRectMake(12 + 46 * k, 5, 36, 33), CGRectMake(53 + 46 * k, 10, 0.5, 23), UIViewContentModeScaleToFill};
    return {CGRectMake(12 + 45 * k, 0, 35, 35), CGRectMake(51 + 46 * k, 7, 0.5, 23), UIViewContentModeScaleAspectFit};
}

}  // namespace

CombinationViewController::CombinationViewController() {
    auto& defaults = NSUserDefaults::standardUserDefaults();
    // The value is stored as soon as the screen is built, so its first viewWillAppear fetches the
    // list.
    defaults.setObject("1", "combine_update");
    defaults.synchronize();
}

void CombinationViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    auto grid = groups::addGroupPage(*this);
    contentView = grid.contentView;
    my_scroll = grid.my_scroll;
    limitRequest_ = groups::sendGroupLimitRequest(*this);
    setTitle("组合商品");
    backButtonWithSelector(&CombinationViewController::btnBackAction);
    auto self = sharedAs<CombinationViewController>();
    // The table is laid out at a fixed width of 320 points.
    groups::addGroupTable(grid, 320, self, self);
    myTable = grid.myTable;
    // The grid starts with no tiles, not even the add tile, until showGroups runs for a list reply
    // or refusal.
    comArr.clear();
}

void CombinationViewController::viewWillAppear(bool animated) {
    BaseViewController_iPhone::viewWillAppear(animated);
    // Until the detail says otherwise, every showing asks for the groups again.
    if (intValue(NSUserDefaults::standardUserDefaults().objectForKey("combine_update")) == 1) sendGroupListRequest();
    else myTable->reloadData();
}

void CombinationViewController::btnBackAction() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// ---- Requests.

void CombinationViewController::sendGroupListRequest() {
    postNotification("HUD_SHOW_NOTIFICATION");
    setRunningRequest(startServiceRequest("GetStoreProductGroupList", kGroupListTag, Json()));
}

void CombinationViewController::sendDeleteGroupRequest(int32_t groupId) {
    postNotification("HUD_SHOW_NOTIFICATION");
    setRunningRequest(startServiceRequest("DeleteStoreProductGroup", kDeleteGroupTag, Json{{"groupId", std::to_string(groupId)}}));
}

// ---- Tiles.

const ProductGroupRecord* CombinationViewController::groupAt(int64_t index) const {
    if (index < 0 || static_cast<uint64_t>(index) >= comArr.size()) return nullptr;
    const auto& entry = comArr[static_cast<size_t>(index)];
    // The empty entry is the add tile, which is not a group.
    return entry ? &*entry : nullptr;
}

// This counts real groups, leaving out the add tile's empty entry. fillTile picks the strip layout
// from the parity of this count.
size_t CombinationViewController::groupCount() const {
    size_t n = 0;
    for (const auto& entry : comArr)
        if (entry) ++n;
    return n;
}

void CombinationViewController::btnCombinationClick(int64_t cellTag) {
    const ProductGroupRecord* group = groupAt(cellTag);
    if (!group) return;
    auto detail = CombinationDetailViewController::init();
    detail->setM_title(group->title());
    detail->setM_comGroupId(group->groupIdValue());
    // The group's own list: what the detail removes is gone here too.
    detail->setComArr(group->product());
    detail->setDic_share(*group);
    detail->setHidesBottomBarWhenPushed(true);
    if (auto nav = navigationController()) nav->pushViewController(detail, true);
}

// A new group: the service refuses one too many when it is saved.
void CombinationViewController::btnCombinationAdd(int64_t) {
    auto editor = CombinationDataViewController::initWithNibName();
    editor->setM_combination(1);
    editor->setM_title("");
    editor->setM_comGroupId(0);
    editor->setM_productIds("");
    editor->setHidesBottomBarWhenPushed(true);
    if (auto nav = navigationController()) nav->pushViewController(editor, true);
}

// No question is asked before a group goes.
void CombinationViewController::btnCombinationDelete(int64_t cellTag) {
    const ProductGroupRecord* group = groupAt(cellTag);
    if (!group) return;
    // The index is kept for the reply, which erases the tile only if a group still sits there.
    comIndex = cellTag;
    sendDeleteGroupRequest(group->groupIdValue());
}

// ---- Replies.

void CombinationViewController::netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request,
                                                   const std::string& result, const std::string& responseData) {
    if (request == limitRequest_) limitRequest_.reset();
    ServiceRequestKit::netRequestFinished(request, result, responseData);
}

void CombinationViewController::showAlert(const std::string& message) { showMessageAlert(message); }

void CombinationViewController::showGroups(const Json* groups) {
    comArr.clear();
    if (groups && groups->is_array())
        for (const Json& group : *groups) comArr.emplace_back(ProductGroupRecord(group));
    // The add tile always ends the list, even when the groups are missing or not an array. So a
    // refusal or another code still leaves a grid with an add tile.
    comArr.emplace_back(std::nullopt);
    myTable->reloadData();
}

void CombinationViewController::requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    switch (request->tag()) {
    case kGroupListTag:
        showGroups(valueForKeyPath(result, "data.productGroup"));
        break;
    case kDeleteGroupTag:
        // The list may have been replaced since the delete was sent, so groupAt checks that a
        // group is still at comIndex before the erase.
        if (groupAt(comIndex)) {
            comArr.erase(comArr.begin() + comIndex);
            myTable->reloadData();
        }
        break;
    case groups::kGroupLimitTag:
        // Both caps come from the same reply; only maxProductInGroup_ feeds the tiles here.
        maxGroupCount_ = longLongValue(valueForKeyPath(result, "data.max_product_group_count"));
        maxProductInGroup_ = longLongValue(valueForKeyPath(result, "data.max_product_in_group"));
        // Tiles drawn before the limit was known learn now whether they are full.
        myTable->reloadData();
        break;
    default:
        break;
    }
}

void CombinationViewController::requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    ServiceRequestKit::requestRefused(request, result);
    // After the base class reacts, a refused list is redrawn as the add tile alone.
    if (request->tag() == kGroupListTag) showGroups(nullptr);
}

void CombinationViewController::requestOtherCode(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    // Only list replies are handled here; other tags with other codes are ignored.
    if (request->tag() != kGroupListTag) return;
    showMessageAlert(textOrEmpty(valueForKey(result, "message")));
    showGroups(nullptr);
}

void CombinationViewController::netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError&) {
    if (request == limitRequest_) limitRequest_.reset();
    // A failure of any tag hides the overlay and shows the timeout alert, and the grid stays as it
    // was.
    postNotification("HUD_HIDDEN_NOTIFICATION");
    groups::timeoutAlert();
}

// ---- The grid.

int64_t CombinationViewController::numberOfRowsInSection(UITableView*, int64_t) { return groups::rowsFor(comArr.size()); }

std::shared_ptr<UITableViewCell> CombinationViewController::cellForRowAtIndexPath(UITableView* tableView,
                                                                                  const NSIndexPathRef& indexPath) {
    auto cell = groups::freshRow(tableView);
    auto self = sharedAs<CombinationViewController>();
    // Row r draws entries 2r and 2r+1 while they exist. With 3 entries, row 1 draws only entry 2,
    // the add tile.
    for (int64_t k = indexPath->row() * 2; k < indexPath->row() * 2 + 2 && k < static_cast<int64_t>(comArr.size()); ++k) {
        auto item = CombinationItem::initWithFrame(groups::tileFrame(k));
        item->cellTag = k;
        item->setDelegate(self);
        item->setBackgroundColor(UIColor::clearColor());
        cell->contentView()->addSubview(item);
        if (const ProductGroupRecord* group = groupAt(k)) fillTile(*item, *group);
        else item->isAdd = true;
        item->updateCommodityCell();
    }
    return cell;
}

void CombinationViewController::fillTile(CombinationItem& item, const ProductGroupRecord& group) const {
    item.comName->setText(group.title());
    std::vector<const Json*> products;
    // Markers are skipped so the cover and strip show only real products.
    for (const Json& entry : *group.product())
        if (!isAddMarker(entry)) products.push_back(&entry);
    if (!products.empty()) {
        auto placeholder = UIImage::imageNamed("icon_shopping_default");
        setRemoteImage(item.comImageVIew, productText(*products.front(), "productImage"), placeholder);
        const bool evenGroups = groupCount() % 2 == 0;
        for (size_t j = 1; j < products.size(); ++j) {
            // The first product is the cover, so the strip's place k is j - 1.
            const StripGeometry g = stripGeometry(evenGroups, static_cast<CGFloat>(j - 1));
            auto picture = std::make_shared<UIImageView>(g.picture);
            picture->setContentMode(g.mode);
            picture->setBackgroundColor(UIColor::clearColor());
            setRemoteImage(picture, productText(*products[j], "productImage"), placeholder);
            item.smallScroll->addSubview(picture);
            auto divider = std::make_shared<UIView>(g.divider);
            divider->setBackgroundColor(colorFromHexString("#e1e1e1"));
            // The last picture has no divider after it.
            divider->setHidden(j + 1 == products.size());
            item.smallScroll->addSubview(divider);
        }
    }
    // Full against the products a group may hold; no tile is full before the limit is known.
    item.isMaxCount = maxProductInGroup_ > 0 && static_cast<int64_t>(products.size()) >= maxProductInGroup_;
    if (item.isMaxCount)
        item.smallScroll->setContentSize(
            CGSizeMake(static_cast<CGFloat>(products.size()) * 45 - 33, item.smallScroll->frame().size.height));
    item.ScrollIndicator->setHidden(!item.isMaxCount);
}
