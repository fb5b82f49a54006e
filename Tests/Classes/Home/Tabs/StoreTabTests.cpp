#include <gtest/gtest.h>
#include <set>
#include "HomeTabsFixture.h"
#include "Information/InfoWebViewController.h"
#include "Kits/StatusOverlay.h"
#include "UIKit/UIWindow.h"
#include "Home/Views/storePageItem.h"

namespace {

class StoreTabTest : public HomeTabsTest {
protected:
    std::shared_ptr<HomeScreenCore> core() const { return storeTab()->core(); }
    // Forgets the record the login brought and asks for it again, as a hand-over does.
    void handOverWithoutRecord() {
        storeTab()->setStoreInfo(nullptr);
        storeTab()->refreshStoreInfo();
    }
    bool listAnswered() { return answered([&] { return core()->runningRequest(); }); }
    // Until one more store record request has gone out and been answered.
    bool storeRecordAsked(size_t before) {
        return waitFor([&] { return count("GetStore") > before; }) && answered([&] { return core()->storeRequest(); });
    }
    static Json products(int n) {
        Json list = Json::array();
        for (int i = 0; i < n; ++i)
            list.push_back(Json{{"id", std::to_string(700 + i)}, {"productName", "P" + std::to_string(i)}, {"productPrice", "9.00"},
                                {"rebates", "1"}, {"stock", "3"}, {"url", "http://127.0.0.1:9/p.html"}});
        return list;
    }
};

// The store page is built at the hand-over; the record fills the header and the share link, and its
// answer alone loads page 1 of the stored kind.
TEST_F(StoreTabTest, StoreRecordFillsTheHeaderAndLoadsTheStoredKind) {
    ASSERT_TRUE(waitFor([&] { return core()->storeInfo.has_value(); }));
    auto c = core();
    EXPECT_EQ(c->storeNameLabel_->text(), c->storeInfo->storeName());
    EXPECT_EQ(c->storeName, c->storeInfo->storeName());
    EXPECT_EQ(c->discountUrl, c->storeInfo->storeUrl());
    ASSERT_TRUE(waitFor([&] { return count("GetStoreProductListV2") == 1; }));
    EXPECT_EQ(sentData(service_->requests("GetStoreProductListV2")[0]),
              (Json{{"sort", "5"}, {"pageindex", "1"}, {"keywords", ""}, {"sequence", ""}}));

    store("m_sortCategory", "2");
    c->initData();
    handOverWithoutRecord();
    ASSERT_TRUE(waitFor([&] { return count("GetSpecialsProductList") == 1; }));
    EXPECT_EQ(count("GetStoreProductListV2"), 1u);
    // Shown, the tab asks for nothing more once it holds the record.
    const size_t asked = count("GetStore");
    select(1);
    pass(0.5);
    EXPECT_EQ(count("GetStore"), asked);
}

// Without a record, each appearance and each pull-down asks for it; a list request does not cancel it.
TEST_F(StoreTabTest, MissingRecordIsAskedAgain) {
    ASSERT_TRUE(waitFor([&] { return core()->storeInfo.has_value(); }));
    auto c = core();
    service_->scriptNext("GetStore", ScriptedAnswer::closed(), 2);
    const size_t first = count("GetStore");
    // The picker's status overlay does not outlive a failed exchange of the tab.
    StatusOverlay::show("正在添加");
    handOverWithoutRecord();
    ASSERT_TRUE(storeRecordAsked(first));
    EXPECT_FALSE(c->storeInfo);
    EXPECT_FALSE(StatusOverlay::isShown());
    select(1);
    ASSERT_TRUE(storeRecordAsked(first + 1));
    EXPECT_FALSE(c->storeInfo);

    // A pull-down sends the list and the record; the record, answered late, still arrives.
    service_->scriptNext("GetStore", ScriptedAnswer::held());
    const size_t lists = count("GetStoreProductListV2");
    c->_header[0]->beginRefreshing();
    settle();
    ASSERT_TRUE(waitFor([] { return service_->heldAnswers() == 1 && repliesRead(); }));
    service_->releaseHeld();
    ASSERT_TRUE(waitFor([&] { return c->storeInfo.has_value(); }));
    EXPECT_EQ(count("GetStore"), first + 3);
    EXPECT_GT(count("GetStoreProductListV2"), lists);
    ASSERT_TRUE(waitFor([&] { return !c->_header[0]->isRefreshing(); }));
}

// The tab's list answers: what is cached, what is said and whether the pull view stops.
TEST_F(StoreTabTest, ListAnswers) {
    ASSERT_TRUE(waitFor([&] { return core()->storeInfo.has_value(); }));
    ASSERT_TRUE(listAnswered());
    auto c = core();
    const std::string page = R"({"code":200,"message":"成功","data":{"product":)" + products(3).dump() + "}}";
    const std::string empty = R"({"code":200,"message":"暂无商品","data":{"product":[]}})";
    struct Case { const char* name; int32_t kind; ScriptedAnswer answer; bool cached; size_t alerts; };
    const Case cases[] = {
        {"own products", 0, ScriptedAnswer::withResultText(page), false, 0},
        {"specials", 1, ScriptedAnswer::withResultText(page), true, 0},
        {"empty specials", 1, ScriptedAnswer::withResultText(empty), false, 0},
        {"refused specials", 1, ScriptedAnswer::withCode(202, "暂无特价"), false, 0},
        {"refused own products", 0, ScriptedAnswer::withCode(202, "稍后再试"), false, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        UIAlertView::dismissAll();
        NSUserDefaults::standardUserDefaults().removeObjectForKey("my_stroe_datas");
        c->m_sortCategory = k.kind;
        service_->scriptNext(k.kind ? "GetSpecialsProductList" : "GetStoreProductListV2", k.answer);
        // The pull-down reloads the kind shown.
        c->_header[0]->beginRefreshing();
        settle();
        ASSERT_TRUE(listAnswered());
        settle();
        EXPECT_EQ(NSUserDefaults::standardUserDefaults().objectForKey("my_stroe_datas").has_value(), k.cached);
        EXPECT_EQ(UIAlertView::visibleAlerts().size(), k.alerts);
        EXPECT_FALSE(c->_header[0]->isRefreshing());
    }
}

// Scrolling a long list reuses its rows and never leaves two sets of tiles in one.
TEST_F(StoreTabTest, LongListReusesRows) {
    ASSERT_TRUE(waitFor([&] { return core()->storeInfo.has_value(); }));
    ASSERT_TRUE(listAnswered());
    select(1);
    auto c = core();
    c->comArr = products(45);
    c->myTable->reloadData();
    settle();
    std::set<UITableViewCell*> rows;
    for (CGFloat y = 0; y < 23 * 230; y += 115) {
        c->myTable->setContentOffset(CGPointMake(0, y));
        driver_->settle();
        for (const auto& cell : c->myTable->visibleCells()) {
            rows.insert(cell.get());
            size_t tiles = 0;
            for (const auto& v : cell->contentView()->subviews()) tiles += std::dynamic_pointer_cast<storePageItem>(v) != nullptr;
            EXPECT_GE(tiles, 1u);
            EXPECT_LE(tiles, 2u);
        }
    }
    EXPECT_LT(rows.size(), 8u) << "rows are made anew instead of reused";
}

// Scrolled past the header, the kind bar stays in sight at the top of the store page.
TEST_F(StoreTabTest, PinnedKindBarIsInSight) {
    ASSERT_TRUE(waitFor([&] { return core()->storeInfo.has_value(); }));
    ASSERT_TRUE(listAnswered());
    select(1);
    auto c = core();
    c->comArr = products(20);
    c->myTable->reloadData();
    c->myTable->setContentOffset(CGPointMake(0, 400));
    settle();
    ASSERT_EQ(c->kindBar_->superview(), c->my_scroll);
    EXPECT_FALSE(c->my_scroll->isHidden());
    const CGRect onScreen = c->kindBar_->convertRectToView(c->kindBar_->bounds(), nullptr);
    EXPECT_TRUE(CGRectContainsRect(delegate_->window()->bounds(), onScreen));
    // The tile menu lies within the same screen.
    c->btnOperateAction(0);
    auto box = c->my_scroll->viewWithTag(HomeScreenCore::kSortMenuTag);
    ASSERT_TRUE(box);
    EXPECT_TRUE(CGRectContainsRect(c->my_scroll->bounds(), box->frame()));
}

// A tile's tap opens its page as one of the store's products, which the page may share.
TEST_F(StoreTabTest, TileTapOpensThePageAsInTheStore) {
    ASSERT_TRUE(waitFor([&] { return core()->storeInfo.has_value(); }));
    ASSERT_TRUE(waitFor([&] { return !core()->comArr.empty(); }));
    select(1);
    core()->btnStorePageClick(0);
    settle();
    auto page = std::dynamic_pointer_cast<InfoWebViewController>(stack(1)->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->m_flage(), "1");
    EXPECT_EQ(page->discountUrl(), ProductRecord(core()->comArr[0]).url());
}

// Until the record has come, the logo, the store page and the store share do nothing.
TEST_F(StoreTabTest, HeaderWaitsForTheRecord) {
    ASSERT_TRUE(waitFor([&] { return core()->storeInfo.has_value(); }));
    service_->scriptNext("GetStore", ScriptedAnswer::closed(), 2);
    const size_t before = count("GetStore");
    handOverWithoutRecord();
    ASSERT_TRUE(storeRecordAsked(before));
    select(1);
    ASSERT_TRUE(storeRecordAsked(before + 1));
    auto c = core();
    ASSERT_FALSE(c->storeInfo);
    for (long tag : {HomeScreenCore::kShopViewTag, HomeScreenCore::kShopShareTag}) {
        auto button = std::dynamic_pointer_cast<UIButton>(c->myTable->viewWithTag(tag));
        ASSERT_TRUE(button);
        c->btnMenuShop(button);
    }
    c->editMyStore();
    settle();
    EXPECT_EQ(stack(1)->topViewController(), storeTab());
    EXPECT_FALSE(c->m_sheetView());
    EXPECT_FALSE(c->copyDataIsYes);
}

// Back to the login page with the store share open: nothing of the panel stays over the login page.
TEST_F(StoreTabTest, ShareLayerLeavesWithItsScreen) {
    ASSERT_TRUE(waitFor([&] { return core()->storeInfo.has_value(); }));
    select(1);
    auto button = std::dynamic_pointer_cast<UIButton>(core()->myTable->viewWithTag(HomeScreenCore::kShopShareTag));
    ASSERT_TRUE(button);
    core()->btnMenuShop(button);
    settle();
    auto window = delegate_->window();
    ASSERT_TRUE(core()->shareViews.shareChildView);
    ASSERT_EQ(core()->shareViews.shareChildView->superview(), window);
    std::weak_ptr<UIView> layer = core()->shareViews.shareChildView;
    core()->backToLoginPage();
    ASSERT_TRUE(waitFor([&] { return onLoginPage(); }));
    for (const auto& v : window->subviews()) {
        EXPECT_NE(v, layer.lock());
        EXPECT_FALSE(v->frame().size.width == 1024 && v->frame().size.height == 1024) << "a clear layer over the login page";
    }
}

}  // namespace
