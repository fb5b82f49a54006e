#pragma once
#include <memory>
#include <string>
#include "Common/Additions/Screen/BaseViewController_iPhone.h"
#include "Foundation/NSValues.h"
#include "Statistics/StatisticsCommon.h"
#include "UIKit/UITableView.h"

// One row of the top-100 grid.
class RankViewCell : public statistics::RankGridCell {
public:
    using statistics::RankGridCell::RankGridCell;
};

// The best stores of the company, as handed over by the statistics screen: rank, store, sales
// volume and amount. A row opens the store's public page in the system browser.
class RankViewController : public BaseViewController_iPhone, public UITableViewDataSource, public UITableViewDelegate {
public:
    static constexpr int64_t kMaxRows = 100;

    void viewDidLoad() override;
    void btnBackAction();

    void setRankArr(const Json& rankArr) { rankArr_ = rankArr.is_array() ? rankArr : Json::array(); }
    const Json& rankArr() const { return rankArr_; }
    // The store's public page for a row; empty when the row names no store.
    std::string storePageAddress(int64_t row) const;

    int64_t numberOfRowsInSection(UITableView* tableView, int64_t section) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) override;
    CGFloat heightForRowAtIndexPath(UITableView*, const NSIndexPathRef&) override { return 32; }
    void didSelectRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) override;

    std::shared_ptr<UITableView> myTable;

private:
    Json rankArr_ = Json::array();
};
