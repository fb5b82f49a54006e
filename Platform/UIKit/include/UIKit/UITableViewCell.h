#pragma once
#include <memory>
#include <string>
#include "UIKit/UIView.h"

class UILabel;
class UIImageView;

enum UITableViewCellStyle {
    UITableViewCellStyleDefault,
    UITableViewCellStyleValue1,
    UITableViewCellStyleValue2,
    UITableViewCellStyleSubtitle,
};
enum UITableViewCellAccessoryType {
    UITableViewCellAccessoryNone,
    UITableViewCellAccessoryDisclosureIndicator,
    UITableViewCellAccessoryDetailDisclosureButton,
    UITableViewCellAccessoryCheckmark,
    UITableViewCellAccessoryDetailButton,
};
enum UITableViewCellSelectionStyle {
    UITableViewCellSelectionStyleNone,
    UITableViewCellSelectionStyleBlue,
    UITableViewCellSelectionStyleGray,
    UITableViewCellSelectionStyleDefault,
};
enum UITableViewCellSeparatorStyle {
    UITableViewCellSeparatorStyleNone,
    UITableViewCellSeparatorStyleSingleLine,
    UITableViewCellSeparatorStyleSingleLineEtched,
};

// One row of a table: subviews go into contentView. The labels and the picture view are made on
// first use. The accessory (chevron, check mark) sits right of the content view.
class UITableViewCell : public UIView {
public:
    explicit UITableViewCell(UITableViewCellStyle style = UITableViewCellStyleDefault, const std::string& reuseIdentifier = {});
    ~UITableViewCell() override;

    UITableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }

    std::shared_ptr<UIView> contentView() const { return contentView_; }
    std::shared_ptr<UILabel> textLabel();
    // nullptr for the default style, as on the platform.
    std::shared_ptr<UILabel> detailTextLabel();
    std::shared_ptr<UIImageView> imageView();

    UITableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(UITableViewCellAccessoryType t);
    std::shared_ptr<UIView> accessoryView() const { return accessoryView_; }
    void setAccessoryView(const std::shared_ptr<UIView>& v);
    UITableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(UITableViewCellSelectionStyle s) { selectionStyle_ = s; }

    bool isSelected() const { return selected_; }
    void setSelected(bool selected) { setSelected(selected, false); }
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted) { setHighlighted(highlighted, false); }
    virtual void setHighlighted(bool highlighted, bool animated);

    std::shared_ptr<UIView> backgroundView() const { return backgroundView_; }
    void setBackgroundView(const std::shared_ptr<UIView>& v);
    // Shown instead of the plain grey while selected or highlighted; made on first use.
    std::shared_ptr<UIView> selectedBackgroundView();
    void setSelectedBackgroundView(const std::shared_ptr<UIView>& v);

    // Called when the table hands the cell out again from its reuse queue.
    virtual void prepareForReuse();

    void layoutSubviews() override;

    // Set by the table that shows the cell.
    void setSeparator(UITableViewCellSeparatorStyle style, const std::shared_ptr<UIColor>& color, UIEdgeInsets inset);
    std::shared_ptr<UIView> separatorView() const { return separatorView_; }
    // The drawn accessory for accessoryType (nullptr when none or when accessoryView is set).
    std::shared_ptr<UIView> accessoryTypeView() const { return accessoryTypeView_; }

    // Accessory width a row reserves for each kind, in points.
    static CGFloat accessoryWidth(UITableViewCellAccessoryType type);

private:
    void updateSelectionLooks();
    void restack();

    UITableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<UIView> contentView_;
    std::shared_ptr<UILabel> textLabel_, detailTextLabel_;
    std::shared_ptr<UIImageView> imageView_;
    UITableViewCellAccessoryType accessoryType_ = UITableViewCellAccessoryNone;
    std::shared_ptr<UIView> accessoryView_, accessoryTypeView_;
    UITableViewCellSelectionStyle selectionStyle_ = UITableViewCellSelectionStyleBlue;
    bool selected_ = false, highlighted_ = false;
    std::shared_ptr<UIView> backgroundView_, selectedBackgroundView_;
    std::shared_ptr<UIView> separatorView_;
    UIEdgeInsets separatorInset_{0, 15, 0, 0};
};
