/*
 * Builds one product card for the store page and passes its touches on to a delegate. The
 * constructor only lays out views at fixed offsets. initWithFrame then connects the buttons and
 * the tap and long-press gestures to handlers, and each handler sends the card's cellTag_ to a
 * weakly held delegate, so a card made only through the constructor stays silent.
 * fillStorePageItem writes a product's values into the public views. readPicturesAhead names every
 * bundled picture the card uses, so callers can load them before any card is drawn.
 */
#include "Home/Views/storePageItem.h"
#include "Common/Service/HomeRecords.h"
#include "Home/Views/HomeViewBuilders.h"
#include "Kits/RemoteImage.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UILongPressGestureRecognizer.h"
#include "UIKit/UITapGestureRecognizer.h"
#include "Common/Additions/UIKit/UILabel+WholeText.h"

namespace {

using homeviews::makeLabel;
using homeviews::makePicture;

// These are bundled picture names, and each one is listed again in readPicturesAhead, so a picture
// added here must be added there too if it is to be read ahead.
constexpr const char* kOutOfStockPicture = "kq_shop_que.png";
constexpr const char* kEarnPicture = "kq_shop_earn.png";
constexpr const char* kGapPicture = "kq_shop_gap.png";
// Index 0 is the normal picture and index 1 the highlighted one, in the order makeButton takes
// them.
constexpr const char* kSharePictures[] = {"kq_shop_share0.png", "kq_shop_share1.png"};
constexpr const char* kDeletePictures[] = {"kq_shop_delete0.png", "kq_shop_delete1.png"};
constexpr const char* kPlaceholderPicture = "icon_shopping_default";

// The tag is how updateCommodityCell finds the button again through viewWithTag. Exclusive touch
// stops the button from tracking a touch while another view in the window does.
std::shared_ptr<UIButton> makeButton(long tag, const std::string& normal, const std::string& highlighted, CGRect frame) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(frame);
    button->setBackgroundColor(UIColor::clearColor());
    button->setExclusiveTouch(true);
    button->setTag(tag);
    button->setImage(UIImage::imageNamed(normal), UIControlStateNormal);
    button->setImage(UIImage::imageNamed(highlighted), UIControlStateHighlighted);
    return button;
}

}  // namespace

storePageItem::storePageItem(CGRect frame) : UIView(frame) {
    CGFloat w = frame.size.width;

    // The face covers the whole frame and clips to its rounded corners, so the product picture
    // inside it is clipped as well; the labels, badge and buttons sit on the item itself and are
    // not clipped.
    face_ = std::make_shared<UIImageView>(CGRectMake(0, 0, w, frame.size.height));
    face_->setBackgroundColor(UIColor::whiteColor());
    face_->layer()->setCornerRadius(3);
    face_->layer()->setBorderWidth(0.5);
    face_->layer()->setBorderColor(colorFromHexString("#919191")->CGColor());
    face_->setClipsToBounds(true);
    addSubview(face_);

    // The picture is inset half a point so the 0.5-point border stays visible around it. Its size
    // is fixed at 144 by 135 whatever the frame's width.
    comImageVIew = std::make_shared<UIImageView>(CGRectMake(0.5, 0.5, 144, 135));
    face_->addSubview(comImageVIew);

    // The badge sits in the top-right corner: for a frame 145 wide it spans x 127 to 145.
    comOutOfStock = std::make_shared<UIImageView>(CGRectMake(w - 18, 0, 18, 18));
    comOutOfStock->setImage(UIImage::imageNamed(kOutOfStockPicture));
    addSubview(comOutOfStock);

    comName = makeLabel(CGRectMake(5, 175, 134, 13), 12, UIColor::blackColor());
    addSubview(comName);

    priceCaption_ = makeLabel(CGRectMake(84, 144, 60, 11), 10, colorFromHexString("#e9395b"));
    priceCaption_->setText("售价:");
    priceCaption_->setAdjustsFontSizeToFitWidth(true);
    addSubview(priceCaption_);

    comPrice = makeLabel(CGRectMake(84, 157, 60, 13), 12, colorFromHexString("#e9395b"));
    showWholeText(comPrice);
    addSubview(comPrice);

    addSubview(makePicture(kEarnPicture, CGRectMake(11, 138, 16, 16)));

    comRebates = makeLabel(CGRectMake(25, 141, 40, 28), 27, colorFromHexString("#e9395b"));
    showWholeText(comRebates);
    addSubview(comRebates);

    addSubview(makePicture(kGapPicture, CGRectMake(65, 141, 11, 23)));

    // Share starts 11.814 from the left and ends at 66.414, and delete starts at 78.228, so the
    // gap between them equals the left margin.
    share_ = makeButton(kShareButtonTag, kSharePictures[0], kSharePictures[1], CGRectMake(11.814, 193, 54.6, 19.05));
    addSubview(share_);
    delete_ = makeButton(kDeleteButtonTag, kDeletePictures[0], kDeletePictures[1], CGRectMake(78.228, 193, 54.6, 19.05));
    addSubview(delete_);

    isShowMenu = false;
}

std::vector<std::shared_ptr<UIImage>> storePageItem::readPicturesAhead() {
    return homeviews::namedPictures({kOutOfStockPicture, kEarnPicture, kGapPicture, kSharePictures[0], kSharePictures[1],
                                     kDeletePictures[0], kDeletePictures[1], kPlaceholderPicture});
}

std::shared_ptr<storePageItem> storePageItem::initWithFrame(CGRect frame) {
    auto item = std::make_shared<storePageItem>(frame);
    // The card itself is the target, and that needs the shared pointer that exists only after
    // make_shared returns, which is why this wiring is not done in the constructor.
    item->share_->addTarget(item, &storePageItem::onShare, UIControlEventTouchUpInside);
    item->delete_->addTarget(item, &storePageItem::onDelete, UIControlEventTouchUpInside);
    item->addGestureRecognizer(std::make_shared<UITapGestureRecognizer>(item, &storePageItem::onTap));
    item->addGestureRecognizer(std::make_shared<UILongPressGestureRecognizer>(item, &storePageItem::onLongPress));
    return item;
}

void storePageItem::updateCommodityCell() {
    // While isShowMenu is set, both buttons are left as they are; otherwise both are shown again,
    // found by their tags.
    if (isShowMenu) return;
    if (auto v = viewWithTag(kShareButtonTag)) v->setHidden(false);
    if (auto v = viewWithTag(kDeleteButtonTag)) v->setHidden(false);
}

void storePageItem::onShare() {
    // The delegate is held weakly, so once it is gone lock() yields null and the touch is dropped.
    if (auto d = delegate()) d->btnStorePageShare(cellTag_);
}
void storePageItem::onDelete() {
    if (auto d = delegate()) d->btnStorePageDelete(cellTag_);
}
void storePageItem::onTap() {
    if (auto d = delegate()) d->btnStorePageClick(cellTag_);
}
// Sent at every step of the gesture (began, each move, end): the owner keeps its own guard.
void storePageItem::onLongPress() {
    if (auto d = delegate()) d->btnStorePageLongPress(cellTag_);
}

void fillStorePageItem(storePageItem& item, const ProductRecord& product) {
    setRemoteImage(item.comImageVIew, product.productImage(), UIImage::imageNamed(kPlaceholderPicture));
    item.comName->setText(product.productName());
    item.comPrice->setText(product.productPrice());
    item.comRebates->setText(product.rebatesText());
    // For example, a stock of 3 hides the badge, while 0 or a negative stock shows it.
    item.comOutOfStock->setHidden(product.stock() > 0);
}
