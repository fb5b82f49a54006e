// WeChat Pay from a web page: the payment address is caught, the service gives the order's prepay id,
// a signed app payment request goes to the WeChat client and its result opens the order detail.
#include <cstdio>
#include "Foundation/NSBundle.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSLog.h"
#include "Information/InfoWebViewController.h"
#include "Kits/WeChatClient.h"
#include "Common/Additions/NSString+KQLibraries.h"
#include "Orders/Order_Info_ViewController.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UINavigationController.h"

namespace {

// Only addresses that contain this path are treated as payments; every other address loads as
// usual.
constexpr const char* kPaymentPath = "api/payment/weixing/index.aspx";

// Empty parts are kept: "a,,b" gives three parts and "" gives one empty part, so startsPayment's
// count of two requires exactly one comma.
std::vector<std::string> splitAtCommas(const std::string& text) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t comma; (comma = text.find(',', from)) != std::string::npos; from = comma + 1)
        parts.push_back(text.substr(from, comma - from));
    parts.push_back(text.substr(from));
    return parts;
}

// Each byte goes through unsigned char first, because toupper on a negative char value is
// undefined.
std::string upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Returns true only when it takes the load over. That needs a payment address, a WeChat client
// that is installed and supports the API, and an info= value of order number, comma, order id. For
// example, "...info=A1,45" sends A1 off for its prepay id and keeps 45 for the order detail. In
// every other case the page loads as usual.
bool InfoWebViewController::startsPayment(const std::string& address) {
    if (address.find(kPaymentPath) == std::string::npos) return false;
    if (!WeChatClient::isInstalled() || !WeChatClient::supportsApi()) return false;
    const size_t info = address.find("info=");
    if (info == std::string::npos) return false;
    const auto parts = splitAtCommas(address.substr(info + 5));
    if (parts.size() != 2) return false;
    paymentOrderId_ = parts[1];
    NSNotificationCenter::defaultCenter().postNotificationName("HUD_SHOW_NOTIFICATION");
    sendPrepayIdRequest(parts[0]);
    return true;
}

void InfoWebViewController::sendPrepayIdRequest(const std::string& orderno) {
    // A later payment address wins over one still waiting for its prepay id.
    if (prepayRequest_) prepayRequest_->cancel();
    prepayRequest_ = startServiceRequest("get_prepay_id", kPrepayIdTag, Json{{"orderno", orderno}});
}

// The fields are joined in key order, with the fixed package value and the key last, and the MD5
// of that text is upper-cased. The request's package field must carry the same "Sign=WXPay".
std::string InfoWebViewController::paymentSign(const std::string& appId, const std::string& nonce,
                                               const std::string& partnerId, const std::string& prepayId,
                                               int32_t timeStamp, const std::string& key) {
    const std::string text = "appid=" + appId + "&noncestr=" + nonce + "&package=Sign=WXPay&partnerid=" + partnerId +
                             "&prepayid=" + prepayId + "&timestamp=" + std::to_string(timeStamp) + "&key=" + key;
    return upper(MD5String(text));
}

void InfoWebViewController::prepayIdAnswered(const Json& result) {
    // A reply without data.prepay_id is dropped quietly and no payment starts.
    const std::string prepayId = textOrEmpty(valueForKeyPath(result, "data.prepay_id"));
    if (prepayId.empty()) return;
    // One reading of the clock for the nonce, the time stamp and the signature.
    const double now = NSDateNow();
    char moment[64];
    // The nonce is the MD5 of the clock as text with its fraction, while the time stamp keeps only
    // whole seconds: 12.75 gives "12.750000" and 12.
    std::snprintf(moment, sizeof moment, "%f", now);
    const auto timeStamp = static_cast<int32_t>(static_cast<int64_t>(now));

    auto request = std::make_shared<WeChatPayRequest>();
    // The same partner id goes into the request and into the signature below, so the two always
    // match.
    request->partnerId = Settings::shared().string("wechat_pay.partner_id", "6093517284");
    request->prepayId = prepayId;
    request->nonceStr = MD5String(moment);
    request->timeStamp = static_cast<uint32_t>(timeStamp);
    request->package = "Sign=WXPay";
    request->sign = paymentSign(Settings::shared().string("share.wechat_app_id"), request->nonceStr,
                                request->partnerId, prepayId, timeStamp,
                                Settings::shared().string("wechat_pay.partner_key"));
    // The flag is set before sending, so a result notification that arrives as soon as WeChat
    // returns finds the screen waiting.
    paymentPending_ = true;
    WeChatClient::send(request);
    NSLogDebug("WeChat payment request sent");
}

void InfoWebViewController::wechatPaymentDidFinish(const NSNotification& notification) {
    // Only the screen that handed the payment over answers its result, and only once.
    if (!paymentPending_) return;
    paymentPending_ = false;
    // Only an object of 1 counts as paid. Any other value shows the failure alert and still opens
    // the order as unpaid.
    if (intValue(notification.object) == 1) {
        pushOrderDetail("已支付");
        return;
    }
    std::make_shared<UIAlertView>("", "支付失败", nullptr, "确定")->show();
    pushOrderDetail("未支付");
}

void InfoWebViewController::pushOrderDetail(const std::string& payStr) {
    auto order = std::make_shared<Order_Info_ViewController>();
    order->setIsDismiss(false);
    order->setPayStr(payStr);
    // The id kept by startsPayment is stored as text and becomes the numeric order id through
    // intValue.
    order->setOrderId(intValue(Json(paymentOrderId_)));
    order->setM_jsonDict(nullptr);
    order->setHidesBottomBarWhenPushed(true);
    // Without a navigation controller, nothing is pushed.
    if (auto nav = navigationController()) nav->pushViewController(order, true);
}
