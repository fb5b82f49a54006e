#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include "UIKit/UIButton.h"
#include "UIKit/UIImageView.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIView.h"

// Every report is optional: a delegate that leaves one out simply does not hear it.
class commodityItemDelegate {
public:
    virtual ~commodityItemDelegate() = default;
    // The badge was tapped in normal mode, after the toggle.
    virtual void commodityDotPress(bool flag, const std::string& strId) {}
    // The tile was tapped outside the badge.
    virtual void commodityIsPressed(const std::string& strProductUrl) {}
    // The badge was tapped in combination mode.
    virtual void commodityIsCombined(int32_t nIndex, const std::string& strId) {}
};

// One product as a 320 x 111 tile: picture, name, price and a selection badge. The tile holds no
// record: its owner fills the picture and labels and hands over id, page address and index.
class commodityItem : public UIView {
public:
    static constexpr const char* kFreshBadgeColour = "#b2b2b2";
    static constexpr const char* kSelectedBadgeColour = "#e9395b";
    static constexpr const char* kUnselectedBadgeColour = "#bababa";

    static std::shared_ptr<commodityItem> initWithFrame(CGRect frame);
    explicit commodityItem(CGRect frame);

    std::shared_ptr<UIImageView> _imgIcon;
    std::shared_ptr<UILabel> _lblSelected;
    std::shared_ptr<UILabel> _lblProductName;
    std::shared_ptr<UILabel> _lblProductPrice;

    const std::string& _strId() const { return strId_; }
    void set_strId(const std::string& id) { strId_ = id; }
    const std::string& _strProductUrl() const { return strProductUrl_; }
    void set_strProductUrl(const std::string& url) { strProductUrl_ = url; }
    bool _flag() const { return flag_; }
    void set_flag(bool flag) { flag_ = flag; }
    bool _isCombination() const { return isCombination_; }
    void set_isCombination(bool combination) { isCombination_ = combination; }
    int32_t _nIndex() const { return nIndex_; }
    void set_nIndex(int32_t index) { nIndex_ = index; }
    std::shared_ptr<commodityItemDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<commodityItemDelegate>& d) { delegate_ = d; }

    // The badge text for the mode ("组合" or "＋添加"); the owner colours it.
    void changeItemUI();
    // Inverts _flag and shows the new state on the badge, reporting nothing.
    void selectAllSmallItems();
    void onSelectSmallImage();
    void onClickImageView();

    std::shared_ptr<UIButton> selectArea() const { return selectArea_; }

private:
    void showFlag();
    std::string strId_, strProductUrl_;
    bool flag_ = false;
    bool isCombination_ = false;
    int32_t nIndex_ = 0;
    std::weak_ptr<commodityItemDelegate> delegate_;
    std::shared_ptr<UIButton> selectArea_;
};
