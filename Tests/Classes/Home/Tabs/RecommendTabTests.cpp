#include <gtest/gtest.h>
#include "HomeTabsFixture.h"
#include "Kits/SocialSharing.h"
#include "UIKit/UIWindow.h"

namespace {

class RecommendTabTest : public HomeTabsTest {
protected:
    std::shared_ptr<HomeScreenCore> core() const { return recommendTab()->core(); }
    // The first page and the loyalty-point options are in.
    void answeredFirstLoads() {
        ASSERT_TRUE(waitFor([&] { return !core()->recommend_arr.empty() && !core()->_IntegralArr.empty(); }));
    }
    int64_t rowWithFlag(const char* flage) const {
        for (size_t i = 0; i < core()->recommend_arr.size(); ++i)
            if (describe(valueForKey(core()->recommend_arr[i], "flage")) == flage) return static_cast<int64_t>(i);
        return -1;
    }
    void pullDown() {
        core()->_header[1]->beginRefreshing();
        settle();
    }
};

// The login shows the tab with one first page; the options follow its answer; no store record is asked.
TEST_F(RecommendTabTest, LoginLoadsOnePageThenTheOptions) {
    answeredFirstLoads();
    auto all = service_->requests();
    std::vector<std::string> order;
    for (const auto& r : all)
        if (r.operation == "todayRecommed" || r.operation == "GetIntegralList") order.push_back(r.operation);
    EXPECT_EQ(order, (std::vector<std::string>{"todayRecommed", "GetIntegralList"}));
    EXPECT_EQ(sentData(service_->requests("todayRecommed")[0]), (Json{{"pageindex", "1"}}));
    EXPECT_FALSE(core()->storeRequest());
    EXPECT_FALSE(core()->storeInfo);
    EXPECT_EQ(stored("refresh_recommend"), "0");
}

// Shown again, the list reloads once when a product page asked for it, and only then.
TEST_F(RecommendTabTest, AppearanceReloadsOnlyWhenAsked) {
    answeredFirstLoads();
    struct Case { const char* flag; size_t more; };
    for (const Case& c : {Case{"0", 0}, Case{"1", 1}, Case{"0", 0}}) {
        store("refresh_recommend", c.flag);
        const size_t before = count("todayRecommed");
        select(1);
        select(0);
        pass(0.5);
        EXPECT_EQ(count("todayRecommed"), before + c.more) << c.flag;
        EXPECT_EQ(stored("refresh_recommend"), "0");
    }
}

// A refused or failed list is neither retried nor alerted; the pull view that asked stops.
TEST_F(RecommendTabTest, RefusedOrFailedListIsNotRetried) {
    answeredFirstLoads();
    for (auto answer : {ScriptedAnswer::withCode(202, "稍后再试"), ScriptedAnswer::closed()}) {
        const size_t before = count("todayRecommed");
        service_->scriptNext("todayRecommed", answer);
        pullDown();
        ASSERT_TRUE(waitFor([&] { return !core()->_header[1]->isRefreshing(); }));
        pass(3);
        EXPECT_EQ(count("todayRecommed"), before + 1);
        EXPECT_TRUE(core()->isFirstRecommend);
        EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
        EXPECT_FALSE(core()->tableRecommend_->isHidden());
    }
}

// An empty first page keeps the list with its header and pull-down, so it can be loaded again.
TEST_F(RecommendTabTest, EmptyFirstPageKeepsTheListAndItsPullDown) {
    answeredFirstLoads();
    service_->scriptNext("todayRecommed",
                         ScriptedAnswer::withResultText(R"({"code":200,"message":"","data":{"activities":[],"product":[]}})"));
    pullDown();
    ASSERT_TRUE(waitFor([&] { return core()->recommend_arr.empty() && !core()->_header[1]->isRefreshing(); }));
    EXPECT_FALSE(core()->tableRecommend_->isHidden());
    EXPECT_EQ(core()->tableRecommend_->tableHeaderView(), core()->headerView_);
    EXPECT_TRUE(UIAlertView::visibleAlerts().empty());
    pullDown();
    ASSERT_TRUE(waitFor([&] { return !core()->recommend_arr.empty(); }));
}

// An empty specials page after the picker says nothing here; a refused one shows the service's word.
TEST_F(RecommendTabTest, SpecialsAnswersAfterThePicker) {
    answeredFirstLoads();
    core()->m_sortCategory = 1;
    struct Case { ScriptedAnswer answer; size_t alerts; };
    const Case cases[] = {
        {ScriptedAnswer::withResultText(R"({"code":200,"message":"暂无商品","data":{"product":[]}})"), 0},
        {ScriptedAnswer::withCode(202, "暂无特价"), 1},
    };
    for (const Case& c : cases) {
        UIAlertView::dismissAll();
        const size_t before = count("GetSpecialsProductList");
        service_->scriptNext("GetSpecialsProductList", c.answer);
        core()->selectData({});
        ASSERT_TRUE(waitFor([&] { return count("GetSpecialsProductList") > before; }));
        ASSERT_TRUE(answered([&] { return core()->runningRequest(); }));
        EXPECT_EQ(UIAlertView::visibleAlerts().size(), c.alerts);
    }
}

// The points popup's "确定" asks for the link with the option for the storekeeper's own store; it is
// posted only to a network chosen for this product since the panel opened.
TEST_F(RecommendTabTest, PointsLinkCarriesTheStoreAndGoesToTheChosenNetwork) {
    answeredFirstLoads();
    const int64_t row = rowWithFlag("1");
    ASSERT_GE(row, 0);
    auto c = core();
    c->btnRecommendShare(row);
    settle();
    ASSERT_TRUE(c->m_sheetView());
    EXPECT_EQ(c->shareViews.shareChildView->superview(), delegate_->window());
    const size_t postsBefore = SocialSharing::posts().size();

    // Options as the service lists them, the first moved to the end; the first shown is chosen.
    c->openIntegralView();
    settle();
    ASSERT_TRUE(c->middleViewIntegral && c->_integralTable);
    EXPECT_EQ(c->_integralTable->numberOfRowsInSection(0), static_cast<int64_t>(c->_IntegralArr.size()));
    c->btn3Clicked();
    ASSERT_TRUE(waitFor([&] { return count("AddProductShare") == 1 && c->shareRequest()->isFinished(); }));
    const Json sent = sentData(service_->requests("AddProductShare")[0]);
    EXPECT_EQ(sent.value("StoreID", ""), std::to_string(service_->demoStoreId()));
    EXPECT_EQ(sent.value("ProductID", ""), ProductRecord(c->recommend_arr[row]).productId());
    EXPECT_EQ(sent.value("IntegralID", ""), describe(valueForKey(c->_IntegralArr[0], "id")));
    EXPECT_NE(c->discountUrl.find("integral="), std::string::npos);
    EXPECT_EQ(SocialSharing::posts().size(), postsBefore) << "no network was chosen";
    EXPECT_FALSE(c->middleViewIntegral);

    // A network chosen now posts; the popup's next link goes to it.
    c->openWenxinView();
    settle();
    ASSERT_EQ(SocialSharing::posts().size(), postsBefore + 1);
    c->openIntegralView();
    c->btn3Clicked();
    ASSERT_TRUE(waitFor([&] { return count("AddProductShare") == 2 && c->shareRequest()->isFinished(); }));
    EXPECT_EQ(SocialSharing::posts().size(), postsBefore + 2);
    EXPECT_NE(SocialSharing::posts().back().content->url.find("integral="), std::string::npos);

    // Opened again, the panel forgets the network.
    c->btnRecommendShare(row);
    settle();
    EXPECT_EQ(c->_indexShared, 0);
    c->openIntegralView();
    c->btn3Clicked();
    ASSERT_TRUE(waitFor([&] { return count("AddProductShare") == 3 && c->shareRequest()->isFinished(); }));
    EXPECT_EQ(SocialSharing::posts().size(), postsBefore + 2);
}

// The popup's rows: the option's points for the product's rebate, the chosen mark moving with a tap.
TEST_F(RecommendTabTest, PointsPopupRowsAndChoice) {
    answeredFirstLoads();
    auto c = core();
    c->_IntegralArr = Json::array({Json{{"id", 2}, {"description", "二成"}, {"integral", 20}},
                                   Json{{"id", 1}, {"description", "一成"}, {"integral", 10}}});
    c->_fRebates = 50;
    c->showIntegralAlert();
    settle();
    auto table = c->_integralTable;
    ASSERT_TRUE(table);
    auto texts = [&] {
        std::vector<std::string> out;
        for (int64_t r = 0; r < 2; ++r) {
            auto cell = c->cellforIntegral(table.get(), NSIndexPath::indexPathForRow(r, 0));
            std::string line;
            for (const auto& v : cell->contentView()->subviews()) {
                if (auto l = std::dynamic_pointer_cast<UILabel>(v)) line += l->text();
                if (auto p = std::dynamic_pointer_cast<UIImageView>(v)) line += p->image() && p->image()->name() == "选择商品_11.png" ? " *" : "";
            }
            out.push_back(line);
        }
        return out;
    };
    EXPECT_EQ(texts(), (std::vector<std::string>{"二成(10积分) *", "一成(5积分)"}));
    c->didSelectRowAtIndexPath(table.get(), NSIndexPath::indexPathForRow(1, 0));
    EXPECT_EQ(texts(), (std::vector<std::string>{"二成(10积分)", "一成(5积分) *"}));
    // "取消" forgets the choice.
    c->btn1Clicked();
    settle();
    EXPECT_FALSE(c->_indexPath);
    EXPECT_FALSE(c->middleViewIntegral);
    // The explanation hides the navigation bar while it is shown.
    c->openIntegralDes();
    settle();
    ASSERT_TRUE(c->middleView);
    EXPECT_TRUE(stack(0)->isNavigationBarHidden());
    c->confirmBtnClicked();
    settle();
    EXPECT_FALSE(stack(0)->isNavigationBarHidden());
}

// A row's menu: details and share for a product in the store, details and add for one that is not.
TEST_F(RecommendTabTest, RowMenuAddsTheRowsOwnProduct) {
    answeredFirstLoads();
    auto c = core();
    // Every product of the demo's first page is in its store; this one is shown as not.
    const int64_t row = 2;
    c->recommend_arr[row]["flage"] = "0";
    c->btnRecommendAction(row);
    auto box = c->tableRecommend_->viewWithTag(HomeScreenCore::kSortMenuTag);
    ASSERT_TRUE(box);
    EXPECT_TRUE(CGRectEqualToRect(box->frame(), CGRectMake(158, 90 * row + 5, 127, 80)));
    auto add = std::dynamic_pointer_cast<UIButton>(box->viewWithTag(HomeScreenCore::kSortEntryTag + 1));
    ASSERT_TRUE(add);
    EXPECT_EQ(add->titleForState(UIControlStateNormal), "添加");
    c->btnMenuRecommend(add);
    EXPECT_FALSE(c->tableRecommend_->viewWithTag(HomeScreenCore::kSortMenuTag));
    ASSERT_TRUE(waitFor([&] { return count("AddProducts") == 1; }));
    EXPECT_EQ(sentData(service_->requests("AddProducts")[0]).value("productIds", ""),
              ProductRecord(c->recommend_arr[row]).productId());
}

}  // namespace
