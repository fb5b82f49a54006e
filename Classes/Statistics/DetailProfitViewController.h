#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include "Common/Additions/Screen/BaseViewController_iPhone.h"
#include "Foundation/NSValues.h"
#include "Kits/PullRefreshView.h"
#include "Common/Service/ServiceRequestKit.h"
#include "Statistics/StatisticsCommon.h"
#include "UIKit/UITableView.h"

// The rebate entries of one month, 20 a page, appended as the pulls at either end ask for the
// next page; an entry opens the order detail of its order.
class DetailProfitViewController : public BaseViewController_iPhone,
                                   public ServiceRequestKit,
                                   public statistics::RebateTable,
                                   public PullRefreshViewDelegate {
public:
    static constexpr int64_t kDetailTag = 1062;
    static constexpr size_t kPageSize = 20;

    ~DetailProfitViewController() override;
    void viewDidLoad() override;
    void btnBackAction();
    void sendGetMyProfitDetailRequest();

    void setM_strMonth(const std::string& month) { m_strMonth_ = month; }
    const std::string& m_strMonth() const { return m_strMonth_; }
    int32_t pageIndex() const { return _pageIndex; }
    const Json& profitArr() const { return m_profitArr; }
    const std::shared_ptr<PullRefreshView>& refreshBaseView() const { return refreshBaseView_; }

    // The status text the order detail gets, and the badge picture, for an entry's status.
    static std::string payStrForStatus(int32_t status);
    static std::string badgeForStatus(int32_t status);

    void refreshViewBeginRefreshing(const std::shared_ptr<PullRefreshView>& refreshView) override;

    void netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request, const std::string& result,
                            const std::string& responseData) override;
    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestOtherCode(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError& error) override;

    // The rebate table: an entry's amount, order, description, time and status badge; a tap opens
    // the entry's order.
    const Json& rows() const override { return m_profitArr; }
    CGFloat cardHeight() const override { return 66; }
    CGFloat rowHeight() const override { return 76; }
    void fillCard(const std::shared_ptr<UIView>& card, const Json& entry) override;
    void openRow(const Json& entry) override;

    std::shared_ptr<UIView> contentView;
    std::shared_ptr<UITableView> myTable;
    std::shared_ptr<PullRefreshHeader> _header;
    std::shared_ptr<PullRefreshFooter> _footer;

private:
    void endRefreshing();
    void takePage(const Json& result);

    std::string m_strMonth_;
    std::shared_ptr<PullRefreshView> refreshBaseView_;
    Json m_profitArr = Json::array();
    int32_t _pageIndex = 1;
};
