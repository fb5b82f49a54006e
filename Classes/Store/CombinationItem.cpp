/*
 * Builds one tile of the group list in its constructor and wires its buttons in initWithFrame,
 * once a shared_ptr owns the tile. updateCommodityCell then shows either the add tile's plus sign
 * or the group's cover, name, strip and delete corner. Taps go to the weakly held delegate, keyed
 * by cellTag.
 */
#include "Store/CombinationItem.h"

#include "Store/CombinationCommon.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"

CombinationItem::CombinationItem(CGRect frame) : UIView(frame) {
    const CGFloat w = frame.size.width;
    groups::addCard(*this);

    comName = std::make_shared<UILabel>(CGRectMake(12, 10, 100, 12));
    comName->setFont(UIFont::systemFontOfSize(11));
    comName->setTextColor(UIColor::blackColor());
    comName->setBackgroundColor(UIColor::clearColor());
    comName->setText("组合推荐一");
    addSubview(comName);

    comImageVIew = std::make_shared<UIImageView>(CGRectMake(24, 30, 96, 90));
    comImageVIew->setBackgroundColor(UIColor::clearColor());
    addSubview(comImageVIew);

    plusSign_ = groups::addPlusSign(*this);

    pictureButton_ = UIButton::buttonWithType(UIButtonTypeCustom);
    // A clear button over the top 156 points takes taps on the cover and name; the strip starts
    // just below it, at y 156.
    pictureButton_->setFrame(CGRectMake(0, 0, w, 156));
    pictureButton_->setBackgroundColor(UIColor::clearColor());
    addSubview(pictureButton_);

    divider_ = std::make_shared<UIView>(CGRectMake(12, 150, w - 24, 0.5));
    divider_->setTag(kDividerTag);
    divider_->setBackgroundColor(colorFromHexString("#e1e1e1"));
    addSubview(divider_);

    smallScroll = std::make_shared<UIScrollView>(CGRectMake(1, 156, w - 2, 51));
    smallScroll->setTag(kStripTag);
    smallScroll->setBackgroundColor(UIColor::clearColor());
    addSubview(smallScroll);

    // The hint bar sits at y 202, near the strip's lower edge, and stays hidden until
    // updateCommodityCell finds the group full.
    ScrollIndicator = std::make_shared<UIView>(CGRectMake(1, 202, 103, 3));
    ScrollIndicator->setBackgroundColor(colorFromHexString("#b2b2b2"));
    ScrollIndicator->setHidden(true);
    addSubview(ScrollIndicator);

    deleteMark_ = groups::addDeleteMark(*this);
    deleteButton_ = groups::addDeleteButton(*this);
}

std::shared_ptr<CombinationItem> CombinationItem::initWithFrame(CGRect frame) {
    auto item = std::make_shared<CombinationItem>(frame);
    // Wiring happens here, not in the constructor, because the targets take a shared pointer to
    // the tile, which exists only once make_shared returns.
    item->smallScroll->setDelegate(item);
    item->pictureButton_->addTarget(item, &CombinationItem::onClickImageView, UIControlEventTouchUpInside);
    item->deleteButton_->addTarget(item, &CombinationItem::btnDeleteAction, UIControlEventTouchUpInside);
    return item;
}

void CombinationItem::updateCommodityCell() {
    for (const auto& part : {std::static_pointer_cast<UIView>(comImageVIew), std::static_pointer_cast<UIView>(comName),
                             std::static_pointer_cast<UIView>(deleteButton_), std::static_pointer_cast<UIView>(deleteMark_),
                             std::static_pointer_cast<UIView>(smallScroll), divider_})
        part->setHidden(isAdd);
    plusSign_->setHidden(!isAdd);
    // The hint bar needs both a group tile and a full group.
    ScrollIndicator->setHidden(isAdd || !isMaxCount);
}

void CombinationItem::onClickImageView() {
    auto d = delegate();
    // The delegate is held weakly; once it is gone, taps do nothing.
    if (!d) return;
    if (isAdd) d->btnCombinationAdd(cellTag);
    else d->btnCombinationClick(cellTag);
}

void CombinationItem::btnDeleteAction() {
    if (auto d = delegate()) d->btnCombinationDelete(cellTag);
}

// Any scroll hides the hint until the next updateCommodityCell.
void CombinationItem::scrollViewDidScroll(UIScrollView*) { ScrollIndicator->setHidden(true); }
