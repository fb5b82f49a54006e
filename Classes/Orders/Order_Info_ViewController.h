/*
 * Declares the order-detail controller. The opener calls setIsDismiss, setPayStr and either
 * setM_jsonDict or setOrderId before the view loads, since viewDidLoad reads them once to choose
 * between showing the record and fetching it.
 */
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include "Common/Additions/Screen/BaseViewController_iPhone.h"
#include "Foundation/NSValues.h"
#include "Kits/MFMessageComposeViewController.h"
#include "Orders/OrdersCommon.h"
#include "Common/Service/ServiceRequestKit.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UIScrollView.h"

// The order detail: the handed-over record when isDismiss (presented modally, closes by dismissing),
// else the order fetched by id (pushed, closes by popping). The status comes from the opener.
class Order_Info_ViewController : public BaseViewController_iPhone,
                                  public ServiceRequestKit,
                                  public UIAlertViewDelegate,
                                  public MFMessageComposeViewControllerDelegate {
public:
    // Tags that let clickedButtonAtIndex tell the phone alert from the copy alert.
    static constexpr long kPhoneAlertTag = 555;
    static constexpr long kCopyAlertTag = 526;

    void viewDidLoad() override;

    void setIsDismiss(bool isDismiss) { isDismiss_ = isDismiss; }
    bool isDismiss() const { return isDismiss_; }
    void setPayStr(const std::string& payStr) { payStr_ = payStr; }
    const std::string& payStr() const { return payStr_; }
    void setOrderId(int32_t orderId) { orderId_ = orderId; }
    int32_t orderId() const { return orderId_; }
    void setM_jsonDict(const Json& dict) { m_jsonDict_ = dict; }
    const Json& m_jsonDict() const { return m_jsonDict_; }
    // The order code of the order shown; empty until the page is filled.
    const std::string& discountUrl() const { return discountUrl_; }

    void btnBackAction();
    void sendGetClientRequest();
    void updateUI(const Json& record);
    void callPayer();
    void callSomeBody();
    void openMessageView();
    void openCopyInfo();
    void openPreview();

    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;
    // No reply hides the overlay through this hook; failures hide the HUD in netRequestFailed
    // instead.
    bool hidesOverlayOnReply(int64_t tag) const override { return false; }
    void netRequestFailed(const std::shared_ptr<NetWebServiceRequest>& request, const NetError& error) override;
    void clickedButtonAtIndex(const std::shared_ptr<UIAlertView>& alertView, long buttonIndex) override;
    void didFinishWithResult(const std::shared_ptr<MFMessageComposeViewController>& controller,
                             MessageComposeResult result) override;

    // The views the page fills.
    std::shared_ptr<UIScrollView> myScroll, comScroll;
    std::shared_ptr<UIView> oneView, twoView, threeView, fourView;
    std::shared_ptr<UILabel> payState, payerName, payerPhoneNumber, remark, address, money, fare, preferential,
        orderNumber, orderRebates, orderIntegral, orderTime, payTime, orderRemark, logistics;
    std::shared_ptr<UIButton> phoneButton;

private:
    void addView();
    void addOneView();
    void addTwoView();
    void addThreeView();
    void addFourView();
    void createComList(int index, const Json& product);

    bool isDismiss_ = false;
    std::string payStr_;
    // If never set, the fetch asks for order "0".
    int32_t orderId_ = 0;
    Json m_jsonDict_;
    std::string discountUrl_;
    // True from a copy until its alert is answered, so a held press copies only once.
    bool isShaking_ = false;
    // Calls, texts and copies wait for the order.
    bool loaded_ = false;
    // Made with the controller through make_shared, which the routine's shared_from_this needs for
    // its chooser alert.
    std::shared_ptr<orders::CallRoutine> caller_ = std::make_shared<orders::CallRoutine>();
};
