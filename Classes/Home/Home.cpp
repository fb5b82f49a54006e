/*
 * Passes each view lifecycle step of a tab root to the shared home-screen core, always after the
 * base class's own step. It also lets the store tab fetch its record before it is shown.
 */
#include "Home/HomeTabRoot.h"
#include "Home/MyStoreViewController_iPhone.h"

void HomeTabRoot::loadView() {
    BaseViewController_iPhone::loadView();
    core_->loadView();
}

void HomeTabRoot::viewDidLoad() {
    BaseViewController_iPhone::viewDidLoad();
    core_->viewDidLoad();
}

void HomeTabRoot::viewWillAppear(bool animated) {
    BaseViewController_iPhone::viewWillAppear(animated);
    core_->viewWillAppear();
}

void HomeTabRoot::viewDidAppear(bool animated) {
    BaseViewController_iPhone::viewDidAppear(animated);
    core_->viewDidAppear();
}

void MyStoreViewController_iPhone::viewWillAppear(bool animated) {
    HomeTabRoot::viewWillAppear(animated);
    refreshStoreInfo();
}

void MyStoreViewController_iPhone::setStoreInfo(const Json& storeInfo) {
    // Anything other than a JSON object clears the record.
    core()->storeInfo = storeInfo.is_object() ? std::optional<StoreInfo>(StoreInfo(storeInfo)) : std::nullopt;
}

Json MyStoreViewController_iPhone::storeInfo() const { return core()->storeInfo ? core()->storeInfo->json() : Json(); }

void MyStoreViewController_iPhone::refreshStoreInfo() {
    // When a record is already held, nothing is fetched again.
    if (core()->storeInfo) return;
    core()->getStore();
    // Calling view() loads the view now, so updateGroup works on a built page before the tab
    // appears.
    view();
    core()->updateGroup();
}
