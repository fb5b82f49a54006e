/*
 * Builds the pieces that the group list and group detail screens share: the language test, the
 * timeout alert and the group-limit request. addGroupPage lays a grey content view over the
 * screen, with a paging scroll holder inside it. addGroupTable must come after addGroupPage, since
 * it sizes the table from that holder. GroupGridDelegate fixes the row and header heights of the
 * grid. freshRow hands out a new cell on every call, and tileFrame and rowsFor place two tiles per
 * row. The tile helpers tag their views so the screens can find them again with viewWithTag.
 */
#include "Store/CombinationCommon.h"

#include "Foundation/NSNotificationCenter.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UIScreen.h"
#include "Common/Service/Settings/UserSqlList.h"

namespace groups {

// A language setting of 1 is taken as Chinese.
bool chinese() { return UserSqlList::shareUserSqlList()->m_language() == 1; }

void timeoutAlert() { showRequestTimeoutAlert(); }

std::shared_ptr<NetWebServiceRequest> sendGroupLimitRequest(ServiceRequestKit& screen) {
    // The request carries no parameters. Its tag, 110, lets the reply be told apart from the
    // screen's other requests.
    return screen.startServiceRequest("get_product_group_limit", kGroupLimitTag, Json());
}

GroupGrid addGroupPage(UIViewController& screen) {
    GroupGrid grid;
    grid.contentView = std::make_shared<UIView>(screen.view()->bounds());
    grid.contentView->setBackgroundColor(colorFromHexString("#efefef"));
    screen.view()->addSubview(grid.contentView);

    const CGSize size = UIScreen::mainScreen().bounds().size;
    // The holder uses the full screen width and the height less 64: on a 568-high screen it is 504
    // high.
    grid.my_scroll = std::make_shared<UIScrollView>(CGRectMake(0, 0, size.width, size.height - 64));
    grid.my_scroll->setBackgroundColor(UIColor::clearColor());
    grid.my_scroll->setPagingEnabled(true);
    // Paging is on but user scrolling is off, so the holder moves only when code sets its offset.
    grid.my_scroll->setScrollEnabled(false);
    grid.contentView->addSubview(grid.my_scroll);
    return grid;
}

void addGroupTable(GroupGrid& grid, CGFloat width, const std::shared_ptr<UITableViewDataSource>& source,
                   const std::shared_ptr<UITableViewDelegate>& delegate) {
    // This reads grid.my_scroll, so addGroupPage must have filled the grid first. The table takes
    // the holder's height.
    grid.myTable = std::make_shared<UITableView>(CGRectMake(0, 0, width, grid.my_scroll->frame().size.height));
    grid.myTable->setBackgroundColor(UIColor::clearColor());
    grid.myTable->setShowsVerticalScrollIndicator(false);
    grid.myTable->setSeparatorColor(UIColor::clearColor());
    grid.myTable->setDataSource(source);
    grid.myTable->setDelegate(delegate);
    grid.my_scroll->addSubview(grid.myTable);
}

CGFloat GroupGridDelegate::heightForRowAtIndexPath(UITableView*, const NSIndexPathRef&) { return kRowHeight; }

CGFloat GroupGridDelegate::heightForHeaderInSection(UITableView*, int64_t section) { return section == 0 ? kHeaderHeight : 0; }

std::shared_ptr<UIView> GroupGridDelegate::viewForHeaderInSection(UITableView*, int64_t section) {
    if (section != 0) return nullptr;
    // The header's width is fixed at 320 whatever the table's width. Only section 0 gets a header.
    auto header = std::make_shared<UIView>(CGRectMake(0, 0, 320, kHeaderHeight));
    header->setBackgroundColor(UIColor::clearColor());
    return header;
}

std::shared_ptr<UITableViewCell> freshRow(UITableView* tableView) {
    // A dequeued cell is taken out of its superview and a new cell is always made, so cells are
    // never reused and no old subviews carry over into a new row.
    if (auto old = tableView->dequeueReusableCellWithIdentifier("Cell")) old->removeFromSuperview();
    auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "Cell");
    cell->setBackgroundColor(UIColor::clearColor());
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    return cell;
}

// Even entries go to x 10 and odd entries to x 164: k = 0 gives 10, k = 1 gives 164, k = 2 gives
// 10 again. Every tile is 145 x 209 at y 0 inside its 220-high row.
CGRect tileFrame(int64_t k) { return CGRectMake(10 + 154 * static_cast<CGFloat>(k % 2), 0, 145, 209); }

// The count is rounded up to whole rows: 3 entries give 2 rows, 4 give 2, and 0 give 0.
int64_t rowsFor(size_t entries) { return static_cast<int64_t>((entries + 1) / 2); }

std::shared_ptr<UIImageView> addCard(UIView& tile) {
    auto card = std::make_shared<UIImageView>(tile.bounds());
    card->setBackgroundColor(UIColor::whiteColor());
    card->layer()->setCornerRadius(5);
    // Clipping makes the 5-point corner radius also round any picture drawn in the card.
    card->setClipsToBounds(true);
    card->layer()->setBorderColor(colorFromHexString("e3e3e3")->CGColor());
    card->layer()->setBorderWidth(1);
    tile.addSubview(card);
    return card;
}

std::shared_ptr<UILabel> addPlusSign(UIView& tile) {
    const CGSize size = tile.bounds().size;
    // The sign is centred in the tile: for a 145 x 209 tile its frame is (56.5, 88.5, 32, 32).
    auto plus = std::make_shared<UILabel>(CGRectMake(size.width / 2 - 16, size.height / 2 - 16, 32, 32));
    plus->setTag(kPlusSignTag);
    plus->setText("+");
    plus->setFont(UIFont::systemFontOfSize(32));
    plus->setTextColor(UIColor::blackColor());
    plus->setTextAlignment(NSTextAlignmentCenter);
    plus->setBackgroundColor(UIColor::clearColor());
    plus->setHidden(true);
    tile.addSubview(plus);
    return plus;
}

std::shared_ptr<UIImageView> addDeleteMark(UIView& tile) {
    // The mark sits in the tile's top-right corner, from x 120 to 140 and y 5 to 25.
    auto mark = std::make_shared<UIImageView>(CGRectMake(120, 5, 20, 20));
    mark->setTag(kDeleteMarkTag);
    mark->setImage(UIImage::imageNamed("kq_Combination_delete0.png"));
    tile.addSubview(mark);
    return mark;
}

std::shared_ptr<UIButton> addDeleteButton(UIView& tile) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    // The 60 x 60 clear button covers x 85 to 145 and y 0 to 60. That takes in the whole delete
    // mark and gives a larger area to tap.
    button->setFrame(CGRectMake(85, 0, 60, 60));
    button->setTag(kDeleteButtonTag);
    button->setBackgroundColor(UIColor::clearColor());
    // With exclusive touch, no other view takes a touch while this button is being pressed.
    button->setExclusiveTouch(true);
    tile.addSubview(button);
    return button;
}

}  // namespace groups
