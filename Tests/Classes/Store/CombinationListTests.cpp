// The product group list: its tiles by number of groups, the redraw-or-fetch cycle with the detail,
// the limit beside the list, deletion and a failed first load.
#include <gtest/gtest.h>
#include "Store/CombinationDataViewController.h"
#include "CombinationFixture.h"
#include "Common/Additions/Screen/ScreenHelpers.h"
#include "UIKit/UIViewController.h"

namespace {

using List = CombinationViewController;

class CombinationListTest : public CombinationTest {
protected:
    // The small pictures of a group tile's strip, and its dividers.
    static std::vector<std::shared_ptr<UIImageView>> pictures(const CombinationItem& item) {
        std::vector<std::shared_ptr<UIImageView>> out;
        for (const auto& v : item.smallScroll->subviews())
            if (auto p = std::dynamic_pointer_cast<UIImageView>(v)) out.push_back(p);
        return out;
    }
    static std::vector<std::shared_ptr<UIView>> dividers(const CombinationItem& item) {
        std::vector<std::shared_ptr<UIView>> out;
        for (const auto& v : item.smallScroll->subviews())
            if (!std::dynamic_pointer_cast<UIImageView>(v)) out.push_back(v);
        return out;
    }
    size_t listRequests() const { return service_->requests("GetStoreProductGroupList").size(); }
};

TEST_F(CombinationListTest, TilesByNumberOfGroups) {
    const struct {
        const char* what;
        std::vector<int> counts;   // products per group
        int64_t rows;
        // The strip of the group with three products: its second small picture and the divider before it.
        CGRect secondPicture, firstDivider;
        UIViewContentMode mode;
    } cases[] = {
        {"no group", {}, 1, {}, {}, UIViewContentModeScaleToFill},
        {"three groups", {2, 3, 5}, 2, CGRectMake(57, 0, 35, 35), CGRectMake(51, 7, 0.5, 23), UIViewContentModeScaleAspectFit},
        {"four groups", {2, 3, 5, 4}, 3, CGRectMake(58, 5, 36, 33), CGRectMake(53, 10, 0.5, 23), UIViewContentModeScaleToFill},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        service_->scriptNext("GetStoreProductGroupList", ScriptedAnswer::withResultText(groupList(c.counts)));
        auto list = openList();
        ASSERT_EQ(list->comArr.size(), c.counts.size() + 1);
        EXPECT_EQ(list->numberOfRowsInSection(list->myTable.get(), 0), c.rows);
        auto tiles = tilesOf<CombinationItem>(list);
        ASSERT_EQ(tiles.size(), c.counts.size() + 1);
        for (size_t k = 0; k < tiles.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_TRUE(sameRect(tiles[k]->frame(), CGRectMake(k % 2 ? 164 : 10, 0, 145, 209)));
            EXPECT_EQ(tiles[k]->cellTag, static_cast<int64_t>(k));
        }
        // The add tile closes the list, its "+" alone shown.
        const auto& add = tiles.back();
        EXPECT_TRUE(add->isAdd);
        EXPECT_FALSE(add->viewWithTag(groups::kPlusSignTag)->isHidden());
        EXPECT_TRUE(add->comName->isHidden());
        EXPECT_TRUE(add->deleteButton()->isHidden());
        EXPECT_TRUE(add->smallScroll->isHidden());
        if (c.counts.empty()) continue;

        auto& three = *tiles[1];
        EXPECT_EQ(three.comName->text(), "组合2");
        EXPECT_TRUE(three.viewWithTag(groups::kPlusSignTag)->isHidden());
        auto strip = pictures(three);
        ASSERT_EQ(strip.size(), 2u) << "the products after the cover";
        EXPECT_TRUE(sameRect(strip[1]->frame(), c.secondPicture));
        EXPECT_EQ(strip[1]->contentMode(), c.mode);
        auto lines = dividers(three);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(sameRect(lines[0]->frame(), c.firstDivider));
        EXPECT_FALSE(lines[0]->isHidden());
        EXPECT_TRUE(lines[1]->isHidden()) << "no divider after the last product";

        // Full against the five products a group may hold: the strip scrolls and its hint shows.
        for (size_t k = 0; k < c.counts.size(); ++k) {
            SCOPED_TRACE(c.counts[k]);
            const bool full = c.counts[k] == 5;
            EXPECT_EQ(tiles[k]->isMaxCount, full);
            EXPECT_EQ(tiles[k]->ScrollIndicator->isHidden(), !full);
            EXPECT_EQ(tiles[k]->smallScroll->contentSize().width, full ? 5 * 45 - 33 : 0);
            if (!full) continue;
            // A move of the strip takes its hint away.
            tiles[k]->smallScroll->setContentOffset(CGPointMake(20, 0));
            EXPECT_TRUE(tiles[k]->ScrollIndicator->isHidden());
        }
    }
}

TEST_F(CombinationListTest, AGroupWithoutProductsShowsItsTitleAlone) {
    Json groups = Json::array({Json{{"id", "7"}, {"title", "空组合"}, {"share_url", ""}, {"product", Json::array()}}});
    service_->scriptNext("GetStoreProductGroupList", ScriptedAnswer::withResultText(
                                                         Json{{"code", 200}, {"message", ""}, {"data", {{"productGroup", groups}}}}.dump()));
    auto list = openList();
    auto tiles = tilesOf<CombinationItem>(list);
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[0]->comName->text(), "空组合");
    EXPECT_FALSE(tiles[0]->comImageVIew->image());
    EXPECT_TRUE(tiles[0]->smallScroll->subviews().empty());
    EXPECT_FALSE(tiles[0]->isMaxCount);
}

// Back from the detail the list draws what it holds, the removal included; after a save it asks again.
TEST_F(CombinationListTest, RedrawAfterTheDetailFetchAfterASave) {
    auto list = openList();
    ASSERT_EQ(listRequests(), 1u);
    ASSERT_EQ(list->groupCount(), 3u);
    ASSERT_TRUE(driver->tap(shownTile<CombinationItem>(list, 1)->pictureButton())) << driver->lastError();
    driver->settle();
    auto detail = std::dynamic_pointer_cast<CombinationDetailViewController>(top());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->m_title, "丝巾三件组合");
    EXPECT_EQ(detail->comArr, list->groupAt(1)->product()) << "the list's own product list";
    waitForDetail(detail);
    ASSERT_EQ(idsOf(detail->comArr), (std::vector<std::string>{"5", "12", "19", "+"}));

    ASSERT_TRUE(driver->tap(shownTile<CombinationDetailItem>(detail, 0)->deleteButton())) << driver->lastError();
    waitForDetail(detail);
    ASSERT_EQ(dataOf(sent("EditStoreProductGroup").back())["productId"], "12,19");
    detail->btnBackAction();
    driver->advance(0.5);
    ASSERT_EQ(top(), list);
    EXPECT_EQ(stored("combine_update"), "");
    EXPECT_EQ(listRequests(), 1u) << "no fetch after the detail";
    auto tile = shownTile<CombinationItem>(list, 1);
    ASSERT_TRUE(tile);
    EXPECT_EQ(pictures(*tile).size(), 1u) << "12 is the cover, 19 alone in the strip";
    EXPECT_EQ(idsOf(list->groupAt(1)->product()), (std::vector<std::string>{"12", "19"}));

    // A save elsewhere writes "1" and comes back to the list, which asks again.
    auto editor = std::make_shared<UIViewController>();
    opener->navigationController()->pushViewController(editor, false);
    driver->settle();
    store("combine_update", "1");
    opener->navigationController()->popToViewController(list, false);
    driver->settle();
    sent("GetStoreProductGroupList", 2);
    waitForList(list);
    EXPECT_EQ(listRequests(), 2u);
    EXPECT_EQ(idsOf(list->groupAt(1)->product()), (std::vector<std::string>{"12", "19"})) << "as the service keeps it";
}

// The limit goes out as the view is built and the groups as it shows: both answers are read, the
// limit's last, and a tile drawn before it learns then that it is full.
TEST_F(CombinationListTest, LimitAndListInFlightTheLimitLast) {
    service_->scriptNext("get_product_group_limit", ScriptedAnswer::held());
    auto list = open(List::init());
    driver->runUntil([&] { return answered(list->runningRequest()); }, 60);
    driver->settle();
    ASSERT_TRUE(list->limitRequest());
    EXPECT_FALSE(list->limitRequest()->isCancelled());
    ASSERT_EQ(list->groupCount(), 3u);
    EXPECT_FALSE(shownTile<CombinationItem>(list, 2)->isMaxCount) << "no limit known yet";
    service_->releaseHeld();
    waitForList(list);
    EXPECT_EQ(list->maxGroupCount_, 5);
    EXPECT_EQ(list->maxProductInGroup_, 5);
    auto five = shownTile<CombinationItem>(list, 2);
    ASSERT_TRUE(five);
    EXPECT_TRUE(five->isMaxCount);
    EXPECT_FALSE(five->ScrollIndicator->isHidden());
    EXPECT_EQ(service_->requests("get_product_group_limit").size(), 1u);
}

TEST_F(CombinationListTest, DeleteAsksNothingShowsTheMessageAndRemovesOnlyOn200) {
    const struct {
        const char* what;
        std::optional<ScriptedAnswer> answer;   // none: the service's own
        const char* message;
        size_t groupsLeft;
        bool renewed, leftSession;
    } cases[] = {
        {"refused", ScriptedAnswer::withCode(202, "组合不存在"), "组合不存在", 3, false, false},
        {"token expired", ScriptedAnswer::withCode(40104, "access_token已过期"), "access_token已过期", 3, true, false},
        {"session gone", ScriptedAnswer::withCode(40105, "登录已失效"), "登录已失效", 3, false, true},
        {"another code", ScriptedAnswer::withCode(500, "出错了"), "出错了", 3, false, false},
        {"illegal", ScriptedAnswer::withResultText("非法请求"), "", 3, false, false},
        {"deleted", std::nullopt, "删除成功", 2, false, false},   // last: the service has one group less after it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UIAlertView::dismissAll();
        logIn();
        service_->clearRequests();
        auto list = openList();
        ASSERT_EQ(list->groupCount(), 3u);
        const std::string firstId = list->groupAt(0)->groupId();
        // Held, so that what shows before the answer can be seen.
        ScriptedAnswer answer = c.answer.value_or(ScriptedAnswer::held());
        answer.hold = true;
        service_->scriptNext("DeleteStoreProductGroup", answer);
        ASSERT_TRUE(driver->tap(shownTile<CombinationItem>(list, 0)->deleteButton())) << driver->lastError();
        const auto deletes = sent("DeleteStoreProductGroup");
        EXPECT_EQ(alertMessage(), "") << "no question first";
        service_->releaseHeld();
        waitForList(list);
        if (c.renewed) sent("assign_new_access_token");
        ASSERT_EQ(deletes.size(), 1u);
        EXPECT_EQ(dataOf(deletes[0]), (Json{{"groupId", firstId}}));
        EXPECT_EQ(alertMessage(), c.message);
        // Once, as the app's message alert, and none for a reply that is not read.
        const auto alerts = UIAlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), *c.message ? 1u : 0u);
        if (!alerts.empty()) {
            EXPECT_EQ(alerts[0]->title(), "");
            EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), messageAlertButtonTitle());
        }
        EXPECT_EQ(list->groupCount(), c.groupsLeft);
        EXPECT_EQ(list->comArr.size(), c.groupsLeft + 1) << "the add tile stays";
        EXPECT_EQ(tilesOf<CombinationItem>(list).size(), c.groupsLeft + 1);
        EXPECT_EQ(!service_->requests("assign_new_access_token").empty(), c.renewed);
        EXPECT_EQ(!NSUserDefaults::standardUserDefaults().stringForKey("received_token").has_value(), c.leftSession);
        if (!c.answer) {
            // The service has it gone too, so the next group is the first.
            EXPECT_NE(list->groupAt(0)->groupId(), firstId);
        }
    }
    renewService();
}

TEST_F(CombinationListTest, FirstLoadOutcomes) {
    const struct {
        const char* what;
        ScriptedAnswer answer;
        const char* message;
        size_t entries;   // the add tile alone, or nothing at all
    } cases[] = {
        {"refused", ScriptedAnswer::withCode(202, "您还没有商品组合"), "您还没有商品组合", 1},
        {"another code", ScriptedAnswer::withCode(500, "出错了"), "出错了", 1},
        {"exchange failed", ScriptedAnswer::closed(), "您的网络请求超时!", 0},
        {"token expired", ScriptedAnswer::withCode(40104, "access_token已过期"), "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UIAlertView::dismissAll();
        ScriptedAnswer answer = c.answer;
        answer.hold = true;
        service_->scriptNext("GetStoreProductGroupList", answer);
        auto list = open(CombinationViewController::init());
        // The limit answered first: the renewal after a 40104 would otherwise race it to the service,
        // which takes the old token no more once it is renewed.
        ASSERT_TRUE(driver->runUntil([&] { return answered(list->limitRequest()); }, 60)) << driver->lastError();
        service_->releaseHeld();
        waitForList(list);
        EXPECT_EQ(alertMessage(), c.message);
        if (std::string(c.message) == "您的网络请求超时!") {
            EXPECT_EQ(UIAlertView::topAlert()->title(), "提示");
            EXPECT_EQ(UIAlertView::topAlert()->buttonTitleAtIndex(0), "OK");
        }
        EXPECT_EQ(list->comArr.size(), c.entries);
        EXPECT_EQ(list->numberOfRowsInSection(list->myTable.get(), 0), static_cast<int64_t>(c.entries));
        EXPECT_EQ(list->maxProductInGroup_, 5) << "the limit's answer is read all the same";
    }
}

// The add tile opens the editor for a new group.
TEST_F(CombinationListTest, TheAddTileOpensTheEditorForANewGroup) {
    service_->scriptNext("GetStoreProductGroupList", ScriptedAnswer::withResultText(groupList({2})));
    auto list = openList();
    auto add = shownTile<CombinationItem>(list, 1);
    ASSERT_TRUE(add && add->isAdd);
    ASSERT_TRUE(driver->tap(add->pictureButton())) << driver->lastError();
    driver->advance(0.5);
    auto editor = std::dynamic_pointer_cast<CombinationDataViewController>(top());
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->m_combination(), 1);
    EXPECT_EQ(editor->m_title(), "");
    EXPECT_EQ(editor->m_comGroupId(), 0);
    EXPECT_EQ(editor->m_productIds(), "");
    EXPECT_TRUE(editor->hidesBottomBarWhenPushed());
}

// The store panel's group button opens the list, which loads the groups when it shows.
TEST_F(CombinationListTest, TheStorePanelsGroupButtonOpensTheList) {
    auto core = showStorePanel();
    ASSERT_TRUE(driver->tap(core->myTable->viewWithTag(HomeScreenCore::kShopGroupsTag))) << driver->lastError();
    driver->advance(0.5);
    auto list = std::dynamic_pointer_cast<List>(topScreen());
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->hidesBottomBarWhenPushed());
    EXPECT_EQ(list->title(), "组合商品");
    waitForList(list);
    EXPECT_EQ(list->groupCount(), 3u);
    EXPECT_EQ(stored("combine_update"), "1");
}

}  // namespace
