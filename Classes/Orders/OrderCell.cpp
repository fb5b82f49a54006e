/*
 * Builds the order list row and connects its two bar buttons to a delegate. The constructor lays
 * out a 96-point block with picture, name, date, phone and address, and below it a red 31-point
 * bar holding two equal buttons. initWithStyle then wires those buttons to the cell, so cells
 * meant to react must be made through it. A tap reports cellTag to the delegate, which is held
 * weakly. updateOrderCell shows or hides the bar from isShow.
 */
#include "Orders/OrderCell.h"

#include "Orders/OrdersCommon.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

using namespace orders;

namespace {

// A transparent custom button with a 13-point title, used for both halves of the bar.
std::shared_ptr<UIButton> barButton(CGRect frame, const std::string& title) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(frame);
    button->setBackgroundColor(UIColor::clearColor());
    button->setTitle(title, UIControlStateNormal);
    button->titleLabel()->setFont(UIFont::systemFontOfSize(13));
    return button;
}

}  // namespace

OrderCell::OrderCell(UITableViewCellStyle style, const std::string& reuseIdentifier) : UITableViewCell(style, reuseIdentifier) {
    auto content = contentView();
    oneView = std::make_shared<UIView>(CGRectMake(0, 0, 320, 97));
    oneView->setBackgroundColor(UIColor::clearColor());
    content->addSubview(oneView);
    orderImage = std::make_shared<UIImageView>(CGRectMake(17, 8, 72, 83));
    orderImage->setContentMode(UIViewContentModeScaleAspectFit);
    orderImage->setBackgroundColor(UIColor::clearColor());
    oneView->addSubview(orderImage);
    clientName = addLabel(oneView, CGRectMake(112, 5, 65, 20), "", 18);
    dateLabel = addLabel(oneView, CGRectMake(180, 5, 122, 21), "", 13);
    clientPhone = addLabel(oneView, CGRectMake(112, 34, 150, 21), "", 18);
    clientAddress = addLabel(oneView, CGRectMake(112, 63, 185, 21), "", 13);
    for (auto& label : {clientName, dateLabel, clientPhone, clientAddress}) label->setTextColor(UIColor::blackColor());
    auto line = std::make_shared<UIView>(CGRectMake(0, 95.5, 320, 0.5));
    line->setBackgroundColor(colorFromHexString("#7f7f7f"));
    content->addSubview(line);

    // The bar starts right below the block at y 96, so a row needs 96 + 31 = 127 points for the
    // bar to be seen.
    btnBgView = std::make_shared<UIView>(CGRectMake(0, kBlockHeight, 320, kBarHeight));
    btnBgView->setBackgroundColor(colorFromHexString("#e9395b"));
    btnBgView->setUserInteractionEnabled(true);
    content->addSubview(btnBgView);
    withBtn = barButton(CGRectMake(0, 0, 160, kBarHeight), "我要催款");
    btnBgView->addSubview(withBtn);
    deleteOrderBtn = barButton(CGRectMake(160, 0, 160, kBarHeight), "删除订单");
    btnBgView->addSubview(deleteOrderBtn);
    auto divider = std::make_shared<UIView>(CGRectMake(0, 0, 0.5, kBarHeight));
    divider->setBackgroundColor(UIColor::whiteColor());
    // The white divider sits inside the right button at its own x 0, which marks the 160-point
    // split between the two buttons.
    deleteOrderBtn->addSubview(divider);
}

std::shared_ptr<OrderCell> OrderCell::initWithStyle(UITableViewCellStyle style, const std::string& reuseIdentifier) {
    auto cell = std::make_shared<OrderCell>(style, reuseIdentifier);
    // The targets can only be added after construction, because the finished cell itself is passed
    // as the target.
    cell->withBtn->addTarget(cell, &OrderCell::onWithBtn, UIControlEventTouchUpInside);
    cell->deleteOrderBtn->addTarget(cell, &OrderCell::onDeleteOrderBtn, UIControlEventTouchUpInside);
    return cell;
}

void OrderCell::updateOrderCell() { btnBgView->setHidden(!isShow); }

void OrderCell::onWithBtn() {
    // With no delegate set, or one already destroyed, the tap does nothing.
    if (auto d = delegate()) d->onClickOrderBtn(cellTag);
}

void OrderCell::onDeleteOrderBtn() {
    if (auto d = delegate()) d->deleteOrderClick(cellTag);
}
