#pragma once
#include <cstdint>
#include <memory>
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"
#include "UIKit/UIView.h"

// Every report is optional: a delegate that leaves one out simply does not hear it.
class CombinationItemDelegate {
public:
    virtual ~CombinationItemDelegate() = default;
    virtual void btnCombinationClick(int64_t cellTag) {}
    virtual void btnCombinationAdd(int64_t cellTag) {}
    virtual void btnCombinationDelete(int64_t cellTag) {}
};

// One tile of the product group list: the group's title, its first product's picture as a cover
// and its further products in a small strip, with a delete corner; or the add tile's "+".
class CombinationItem : public UIView, public UIScrollViewDelegate {
public:
    static constexpr long kDividerTag = 815;
    static constexpr long kStripTag = 814;

    // Builds the tile and wires its buttons.
    static std::shared_ptr<CombinationItem> initWithFrame(CGRect frame);
    explicit CombinationItem(CGRect frame);

    std::shared_ptr<CombinationItemDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<CombinationItemDelegate>& d) { delegate_ = d; }
    int64_t cellTag = 0;
    bool isAdd = false;
    bool isMaxCount = false;

    std::shared_ptr<UIImageView> comImageVIew;
    std::shared_ptr<UILabel> comName;
    std::shared_ptr<UIScrollView> smallScroll;
    std::shared_ptr<UIView> ScrollIndicator;

    // Shows the parts of the tile's kind: the add tile's "+" alone, or a group with its hint bar
    // while the group is full.
    void updateCommodityCell();
    void onClickImageView();
    void btnDeleteAction();
    void scrollViewDidScroll(UIScrollView* scrollView) override;

    std::shared_ptr<UIButton> pictureButton() const { return pictureButton_; }
    std::shared_ptr<UIButton> deleteButton() const { return deleteButton_; }

private:
    std::weak_ptr<CombinationItemDelegate> delegate_;
    std::shared_ptr<UIButton> pictureButton_, deleteButton_;
    std::shared_ptr<UIView> divider_;
    std::shared_ptr<UILabel> plusSign_;
    std::shared_ptr<UIImageView> deleteMark_;
};
