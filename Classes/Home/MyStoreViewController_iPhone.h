#pragma once
#include "Home/HomeTabRoot.h"

// Root of the second tab: the home screen showing the store page only. It fetches the store record
// itself, and the record's arrival loads the first page of the list.
class MyStoreViewController_iPhone : public HomeTabRoot {
public:
    static std::shared_ptr<MyStoreViewController_iPhone> init() { return make<MyStoreViewController_iPhone>(HomeTabConfig::myStoreTab()); }

    void viewWillAppear(bool animated) override;
    // The record, or null for none.
    void setStoreInfo(const Json& storeInfo);
    Json storeInfo() const;
    // Without a record: asks for it and builds the store page now, before the tab is shown.
    void refreshStoreInfo();
};
