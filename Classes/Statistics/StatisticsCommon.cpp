/*
 * Shared helpers for the statistics screens: language-dependent alerts, the failure path for
 * requests, a label factory, and building blocks for rank and rebate tables. RankGridCell and
 * rankGridHeader share a grid of four 80-point columns, so cells line up under the header.
 * RebateTable answers rows from rows() through entryAt. It wraps each entry in a bordered white
 * card, hands the card to fillCard and passes taps to openRow.
 */
#include "Statistics/StatisticsCommon.h"

#include "Foundation/NSNotificationCenter.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImageView.h"
#include "Common/Service/Settings/UserSqlList.h"

namespace statistics {

bool chinese() { return UserSqlList::shareUserSqlList()->m_language() == 1; }

void requestFailed(bool errorGiven) {
    // The overlay is hidden by notification on every failure; the timeout alert follows only when
    // errorGiven is true.
    NSNotificationCenter::defaultCenter().postNotificationName("HUD_HIDDEN_NOTIFICATION");
    if (!errorGiven) return;
    showRequestTimeoutAlert();
}

void tipsAlert(const std::string& message, const std::string& english) {
    const bool zh = chinese();
    // Title, message and button all switch with chinese(); the English message is used only when
    // that is false.
    std::make_shared<UIAlertView>(zh ? "提示" : "tips", zh ? message : english, nullptr, zh ? "确定" : "OK")->show();
}

std::shared_ptr<UILabel> addLabel(const std::shared_ptr<UIView>& parent, CGRect frame, const std::string& text,
                                  CGFloat size, const std::shared_ptr<UIColor>& color, NSTextAlignment alignment) {
    // The label is both added to parent and returned, so callers that change its text later keep
    // the pointer.
    auto label = std::make_shared<UILabel>(frame);
    label->setBackgroundColor(UIColor::clearColor());
    label->setFont(UIFont::systemFontOfSize(size));
    label->setTextColor(color);
    label->setTextAlignment(alignment);
    label->setText(text);
    parent->addSubview(label);
    return label;
}

namespace {
std::shared_ptr<UIView> gridLine(CGRect frame) {
    auto line = std::make_shared<UIView>(frame);
    line->setBackgroundColor(colorFromHexString("#7f7f7f"));
    return line;
}
}  // namespace

RankGridCell::RankGridCell(UITableViewCellStyle style, const std::string& reuseIdentifier)
    : UITableViewCell(style, reuseIdentifier) {
    setSelectionStyle(UITableViewCellSelectionStyleNone);
    auto content = contentView();
    auto black = UIColor::blackColor();
    // Columns start near x 0, 80, 160 and 240 and are 80 wide, matching rankGridHeader; the
    // vertical lines sit on the three inner boundaries.
    rankNum = addLabel(content, CGRectMake(1, 6, 80, 21), "", 17, black, NSTextAlignmentCenter);
    storeName = addLabel(content, CGRectMake(80, 6, 80, 21), "", 13, black, NSTextAlignmentCenter);
    sellNu = addLabel(content, CGRectMake(160, 6, 80, 21), "", 17, black, NSTextAlignmentCenter);
    sellNu->setAdjustsFontSizeToFitWidth(true);
    money = addLabel(content, CGRectMake(240, 6, 80, 21), "", 13, black, NSTextAlignmentCenter);
    // Only the top line is kept in a field, so it can be reached after construction; the bottom
    // line closes each 32-point row.
    firstCellGap = gridLine(CGRectMake(0, 0.5, 320, 0.5));
    content->addSubview(firstCellGap);
    content->addSubview(gridLine(CGRectMake(0, 31.5, 320, 0.5)));
    for (CGFloat x : {80.0, 160.0, 240.0}) content->addSubview(gridLine(CGRectMake(x, 0, 0.5, 32)));
}

std::shared_ptr<UIView> rankGridHeader(CGFloat width) {
    auto header = std::make_shared<UIImageView>(CGRectMake(0, 0, width, 32));
    // Interaction is switched on explicitly, since an image view takes no touches by default.
    header->setUserInteractionEnabled(true);
    const char* titles[] = {"排名", "店铺", "销量", "金额"};
    for (int i = 0; i < 4; ++i)
        addLabel(header, CGRectMake(80.0 * i, 0, 80, 32), titles[i], 13, UIColor::blackColor(), NSTextAlignmentCenter);
    return header;
}

std::shared_ptr<UIView> clearSectionHeader() {
    auto header = std::make_shared<UIView>(CGRectMake(0, 0, 320, 16));
    header->setBackgroundColor(UIColor::clearColor());
    return header;
}

std::shared_ptr<UITableViewCell> plainCell() {
    auto cell = std::make_shared<UITableViewCell>(UITableViewCellStyleDefault, "Cell");
    cell->setBackgroundColor(UIColor::clearColor());
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    return cell;
}

const Json* RebateTable::entryAt(const NSIndexPathRef& indexPath) const {
    const Json& list = rows();
    const int64_t row = indexPath->row();
    // A non-array rows() or a negative or out-of-range row gives nullptr; callers then return a
    // blank cell or ignore the tap.
    if (!list.is_array() || row < 0 || static_cast<size_t>(row) >= list.size()) return nullptr;
    return &list[static_cast<size_t>(row)];
}

int64_t RebateTable::numberOfRowsInSection(UITableView*, int64_t) { return static_cast<int64_t>(rows().size()); }

std::shared_ptr<UITableViewCell> RebateTable::cellForRowAtIndexPath(UITableView*, const NSIndexPathRef& indexPath) {
    auto cell = plainCell();
    const Json* entry = entryAt(indexPath);
    if (!entry) return cell;
    // The height comes from cardHeight(), so each table sets its own; the card is 300 wide at x
    // 10, with a rounded light grey border.
    auto card = std::make_shared<UIView>(CGRectMake(10, 0, 300, cardHeight()));
    card->setBackgroundColor(UIColor::whiteColor());
    card->layer()->setCornerRadius(3);
    card->setClipsToBounds(true);
    card->layer()->setBorderWidth(1);
    card->layer()->setBorderColor(UIColor::colorWithRed(208 / 255.0f, 207 / 255.0f, 207 / 255.0f, 1)->CGColor());
    cell->contentView()->addSubview(card);
    fillCard(card, *entry);
    return cell;
}

void RebateTable::didSelectRowAtIndexPath(UITableView*, const NSIndexPathRef& indexPath) {
    if (const Json* entry = entryAt(indexPath)) openRow(*entry);
}

}  // namespace statistics
