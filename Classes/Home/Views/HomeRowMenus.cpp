// The drop-down menus of a recommended row and of a store tile, reached through their delegate calls.
#include <cmath>
#include "Foundation/Dispatch.h"
#include "Foundation/NSUserDefaults.h"
#include "Home/Views/HomeScreenCore.h"
#include "Home/Views/HomeViewBuilders.h"
#include "Information/InfoWebViewController.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UINavigationController.h"
#include "UIKit/UIPasteboard.h"
#include "Common/Service/Settings/UserSqlList.h"

namespace {

// Language code 1 selects Chinese; any other value gives English.
bool chinese() { return UserSqlList::shareUserSqlList()->m_language() == 1; }

// Builds a clear button laid over the list. Tapping anywhere outside the menu calls switchPanel.
// Its tag lets the layer be found again, and its fixed 1024-point width covers any screen.
std::shared_ptr<UIButton> closingLayer(CGFloat height, const std::shared_ptr<HomeScreenCore>& core) {
    auto layer = UIButton::buttonWithType(UIButtonTypeCustom);
    // The height is chosen by the caller to cover the list's content. Ten recommend rows give
    // 90×10 + 1024 = 1924 points.
    layer->setFrame(CGRectMake(0, 0, 1024, height));
    layer->setBackgroundColor(UIColor::clearColor());
    layer->setTag(HomeScreenCore::kClosingLayerTag);
    layer->addTarget(core, &HomeScreenCore::switchPanel, UIControlEventTouchUpInside);
    return layer;
}

// The white box with one 40-point entry per title, each but the last ruled off below.
std::shared_ptr<UIImageView> menuBox(CGRect frame, const std::vector<std::string>& titles,
                                     const std::shared_ptr<HomeScreenCore>& core,
                                     void (HomeScreenCore::*action)(const std::shared_ptr<UIButton>&)) {
    auto box = std::make_shared<UIImageView>(frame);
    // The box carries kSortMenuTag so it can be found among the container's subviews.
    box->setTag(HomeScreenCore::kSortMenuTag);
    homeviews::styleDropDown(*box);
    box->layer()->setCornerRadius(5);
    for (size_t i = 0; i < titles.size(); ++i) {
        auto entry = UIButton::buttonWithType(UIButtonTypeCustom);
        // Entry i is laid at y 40×i. An 80-point box holds two entries and a 200-point box holds
        // five.
        entry->setFrame(CGRectMake(0, 40 * static_cast<CGFloat>(i), 127, 40));
        entry->setBackgroundColor(UIColor::clearColor());
        // The handlers subtract kSortEntryTag from the sender's tag to recover the entry's index.
        entry->setTag(HomeScreenCore::kSortEntryTag + static_cast<long>(i));
        entry->titleLabel()->setFont(UIFont::systemFontOfSize(15));
        entry->setTitle(titles[i], UIControlStateNormal);
        entry->setTitleColor(colorFromHexString("#262626"), UIControlStateNormal);
        entry->addTarget(core, action, UIControlEventTouchUpInside);
        if (i + 1 < titles.size()) {
            // The rule lies at y 40 in the entry's own frame, on its bottom edge, and is added to
            // the entry rather than to the box.
            auto line = std::make_shared<UIView>(CGRectMake(0, 40, 127, 1));
            line->setBackgroundColor(colorFromHexString("#d5d5d5"));
            entry->addSubview(line);
        }
        box->addSubview(entry);
    }
    return box;
}

// Same as pushing with the bottom bar hidden; it returns quietly when there is no owner or
// navigation controller.
void push(const std::shared_ptr<UIViewController>& owner, const std::shared_ptr<UIViewController>& target) {
    auto nav = owner ? owner->navigationController() : nullptr;
    if (!nav) return;
    target->setHidesBottomBarWhenPushed(true);
    nav->pushViewController(target, true);
}

}  // namespace

// ---- A recommended row's menu.

void HomeScreenCore::btnRecommendAction(int64_t cellTag) {
    auto product = recordAt<ProductRecord>(recommend_arr, cellTag);
    if (!product || !tableRecommend_) return;
    // The menu's buttons carry only their entry tag. The row and its flag are therefore kept here
    // in cell_index and m_flage, for btnMenuRecommend to read.
    cell_index = static_cast<int32_t>(cellTag);
    m_flage = intValue(product->value("flage"));
    const CGFloat rows = static_cast<CGFloat>(recommend_arr.size());
    // The layer's height grows with the list: 90 points per row plus 1024.
    tableRecommend_->addSubview(closingLayer(90 * rows + 1024, self()));
    const bool zh = chinese();
    // The second entry depends on the flag: non-zero offers sharing, zero offers adding.
    std::vector<std::string> titles = {zh ? "查看详情" : "View details",
                                       m_flage != 0 ? (zh ? "分享" : "Share") : (zh ? "添加" : "Add")};
    // The box is placed 90 points per row down the list, so row 3 gives y 275. It is added to the
    // list, so it scrolls with the row.
    auto box = menuBox(CGRectMake(158, 90 * static_cast<CGFloat>(cellTag) + 5, 127, 80), titles, self(),
                       &HomeScreenCore::btnMenuRecommend);
    tableRecommend_->addSubview(box);
}

void HomeScreenCore::btnMenuRecommend(const std::shared_ptr<UIButton>& sender) {
    // A missing sender gives tag 0.
    const long tag = sender ? sender->tag() : 0;
    auto product = recordAt<ProductRecord>(recommend_arr, cell_index);
    // switchPanelNoclick runs before the record is checked, so it happens whatever the lookup
    // finds.
    switchPanelNoclick();
    if (!product) return;
    clickMyTableToShare(true);
    if (tag == kSortEntryTag + 1) {
        // The branch uses the m_flage stored when the menu opened, so the entry acts as its title
        // said.
        if (m_flage != 0) {
            auto& defaults = NSUserDefaults::standardUserDefaults();
            defaults.setObject("0", "is_shop");
            defaults.synchronize();
            onClickShopShare();
        } else {
            btnRecommendAdd(cell_index);
        }
    } else if (tag == kSortEntryTag) {
        auto page = productPageFor(*product);
        page->setM_flage(std::to_string(m_flage));
        push(screen(), page);
    }
}

// ---- A store tile's menu.

void HomeScreenCore::btnOperateAction(int32_t cellTag) {
    // The menu lies in the view holding the list, which shows with it: the panel scroller in the
    // store tab, the screen's view in the full home screen (whose scroller is hidden meanwhile).
    auto container = myTable ? myTable->superview() : nullptr;
    // A tag with no product, or a list with no container, opens no menu.
    if (!recordAt<ProductRecord>(comArr, cellTag) || !container) return;
    cell_index = cellTag;
    // The layer height uses the store list's row count, two products per row and rounded up.
    const CGFloat rows = static_cast<CGFloat>((comArr.size() + 1) / 2);
    container->addSubview(closingLayer(1024 + 90 * rows, self()));
    const CGRect shown = container->bounds();
    // In a scroll view, bounds.origin is the content offset. Adding it keeps the menu on the page
    // that is shown: with the scroller on page 2 of a 375-point screen, x is 375 + 158 = 533.
    const CGFloat x = shown.origin.x + 158;
    // Example: with offset 0 and tag 2, y is |0 − 2 − 180 − 131| = 313. The result is capped at
    // the container's height minus 200, so the five-entry, 200-point box stays inside.
    const CGFloat y = std::min<CGFloat>(std::fabs(myTable->contentOffset().y - 2 - cellTag * 90 - 131), shown.size.height - 200);
    const bool zh = chinese();
    std::vector<std::string> titles = zh ? std::vector<std::string>{"分享", "查看详情", "编辑", "复制链接", "下架"}
                                         : std::vector<std::string>{"Share", "View details", "Edit", "Copy the link",
                                                                    "Remove from shelf"};
    container->addSubview(menuBox(CGRectMake(x, y, 127, 200), titles, self(), &HomeScreenCore::btnMenu));
}

void HomeScreenCore::btnMenu(const std::shared_ptr<UIButton>& sender) {
    const long tag = sender ? sender->tag() : 0;
    // The product is looked up by the cell_index saved when the menu opened.
    auto product = recordAt<ProductRecord>(comArr, cell_index);
    switchPanelNoclick();
    if (!product) return;
    // Unlike the recommend menu, the store menu passes false to clickMyTableToShare.
    clickMyTableToShare(false);
    switch (tag - kSortEntryTag) {
    case 0:
        onTableShare(cell_index);
        break;
    case 1: {
        auto page = productPageFor(*product);
        // The details page from the store menu is opened with an empty product id.
        page->setM_productId("");
        push(screen(), page);
        break;
    }
    case 2:
        // The editor is built by productEditorFromSnapshot right after clickMyTableToShare(false).
        push(screen(), productEditorFromSnapshot());
        break;
    case 3: {
        // The product's url goes to the general pasteboard, and then an alert confirms the copy.
        UIPasteboard::generalPasteboard()->setString(product->url());
        hideView();
        const bool zh = chinese();
        std::make_shared<UIAlertView>(zh ? "提示" : "tips", zh ? "复制商品链接成功!" : "item link successfully copied!", nullptr,
                                      zh ? "确定" : "OK")
            ->show();
        break;
    }
    case 4: {
        auto core = self();
        // The id is copied into the block, so later changes to comArr do not change which product
        // is removed.
        const std::string id = product->productId();
        dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [core, id] { core->sendDeleteRequest(id); });
        break;
    }
    default:
        break;
    }
}
