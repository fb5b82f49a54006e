#pragma once
#include <memory>
#include <string>
#include <utility>
#include "Common/Additions/Screen/BaseViewController_iPhone.h"
#include "Foundation/NSValues.h"
#include "Common/Service/ServiceRequestKit.h"
#include "UIKit/UIButton.h"
#include "UIKit/UITableView.h"

// The rebate month by month, as the home screens hand it over (MonthSummary records, in the order
// they are listed), with the one-tap withdrawal to the bound card. A month opens its entries.
class SummaryProfitViewController : public BaseViewController_iPhone,
                                    public ServiceRequestKit,
                                    public UITableViewDataSource,
                                    public UITableViewDelegate {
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

    // Every reply shows the service's message, the token renewal's too.
    void netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request, const std::string& result,
                            const std::string& responseData) override;
    void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError& error) override;

    int64_t numberOfRowsInSection(UITableView* tableView, int64_t section) override;
    std::shared_ptr<UITableViewCell> cellForRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) override;
    CGFloat heightForRowAtIndexPath(UITableView*, const NSIndexPathRef&) override { return 66; }
    CGFloat heightForHeaderInSection(UITableView*, int64_t section) override { return section == 0 ? 16 : 0; }
    std::shared_ptr<UIView> viewForHeaderInSection(UITableView* tableView, int64_t section) override;
    void didSelectRowAtIndexPath(UITableView* tableView, const NSIndexPathRef& indexPath) override;

    std::shared_ptr<UITableView> myTable;
    std::shared_ptr<UIButton> cashButton;

private:
    Json m_summaryProfits_ = Json::array();
    std::shared_ptr<NetWebServiceRequest> withdrawal_;
};
