#pragma once
#include <memory>
#include <vector>
#include <string>
#include "Common/Additions/Screen/BaseViewController_iPhone.h"
#include "Foundation/NSValues.h"
#include "Common/Service/ServiceRequestKit.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIScrollView.h"

// The storekeeper's sales statistics: the share of stores beaten, and daily orders, turnover and
// visitors as line charts. The four answers are fetched one after another, each request sent from
// the handler of the previous answer, once per opening.
class SalesManagementViewController : public BaseViewController_iPhone, public ServiceRequestKit {
public:
    static constexpr int64_t kOrdersTag = 1100;
    static constexpr int64_t kTurnoverTag = 1110;
    static constexpr int64_t kVisitorsTag = 1120;
    static constexpr int64_t kRankTag = 114;
    static constexpr long kOrdersButtonTag = 816;
    static constexpr long kTurnoverButtonTag = 817;
    static constexpr long kVisitorsButtonTag = 818;
    static constexpr long kOrdersContainerTag = 888;
    static constexpr long kTurnoverContainerTag = 889;
    static constexpr long kVisitorsContainerTag = 890;

    void viewDidLoad() override;
    void addView();

    void sendGetDailyOrdersRequest();
    void sendGetDailyTurnoverRequest();
    void sendGetDailyTVisitsRequest();
    void sendGetSalesOrderRequest();

    void addGraphView(const std::shared_ptr<UIView>& container, const Json& values, const Json& keys);
    void addGraphView1(const std::shared_ptr<UIView>& container, const Json& values, const Json& keys);
    void addGraphView2(const std::shared_ptr<UIView>& container, const Json& values, const Json& keys);

    void onSellInfo(const std::shared_ptr<UIButton>& sender);
    void onBankView();
    void viewRankOfFirm();
    void btnBackAction();

    // The series of a daily answer's data: day keys sorted descending byte by byte, their values
    // as received, without "Count".
    static void seriesFromData(const Json* data, Json& keys, Json& values);

    // Replies.
    void netRequestFinished(const std::shared_ptr<NetWebServiceRequest>& request, const std::string& result,
                            const std::string& responseData) override;
    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestRefused(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void requestOtherCode(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    bool hidesOverlayOnReply(int64_t tag) const override { return false; }
    void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError& error) override;

    const std::string& yesterday() const { return yesterday_; }
    const Json& orderKeyArr() const { return orderKeyArr_; }
    const Json& orderData() const { return orderData_; }
    bool isHasOrder() const { return isHasOrder_; }
    const Json& moneyKeyArr() const { return moneyKeyArr_; }
    const Json& moneyData() const { return moneyData_; }
    bool isHasMoney() const { return isHasMoney_; }
    const Json& guestKeyArr() const { return guestKeyArr_; }
    const Json& guestData() const { return guestData_; }
    bool isHasGuest() const { return isHasGuest_; }
    const Json& nameArr() const { return nameArr_; }

    std::shared_ptr<UIScrollView> myScroll;
    std::shared_ptr<UILabel> rankNmuberlabel, sumNumLabel;

private:
    // Places the rank sentence's pieces one after the other by their measured widths.
    void layOutRankSentence();
    // "你已击败", "的小伙伴,总计" and "人", around the two figures.
    std::vector<std::shared_ptr<UILabel>> rankSentence_;

    struct Series {
        Json* keys;
        Json* values;
        bool* flag;
        long containerTag;
        void (SalesManagementViewController::*draw)(const std::shared_ptr<UIView>&, const Json&, const Json&);
        void (SalesManagementViewController::*next)();
    };
    bool seriesOf(int64_t tag, Series& out);
    // Fills a series (or empties it, flag NO), draws its chart and sends the next request.
    void finishSeries(const Series& series, const Json* data, bool received);
    void showRank(const Json& result);
    void drawChart(const std::shared_ptr<UIView>& container, const Json& values, const Json& keys,
                   const std::string& color, long buttonTag);
    void addSection(CGFloat titleY, CGFloat titleWidth, const std::string& title, const std::string& icon, CGRect iconFrame,
                    const std::string& link, CGFloat linkY, long buttonTag, CGFloat containerY, long containerTag);

    std::string yesterday_;
    Json orderKeyArr_ = Json::array(), orderData_ = Json::array();
    Json moneyKeyArr_ = Json::array(), moneyData_ = Json::array();
    Json guestKeyArr_ = Json::array(), guestData_ = Json::array();
    bool isHasOrder_ = false, isHasMoney_ = false, isHasGuest_ = false;
    Json nameArr_ = Json::array();
    std::string m_title;
    Json dataKeyArr = Json::array(), protData = Json::array();
};
