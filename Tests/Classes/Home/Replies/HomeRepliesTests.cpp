// The home screen's replies, paging by pull views and recovery from failed loads, against the
// in-process local service.
#include <gtest/gtest.h>
#include <string>
#include "../HomeScreenFixture.h"
#include "../../../Support/ThreadNames.h"
#include "Foundation/NSTimer.h"
#include "Common/Service/HomeRecords.h"
#include "Kits/PullRefreshView.h"
#include "Net/ImageLoader.h"
#include "UIKit/UIAlertView.h"

namespace {

using plumet::service::ScriptedAnswer;

class HomeRepliesTest : public HomeScreenCoreTest {
protected:
    bool waitFor(const std::function<bool()>& done) { return driver->runUntil(done, 60); }

    // The full home screen with both first loads read (the recommend page and the store record)
    // and the requests they chain settled, so a test's own request is not cancelled by them.
    std::shared_ptr<HomeScreenCore> showLoaded() {
        auto core = show();
        auto quiet = [&] {
            return core->recommend_arr.size() == HomeScreenCore::kRecommendPageSize && core->storeInfo &&
                   (!core->runningRequest() || core->runningRequest()->isFinished());
        };
        for (int settled = 0; settled < 2;) {
            EXPECT_TRUE(waitFor(quiet));
            EXPECT_TRUE(waitForRepliesRead(*service_));
            settled = quiet() ? settled + 1 : 0;
        }
        return core;
    }
    // The store panel with its first page read.
    void chooseStore(const std::shared_ptr<HomeScreenCore>& core) {
        auto before = service_->requests("GetStoreProductListV2").size() + service_->requests("GetSpecialsProductList").size();
        core->goShop();
        ASSERT_TRUE(waitFor([&] {
            return service_->requests("GetStoreProductListV2").size() + service_->requests("GetSpecialsProductList").size() > before &&
                   core->runningRequest() && core->runningRequest()->isFinished() && core->delayForMyStore == 0;
        }));
        driver->settle();
    }
    static std::vector<std::string> alertMessages() {
        std::vector<std::string> out;
        for (auto& a : UIAlertView::visibleAlerts()) out.push_back(a->message());
        return out;
    }
    static std::string ids(const Json& list) {
        std::string out;
        for (auto& p : list) out += ProductRecord(p).productId() + ",";
        return out;
    }
};

TEST_F(HomeRepliesTest, FirstLoadsFillEachPanel) {
    auto core = showLoaded();
    // The store record and the carousel entries of page 1.
    ASSERT_TRUE(waitFor([&] { return core->storeInfo.has_value(); }));
    EXPECT_EQ(core->storeInfo->storeId(), std::to_string(service_->demoStoreId()));
    EXPECT_FALSE(core->recommend_activities.empty());
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().objectForKey("recommend_datas"), std::optional<Json>(core->recommend_arr));
    EXPECT_EQ(core->recommend_pageIndex, 2);

    chooseStore(core);
    EXPECT_EQ(core->comArr.size(), HomeScreenCore::kStorePageSize);
    EXPECT_EQ(core->_pageIndex, 2);  // a full page moves the page counter on
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().objectForKey("my_stroe_datas"), std::optional<Json>(core->comArr));
    EXPECT_FALSE(core->myTable->viewWithTag(985));

    core->goSale();
    ASSERT_TRUE(waitFor([&] { return core->salesRank.has_value(); }));
    ASSERT_EQ(core->m_profitArr.size(), 1u);
    EXPECT_FALSE(ProfitSummary(core->m_profitArr[0]).monthSummary().empty());
    EXPECT_TRUE(core->m_isBank);
    ASSERT_TRUE(core->_dictBank.has_value());
    EXPECT_FALSE(core->_dictBank->bankaccount().empty());
    EXPECT_EQ(core->defeatText, core->salesRank->beatenShareText());
    auto rank = sent("GetSalesOrder");
    ASSERT_EQ(rank.size(), 1u);
    // "yyyy-MM-dd  HH:mm:ss", two blanks between date and time.
    EXPECT_EQ(textOrEmpty(valueForKey(dataOf(rank[0]), "Countdate")).size(), 20u);
    EXPECT_TRUE(alertMessages().empty());
}

// The recommend list is held apart from the running request: the store-list chain the store
// record's reply starts does not cancel it.
TEST_F(HomeRepliesTest, BothInitialLoadsArrive) {
    service_->scriptNext("todayRecommed", ScriptedAnswer::held());
    auto core = show();
    ASSERT_TRUE(waitFor([&] { return !core->comArr.empty(); }));
    // The store list went out while the recommend list was still awaited.
    EXPECT_FALSE(core->recommendRequest()->isFinished());
    service_->releaseHeld();
    ASSERT_TRUE(waitFor([&] { return core->recommend_arr.size() == HomeScreenCore::kRecommendPageSize; }));
    EXPECT_TRUE(core->storeInfo.has_value());
}

// When choosing the recommend panel loads its first page, and what it leaves in `refresh_recommend`.
TEST_F(HomeRepliesTest, RecommendLoadFollowsTheCountersAndTheStoredFlag) {
    struct Case { bool first; int32_t delay; const char* refresh; bool loads; };
    const Case cases[] = {
        {false, 0, "0", false}, {true, 0, "0", true}, {false, 1, "0", true},
        {false, 0, "1", true},  {false, 0, nullptr, false}, {true, 2, "1", true},
    };
    auto core = showLoaded();
    core->goShop();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " " << c.delay << " " << (c.refresh ? c.refresh : "none"));
        core->isFirstRecommend = c.first;
        core->delayForRecommend = c.delay;
        if (c.refresh) store("refresh_recommend", c.refresh);
        else NSUserDefaults::standardUserDefaults().removeObjectForKey("refresh_recommend");
        auto before = core->recommendRequest();
        core->recommend_pageIndex = 7;
        core->goRecommand();
        EXPECT_EQ(core->delayForRecommend, c.loads ? c.delay + 1 : c.delay);
        EXPECT_EQ(core->recommend_pageIndex, c.loads ? 1 : 7);
        driver->settle();
        EXPECT_EQ(core->recommendRequest() != before, c.loads);
        if (c.loads) {
            EXPECT_FALSE(core->isFirstRecommend);
            EXPECT_EQ(stored("refresh_recommend"), "0");
            ASSERT_TRUE(waitFor([&] { return core->recommendRequest()->isFinished() && core->delayForRecommend == 0; }));
        }
        core->goShop();
    }
}

// Pull-up paging: a full page asks for the next one, a short page ends the list without asking.
TEST_F(HomeRepliesTest, PullUpPagesThroughBothLists) {
    auto core = showLoaded();
    // Recommend: 64 products in pages of 27.
    for (size_t expected : {54u, 64u}) {
        core->_footer[1]->beginRefreshing();
        ASSERT_TRUE(waitFor([&] { return core->recommend_arr.size() == expected; }));
        EXPECT_FALSE(core->_footer[1]->isRefreshing());
    }
    auto pages = sent("todayRecommed", 3);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(dataOf(pages[1]), (Json{{"pageindex", "2"}}));
    EXPECT_EQ(dataOf(pages[2]), (Json{{"pageindex", "3"}}));
    // The carousel keeps the first page's entries; the kept list holds every page read.
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().objectForKey("recommend_Ads_datas"), std::optional<Json>(core->recommend_activities));
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().objectForKey("recommend_datas"), std::optional<Json>(core->recommend_arr));
    core->_footer[1]->beginRefreshing();
    EXPECT_FALSE(core->_footer[1]->isRefreshing());
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"已加载所有商品"});
    UIAlertView::dismissAll();
    driver->settle();
    EXPECT_EQ(service_->requests("todayRecommed").size(), 3u);

    // Store list: 45 products in pages of 20.
    chooseStore(core);
    for (size_t expected : {40u, 45u}) {
        core->_footer[0]->beginRefreshing();
        ASSERT_TRUE(waitFor([&] { return core->comArr.size() == expected; }));
        EXPECT_FALSE(core->_footer[0]->isRefreshing());
    }
    auto list = service_->requests("GetStoreProductListV2");
    EXPECT_EQ(textOrEmpty(valueForKey(dataOf(list.back()), "pageindex")), "3");
    EXPECT_EQ(stored("m_pageIndex"), "3");
    EXPECT_EQ(core->_pageIndex, 3);  // two full pages moved it on, the short one did not
    core->_footer[0]->beginRefreshing();
    EXPECT_FALSE(core->_footer[0]->isRefreshing());
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"已显示所有商品"});
    EXPECT_EQ(service_->requests("GetStoreProductListV2").size(), list.size());

    // The pull-down starts again from page 1 and replaces the list.
    UIAlertView::dismissAll();
    core->_header[0]->beginRefreshing();
    ASSERT_TRUE(waitFor([&] { return core->comArr.size() == HomeScreenCore::kStorePageSize; }));
    EXPECT_FALSE(core->_header[0]->isRefreshing());
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().objectForKey("my_stroe_datas"), std::optional<Json>(core->comArr));
    // The replaced list is freed on a thread of its own, named for the lists of threads.
    EXPECT_TRUE(threadNamed("home-retirer"));
}

// Later pages carry carousel entries of their own; only the first page's answer replaces the
// carousel, and the entries kept for the next start are the first page's too.
TEST_F(HomeRepliesTest, OnlyTheFirstRecommendPageReplacesTheCarousel) {
    auto core = showLoaded();
    const Json first = core->recommend_activities;
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(core->mainScorllView->totalPageCount, static_cast<int64_t>(first.size()));
    for (size_t expected : {54u, 64u}) {
        core->_footer[1]->beginRefreshing();
        ASSERT_TRUE(waitFor([&] { return core->recommend_arr.size() == expected; }));
    }
    driver->settle();
    EXPECT_EQ(core->recommend_activities, first);
    EXPECT_EQ(NSUserDefaults::standardUserDefaults().objectForKey("recommend_Ads_datas"), std::optional<Json>(first));
    EXPECT_EQ(core->mainScorllView->totalPageCount, static_cast<int64_t>(first.size()));

    // The first page again (pull-down) brings in what the service gives for it now.
    const Json fresh = Json::array({Json{{"banner_img", "http://127.0.0.1:9/b.png"}, {"share_url", "http://127.0.0.1:9/a.html"},
                                         {"activityName", "新活动"}, {"thumbnails", ""}, {"productId", 1}}});
    service_->scriptNext("todayRecommed", ScriptedAnswer::withResultText(
                                              Json{{"code", 200}, {"message", "成功"},
                                                   {"data", {{"activities", fresh}, {"product", Json::array({Json{{"id", 1}}})}}}}
                                                  .dump()));
    core->_header[1]->beginRefreshing();
    ASSERT_TRUE(waitFor([&] { return core->recommend_arr.size() == 1; }));
    driver->settle();
    EXPECT_EQ(core->recommend_activities, fresh);
    EXPECT_EQ(core->mainScorllView->totalPageCount, 1);
}

// The store logo shows the placeholder when the store record arrives, then the loaded picture.
TEST_F(HomeRepliesTest, StoreLogoShowsThePlaceholderUntilItsPictureHasLoaded) {
    ImageLoader::shared().clearMemory();
    service_->scriptNext("GetStore", ScriptedAnswer::held());
    auto core = show();
    const auto placeholder = UIImage::imageNamed("icon.png");
    ASSERT_EQ(core->shopImageView->image(), placeholder);
    std::shared_ptr<UIImage> onArrival;
    auto shown = core->onStoreRecord;
    core->onStoreRecord = [&onArrival, &core, shown] {
        onArrival = core->shopImageView->image();
        if (shown) shown();
    };
    service_->releaseHeld();
    ASSERT_TRUE(waitFor([&] { return core->storeInfo.has_value(); }));
    EXPECT_EQ(onArrival, placeholder);
    ASSERT_TRUE(waitFor([&] { return core->shopImageView->image() != placeholder; }));
    auto logo = core->shopImageView->image();
    ASSERT_TRUE(logo);
    // The service's store picture is 200 pixels square.
    EXPECT_EQ(logo->CGImage()->width(), 200);
    EXPECT_EQ(logo->CGImage()->height(), 200);
}

// An empty page after shown products keeps them and says so; an empty first page shows the label.
TEST_F(HomeRepliesTest, EmptyStorePages) {
    auto core = showLoaded();
    chooseStore(core);
    const std::string empty = R"({"code":200,"message":"没有更多","data":{"product":[]}})";
    service_->scriptNext("GetStoreProductListV2", ScriptedAnswer::withResultText(empty));
    core->_footer[0]->beginRefreshing();
    ASSERT_TRUE(waitFor([&] { return !core->_footer[0]->isRefreshing(); }));
    EXPECT_EQ(core->comArr.size(), HomeScreenCore::kStorePageSize);
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"已经显示所有商品"});
    EXPECT_FALSE(core->myTable->viewWithTag(985));
    UIAlertView::dismissAll();

    service_->scriptNext("GetStoreProductListV2", ScriptedAnswer::withResultText(empty));
    core->_header[0]->beginRefreshing();
    ASSERT_TRUE(waitFor([&] { return !core->_header[0]->isRefreshing(); }));
    EXPECT_TRUE(core->comArr.empty());
    EXPECT_TRUE(alertMessages().empty());
    auto label = std::dynamic_pointer_cast<UILabel>(core->myTable->viewWithTag(985));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "没有相关数据");
}

// Every failure on every list ends the pull view that started it, or the list stays stuck refreshing.
TEST_F(HomeRepliesTest, EveryFailureEndsThePullView) {
    struct List { const char* op; int kind; int index; };
    const List lists[] = {{"GetStoreProductListV2", 0, 0}, {"GetSpecialsProductList", 1, 0}, {"todayRecommed", 0, 1}};
    // `rearms`: the store panel loads its first page again when next chosen.
    struct Failure { const char* name; ScriptedAnswer answer; bool alert; bool rearms; };
    const Failure failures[] = {
        {"closed", ScriptedAnswer::closed(), false, true},
        {"http 500", ScriptedAnswer::withStatus(500), false, true},
        {"202", ScriptedAnswer::withCode(202, "服务忙"), true, true},
        {"other code", ScriptedAnswer::withCode(500, "服务忙"), true, true},
        {"40104", ScriptedAnswer::withCode(40104, "过期"), false, false},
        {"非法请求", ScriptedAnswer::withResultText("非法请求"), false, false},
    };
    auto core = showLoaded();
    chooseStore(core);
    for (const auto& list : lists) {
        for (const auto& failure : failures) {
            SCOPED_TRACE(std::string(list.op) + " " + failure.name);
            core->m_sortCategory = list.kind;
            list.index == 1 ? core->goRecommand() : core->goShop();
            driver->settle();
            waitFor([&] { return core->delayForRecommend == 0 && core->delayForMyStore == 0; });
            // Nothing of the screen's may still be on its way, or it would take the scripted answer.
            waitFor([&] {
                auto r = core->runningRequest();
                return (!r || r->isFinished() || r->isCancelled()) && NSRunLoop::mainRunLoop().pendingTaskCount() == 0;
            });
            service_->scriptNext(list.op, failure.answer);
            core->isFirstMyStore = false;
            core->_header[list.index]->beginRefreshing();
            ASSERT_TRUE(core->_header[list.index]->isRefreshing());
            EXPECT_TRUE(waitFor([&] { return !core->_header[list.index]->isRefreshing(); }));
            // A store list that failed loads again the next time its panel is chosen.
            if (list.index == 0) {
                EXPECT_EQ(core->isFirstMyStore, failure.rearms);
            }
            // Only the store lists show the service's message; the recommend list retries quietly.
            EXPECT_EQ(!alertMessages().empty(), failure.alert && list.index == 0);
            UIAlertView::dismissAll();
            core->goShop();  // a pending recommend retry goes with the panel change
            EXPECT_FALSE(core->recommendRetryScheduled());
            driver->settle();
        }
    }
}

// The recommend list asks again one second after a refused reply, at most five times in a row,
// then shows the cached lists; choosing another panel cancels the retry, which never switches panels.
TEST_F(HomeRepliesTest, RecommendRetryIsBoundedAndCancelledByAPanelChange) {
    {
        auto core = showLoaded();
        const Json cached = core->recommend_arr;
        screen_.reset();
        window->setRootViewController(nullptr);
        (void)cached;
    }
    service_->clearRequests();
    service_->scriptNext("todayRecommed", ScriptedAnswer::withCode(202, "稍后再试"), 10);
    auto core = show();
    for (size_t attempt = 1; attempt <= 5; ++attempt) {
        ASSERT_TRUE(waitFor([&] { return core->recommendRetryScheduled(); })) << attempt;
        EXPECT_EQ(sent("todayRecommed", attempt).size(), attempt);
        driver->advance(0.9);
        EXPECT_EQ(service_->requests("todayRecommed").size(), attempt);
        driver->advance(0.2);
        ASSERT_EQ(sent("todayRecommed", attempt + 1).size(), attempt + 1);
    }
    // The sixth refusal schedules nothing more; the lists kept from the earlier visit show instead.
    ASSERT_TRUE(waitFor([&] { return core->recommendRequest()->isFinished() && !core->recommend_arr.empty(); }));
    EXPECT_FALSE(core->recommendRetryScheduled());
    EXPECT_EQ(core->recommend_arr.size(), HomeScreenCore::kRecommendPageSize);
    EXPECT_FALSE(core->tableRecommend_->isHidden());
    driver->advance(3);
    ASSERT_TRUE(waitForRepliesRead(*service_));
    EXPECT_EQ(service_->requests("todayRecommed").size(), 6u);

    // A new choice of the panel starts again; a panel change then cancels the retry.
    service_->clearScripts();
    service_->scriptNext("todayRecommed", ScriptedAnswer::withCode(202, "稍后再试"));
    core->goShop();
    core->goRecommand();
    ASSERT_TRUE(waitFor([&] { return core->recommendRetryScheduled(); }));
    core->goShop();
    EXPECT_FALSE(core->recommendRetryScheduled());
    driver->advance(2);
    ASSERT_TRUE(waitForRepliesRead(*service_));
    EXPECT_EQ(core->m_indexSegment, 1);
    EXPECT_EQ(service_->requests("todayRecommed").size(), 7u);
}

// A retry still scheduled when the screen goes is invalidated with it.
TEST_F(HomeRepliesTest, RecommendRetryGoesWithTheScreen) {
    service_->scriptNext("todayRecommed", ScriptedAnswer::withCode(202, "稍后再试"));
    auto core = show();
    ASSERT_TRUE(waitFor([&] { return core->recommendRetryScheduled(); }));
    std::weak_ptr<NSTimer> retry = core->recommendRetry_;
    ASSERT_TRUE(retry.lock() && retry.lock()->isValid());
    std::weak_ptr<HomeScreenCore> weakCore = core;
    core.reset();
    screen_.reset();
    window->setRootViewController(nullptr);
    driver->settle();
    ASSERT_TRUE(weakCore.expired());
    auto left = retry.lock();
    EXPECT_TRUE(!left || !left->isValid());
}

// A failed reply that arrives while another panel is shown schedules nothing.
TEST_F(HomeRepliesTest, RecommendFailureOnAnotherPanelWaitsForThePanel) {
    auto refused = ScriptedAnswer::withCode(202, "稍后再试");
    refused.hold = true;
    service_->scriptNext("todayRecommed", refused);
    auto core = show();
    core->goShop();
    service_->releaseHeld();
    ASSERT_TRUE(waitFor([&] { return core->recommendRequest()->isFinished(); }));
    driver->settle();
    EXPECT_FALSE(core->recommendRetryScheduled());
    EXPECT_TRUE(core->isFirstRecommend);
    core->goRecommand();
    ASSERT_TRUE(waitFor([&] { return core->recommend_arr.size() == HomeScreenCore::kRecommendPageSize; }));
}

TEST_F(HomeRepliesTest, AddingAndDeletingAProductChangesBothLists) {
    auto core = showLoaded();
    core->_footer[1]->beginRefreshing();
    ASSERT_TRUE(waitFor([&] { return core->recommend_arr.size() == 2 * HomeScreenCore::kRecommendPageSize; }));
    // The first recommended product that is not in the store yet.
    int64_t row = -1;
    for (size_t i = 0; i < core->recommend_arr.size() && row < 0; ++i) {
        if (!ProductRecord(core->recommend_arr[i]).isInStore()) row = static_cast<int64_t>(i);
    }
    ASSERT_GE(row, 0);
    const ProductRecord before(core->recommend_arr[row]);
    const std::string id = before.productId();
    ASSERT_NE(before.url().find("0.html"), std::string::npos);

    // A refusal changes nothing.
    service_->scriptNext("AddProducts", ScriptedAnswer::withCode(202, "不行"));
    core->sendAddProductsRequest(id);
    EXPECT_TRUE(core->addProductsPending());
    ASSERT_TRUE(waitFor([&] { return !core->addProductsPending(); }));
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"添加商品失败!"});
    EXPECT_EQ(UIAlertView::topAlert()->title(), "提示");
    EXPECT_FALSE(ProductRecord(core->recommend_arr[row]).isInStore());
    UIAlertView::dismissAll();

    core->sendAddProductsRequest(id);
    // A second tap while the first is under way sends nothing.
    core->sendAddProductsRequest(id);
    ASSERT_TRUE(waitFor([&] { return !core->addProductsPending(); }));
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"添加商品成功!"});
    EXPECT_EQ(service_->requests("AddProducts").size(), 2u);
    const ProductRecord added(core->recommend_arr[row]);
    EXPECT_EQ(added.flage(), "1");
    // The kept list is the replies' as they came, apart from the screen's.
    const auto kept = NSUserDefaults::standardUserDefaults().objectForKey("recommend_datas");
    ASSERT_TRUE(kept && kept->size() > static_cast<size_t>(row));
    EXPECT_FALSE(ProductRecord((*kept)[row]).isInStore());
    const std::string storeId = std::to_string(service_->demoStoreId());
    EXPECT_EQ(added.url(), before.url().substr(0, before.url().rfind("0.html")) + storeId + ".html");
    EXPECT_TRUE(core->isFirstMyStore);
    UIAlertView::dismissAll();

    // The store list (newest first) shows it when its panel is chosen.
    core->segIndex = 6;
    chooseStore(core);
    ASSERT_FALSE(core->comArr.empty());
    EXPECT_EQ(ProductRecord(core->comArr[0]).productId(), id);

    core->sendDeleteRequest(id);
    ASSERT_TRUE(waitFor([&] { return ids(core->comArr).find(id + ",") != 0 && !core->comArr.empty(); }));
    EXPECT_EQ(ids(core->comArr).find("," + id + ","), std::string::npos);
    EXPECT_EQ(stored("refresh_recommend"), "1");
    // The recommend list loads again from its first page when shown.
    auto recommendBefore = service_->requests("todayRecommed").size();
    core->goRecommand();
    EXPECT_EQ(stored("refresh_recommend"), "0");
    ASSERT_EQ(sent("todayRecommed", recommendBefore + 1).size(), recommendBefore + 1);
    ASSERT_TRUE(waitFor([&] { return core->recommend_arr.size() == HomeScreenCore::kRecommendPageSize; }));
}

// The beaten share of the sales rank stays within 0..100 %.
TEST_F(HomeRepliesTest, BeatenShareIsClamped) {
    struct Case { int total; int mine; const char* text; };
    const Case cases[] = {{200, 1, "100.0%"}, {200, 200, "0.5%"}, {0, 3, "0.0%"}, {200, 0, "0.0%"},
                          {200, 450, "0.0%"}, {200, -5, "100.0%"}};
    auto core = showLoaded();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Json reply = {{"code", 200}, {"message", "成功"}, {"data", {{"totalSales", c.total}, {"myorder", c.mine}}}};
        service_->scriptNext("GetSalesOrder", ScriptedAnswer::withResultText(reply.dump()));
        core->salesRank.reset();
        core->goSale();
        ASSERT_TRUE(waitFor([&] { return core->salesRank.has_value(); }));
        EXPECT_EQ(core->defeatText, c.text);
    }
}

// The sales rank asks for the moment a day before now on the run loop's clock, written in the
// device's time zone, on either side of midnight in both zones.
TEST_F(HomeRepliesTest, CountdateIsADayBackOnTheRunLoopClockInTheDeviceZone) {
    struct Case { const char* zone; double now; const char* countdate; };
    const Case cases[] = {
        {"Asia/Shanghai", 1772467230, "2026-03-02  00:00:30"},  // 00:00:30 in Shanghai
        {"Asia/Shanghai", 1772467170, "2026-03-01  23:59:30"},  // 23:59:30 in Shanghai
        {"UTC", 1772467230, "2026-03-01  16:00:30"},
        {"UTC", 1772496030, "2026-03-02  00:00:30"},            // 00:00:30 UTC
        {"UTC", 1772495970, "2026-03-01  23:59:30"},            // 23:59:30 UTC
        {"Asia/Shanghai", 1772496030, "2026-03-02  08:00:30"},
    };
    auto core = showLoaded();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.countdate);
        Settings::shared().set("device.time_zone", c.zone);
        clock->set(c.now);
        const size_t before = service_->requests("GetSalesOrder").size();
        core->sendGetSalesOrderRequest();
        auto sentNow = sent("GetSalesOrder", before + 1);
        ASSERT_EQ(sentNow.size(), before + 1);
        EXPECT_EQ(textOrEmpty(valueForKey(dataOf(sentNow.back()), "Countdate")), c.countdate);
    }
}

TEST_F(HomeRepliesTest, CategoriesPutAllTypesFirst) {
    auto core = showLoaded();
    core->sendParentCateGoryRequest(1);
    ASSERT_TRUE(waitFor([&] { return !core->m_sortArr.empty(); }));
    EXPECT_EQ(CategoryRecord(core->m_sortArr[0]).categoryId(), "0");
    EXPECT_EQ(CategoryRecord(core->m_sortArr[0]).categoryName(), "全部类型");
    EXPECT_GT(core->m_sortArr.size(), 1u);
    // "No categories" is said, and the menu stays as it was.
    const Json kept = core->m_sortArr;
    service_->scriptNext("GetParentCateGory", ScriptedAnswer::withCode(200, "暂时没有分类信息"));
    core->sendParentCateGoryRequest(4);
    ASSERT_TRUE(waitFor([&] { return !alertMessages().empty(); }));
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"暂时没有分类信息"});
    EXPECT_EQ(core->m_sortArr, kept);
}

// The carousel advances on the run loop's clock and its timer stops when the screen goes.
TEST_F(HomeRepliesTest, CarouselPagesOnTheClockAndStopsWithTheScreen) {
    auto core = showLoaded();
    auto carousel = core->mainScorllView;
    ASSERT_TRUE(waitFor([&] { return carousel->totalPageCount == static_cast<int64_t>(core->recommend_activities.size()); }));
    ASSERT_GT(carousel->totalPageCount, 1);
    const int64_t start = carousel->currentPageIndex;
    ASSERT_TRUE(driver->advanceUntil([&] { return carousel->currentPageIndex != start; }, carousel->animationDuration + 0.5));
    EXPECT_EQ(carousel->currentPageIndex, carousel->getValidNextPageIndexWithPageIndex(start + 1));
    std::weak_ptr<NSTimer> timer = carousel->animationTimer;
    ASSERT_TRUE(timer.lock() && timer.lock()->isValid());
    std::weak_ptr<CycleScrollView> weakCarousel = carousel;
    std::weak_ptr<HomeScreenCore> weakCore = core;
    carousel.reset();
    core.reset();
    screen_.reset();
    window->setRootViewController(nullptr);
    driver->settle();
    driver->advance(1);
    EXPECT_TRUE(weakCore.expired());
    EXPECT_TRUE(weakCarousel.expired());
    auto left = timer.lock();
    EXPECT_TRUE(!left || !left->isValid());
}

}  // namespace
