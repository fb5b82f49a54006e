#pragma once
#include <memory>
#include <string>
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UITableViewCell.h"

// What an order row tells the screen about its two buttons.
class MyOrderCellDelegate {
public:
    virtual ~MyOrderCellDelegate() = default;
    virtual void onClickOrderBtn(int index) = 0;
    virtual void deleteOrderClick(int index) = 0;
};

// One order of the order list: the product picture, the recipient, the date and, for unpaid orders,
// the bar with "我要催款" and "删除订单".
class OrderCell : public UITableViewCell {
public:
    static constexpr CGFloat kBlockHeight = 96;
    static constexpr CGFloat kBarHeight = 31;

    // Builds the row and wires its buttons.
    static std::shared_ptr<OrderCell> initWithStyle(UITableViewCellStyle style, const std::string& reuseIdentifier);
    // Views only; initWithStyle also connects the buttons.
    OrderCell(UITableViewCellStyle style, const std::string& reuseIdentifier);

    std::shared_ptr<MyOrderCellDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<MyOrderCellDelegate>& d) { delegate_ = d; }
    int cellTag = 0;
    bool isShow = false;

    // The button bar shows exactly when isShow is set.
    void updateOrderCell();

    std::shared_ptr<UIView> oneView, btnBgView, btnLineGap;
    std::shared_ptr<UIImageView> orderImage;
    std::shared_ptr<UILabel> clientName, dateLabel, clientPhone, clientAddress;
    std::shared_ptr<UIButton> withBtn, deleteOrderBtn;

private:
    void onWithBtn();
    void onDeleteOrderBtn();
    std::weak_ptr<MyOrderCellDelegate> delegate_;
};
