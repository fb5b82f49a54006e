/*
 * Shows one product group as a two-column grid of tiles and lets the user open, edit or remove its
 * products. It works on the ProductList the list screen hands over, so a removal shows there too.
 * A removal is optimistic: the product is taken out and recorded in pendingRemoval_, and the edit
 * request is sent with the remaining ids. A successful reply clears the record and keeps the
 * removal; a refused or failed one puts the product back at its old index. Every limit or edit
 * success ends in isShowAdd, which keeps one add marker at the end while the group is below its
 * limit.
 */
#include "Store/CombinationDetailViewController.h"

#include "Store/CombinationDataViewController.h"
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "Information/InfoWebViewController.h"
#include "Kits/RemoteImage.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIBarButtonItem.h"
#include "UIKit/UIColor.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"

namespace {

void postNotification(const char* name) { NSNotificationCenter::defaultCenter().postNotificationName(name); }

}  // namespace

void CombinationDetailViewController::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    // addGroupPage builds the scroll and content views that createBody later puts the table on, so
    // it has to run before createBody.
    auto grid = groups::addGroupPage(*this);
    contentView = grid.contentView;
    my_scroll = grid.my_scroll;
    sendGroupLimitRequest();

    setTitle(m_title);
    backButtonWithSelector(&CombinationDetailViewController::btnBackAction);
    auto image = UIImage::imageNamed("icon_nav_share");
    auto share = UIButton::buttonWithType(UIButtonTypeCustom);
    const CGSize size = image ? image->size() : CGSizeZero;
    share->setFrame(CGRectMake(0, 0, size.width, size.height));
    share->setImage(image, UIControlStateNormal);
    share->setExclusiveTouch(true);
    share->addTarget(sharedAs<CombinationDetailViewController>(), &CombinationDetailViewController::btnShareAction,
                     UIControlEventTouchUpInside);
    navigationItem()->setRightBarButtonItem(UIBarButtonItem::initWithCustomView(share));
    createBody();
}

void CombinationDetailViewController::createBody() {
    auto self = sharedAs<CombinationDetailViewController>();
    groups::GroupGrid grid{contentView, my_scroll, nullptr};
    groups::addGroupTable(grid, UIScreen::mainScreen().bounds().size.width, self, self);
    myTable = grid.myTable;
}

void CombinationDetailViewController::sendGroupLimitRequest() { limitRequest_ = groups::sendGroupLimitRequest(*this); }

void CombinationDetailViewController::isShowAdd() {
    const size_t products = productCount(comArr);
    // A limit of 0 or less is no limit.
    if (maxProductCount_ > 0 && static_cast<int64_t>(products) > maxProductCount_ - 1) return;
    isAdded = true;
    auto& list = *comArr;
    // The loop walks backwards so erasing at i leaves the indices still to visit unchanged. Every
    // stale marker goes, then exactly one is appended.
    for (size_t i = list.size(); i-- > 0;)
        if (isAddMarker(list[i])) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    list.push_back(kAddMarker);
}

std::string CombinationDetailViewController::getAllIds() const { return productIds(comArr); }

void CombinationDetailViewController::btnBackAction() {
    // The marker is for this screen only; the list draws the group's products.
    if (isAdded && !comArr->empty() && isAddMarker(comArr->back())) comArr->erase(comArr->end() - 1);
    auto& defaults = NSUserDefaults::standardUserDefaults();
    // This overwrites the "1" the list screen stores when it is built. The list refetches on
    // appearing only while this key reads as 1; otherwise it just redraws.
    defaults.setObject("", "combine_update");
    defaults.synchronize();
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
}

// ---- Tiles.

const Json* CombinationDetailViewController::productAt(int64_t index) const {
    // The sign is checked first so the unsigned comparison cannot wrap a negative tile index into
    // range.
    if (index < 0 || static_cast<uint64_t>(index) >= comArr->size()) return nullptr;
    const Json& entry = (*comArr)[static_cast<size_t>(index)];
    return isAddMarker(entry) ? nullptr : &entry;
}

// The product's page, without the add-or-share button.
void CombinationDetailViewController::btnComDetailClick(int64_t cellTag) {
    const Json* product = productAt(cellTag);
    if (!product) return;
    auto page = std::make_shared<InfoWebViewController>();
    page->setHidesBottomBarWhenPushed(true);
    page->setDiscountUrl(productText(*product, "url"));
    page->setDiscounTitle(productText(*product, "productName") + " " + productText(*product, "productPrice"));
    page->setDiscountImg(nullptr);
    page->setDiscounThumbnails(productText(*product, "productImage"));
    if (auto nav = navigationController()) nav->pushViewController(page, true);
}

// The group in the editor, its name and products chosen.
void CombinationDetailViewController::btnComDetailAdd(int64_t) {
    auto editor = CombinationDataViewController::initWithNibName();
    // The editor gets the group's id, its title and the comma-joined ids, together with a
    // marker-free copy of the products.
    editor->setM_combination(1);
    editor->setM_title(m_title);
    editor->setM_comGroupId(m_comGroupId);
    editor->setM_productIds(getAllIds());
    Json products = Json::array();
    for (const Json& entry : *comArr)
        if (!isAddMarker(entry)) products.push_back(entry);
    editor->setArrProducts(products);
    editor->setHidesBottomBarWhenPushed(true);
    if (auto nav = navigationController()) nav->pushViewController(editor, true);
}

void CombinationDetailViewController::btnComDetailDelete(int64_t cellTag) { sendEditStoreProductGroupRequest(cellTag); }

// The group is saved at once without the product; the product is back in place unless the
// service took the change.
void CombinationDetailViewController::sendEditStoreProductGroupRequest(int64_t index) {
    // One change at a time: the product of each is put back by its own answer.
    if (pendingRemoval_) return;
    // With kFewestProducts at 2, a group of 2 is refused here, while a group of 3 may drop to 2.
    if (productCount(comArr) <= kFewestProducts) {
        showMessageAlert("至少保留2款商品!");
        return;
    }
    const Json* product = productAt(index);
    if (!product) return;
    // The entry and index are stored before the erase so the reply can reinsert the same product
    // where it was. productAt has already shown the index to be non-negative and in range.
    pendingRemoval_ = Removal{*product, static_cast<size_t>(index)};
    // Erasing first makes getAllIds below send the group without this product.
    comArr->erase(comArr->begin() + static_cast<std::ptrdiff_t>(index));
    postNotification("HUD_SHOW_NOTIFICATION");
    Json params = {{"groupId", std::to_string(m_comGroupId)}, {"title", m_title}, {"productId", getAllIds()}, {"description", ""}};
    changeRequest_ = startServiceRequest("EditStoreProductGroup", kEditGroupTag, params);
}

void CombinationDetailViewController::putBackRemoval() {
    if (!pendingRemoval_) return;
    auto& list = *comArr;
    // The list may have shrunk meanwhile, so the index is clamped. A stored index 4 into a 3-entry
    // list reinserts at the end, position 3.
    const size_t at = std::min(pendingRemoval_->index, list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), pendingRemoval_->entry);
    pendingRemoval_.reset();
    myTable->reloadData();
}

// ---- Replies.

void CombinationDetailViewController::netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request,
                                                         const std::string& result, const std::string& responseData) {
    if (request == limitRequest_) limitRequest_.reset();
    if (request == changeRequest_) changeRequest_.reset();
    ServiceRequestKit::netRequestFinished(request, result, responseData);
    // Whatever the answer was, a change the service did not take is undone on screen.
    if (request->tag() == kEditGroupTag) putBackRemoval();
}

void CombinationDetailViewController::requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request,
                                                       const Json& result) {
    switch (request->tag()) {
    case groups::kGroupLimitTag:
        // A value of 0 leaves the group without a limit, since isShowAdd treats 0 or less as none.
        maxProductCount_ = longLongValue(valueForKeyPath(result, "data.max_product_in_group"));
        break;
    case kEditGroupTag:
        // Clearing the record marks the removal as kept, so the putBackRemoval in
        // netRequestFinished then finds nothing to restore.
        pendingRemoval_.reset();
        break;
    default:
        return;
    }
    // Either reply can change whether the add tile belongs, so the marker is reconciled before the
    // redraw.
    isShowAdd();
    myTable->reloadData();
}

// This only shows the service's message. Restoring the pending product is left to the tag check in
// netRequestFinished.
void CombinationDetailViewController::requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) {
    // A refused change says why as the product comes back.
    showMessageAlert(textOrEmpty(valueForKey(result, "message")));
}

void CombinationDetailViewController::netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError&) {
    if (request == limitRequest_) limitRequest_.reset();
    if (request == changeRequest_) changeRequest_.reset();
    // This path hides the overlay itself and, for the edit request, restores the product just as a
    // refused reply would.
    postNotification("HUD_HIDDEN_NOTIFICATION");
    groups::timeoutAlert();
    if (request->tag() == kEditGroupTag) putBackRemoval();
}

// ---- The grid.

int64_t CombinationDetailViewController::numberOfRowsInSection(UITableView*, int64_t) { return groups::rowsFor(comArr->size()); }

std::shared_ptr<UITableViewCell> CombinationDetailViewController::cellForRowAtIndexPath(UITableView* tableView,
                                                                                        const NSIndexPathRef& indexPath) {
    return cellforMyStore(tableView, indexPath);
}

std::shared_ptr<UITableViewCell> CombinationDetailViewController::cellforMyStore(UITableView* tableView,
                                                                                 const NSIndexPathRef& indexPath) {
    auto cell = groups::freshRow(tableView);
    auto self = sharedAs<CombinationDetailViewController>();
    const int64_t count = static_cast<int64_t>(comArr->size());
    // Row r holds tiles 2r and 2r+1, cut off at the list's end. With 5 entries, row 2 holds only
    // tile 4.
    for (int64_t k = indexPath->row() * 2; k < indexPath->row() * 2 + 2 && k < count; ++k) {
        auto item = CombinationDetailItem::initWithFrame(groups::tileFrame(k));
        item->setDelegate(self);
        item->setBackgroundColor(UIColor::clearColor());
        // The tile index is also the list index that productAt and the click, add and delete
        // handlers read back.
        item->cellTag = k;
        cell->contentView()->addSubview(item);
        const Json* product = productAt(k);
        // A tile with no product is the add tile. Its state is set before updateCommodityCell
        // picks which parts show.
        item->isAdd = product == nullptr;
        item->updateCommodityCell();
        if (!product) continue;
        setRemoteImage(item->comImageVIew, productText(*product, "productImage"), UIImage::imageNamed("icon_shopping_default"));
        item->comName->setText(productText(*product, "productName"));
        item->comPrice->setText(productText(*product, "productPrice"));
        item->comRebates->setText(productText(*product, "rebates"));
    }
    return cell;
}
