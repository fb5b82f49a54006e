#pragma once
// The three tab roots as the app shows them: the real tab bar after a login on the login page,
// against the in-process local service; and the full home screen pushed on the first stack.
#include <memory>
#include <string>
#include "../../AppShell/AppShellFixture.h"
#include "Home/Views/HomeScreenCore.h"
#include "Home/Views/MyShop_1_ViewController.h"
#include "Home/MySalesViewController_iPhone.h"
#include "Home/MyStoreViewController_iPhone.h"
#include "Home/RecommendViewController_iPhone.h"
#include "UIKit/UINavigationController.h"

class HomeTabsTest : public AppShellFixture {
protected:
    void SetUp() override {
        AppShellFixture::SetUp();
        loggedInBefore();
    }

    std::shared_ptr<UINavigationController> stack(size_t tab) const {
        return std::dynamic_pointer_cast<UINavigationController>(tabs()->viewControllers().at(tab));
    }
    template <class T>
    std::shared_ptr<T> tabRoot(size_t tab) const {
        return std::dynamic_pointer_cast<T>(stack(tab)->viewControllers().front());
    }
    std::shared_ptr<RecommendViewController_iPhone> recommendTab() const { return tabRoot<RecommendViewController_iPhone>(0); }
    std::shared_ptr<MyStoreViewController_iPhone> storeTab() const { return tabRoot<MyStoreViewController_iPhone>(1); }
    std::shared_ptr<MySalesViewController_iPhone> meTab() const { return tabRoot<MySalesViewController_iPhone>(2); }

    // Selects a tab as the storekeeper does, by its button in the row.
    void select(size_t tab) {
        for (const auto& v : tabs()->tabbarContainer()->subviews())
            if (v->tag() == static_cast<long>(tab) && std::dynamic_pointer_cast<UIButton>(v)) {
                ASSERT_TRUE(driver_->tap(v)) << driver_->lastError();
            }
        settle();
        ASSERT_EQ(tabs()->selectedIndex(), tab);
    }
    // The full home screen, as store creation pushes it, on the first stack; its first loads answered.
    std::shared_ptr<MyShop_1_ViewController> pushFullHome() {
        auto home = MyShop_1_ViewController::init();
        home->setHidesBottomBarWhenPushed(true);
        stack(0)->pushViewController(home, true);
        waitFor([&] { return home->core()->storeInfo && !home->core()->recommend_arr.empty(); });
        return home;
    }
    // Until the request has its answer (or is gone).
    bool answered(const std::function<std::shared_ptr<NetWebServiceRequest>()>& request) {
        return waitFor([&] {
            auto r = request();
            return !r || r->isFinished() || r->isCancelled();
        });
    }
    size_t count(const std::string& op) const { return service_->requests(op).size(); }
    // Lets time pass on the manual clock while real replies come in.
    void pass(double seconds) {
        for (double t = 0; t < seconds; t += 0.1) {
            EXPECT_TRUE(waitForRepliesRead(*service_));
            driver_->advance(0.1);
        }
        settle();
    }
    static std::string stored(const std::string& key) { return textOrEmpty(NSUserDefaults::standardUserDefaults().objectForKey(key)); }
    static void store(const std::string& key, const std::string& value) {
        auto& defaults = NSUserDefaults::standardUserDefaults();
        defaults.setObject(value, key);
        defaults.synchronize();
    }
};
