/*
 * A view controller for one customer that takes the customer id through setClientId, answers
 * service replies and failures through the ServiceRequestKit callbacks it overrides, and keeps its
 * labels, views, scroll views and call button as public members.
 */
#pragma once
#include <cstdint>
#include <memory>
#include "Common/Additions/Screen/BaseViewController_iPhone.h"
#include "Orders/OrdersCommon.h"
#include "Common/Service/ServiceRequestKit.h"
#include "UIKit/UIScrollView.h"

class UILabel;

// One customer: the delivery data and the purchase totals, fetched once when the view loads.
class ClientViewController : public BaseViewController_iPhone, public ServiceRequestKit {
public:
    void viewDidLoad() override;
    void setClientId(int32_t clientId) { clientId_ = clientId; }
    int32_t clientId() const { return clientId_; }

    void btnBackAction();
    void sendGetClientRequest();
    void callPayer();

    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    bool hidesOverlayOnReply(int64_t tag) const override { return false; }
    void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError& error) override;

    std::shared_ptr<UILabel> payerName, payerPhoneNumber, address, remark, orderCount, orderPrice;
    std::shared_ptr<UIView> oneView, twoView, contentView;
    std::shared_ptr<UIScrollView> my_scroll, myScroll;
    std::shared_ptr<UIButton> phoneButton;

private:
    void addOneView();
    void addTwoView();

    // Stays 0 until setClientId is called; GuestViewController sets it from the tapped row's id
    // before pushing this screen.
    int32_t clientId_ = 0;
    // The call waits for the customer.
    bool loaded_ = false;
    // Made together with the controller, so the call routine already exists before viewDidLoad
    // runs.
    std::shared_ptr<orders::CallRoutine> caller_ = std::make_shared<orders::CallRoutine>();
};
