#pragma once
#include <memory>
#include <string>
#include <vector>
#include "Foundation/NSValues.h"
#include "Information/InformationScreen.h"
#include "Common/Service/ServiceRequestKit.h"
#include "UIKit/UIGestureRecognizer.h"
#include "UIKit/UIScrollView.h"

// The news and promotions list: today's date with its lunar date and the items as picture cards in
// two staggered columns; a card opens the item's web page.
class InformationViewController : public InformationScreen, public UIScrollViewDelegate, public ServiceRequestKit {
public:
    static constexpr int64_t kInformationListTag = 706;
    static constexpr long kCardTagBase = 500000;

    InformationViewController();

    void viewDidLoad() override;
    void addView();
    void sendGetInformationListRequest(const std::string& keywords);
    void createItems();
    // "month_day_weekday" in the Chinese lunar calendar, for the day of `date` in the device time zone.
    static std::string getChineseCalendarWithDate(double date);
    void addSmallView(const std::shared_ptr<UIView>& card, const Json& item);
    void openPrewView(const std::shared_ptr<UIGestureRecognizer>& tap);

    // The height of the cards' content for n items: the list's own measure, grown where a long list
    // would leave its lowest card partly below the screen.
    static CGFloat contentHeightForItems(size_t n);

    const Json& infoArr() const { return infoArr_; }
    const std::vector<std::string>& urlArr() const { return urlArr_; }
    const std::vector<std::string>& titleArr() const { return titleArr_; }
    const std::vector<std::string>& imgArr() const { return imgArr_; }
    const std::string& preUrl() const { return preUrl_; }
    const std::string& postTitle() const { return postTitle_; }
    const std::shared_ptr<UIScrollView>& myScroll() const { return myScroll_; }

    // Request kit.
    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError& error) override;

private:
    Json infoArr_ = Json::array();
    std::vector<std::string> urlArr_, titleArr_, imgArr_;
    std::string preUrl_, postTitle_;
    std::shared_ptr<UIScrollView> myScroll_;
};
