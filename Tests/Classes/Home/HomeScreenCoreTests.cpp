#include <gtest/gtest.h>
#include <filesystem>
#include <memory>
#include <string>
#include "Foundation/NSNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"
#include "Home/Views/HomeScreenCore.h"
#include "HomeViewsFixture.h"
#include "LocalService/LocalService.h"
#include "Home/Views/MyShop_1_ViewController.h"
#include "Common/Service/SoapEnvelope.h"
#include "UIKit/UIAlertView.h"
#include "UIKit/UINavigationController.h"
#include "HomeScreenFixture.h"

namespace {


TEST_F(HomeScreenCoreTest, StoredListFilterIsReadBack) {
    struct Case { const char* sort; const char* category; const char* kind; const char* page;
                  int32_t segIndex; std::string categoryId; int32_t sortCategory; int32_t pageIndex; };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, 5, "", 0, 0},
        {"0", "", "1", "1", 5, "", 0, 1},
        {"3", "(null)", "2", "4", 3, "", 1, 4},
        {"6", "12", "1", "2", 6, "12", 0, 2},
    };
    for (const auto& c : cases) {
        auto& defaults = NSUserDefaults::standardUserDefaults();
        for (auto [key, value] : {std::pair{"m_sort", c.sort}, std::pair{"m_categoryId", c.category},
                                  std::pair{"m_sortCategory", c.kind}, std::pair{"m_pageIndex", c.page}}) {
            if (value) defaults.setObject(value, key); else defaults.removeObjectForKey(key);
        }
        HomeScreenCore core(HomeTabConfig::fullHome());
        core.initData();
        EXPECT_EQ(core.segIndex, c.segIndex) << (c.sort ? c.sort : "none");
        EXPECT_EQ(core.m_categoryId, c.categoryId);
        EXPECT_EQ(core.m_sortCategory, c.sortCategory);
        EXPECT_EQ(core._pageIndex, c.pageIndex);
    }
}

// A first start with nothing stored: the store record and the first recommend page are both asked
// for, and the store panel's first list request carries exactly the start filter.
TEST_F(HomeScreenCoreTest, FirstStartAsksForTheStoreRecordAndTheFirstPages) {
    // The store record's answer would chain a store-list page of its own; hold it back so the one
    // counted below is the panel's.
    service_->scriptNext("GetStore", plumet::service::ScriptedAnswer::held());
    auto core = show();
    ASSERT_EQ(sent("GetStore").size(), 1u);
    auto recommend = sent("todayRecommed");
    ASSERT_EQ(recommend.size(), 1u);
    EXPECT_EQ(dataOf(recommend[0]), (Json{{"pageindex", "1"}}));
    EXPECT_EQ(stored("refresh_recommend"), "0");
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults().objectForKey("store_id"));

    core->goShop();
    auto list = sent("GetStoreProductListV2");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(dataOf(list[0]), (Json{{"sort", "5"}, {"pageindex", "1"}, {"keywords", ""}, {"sequence", ""}}));
    EXPECT_EQ(stored("m_sortCategory"), "1");
    EXPECT_EQ(stored("m_sort"), "5");
    EXPECT_EQ(stored("m_pageIndex"), "1");
    EXPECT_EQ(stored("m_categoryId"), "");
    EXPECT_EQ(stored("m_searchText"), "");
    service_->releaseHeld();
}

TEST_F(HomeScreenCoreTest, SpecialsWithACategoryCarryNoSequence) {
    store("m_sortCategory", "2");
    store("m_sort", "3");
    store("m_categoryId", "12");
    store("m_searchText", "面霜");
    service_->scriptNext("GetStore", plumet::service::ScriptedAnswer::held());  // its chained page is not counted here
    auto core = show();
    EXPECT_EQ(core->search->text(), "面霜");
    core->goShop();
    auto list = sent("GetSpecialsProductList");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(dataOf(list[0]), (Json{{"sort", "3"}, {"pageindex", "1"}, {"keywords", "面霜"}, {"categoryId", "12"}}));
    EXPECT_TRUE(service_->requests("GetStoreProductListV2").empty());
    service_->releaseHeld();
}

TEST_F(HomeScreenCoreTest, PanelsSwitchViewsTitleAndBar) {
    auto core = show();
    struct Case { void (HomeScreenCore::*go)(); int32_t panel; const char* title; CGFloat offset; bool settings; };
    const Case cases[] = {{&HomeScreenCore::goShop, 1, "我的店铺", 320, false},
                          {&HomeScreenCore::goSale, 2, "我", 640, true},
                          {&HomeScreenCore::goRecommand, 0, "商品推荐", 0, false}};
    for (const auto& c : cases) {
        ((*core).*c.go)();
        EXPECT_EQ(core->m_indexSegment, c.panel);
        EXPECT_EQ(screen_->title(), c.title);
        EXPECT_EQ(core->my_scroll->contentOffset().x, c.offset);
        EXPECT_EQ(!core->tableRecommend_->isHidden(), c.panel == 0);
        EXPECT_EQ(!core->searchTextField_->isHidden(), c.panel == 0);
        EXPECT_EQ(!core->myTable->isHidden(), c.panel == 1);
        EXPECT_EQ(!core->search->isHidden(), c.panel == 1);
        EXPECT_EQ(!core->my_scroll->isHidden(), c.panel == 2);
        EXPECT_EQ(screen_->navigationItem()->rightBarButtonItem() != nullptr, c.settings);
        const std::shared_ptr<UIButton> captions[] = {core->m_recommend, core->m_shop, core->m_sale};
        const std::shared_ptr<UIButton> icons[] = {core->recommendButton_, core->myShopButton_, core->myselfButton_};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(captions[i]->titleColorForState(UIControlStateNormal)->hexString(), i == c.panel ? "#e9395b" : "#c9c9c9");
            EXPECT_EQ(icons[i]->imageForState(UIControlStateNormal)->name().find("_selected") != std::string::npos, i == c.panel);
        }
    }
    // The bar lies at the bottom of the screen's view, in front.
    EXPECT_EQ(core->bottomBar->frame().size.height, 49);
    EXPECT_EQ(CGRectGetMaxY(core->bottomBar->frame()), screen_->view()->bounds().size.height);
    EXPECT_EQ(screen_->view()->subviews().back(), core->bottomBar);
    ASSERT_TRUE(driver->tap(core->m_shop)) << driver->lastError();
    EXPECT_EQ(core->m_indexSegment, 1);
}

// The store panel loads again only while no reply has come since its last load; the me panel every time.
TEST_F(HomeScreenCoreTest, PanelsLoadAgainOnlyWhileUnanswered) {
    auto core = show();
    sent("todayRecommed");
    // The first answers have been read: the recommend page and the points list its reply chains, the
    // store record and the store-list page its reply chains. Any answer read later would set the load
    // counters back to 0; count from after them.
    ASSERT_TRUE(driver->runUntil([&] {
        return !core->recommend_arr.empty() && !core->_IntegralArr.empty() && core->storeInfo && !core->comArr.empty();
    }, 60));
    ASSERT_EQ(core->delayForRecommend, 0);
    service_->clearRequests();
    // The first list answer is held back, so the panel is chosen again while it is unanswered.
    service_->scriptNext("GetStoreProductListV2", plumet::service::ScriptedAnswer::held());
    core->goShop();
    EXPECT_EQ(core->delayForMyStore, 1);
    ASSERT_EQ(sent("GetStoreProductListV2").size(), 1u);
    core->goRecommand();
    core->goShop();
    driver->settle();
    ASSERT_EQ(sent("GetStoreProductListV2", 2).size(), 2u);
    service_->releaseHeld();
    // Once an answer is read, choosing the panel again sends nothing.
    ASSERT_TRUE(driver->runUntil([&] { return core->delayForMyStore == 0; }, 60));
    core->goRecommand();
    core->goShop();
    driver->settle();
    EXPECT_EQ(core->delayForMyStore, 0);
    EXPECT_EQ(sent("GetStoreProductListV2").size(), 2u);

    // The plain myProfit requests; its reply chains one with the start element.
    auto profitLoads = [&] {
        size_t n = 0;
        for (const auto& r : service_->requests("myProfit")) n += r.body.find("<Start>") == std::string::npos;
        return n;
    };
    // Held back as well, so the panel is chosen again while its first answer is still out.
    service_->scriptNext("myProfit", plumet::service::ScriptedAnswer::held());
    core->goSale();
    ASSERT_TRUE(driver->runUntil([&] { return profitLoads() >= 1; }, 60));
    EXPECT_EQ(profitLoads(), 1u);
    core->goShop();
    core->goSale();
    ASSERT_TRUE(driver->runUntil([&] { return profitLoads() >= 2; }, 60));
    EXPECT_EQ(profitLoads(), 2u);
    service_->releaseHeld();
}

TEST_F(HomeScreenCoreTest, AFailedExchangeRearmsTheFirstLoads) {
    service_->scriptNext("todayRecommed", plumet::service::ScriptedAnswer::closed());
    // The store record's answer stays out of the way of the running request.
    service_->scriptNext("GetStore", plumet::service::ScriptedAnswer::withCode(202, ""));
    auto core = show();
    ASSERT_TRUE(driver->runUntil([&] { return core->isFirstRecommend && core->isFirstMyStore; }, 60));
    core->goShop();
    core->goRecommand();
    EXPECT_EQ(sent("todayRecommed", 2).size(), 2u);
}

TEST_F(HomeScreenCoreTest, ShownAgainReloadsTheRecommendListWhenAsked) {
    auto core = show();
    sent("todayRecommed");
    ASSERT_TRUE(driver->runUntil([&] { return core->delayForRecommend == 0; }, 60));
    core->viewWillAppear();
    driver->settle();
    EXPECT_EQ(service_->requests("todayRecommed").size(), 1u);
    store("refresh_recommend", "1");
    core->viewWillAppear();
    EXPECT_EQ(stored("refresh_recommend"), "0");
    EXPECT_EQ(sent("todayRecommed", 2).size(), 2u);
}

TEST_F(HomeScreenCoreTest, SwipingTheMePageRightEndsOnTheStorePanel) {
    auto core = show();
    core->goSale();
    driver->settle();
    ASSERT_TRUE(driver->swipe(core->my_scroll, 250, 0, false)) << driver->lastError();
    EXPECT_EQ(core->m_indexSegment, 1);
    EXPECT_TRUE(core->my_scroll->isHidden());
    EXPECT_FALSE(core->myTable->isHidden());
}

TEST_F(HomeScreenCoreTest, SharingWaitsWhileASearchFieldIsEdited) {
    auto core = show();
    core->textFieldDidBeginEditing(core->searchTextField_);
    EXPECT_FALSE(core->isHasClick);
    EXPECT_TRUE(core->textFieldShouldReturn(core->searchTextField_));
    EXPECT_TRUE(core->isHasClick);
}

}  // namespace
