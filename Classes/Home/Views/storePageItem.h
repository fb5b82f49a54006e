#pragma once
#include <cstdint>
#include <memory>
#include <vector>
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

class ProductRecord;
class UIGestureRecognizer;

// Every message is optional: a delegate that leaves one out simply does not hear it.
class storePageItemDelegate {
public:
    virtual ~storePageItemDelegate() = default;
    virtual void btnStorePageShare(int32_t cellTag) {}
    virtual void btnStorePageDelete(int32_t cellTag) {}
    virtual void btnStorePageClick(int32_t cellTag) {}
    virtual void btnStorePageLongPress(int32_t cellTag) {}
};

// One product of the storekeeper's own store on the store page: picture, out-of-stock badge,
// price, rebate, name, a share and a delete button; tap and long press on the whole card.
class storePageItem : public UIView {
public:
    static constexpr long kShareButtonTag = 821;
    static constexpr long kDeleteButtonTag = 822;

    // Builds the card and wires its buttons and gestures; the owner fills it (fillStorePageItem).
    static std::shared_ptr<storePageItem> initWithFrame(CGRect frame);
    // Asks for the items' pictures while the store's list is still awaited, so that they are read
    // on the pictures' own thread rather than in the frame that first draws the items; the caller
    // keeps them while its list is up.
    static std::vector<std::shared_ptr<UIImage>> readPicturesAhead();
    // Views only; initWithFrame also connects the buttons and gestures.
    explicit storePageItem(CGRect frame);

    bool isShowMenu = false;
    bool isRecommend = false;
    int32_t cellTag() const { return cellTag_; }
    void setCellTag(int32_t tag) { cellTag_ = tag; }
    std::shared_ptr<storePageItemDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<storePageItemDelegate>& d) { delegate_ = d; }

    std::shared_ptr<UIImageView> comImageVIew;
    std::shared_ptr<UIImageView> comOutOfStock;
    std::shared_ptr<UILabel> comName;
    std::shared_ptr<UILabel> comPrice;
    std::shared_ptr<UILabel> comRebates;
    std::shared_ptr<UIButton> btnMenu, btnBigMenu;  // never filled

    void updateCommodityCell();

    std::shared_ptr<UIImageView> cardFace() const { return face_; }
    std::shared_ptr<UILabel> priceCaption() const { return priceCaption_; }
    std::shared_ptr<UIButton> shareButton() const { return share_; }
    std::shared_ptr<UIButton> deleteButton() const { return delete_; }

private:
    void onShare();
    void onDelete();
    void onTap();
    void onLongPress();
    int32_t cellTag_ = 0;
    std::weak_ptr<storePageItemDelegate> delegate_;
    std::shared_ptr<UIImageView> face_;
    std::shared_ptr<UILabel> priceCaption_;
    std::shared_ptr<UIButton> share_, delete_;
};

// The home screens' filling of a card from its product: picture (placeholder first), name, price,
// rebate, and the out-of-stock badge hidden while stock is above 0. Missing values show as empty text.
void fillStorePageItem(storePageItem& item, const ProductRecord& product);
