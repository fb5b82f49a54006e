#pragma once
#include <cstdint>
#include <memory>
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

// Every report is optional: a delegate that leaves one out simply does not hear it.
class ComDetailItemDelegate {
public:
    virtual ~ComDetailItemDelegate() = default;
    virtual void btnComDetailShare(int64_t cellTag) {}
    virtual void btnComDetailClick(int64_t cellTag) {}
    virtual void btnComDetailAdd(int64_t cellTag) {}
    virtual void btnComDetailDelete(int64_t cellTag) {}
};

// One product of a group's detail: picture, name, price and rebate with a delete corner; or the
// add tile's "+".
class CombinationDetailItem : public UIView {
public:
    static constexpr long kPriceMarkTag = 816;
    static constexpr long kRebateMarkTag = 815;

    // Builds the tile and wires its tap and its delete button.
    static std::shared_ptr<CombinationDetailItem> initWithFrame(CGRect frame);
    explicit CombinationDetailItem(CGRect frame);

    std::shared_ptr<ComDetailItemDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<ComDetailItemDelegate>& d) { delegate_ = d; }
    int64_t cellTag = 0;
    bool isAdd = false;

    std::shared_ptr<UIImageView> comImageVIew;
    std::shared_ptr<UILabel> comName, comPrice, comRebates;

    // The add tile shows its "+" alone; the price and rebate labels are never hidden.
    void updateCommodityCell();
    void btnDeleteAction();
    void onClickImageView();

    std::shared_ptr<UIButton> deleteButton() const { return deleteButton_; }

private:
    std::weak_ptr<ComDetailItemDelegate> delegate_;
    std::shared_ptr<UIButton> deleteButton_;
    std::shared_ptr<UIImageView> deleteMark_, priceMark_, rebateMark_;
    std::shared_ptr<UILabel> plusSign_;
};
