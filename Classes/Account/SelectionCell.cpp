/*
 * Lays out the cell in fixed points: a clear 261 by 31 label with black centred 12-point text,
 * then two half-point grey rules, 320 wide at the top and 268 wide at the foot.
 */
#include "Account/SelectionCell.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

SelectionCell::SelectionCell(UITableViewCellStyle style, const std::string& reuseIdentifier)
    : UITableViewCell(style, reuseIdentifier) {
    lb = std::make_shared<UILabel>(CGRectMake(0, 0, 261, 31));
    lb->setBackgroundColor(UIColor::clearColor());
    lb->setTextColor(UIColor::blackColor());
    lb->setTextAlignment(NSTextAlignmentCenter);
    lb->setFont(UIFont::systemFontOfSize(12));
    contentView()->addSubview(lb);

    firstCellGap = std::make_shared<UIView>(CGRectMake(0, 0.5, 320, 0.5));
    firstCellGap->setBackgroundColor(colorFromHexString("#7f7f7f"));
    contentView()->addSubview(firstCellGap);

    // The foot rule starts at y 30.5 and is 0.5 high, so it ends at 31, the label's height, and
    // closes the row.
    auto foot = std::make_shared<UIView>(CGRectMake(0, 30.5, 268, 0.5));
    foot->setBackgroundColor(colorFromHexString("#7f7f7f"));
    contentView()->addSubview(foot);
}
