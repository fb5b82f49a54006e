/*
 * Builds one recommended-product row: a bordered box holding the product picture, plus labels for
 * the name, description, struck-through market price, own price and rebate. It also places two
 * buttons on the same spot, and fillCommodityCell shows exactly one of them depending on whether
 * the product is in the store. Button taps go to the weakly held delegate with the row's tag.
 * LPLabel draws its text as a plain label does, then fills a thin rectangle across it as the
 * strike line. Rows should come from initWithStyle, because the bare constructor leaves the
 * buttons unwired.
 */
#include "Home/Views/CommodityCell.h"
#include "Foundation/NSLog.h"
#include "Common/Service/HomeRecords.h"
#include "Home/Views/HomeViewBuilders.h"
#include "Kits/RemoteImage.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/CGGeometry.h"
#include "UIKit/NSStringDrawing.h"
#include "UIKit/UIGeometry.h"
#include "Common/Additions/UIKit/UILabel+WholeText.h"

LPLabel::LPLabel(CGRect frame) : UILabel(frame) {}

CGRect LPLabel::strikeThroughRect(CGRect rect) const {
    // Measures the text so the line is only as wide as the text. For left alignment the line
    // starts 1 point in. Right alignment example: in a rect 74 wide with text 40 wide, x = 34.
    // Centred, the same numbers give x = 37 - 20 = 17.
    CGFloat w = sizeWithFont(text(), fittedFont()).width;
    CGFloat x = 1;
    if (textAlignment() == NSTextAlignmentRight)
        x = rect.size.width - w;
    else if (textAlignment() == NSTextAlignmentCenter)
        x = rect.size.width / 2 - w / 2;
    // Placed at half the height, 0.5 high, so the line crosses the middle of the text.
    return CGRectMake(x, rect.size.height / 2, w, 0.5);
}

void LPLabel::drawTextInRect(CGContext& context, CGRect rect) {
    UILabel::drawTextInRect(context, rect);
    CGSize textSize = sizeWithFont(text(), font());
    NSLogDebug("______textSize = " + NSStringFromCGSize(textSize) + " , ______rect = " + NSStringFromCGRect(rect));
    // The strike line starts enabled, so the market price is struck through without any setup.
    if (!strikeThroughEnabled_) return;
    auto color = strikeThroughColor_ ? strikeThroughColor_ : textColor();
    // With no colour of its own and no text colour, no line is drawn.
    if (!color) return;
    context.setFillColor(color->CGColor());
    context.fillRect(strikeThroughRect(rect));
}

namespace {

using homeviews::makeLabel;
using homeviews::makePicture;

constexpr const char* kBoxPicture = "kq_recommend_box.png";
constexpr const char* kPlaceholderPicture = "icon_shopping_default";
constexpr const char* kPricePicture = "kq_shop_rmb.png";
constexpr const char* kEarnPicture = "kq_shop_earn.png";
constexpr const char* kSharePicture = "kq_recommend_share.png";
constexpr const char* kAddedPicture = "kq_recommend_finished.png";

// Where a row shows its product's picture, in its box.
CGRect pictureFrame() { return CGRectMake(0.5, 0.5, 144, 135); }

}  // namespace

// Returns the decoded pictures so the caller can keep them alive for as long as its list is shown.
std::vector<std::shared_ptr<UIImage>> CommodityCell::readPicturesAhead() {
    auto pictures = homeviews::namedPictures(
        {kBoxPicture, kPricePicture, kEarnPicture, kSharePicture, kAddedPicture, kPlaceholderPicture});
    // Every row shows the placeholder until its picture is in: its copy at the row's size is made
    // while the first page is awaited, not in the first frame.
    prepareImageForView(UIImage::imageNamed(kPlaceholderPicture), CGRectMake(0, 0, pictureFrame().size.width, pictureFrame().size.height));
    return pictures;
}

CommodityCell::CommodityCell(UITableViewCellStyle style, const std::string& reuseIdentifier)
    : UITableViewCell(style, reuseIdentifier) {
    auto content = contentView();

    // The box clips its subviews, so the picture's corners follow the 3-point corner radius.
    box_ = std::make_shared<UIImageView>(CGRectMake(10, 0, 301, 135));
    box_->setImage(UIImage::imageNamed(kBoxPicture));
    box_->setBackgroundColor(UIColor::clearColor());
    box_->layer()->setCornerRadius(3);
    box_->layer()->setBorderWidth(0.5);
    box_->layer()->setBorderColor(colorFromHexString("#919191")->CGColor());
    box_->setClipsToBounds(true);
    content->addSubview(box_);

    // The picture is a subview of the box, so its frame is relative to the box; the 0.5 inset
    // keeps the 0.5-wide border visible.
    comImageVIew = std::make_shared<UIImageView>(pictureFrame());
    box_->addSubview(comImageVIew);

    comName = makeLabel(CGRectMake(163, 15, 140, 40), 13, colorFromHexString("#221714"));
    comName->setNumberOfLines(2);
    content->addSubview(comName);

    // One line, ending where the struck-through market price below begins.
    comSubName = makeLabel(CGRectMake(225, 53, 77, 13), 10, UIColor::grayColor());
    content->addSubview(comSubName);

    // An LPLabel, so its text is drawn struck through.
    comMarketPrice = std::make_shared<LPLabel>(CGRectMake(224, 66, 74, 11));
    comMarketPrice->setBackgroundColor(UIColor::clearColor());
    comMarketPrice->setFont(UIFont::systemFontOfSize(10));
    comMarketPrice->setTextColor(UIColor::grayColor());
    showWholeText(comMarketPrice);
    content->addSubview(comMarketPrice);

    content->addSubview(makePicture(kPricePicture, CGRectMake(226, 83, 8, 9)));

    comPrice = makeLabel(CGRectMake(235, 81, 66, 13), 12, colorFromHexString("#e9395b"));
    showWholeText(comPrice);
    content->addSubview(comPrice);

    content->addSubview(makePicture(kEarnPicture, CGRectMake(163, 54, 16, 16)));

    // The rebate uses the large 27-point font in a 28-point-high frame.
    comRebates = makeLabel(CGRectMake(175, 65, 45, 28), 27, colorFromHexString("#e9395b"));
    showWholeText(comRebates);
    content->addSubview(comRebates);

    // A label with no text, used only as a 0.5-point line through its background colour.
    auto divider = std::make_shared<UILabel>(CGRectMake(156, 104, 140, 0.5));
    divider->setBackgroundColor(colorFromHexString("#e9e2d3"));
    content->addSubview(divider);

    // m_share and m_add share the same frame; fillCommodityCell hides one of them, so they never
    // show together.
    m_share = UIButton::buttonWithType(UIButtonTypeCustom);
    m_share->setFrame(CGRectMake(238, 110, 52.5, 18.2));
    m_share->setBackgroundColor(UIColor::clearColor());
    m_share->setExclusiveTouch(true);
    m_share->setImage(UIImage::imageNamed(kSharePicture), UIControlStateNormal);
    content->addSubview(m_share);

    m_add = UIButton::buttonWithType(UIButtonTypeCustom);
    m_add->setFrame(CGRectMake(238, 110, 52.5, 18.2));
    m_add->setBackgroundColor(UIColor::clearColor());
    m_add->setExclusiveTouch(true);
    m_add->setBackgroundImage(UIImage::imageNamed(kAddedPicture), UIControlStateNormal);
    m_add->titleLabel()->setFont(UIFont::systemFontOfSize(12));
    content->addSubview(m_add);

    isShowMenu = false;
}

std::shared_ptr<CommodityCell> CommodityCell::initWithStyle(UITableViewCellStyle style, const std::string& reuseIdentifier) {
    auto cell = std::make_shared<CommodityCell>(style, reuseIdentifier);
    // addTarget takes the cell's shared pointer, which exists only once make_shared returns, so
    // the wiring happens here rather than in the constructor.
    cell->m_share->addTarget(cell, &CommodityCell::onShare, UIControlEventTouchUpInside);
    cell->m_add->addTarget(cell, &CommodityCell::onAdd, UIControlEventTouchUpInside);
    return cell;
}

void CommodityCell::updateCommodityCell() {
    // Does nothing while isShowMenu is set; otherwise it unhides whichever menu buttons exist.
    if (isShowMenu) return;
    if (btnMenu) btnMenu->setHidden(false);
    if (btnBigMenu) btnBigMenu->setHidden(false);
}

void CommodityCell::onShare() {
    // If the delegate is gone, the tap is ignored.
    if (auto d = delegate()) d->btnRecommendShare(cellTag_);
}

void CommodityCell::onAdd() {
    if (auto d = delegate()) d->btnRecommendAdd(cellTag_);
}

void fillCommodityCell(CommodityCell& cell, const ProductRecord& product) {
    // A product already in the store shows the share button; any other product shows the add
    // button.
    bool added = product.isInStore();
    cell.m_add->setHidden(added);
    cell.m_share->setHidden(!added);
    // The placeholder shows until the loader delivers the product's picture.
    setRemoteImage(cell.comImageVIew, product.productImage(), UIImage::imageNamed(kPlaceholderPicture));
    cell.comName->setText(product.productName());
    cell.comSubName->setText(product.productDescription());
    cell.comPrice->setText(product.productPrice());
    // Only the market price gets the currency prefix; the own price is shown as given.
    cell.comMarketPrice->setText("￥" + product.marketprice());
    cell.comRebates->setText(product.rebatesText());
}
