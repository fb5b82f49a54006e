/*
 * Builds one product tile: a bordered white box holding a picture, a two-line name, a red price
 * and a badge with a slightly larger clear button over it. The factory wires the badge button and
 * a tap on the whole tile to the tile's own handlers. These forward to the weakly held delegate.
 * In combination mode a badge tap is only reported. Otherwise it flips the tile's flag, recolours
 * the badge and reports the new state.
 */
#include "Store/commodityItem.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIColor.h"
#include "UIKit/UIFont.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "Common/Additions/UIKit/UILabel+WholeText.h"

namespace {

// Shared setup for the name and price labels: clear background, left-aligned 15-point text, empty
// at first.
std::shared_ptr<UILabel> productLabel(CGRect frame, const char* colour) {
    auto label = std::make_shared<UILabel>(frame);
    label->setBackgroundColor(UIColor::clearColor());
    label->setText("");
    label->setTextColor(colorFromHexString(colour));
    label->setTextAlignment(NSTextAlignmentLeft);
    label->setFont(UIFont::systemFontOfSize(15));
    return label;
}

}  // namespace

commodityItem::commodityItem(CGRect frame) : UIView(frame) {
    // The bordered box starts at x 10 and is 299 wide, so it ends at 309 on the tile.
    auto box = std::make_shared<UIView>(CGRectMake(10, 0, 299, 100));
    box->setBackgroundColor(UIColor::whiteColor());
    box->layer()->setCornerRadius(3);
    box->setClipsToBounds(true);
    box->layer()->setBorderWidth(0.5);
    box->layer()->setBorderColor(colorFromHexString("#919191")->CGColor());
    box->setUserInteractionEnabled(true);
    addSubview(box);

    _imgIcon = std::make_shared<UIImageView>(CGRectMake(10, 10, 117, 84));
    _imgIcon->setContentMode(UIViewContentModeScaleAspectFit);
    addSubview(_imgIcon);

    _lblSelected = std::make_shared<UILabel>(CGRectMake(250, 67, 52, 26));
    _lblSelected->setBackgroundColor(colorFromHexString(kFreshBadgeColour));
    _lblSelected->setText("＋添加");
    _lblSelected->setTextColor(UIColor::whiteColor());
    _lblSelected->setTextAlignment(NSTextAlignmentCenter);
    _lblSelected->setFont(UIFont::systemFontOfSize(15));
    _lblSelected->setUserInteractionEnabled(true);
    addSubview(_lblSelected);

    // The clear button reaches 10 points left of the badge and 10 below it (62 x 36 against 52 x
    // 26), so taps just beside the badge still count.
    selectArea_ = UIButton::buttonWithType(UIButtonTypeCustom);
    selectArea_->setFrame(CGRectMake(240, 67, 62, 36));
    selectArea_->setBackgroundColor(UIColor::clearColor());
    addSubview(selectArea_);

    _lblProductName = productLabel(CGRectMake(145, 13, 150, 36), "#000000");
    _lblProductName->setNumberOfLines(2);
    addSubview(_lblProductName);

    // Red price on one 16-point line; showWholeText is applied to it.
    _lblProductPrice = productLabel(CGRectMake(145, 54, 150, 16), "#d0041f");
    showWholeText(_lblProductPrice);
    addSubview(_lblProductPrice);
}

// Targets are added after construction, because they need the tile's shared pointer, which does
// not exist yet inside the constructor.
std::shared_ptr<commodityItem> commodityItem::initWithFrame(CGRect frame) {
    auto item = std::make_shared<commodityItem>(frame);
    item->selectArea_->addTarget(item, &commodityItem::onSelectSmallImage, UIControlEventTouchUpInside);
    item->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(item, &commodityItem::onClickImageView));
    return item;
}

void commodityItem::changeItemUI() { _lblSelected->setText(isCombination_ ? "组合" : "＋添加"); }

// A badge toggled off is a shade apart from a fresh one.
void commodityItem::showFlag() {
    _lblSelected->setText(flag_ ? "已选中" : "＋添加");
    _lblSelected->setBackgroundColor(colorFromHexString(flag_ ? kSelectedBadgeColour : kUnselectedBadgeColour));
}

void commodityItem::selectAllSmallItems() {
    flag_ = !flag_;
    showFlag();
}

// In combination mode the badge reports its index and id without toggling; otherwise the toggle
// happens before the report, so the delegate sees the new flag.
void commodityItem::onSelectSmallImage() {
    auto d = delegate();
    if (isCombination_) {
        if (d) d->commodityIsCombined(nIndex_, strId_);
        return;
    }
    flag_ = !flag_;
    showFlag();
    if (d) d->commodityDotPress(flag_, strId_);
}

void commodityItem::onClickImageView() {
    // With no live delegate the tap does nothing.
    if (auto d = delegate()) d->commodityIsPressed(strProductUrl_);
}
