#pragma once
#include <memory>
#include <string>
#include "Common/Additions/Screen/BaseViewController_iPhone.h"
#include "Foundation/NSValues.h"
#include "UIKit/UITableView.h"
#include "UIKit/UITableViewCell.h"

// One row of the per-day detail: the day and its figure.
class SellInfoCell : public UITableViewCell {
public:
    SellInfoCell(UITableViewCellStyle style, const std::string& reuseIdentifier);
    std::shared_ptr<UILabel> dateLabel, numberLabel;
};

// One daily series in full: its chart on a white card and a table of every day with its figure.
class SellInfoViewController : public BaseViewController_iPhone,
                               public UITableViewDataSource,
                               public UITableViewDelegate {
public:
    void viewDidLoad() override;
    void btnBackAction();
    void addGraphView(const std::shared_ptr<UIView>& container, const Json& values, const Json& keys);

    void setSellInfoTitle(const std::string& title) { sellInfoTitle_ = title; }
    const std::string& sellInfoTitle() const { return sellInfoTitle_; }
    void setDataArr(const Json& dataArr) { dataArr_ = dataArr.is_array() ? dataArr : Json::array(); }
    const Json& dataArr() const { return dataArr_; }
    void setDatKeyArr(const Json& keys) { datKeyArr_ = keys.is_array() ? keys : Json::array(); }
    const Json& datKeyArr() const { return datKeyArr_; }

    // The text of a figure in the table: a text as it is, a number as "%@" makes it.
    static std::string figureText(const Json& figure);

    int64_t numberOfRowsInSection(UITableView* tableView, int64_t section) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) override;

    std::shared_ptr<UITableView> myTable;

private:
    std::string sellInfoTitle_;
    Json dataArr_ = Json::array();
    Json datKeyArr_ = Json::array();
};
