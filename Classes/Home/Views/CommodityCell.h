#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableViewCell.h"

class ProductRecord;

// A label that draws a line through its text (the market price).
class LPLabel : public UILabel {
public:
    explicit LPLabel(CGRect frame = CGRectZero);

    bool strikeThroughEnabled() const { return strikeThroughEnabled_; }
    void setStrikeThroughEnabled(bool e) { strikeThroughEnabled_ = e; setNeedsDisplay(); }
    // Without a colour of its own the line takes the text colour.
    std::shared_ptr<UIColor> strikeThroughColor() const { return strikeThroughColor_; }
    void setStrikeThroughColor(const std::shared_ptr<UIColor>& c) { strikeThroughColor_ = c; setNeedsDisplay(); }

    // The text as a plain label draws it, then the line.
    void drawTextInRect(CGContext& context, CGRect rect) override;
    // Where the line goes within the text rectangle: under the text, half way down, 0.5 high.
    CGRect strikeThroughRect(CGRect rect) const;

private:
    bool strikeThroughEnabled_ = true;
    std::shared_ptr<UIColor> strikeThroughColor_;
};

class CommodityCellDelegate {
public:
    virtual ~CommodityCellDelegate() = default;
    virtual void btnRecommendShare(int64_t cellTag) {}
    virtual void btnRecommendAdd(int64_t cellTag) {}
};

// One row of the recommended products: picture, name, description, market and own price,
// rebate, and one action button (share when the product is in the store, add otherwise).
class CommodityCell : public UITableViewCell {
public:
    // Builds the row and wires its buttons; the owner fills it (fillCommodityCell).
    static std::shared_ptr<CommodityCell> initWithStyle(UITableViewCellStyle style, const std::string& reuseIdentifier);
    // Asks for the rows' pictures while the list is still awaited, so that they are read on the
    // pictures' own thread rather than in the frame that first draws the rows. The caller keeps
    // them while its list is up: the named pictures' cache alone keeps too little to hold them all.
    static std::vector<std::shared_ptr<UIImage>> readPicturesAhead();
    // Views only; initWithStyle also connects the buttons.
    CommodityCell(UITableViewCellStyle style, const std::string& reuseIdentifier);

    bool isShowMenu = false;
    bool isRecommend = false;
    std::shared_ptr<CommodityCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<CommodityCellDelegate>& d) { delegate_ = d; }
    int64_t cellTag() const { return cellTag_; }
    void setCellTag(int64_t tag) { cellTag_ = tag; }

    std::shared_ptr<UIImageView> comImageVIew;
    std::shared_ptr<UIImageView> comOutOfStock;  // never filled
    std::shared_ptr<UILabel> comName;
    std::shared_ptr<UILabel> comSubName;
    std::shared_ptr<UILabel> comPrice;
    std::shared_ptr<LPLabel> comMarketPrice;
    std::shared_ptr<UILabel> comRebates;
    std::shared_ptr<UIButton> btnMenu, btnBigMenu;  // never filled
    std::shared_ptr<UIButton> m_share;
    std::shared_ptr<UIButton> m_add;
    std::shared_ptr<UIButton> m_have_added;  // never filled

    void updateCommodityCell();

    // The box that frames the row.
    std::shared_ptr<UIImageView> boxView() const { return box_; }

private:
    void onShare();
    void onAdd();
    std::weak_ptr<CommodityCellDelegate> delegate_;
    int64_t cellTag_ = 0;
    std::shared_ptr<UIImageView> box_;
};

// The home screens' filling of a row from its product: one of the two buttons, picture (placeholder
// first), name, description, price as it comes, "￥" and the market price, rebate. Missing values
// show as empty text.
void fillCommodityCell(CommodityCell& cell, const ProductRecord& product);

