#pragma once
#include <cstdint>
#include <string>
#include "BaseViewController_iPhone.h"
#include "Foundation/NSValues.h"

// The order detail: the handed-over record when isDismiss (presented modally, closes by dismissing),
// else the order fetched by id (pushed, closes by popping). Minimal until the orders screens are built.
class Order_Info_ViewController : public BaseViewController_iPhone {
public:
    void viewDidLoad() override;

    void setIsDismiss(bool isDismiss) { isDismiss_ = isDismiss; }
    bool isDismiss() const { return isDismiss_; }
    void setPayStr(const std::string& payStr) { payStr_ = payStr; }
    const std::string& payStr() const { return payStr_; }
    void setOrderId(int32_t orderId) { orderId_ = orderId; }
    int32_t orderId() const { return orderId_; }
    void setM_jsonDict(const Json& dict) { m_jsonDict_ = dict; }
    const Json& m_jsonDict() const { return m_jsonDict_; }

    void btnBackAction();

private:
    bool isDismiss_ = false;
    std::string payStr_;
    int32_t orderId_ = 0;
    Json m_jsonDict_;
};
