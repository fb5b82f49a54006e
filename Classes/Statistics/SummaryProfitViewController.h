#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include "Common/Additions/Screen/BaseViewController_iPhone.h"
#include "Foundation/NSValues.h"
#include "Common/Service/ServiceRequestKit.h"
#include "Statistics/StatisticsCommon.h"
#include "UIKit/UIButton.h"
#include "UIKit/UITableView.h"

// The rebate month by month, as the home screens hand it over (MonthSummary records, in the order
// they are listed), with the one-tap withdrawal to the bound card. A month opens its entries.
class SummaryProfitViewController : public BaseViewController_iPhone,
                                    public ServiceRequestKit,
                                    public statistics::RebateTable {
public:
    void viewDidLoad() override;
    void btnBackAction();
    void cashAll();

    void setM_summaryProfits(const Json& summaryProfits) {
        m_summaryProfits_ = summaryProfits.is_array() ? summaryProfits : Json::array();
    }
    const Json& m_summaryProfits() const { return m_summaryProfits_; }
    // Whether a withdrawal is under way (further taps are ignored until its reply or failure).
    bool isWithdrawing() const { return withdrawal_ != nullptr; }

    // The yuan and decimal parts of an amount's text: split at "."; one piece gives "00" for the
    // decimals, two pieces are taken as they are, any other number gives "00" for both.
    static std::pair<std::string, std::string> amountParts(const std::string& amount);

    void netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request, const std::string& result,
                            const std::string& responseData) override;
    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    // Every reply shows the service's message, the token renewal's too.
    bool showsEveryReplyMessage(int64_t) const override { return true; }
    void showAlert(const std::string& message) override;
    void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError& error) override;

    // The rebate table: a month's amount and its name; a tap opens the month's entries.
    const Json& rows() const override { return m_summaryProfits_; }
    CGFloat cardHeight() const override { return 55; }
    CGFloat rowHeight() const override { return 66; }
    void fillCard(const std::shared_ptr<UIView>& card, const Json& entry) override;
    void openRow(const Json& entry) override;

    std::shared_ptr<UITableView> myTable;
    std::shared_ptr<UIButton> cashButton;

private:
    Json m_summaryProfits_ = Json::array();
    std::shared_ptr<NetWebServiceRequest> withdrawal_;
};
