#pragma once
// The home screen shown with its first loads answered, and small reads of what the panels show.
#include <string>
#include "../HomeScreenFixture.h"
#include "Information/InfoWebViewController.h"
#include "UIKit/UIButton.h"
#include "UIKit/UILabel.h"

class HomePanelsTest : public HomeScreenCoreTest {
protected:
    // The full home screen after its GetStore and first recommend page have been answered.
    std::shared_ptr<HomeScreenCore> showAnswered(const HomeTabConfig* tab = nullptr) {
        auto c = show(tab);
        driver->runUntil([&] { return c->storeInfo.has_value() && !c->recommend_arr.empty(); }, 60);
        driver->settle();
        return c;
    }
    // The store panel with its first list page answered, after both of its first loads (the store
    // record's and the panel's own) have been sent.
    std::shared_ptr<HomeScreenCore> showStorePanel() {
        auto c = showAnswered();
        c->goShop();
        sent("GetStoreProductListV2", 2);
        waitForReply(*c);
        driver->settle();
        return c;
    }
    // Until the running request of the screen has had its answer.
    void waitForReply(HomeScreenCore& c) {
        driver->runUntil([&] {
            auto& r = c.runningRequest();
            return !r || r->isFinished() || r->isCancelled();
        }, 60);
    }

    std::shared_ptr<UIViewController> topScreen() const {
        auto nav = screen_ ? screen_->navigationController() : nullptr;
        return nav ? nav->topViewController() : nullptr;
    }
    std::shared_ptr<InfoWebViewController> openedPage() const {
        return std::dynamic_pointer_cast<InfoWebViewController>(topScreen());
    }

    static std::string hexOf(const std::shared_ptr<UIColor>& c) { return c ? c->hexString() : "none"; }
    static std::string labelColour(const std::shared_ptr<UIView>& v) {
        auto label = std::dynamic_pointer_cast<UILabel>(v);
        return label ? hexOf(label->textColor()) : "none";
    }
    static std::string titleColour(const std::shared_ptr<UIView>& v) {
        auto button = std::dynamic_pointer_cast<UIButton>(v);
        return button ? hexOf(button->titleColorForState(UIControlStateNormal)) : "none";
    }
    static Json product(const std::string& id, const std::string& name, const std::string& flage,
                        const std::string& price = "12.50", const std::string& rebates = "3.5") {
        return Json{{"id", id},
                    {"productName", name},
                    {"productDescription", name + " described"},
                    {"productImage", "http://127.0.0.1:9/none/" + id + ".png"},
                    {"productPrice", price},
                    {"marketprice", "20.00"},
                    {"rebates", rebates},
                    {"flage", flage},
                    {"stock", "5"},
                    {"sales", "2"},
                    {"addedTime", "2024-05-01 10:00:00"},
                    {"url", "http://127.0.0.1:9/p/" + id + ".html"}};
    }
    static std::string outputDir() {
        std::string dir = std::string(PLUMET_TEST_OUTPUT_DIR) + "/HomePanels";
        std::filesystem::create_directories(dir);
        return dir;
    }
};
