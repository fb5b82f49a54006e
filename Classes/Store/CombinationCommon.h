#pragma once
// What the product group list and the group detail share: their page, grid and tile parts, the
// limit request and the alert of a failed exchange.
#include <cstdint>
#include <memory>
#include <string>
#include "Common/Service/ServiceRequestKit.h"
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"
#include "UIKit/UIViewController.h"

namespace groups {

inline constexpr int64_t kGroupLimitTag = 110;
inline constexpr CGFloat kRowHeight = 220;
inline constexpr CGFloat kHeaderHeight = 20;
inline constexpr long kPlusSignTag = 813;
inline constexpr long kDeleteMarkTag = 343;
inline constexpr long kDeleteButtonTag = 342;

bool chinese();

// "提示" / "您的网络请求超时!" with the one button "OK" ("tips" / "Network request timeout!").
void timeoutAlert();

// get_product_group_limit, without the progress overlay; the caller keeps it apart from its
// running request so that neither cancels the other.
std::shared_ptr<NetWebServiceRequest> sendGroupLimitRequest(ServiceRequestKit& screen);

// The page: a view in "#efefef" over the screen's view, a clear paging holder that does not scroll
// (the screen's width, its height less 64) and in it the grid table, clear, without indicator or
// separator lines.
struct GroupGrid {
    std::shared_ptr<UIView> contentView;
    std::shared_ptr<UIScrollView> my_scroll;
    std::shared_ptr<UITableView> myTable;
};
GroupGrid addGroupPage(UIViewController& screen);
void addGroupTable(GroupGrid& grid, CGFloat width, const std::shared_ptr<UITableViewDataSource>& source,
                   const std::shared_ptr<UITableViewDelegate>& delegate);
// The grid's rows, 220 high, under one clear 320 x 20 header.
class GroupGridDelegate : public UITableViewDelegate {
public:
    CGFloat heightForRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) override;
    CGFloat heightForHeaderInSection(UITableView* tableView, int64_t section) override;
    std::shared_ptr<UIView> viewForHeaderInSection(UITableView* tableView, int64_t section) override;
};
// A new row for every request of the table; a cell handed back for reuse leaves its superview.
std::shared_ptr<UITableViewCell> freshRow(UITableView* tableView);
// Entry k of the grid sits in row k / 2 at this frame.
CGRect tileFrame(int64_t k);
// Rows for `entries` entries, two a row.
int64_t rowsFor(size_t entries);

// Tile parts: the white card with its rounded grey border, the "+" of the add tile (hidden), the
// delete corner's picture and its clear, exclusive button.
std::shared_ptr<UIImageView> addCard(UIView& tile);
std::shared_ptr<UILabel> addPlusSign(UIView& tile);
std::shared_ptr<UIImageView> addDeleteMark(UIView& tile);
std::shared_ptr<UIButton> addDeleteButton(UIView& tile);

}  // namespace groups
