#pragma once
#include <memory>
#include <string>
#include "UIKit/UILabel.h"
#include "UIKit/UITableViewCell.h"

// One bank of the bank-card screen's drop-down list: the name centred between thin grey rules.
class SelectionCell : public UITableViewCell {
public:
    SelectionCell(UITableViewCellStyle style, const std::string& reuseIdentifier);

    std::shared_ptr<UILabel> lb;
    // The rule above the first row only; the rows below share the rule at the foot of the one above.
    std::shared_ptr<UIView> firstCellGap;
};
