/*
 * Declares the branch ranking screen and its row cell, which is a plain rank-grid cell. The
 * controller reads only its own request's replies and answers the kit's overlay question with
 * false for every tag. It serves as both source and delegate of a table whose rows are 32 points
 * high and ignore taps.
 */
#pragma once
#include <memory>
#include <string>
#include "Common/Additions/Screen/BaseViewController_iPhone.h"
#include "Foundation/NSValues.h"
#include "Common/Service/ServiceRequestKit.h"
#include "Statistics/StatisticsCommon.h"
#include "UIKit/UITableView.h"

// One row of the branch grid.
class FirmCell : public statistics::RankGridCell {
public:
    using statistics::RankGridCell::RankGridCell;
};

// The company's sales ranking by branch, fetched once when the view loads.
class FirmRankViewController : public BaseViewController_iPhone,
                               public ServiceRequestKit,
                               public UITableViewDataSource,
                               public UITableViewDelegate {
public:
    // Replies carrying this tag are the only ones requestSucceeded reads.
    static constexpr int64_t kRankingTag = 8180;

    void viewDidLoad() override;
    void btnBackAction();
    void sendGetOrgdailyOrdersRequest();

    const Json& rankArr() const { return rankArr_; }

    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    bool hidesOverlayOnReply(int64_t tag) const override { return false; }
    void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError& error) override;

    int64_t numberOfRowsInSection(UITableView* tableView, int64_t section) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) override;
    CGFloat heightForRowAtIndexPath(UITableView*, const NSIndexPathRef&) override { return 32; }
    // Selecting a row does nothing.
    void didSelectRowAtIndexPath(UITableView*, const NSIndexPathRef&) override {}

    std::shared_ptr<UITableView> myTable;

private:
    // Starts as an empty list, so the table shows no rows until the reply arrives.
    Json rankArr_ = Json::array();
};
