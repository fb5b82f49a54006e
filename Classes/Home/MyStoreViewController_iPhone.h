#pragma once
#include <memory>
#include "Foundation/NSValues.h"
#include "ServiceRequestKit.h"
#include "UIKit/UILabel.h"
#include "UIKit/UIViewController.h"

// Root of the second tab (the store page). Minimal until the home screen is built: it fetches the
// store record when it holds none and shows the store's name.
class MyStoreViewController_iPhone : public UIViewController, public ServiceRequestKit {
public:
    static constexpr int64_t kGetStoreTag = 253;

    void viewDidLoad() override;
    void setStoreInfo(const Json& storeInfo) { storeInfo_ = storeInfo; }
    const Json& storeInfo() const { return storeInfo_; }
    void refreshStoreInfo();

    void requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request, const Json& result) override;

private:
    Json storeInfo_;
    std::shared_ptr<UILabel> storeNameLabel_;
};
