/*
 * Builds one product tile of a group's detail and passes its taps to a delegate. The constructor
 * lays out the picture, a two-line name, the price and rebate labels with their tagged marks, and,
 * through the groups helpers, the card, delete mark, delete button and plus sign. The static
 * initWithFrame then wires the delete button and a tap on the whole tile. updateCommodityCell
 * switches between the product look and the add look by isAdd, and every report carries cellTag.
 */
#include "Store/CombinationDetailItem.h"

#include "Store/CombinationCommon.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UIImage.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "Common/Additions/UIKit/UILabel+WholeText.h"

namespace {

// Each label starts with a clear background and the given system font size and colour; callers set
// line count, text and whole-text display afterwards.
std::shared_ptr<UILabel> label(CGRect frame, CGFloat size, const std::shared_ptr<UIColor>& colour) {
    auto l = std::make_shared<UILabel>(frame);
    l->setFont(UIFont::systemFontOfSize(size));
    l->setTextColor(colour);
    l->setBackgroundColor(UIColor::clearColor());
    return l;
}

// A tagged picture from the bundle, scaled to fit inside its frame on a clear background.
std::shared_ptr<UIImageView> mark(long tag, const char* picture, CGRect frame) {
    auto view = std::make_shared<UIImageView>(frame);
    view->setTag(tag);
    view->setImage(UIImage::imageNamed(picture));
    view->setContentMode(UIViewContentModeScaleAspectFit);
    view->setBackgroundColor(UIColor::clearColor());
    return view;
}

}  // namespace

CombinationDetailItem::CombinationDetailItem(CGRect frame) : UIView(frame) {
    groups::addCard(*this);

    comImageVIew = std::make_shared<UIImageView>(CGRectMake(24, 30, 96, 90));
    comImageVIew->setBackgroundColor(UIColor::clearColor());
    addSubview(comImageVIew);

    // Two lines in a 75-point-wide frame, starting with fixed text until a caller sets the name.
    comName = label(CGRectMake(61, 141, 75, 30), 12, UIColor::grayColor());
    comName->setNumberOfLines(2);
    comName->setText("商品一");
    addSubview(comName);

    comPrice = label(CGRectMake(75, 169, 60, 14), 13, colorFromHexString("#e9395b"));
    showWholeText(comPrice);
    addSubview(comPrice);
    priceMark_ = mark(kPriceMarkTag, "kq_shop_rmb.png", CGRectMake(62, 171, 8, 9));
    addSubview(priceMark_);
    rebateMark_ = mark(kRebateMarkTag, "kq_shop_earn.png", CGRectMake(5, 142, 16, 16));
    addSubview(rebateMark_);

    comRebates = label(CGRectMake(17, 155, 40, 28), 27, colorFromHexString("#e9395b"));
    showWholeText(comRebates);
    addSubview(comRebates);

    deleteMark_ = groups::addDeleteMark(*this);
    deleteButton_ = groups::addDeleteButton(*this);
    plusSign_ = groups::addPlusSign(*this);
}

std::shared_ptr<CombinationDetailItem> CombinationDetailItem::initWithFrame(CGRect frame) {
    auto item = std::make_shared<CombinationDetailItem>(frame);
    // This wiring has to happen here and not in the constructor: the button target and the tap
    // recognizer take the tile as a shared_ptr, and that pointer does not exist until make_shared
    // returns.
    item->deleteButton_->addTarget(item, &CombinationDetailItem::btnDeleteAction, UIControlEventTouchUpInside);
    item->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(item, &CombinationDetailItem::onClickImageView));
    return item;
}

void CombinationDetailItem::updateCommodityCell() {
    // For the add tile, hides the picture, the name, both delete parts and both marks; they are
    // shown again when isAdd is false.
    for (const auto& part : {std::static_pointer_cast<UIView>(comImageVIew), std::static_pointer_cast<UIView>(comName),
                             std::static_pointer_cast<UIView>(deleteButton_), std::static_pointer_cast<UIView>(deleteMark_),
                             std::static_pointer_cast<UIView>(priceMark_), std::static_pointer_cast<UIView>(rebateMark_)})
        part->setHidden(isAdd);
    plusSign_->setHidden(!isAdd);
}

void CombinationDetailItem::btnDeleteAction() {
    // delegate_ is weak, so once the delegate is gone a delete tap does nothing.
    if (auto d = delegate()) d->btnComDetailDelete(cellTag);
}

void CombinationDetailItem::onClickImageView() {
    auto d = delegate();
    if (!d) return;
    // One tap recognizer serves both looks: isAdd chooses between the add report and the click
    // report, each sent with cellTag.
    if (isAdd) d->btnComDetailAdd(cellTag);
    else d->btnComDetailClick(cellTag);
}
