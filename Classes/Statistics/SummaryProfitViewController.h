#pragma once
#include "BaseViewController_iPhone.h"
#include "Foundation/NSValues.h"

// The monthly rebate screen: the MonthSummary records in the order they are listed.
// Minimal until the statistics screens are built.
class SummaryProfitViewController : public BaseViewController_iPhone {
public:
    void viewDidLoad() override;
    void setM_summaryProfits(const Json& summaryProfits) { m_summaryProfits_ = summaryProfits; }
    const Json& m_summaryProfits() const { return m_summaryProfits_; }

private:
    Json m_summaryProfits_ = Json::array();
};
