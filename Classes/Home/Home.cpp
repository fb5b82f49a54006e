#include "MySalesViewController_iPhone.h"
#include "MyStoreViewController_iPhone.h"
#include "RecommendViewController_iPhone.h"
#include "NSDictionary+KQLibraries.h"
#include "SoapEnvelope.h"
#include "UIKit/UIColor.h"

namespace {
std::shared_ptr<UILabel> addCaption(const std::shared_ptr<UIView>& view, const std::string& text) {
    auto label = std::make_shared<UILabel>(CGRectMake(0, 100, 320, 20));
    label->setText(text);
    label->setTextAlignment(NSTextAlignmentCenter);
    view->addSubview(label);
    return label;
}
}  // namespace

void RecommendViewController_iPhone::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::whiteColor());
    setTitle("商品推荐");
    setHidesBottomBarWhenPushed(false);
    addCaption(view(), title());
}

void MySalesViewController_iPhone::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::whiteColor());
    setTitle("我");
    setHidesBottomBarWhenPushed(false);
    addCaption(view(), title());
}

void MyStoreViewController_iPhone::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::whiteColor());
    setTitle("我的店铺");
    setHidesBottomBarWhenPushed(false);
    storeNameLabel_ = addCaption(view(), textOrEmpty(valueForKey(storeInfo_, "storeName")));
}

void MyStoreViewController_iPhone::refreshStoreInfo() {
    if (!storeInfo_.is_null()) return;
    setRunningRequest(startServiceRequest("GetStore", kGetStoreTag, nullptr));
}

void MyStoreViewController_iPhone::requestSucceeded(const std::shared_ptr<NetWebServiceRequest>& request,
                                                    const Json& result) {
    if (request->tag() != kGetStoreTag) return;
    const Json* store = valueForKeyPath(result, "data.store.0");
    if (!store || !store->is_object()) return;
    storeInfo_ = *store;
    if (storeNameLabel_) storeNameLabel_->setText(textOrEmpty(valueForKey(storeInfo_, "storeName")));
}
