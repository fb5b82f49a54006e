// The recommend panel: header with the carousel, search field and news box; the product rows.
#include <memory>
#include "Foundation/Dispatch.h"
#include "Foundation/NSUserDefaults.h"
#include "Home/Views/HomeScreenCore.h"
#include "Home/Views/HomeViewBuilders.h"
#include "Information/InfoWebViewController.h"
#include "Information/InformationViewController.h"
#include "Kits/RemoteImage.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIScreen.h"
#include "UIKit/UITapGestureRecognizer.h"

namespace {

// Does nothing when there is no owner or the owner is not inside a navigation controller. The
// bottom-bar flag is set on the new screen before the push, so it already holds when that screen
// appears.
void pushScreen(const std::shared_ptr<UIViewController>& owner, const std::shared_ptr<UIViewController>& screen,
                bool hidesBottomBar) {
    if (!owner) return;
    auto nav = owner->navigationController();
    if (!nav) return;
    screen->setHidesBottomBarWhenPushed(hidesBottomBar);
    nav->pushViewController(screen, true);
}

}  // namespace

// Runs from createRecommendView once the list, the header and the search field exist. The core
// becomes data source and delegate of this list, and the same row callbacks serve the store and
// integral lists by comparing the table pointer.
void HomeScreenCore::buildRecommendPanel() {
    auto me = self();
    tableRecommend_->setDataSource(me);
    tableRecommend_->setDelegate(me);

    searchTextField_->setContentVerticalAlignment(UIControlContentVerticalAlignmentCenter);
    searchTextField_->setAutocapitalizationType(UITextAutocapitalizationTypeNone);
    searchTextField_->setAutocorrectionType(UITextAutocorrectionTypeNo);
    searchTextField_->setClearButtonMode(UITextFieldViewModeWhileEditing);
    auto searchIcon = std::make_shared<UIImageView>(CGRectMake(0, 0, 30, 30));
    searchIcon->setImage(UIImage::imageNamed("icon_nav_search"));
    searchIcon->setContentMode(UIViewContentModeCenter);
    searchTextField_->setLeftView(searchIcon);
    searchTextField_->setLeftViewMode(UITextFieldViewModeAlways);
    searchTextField_->setReturnKeyType(UIReturnKeySearch);
    // The action fires when editing begins, not on return, so a tap on the field is enough to
    // leave for the picker.
    searchTextField_->addTarget(me, &HomeScreenCore::btnRecommendSearchResultAction, UIControlEventEditingDidBegin);

    // The frame is fixed. It sits on the search field's line (y 192, inside the 228-point header)
    // and starts 13 points right of the 240-point field, ending at x 313.
    auto newsBox = std::make_shared<UIView>(CGRectMake(253, 192, 60, 30));
    newsBox->setBackgroundColor(UIColor::whiteColor());
    newsBox->layer()->setCornerRadius(2);
    newsBox->setUserInteractionEnabled(true);
    // The whole box takes the tap, including the picture and the label, which are its subviews.
    newsBox->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(me, &HomeScreenCore::btnMailAction));
    newsBox->addSubview(homeviews::makePicture("icon_information", CGRectMake(5, 8, 14, 14)));
    auto newsLabel = homeviews::makeLabel(CGRectMake(25, 5, 30, 20), 12, UIColor::blackColor());
    newsLabel->setText("资讯");
    newsBox->addSubview(newsLabel);
    headerView_->addSubview(newsBox);

    // The closure is stored on the core itself, so it keeps only a weak reference. If the core is
    // gone by the time onActivities is called, the call does nothing.
    std::weak_ptr<HomeScreenCore> weak = me;
    onActivities = [weak] {
        if (auto core = weak.lock()) core->AdImg();
    };
}

// The carousel is rebuilt from the list cached in user defaults, not from a reply. A missing or
// non-array value gives an empty list.
void HomeScreenCore::AdImg() {
    auto cached = NSUserDefaults::standardUserDefaults().objectForKey("recommend_Ads_datas");
    recommend_activities = cached && cached->is_array() ? *cached : Json::array();
    // The list is replaced before this check, so tapAdsAction sees the current records even when
    // there is no carousel.
    if (!mainScorllView) return;
    // An empty list hides the carousel; otherwise it is shown again.
    mainScorllView->setHidden(recommend_activities.empty());

    std::vector<std::shared_ptr<UIView>> pages;
    CGFloat width = screenWidth();
    for (size_t i = 0; i < recommend_activities.size(); ++i) {
        ActivityRecord activity(recommend_activities[i]);
        // Each page is one screen wide and sits at i times that width. With a 375-point screen,
        // page 2 starts at x 750. All pages are 187 points high, the carousel's own height.
        auto picture = std::make_shared<UIImageView>(CGRectMake(width * static_cast<CGFloat>(i), 0, width, 187));
        // The placeholder shows until setRemoteImage replaces it with the banner picture.
        picture->setImage(UIImage::imageNamed("icon_shopping_default"));
        picture->setUserInteractionEnabled(true);
        picture->setContentMode(UIViewContentModeScaleToFill);
        setRemoteImage(picture, activity.bannerImg());
        pages.push_back(picture);
    }
    // The page views are captured by value in the closure. Any index outside 0 to count-1 yields
    // null instead of reading past the vector.
    mainScorllView->setFetchContentViewAtIndex([pages](int64_t index) -> std::shared_ptr<UIView> {
        if (index < 0 || static_cast<size_t>(index) >= pages.size()) return nullptr;
        return pages[static_cast<size_t>(index)];
    });
    // The count is fixed when the carousel is built. Each call to AdImg replaces all three
    // closures together, so the count and the pages stay in step.
    auto count = static_cast<int64_t>(pages.size());
    mainScorllView->setTotalPagesCount([count] { return count; });
    std::weak_ptr<HomeScreenCore> weak = self();
    // A weak capture keeps the carousel's block from holding the core. The 64-bit page index is
    // narrowed for tapAdsAction.
    mainScorllView->setTapActionBlock([weak](int64_t index) {
        if (auto core = weak.lock()) core->tapAdsAction(static_cast<int32_t>(index));
    });
}

void HomeScreenCore::tapAdsAction(int32_t index) {
    // An index that yields no record, for example after the list shrank, makes the tap do nothing.
    auto activity = recordAt<ActivityRecord>(recommend_activities, index);
    if (!activity) return;
    auto page = std::make_shared<InfoWebViewController>();
    // The rebate comes from the core's own _fRebates, not from the activity record.
    page->setFRebates(_fRebates);
    page->setDiscountUrl(activity->shareUrl());
    page->setDiscounTitle(activity->activityName());
    page->setDiscounThumbnails(activity->thumbnails());
    page->setM_productId(activity->productId());
    pushScreen(screen(), page, true);
}

// The field never searches itself: it leads into the product-library picker.
void HomeScreenCore::btnRecommendSearchResultAction() {
    // The outer scroller is reset to its origin without animation before the picker is pushed.
    if (my_scroll) my_scroll->setContentOffset(CGPointMake(0, 0), false);
    searchTextField_->endEditing(true);
    isHasClick = true;
    auto picker = SelectCommodityViewController::init();
    picker->setDelegate(self());
    // The field's current text is handed to the picker as its starting keywords.
    picker->set_strKeywrods(searchTextField_->text());
    pushScreen(screen(), picker, true);
}

void HomeScreenCore::btnMailAction() { pushScreen(screen(), std::make_shared<InformationViewController>(), true); }

// A new CommodityCell is built for every row. Its cell tag is the row, which the cell passes back
// as cellTag to the share, add and menu callbacks, which look it up in recommend_arr. A row with
// no record is left unfilled.
std::shared_ptr<UITableViewCell> HomeScreenCore::cellforRecommend(UITableView* tableView, const NSIndexPathRef& indexPath) {
    if (auto old = tableView->dequeueReusableCellWithIdentifier("CellRecommend")) old->removeFromSuperview();
    auto cell = CommodityCell::initWithStyle(UITableViewCellStyleDefault, "CellRecommend");
    cell->setDelegate(self());
    cell->setBackgroundColor(UIColor::clearColor());
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    cell->setCellTag(indexPath->row());
    if (auto product = recordAt<ProductRecord>(recommend_arr, indexPath->row())) fillCommodityCell(*cell, *product);
    return cell;
}

void HomeScreenCore::btnRecommendShare(int64_t cellTag) {
    // A stale tag that no longer points at a record is ignored.
    if (!recordAt<ProductRecord>(recommend_arr, cellTag)) return;
    cell_index = static_cast<int32_t>(cellTag);
    auto& defaults = NSUserDefaults::standardUserDefaults();
    // A share started from a row button stores "0" under "is_shop", where a row selection stores
    // "1". The value is synchronized before the share starts.
    defaults.setObject("0", "is_shop");
    defaults.synchronize();
    onClickShopShare(static_cast<int32_t>(cellTag));
}

// An add counts as in progress from the tap onward: addQueued_ covers the time before the queued
// block runs, and addProductsPending() covers the rest.
bool HomeScreenCore::isAddingProduct() const { return addQueued_ || addProductsPending(); }

void HomeScreenCore::btnRecommendAdd(int64_t cellTag) {
    auto product = recordAt<ProductRecord>(recommend_arr, cellTag);
    // A second tap while an add is under way is dropped, so selectProId cannot change under the
    // queued block.
    if (!product || isAddingProduct()) return;
    cell_index = static_cast<int32_t>(cellTag);
    clickMyTableToShare(true);
    selectProId = product->productId();
    addQueued_ = true;
    auto core = self();
    // The block holds a strong reference to the core. It clears addQueued_ just before sending, so
    // isAddingProduct() stays true throughout.
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [core] {
        core->addQueued_ = false;
        core->sendAddProductsRequest(core->selectProId);
    });
}

int64_t HomeScreenCore::numberOfRowsInSection(UITableView* tableView, int64_t) {
    if (tableView == tableRecommend_.get()) return static_cast<int64_t>(recommend_arr.size());
    if (tableView == _integralTable.get()) return static_cast<int64_t>(_IntegralArr.size());
    // The store list shows two products per row, so the row count is rounded up: 5 products give
    // (5+1)/2 = 3 rows. An unknown table gets 0 rows.
    if (tableView == myTable.get()) return static_cast<int64_t>((comArr.size() + 1) / 2);
    return 0;
}

std::shared_ptr<UITableViewCell> HomeScreenCore::cellForRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) {
    if (tableView == tableRecommend_.get()) return cellforRecommend(tableView, indexPath);
    if (tableView == _integralTable.get()) return cellforIntegral(tableView, indexPath);
    // Any table that is neither of the first two is built as the store list.
    return cellforMyStore(tableView, indexPath);
}

CGFloat HomeScreenCore::heightForRowAtIndexPath(UITableView* tableView, const NSIndexPathRef&) {
    // Integral rows are a fixed 50 points. Every other table that is not the recommend list uses
    // the store height.
    if (tableView == _integralTable.get()) return 50;
    return tableView == tableRecommend_.get() ? kRecommendRowHeight : kStoreRowHeight;
}

// The page is filled from the tapped row's own record; the snapshot is still taken for sharing later.
void HomeScreenCore::didSelectRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) {
    // For the integral list, a tap only records the chosen row and reloads, so the cells redraw
    // their selection.
    if (_integralTable && tableView == _integralTable.get()) {
        _indexPath = indexPath->row();
        _integralTable->reloadData();
        return;
    }
    if (tableView != tableRecommend_.get()) return;
    auto product = recordAt<ProductRecord>(recommend_arr, indexPath->row());
    if (!product) return;
    cell_index = static_cast<int32_t>(indexPath->row());
    clickMyTableToShare(true);
    auto& defaults = NSUserDefaults::standardUserDefaults();
    defaults.setObject("1", "is_shop");
    defaults.synchronize();
    auto page = productPageFor(*product);
    // The record's "flage" value is passed as decimal text; 1 becomes "1".
    page->setM_flage(std::to_string(intValue(product->value("flage"))));
    pushScreen(screen(), page, true);
}

// Builds the product page used both by a row tap and by the row menu's details entry. The title
// joins the name and the price, and the shared discountImg goes on every page.
std::shared_ptr<InfoWebViewController> HomeScreenCore::productPageFor(const ProductRecord& product) const {
    auto page = std::make_shared<InfoWebViewController>();
    page->setFRebates(product.rebates());
    page->setDiscountUrl(product.url());
    page->setDiscounTitle(product.productName() + " 价格:" + product.productPrice());
    page->setDiscountImg(discountImg);
    page->setDiscounThumbnails(product.productImage());
    page->setM_productId(product.productId());
    return page;
}

void HomeScreenCore::scrollViewDidScroll(UIScrollView* scrollView) {
    // Scrolling the recommend list only dismisses its keyboard.
    if (tableRecommend_ && scrollView == tableRecommend_.get()) {
        if (searchTextField_) searchTextField_->endEditing(true);
        return;
    }
    if (!myTable || scrollView != myTable.get()) return;
    if (search) search->endEditing(true);
    if (!kindBar_) return;
    CGFloat y = scrollView->contentOffset().y;
    // addSrvOnce records whether the bar is pinned. The bar then moves only when the offset
    // crosses kPinOffset, not on every scroll event.
    if (y > kPinOffset && !addSrvOnce) {
        kindBar_->removeFromSuperview();
        auto owner = screen();
        if (config_.pinsKindBarOnView && owner) {
            // Pinned on the screen's view, the bar sits at the top at a fixed 320-point width.
            kindBar_->setFrame(CGRectMake(0, 0, 320, 35));
            owner->view()->addSubview(kindBar_);
        } else {
            // The bar stays within the one-screen container of a tab.
            CGFloat x = config_.pagingScroller ? screenWidth() : 0;
            kindBar_->setFrame(CGRectMake(x, 0, 320, 35));
            my_scroll->addSubview(kindBar_);
        }
        addSrvOnce = true;
    } else if (y <= kPinOffset && addSrvOnce) {
        kindBar_->removeFromSuperview();
        // Unpinned, the bar goes back into the list at y 182 of its 252-point header, ending at
        // 217, just above the search background at 219.
        kindBar_->setFrame(CGRectMake(0, 182, 320, 35));
        myTable->addSubview(kindBar_);
        addSrvOnce = false;
    }
}
