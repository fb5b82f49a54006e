// The product group detail: removals, the add tile, putting back what the service did not take,
// going back, and the product page it opens.
#include <gtest/gtest.h>
#include "Store/CombinationDataViewController.h"
#include "CombinationFixture.h"

namespace {

using Detail = CombinationDetailViewController;

class CombinationDetailTest : public CombinationTest {
protected:
    // Scripts the limit answer before opening, because opening the detail asks for the group limit
    // and the scripted answer goes to that request. It opens group 4 with `products` products,
    // whose ids run 41, 42, … as the cases below show. The default is limits(5, 5).
    std::shared_ptr<Detail> openGroup(int products, const std::string& limitAnswer = limits(5, 5)) {
        service_->scriptNext("get_product_group_limit", ScriptedAnswer::withResultText(limitAnswer));
        return openDetail(group(4, products));
    }
    // Takes any ScriptedAnswer for the limit, such as closed(), rather than only a result text.
    std::shared_ptr<Detail> openGroup(int products, ScriptedAnswer limitAnswer) {
        service_->scriptNext("get_product_group_limit", std::move(limitAnswer));
        return openDetail(group(4, products));
    }
    // A tap on the delete corner of entry `k`, and its answer.
    void remove(const std::shared_ptr<Detail>& detail, int64_t k) {
        auto tile = shownTile<CombinationDetailItem>(detail, k);
        ASSERT_TRUE(tile);
        ASSERT_TRUE(driver->tap(tile->deleteButton())) << driver->lastError();
        waitForDetail(detail);
    }
    // A code-200 body is the answer the edit cases script as the service taking the change.
    static std::string changed(const char* message = "组合修改成功") {
        return Json{{"code", 200}, {"message", message}}.dump();
    }
    // The add tile is only ever checked as the last entry, so a detail with no tiles counts as
    // having none.
    static bool addTileShown(const std::shared_ptr<Detail>& detail) {
        auto tiles = tilesOf<CombinationDetailItem>(detail);
        return !tiles.empty() && tiles.back()->isAdd;
    }
};

// With 2 products the removal is refused on the spot with an alert, and no edit is sent. With 3,
// removing entry 1 ("42") sends productId "41,43" and leaves two products plus the add tile.
TEST_F(CombinationDetailTest, ARemovalKeepsTwoProducts) {
    const struct {
        int products;
        const char* alert;
        Json sent;   // null: nothing sent
        std::vector<std::string> left;
    } cases[] = {
        {2, "至少保留2款商品!", nullptr, {"41", "42", "+"}},
        {3, "", Json{{"groupId", "4"}, {"title", "组合4"}, {"productId", "41,43"}, {"description", ""}}, {"41", "43", "+"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.products);
        // Alerts and recorded requests are cleared per case so one case's alert or edit is not
        // counted in the next.
        UIAlertView::dismissAll();
        service_->clearRequests();
        service_->scriptNext("EditStoreProductGroup", ScriptedAnswer::withResultText(changed()));
        auto detail = openGroup(c.products);
        remove(detail, 1);
        EXPECT_EQ(top(), detail) << "the delete corner alone takes the tap";
        EXPECT_EQ(alertMessage(), c.alert);
        const auto edits = service_->requests("EditStoreProductGroup");
        if (c.sent.is_null()) {
            EXPECT_TRUE(edits.empty());
        } else {
            ASSERT_EQ(edits.size(), 1u);
            EXPECT_EQ(dataOf(edits[0]), c.sent);
        }
        EXPECT_EQ(idsOf(detail->comArr), c.left);
        EXPECT_EQ(tilesOf<CombinationDetailItem>(detail).size(), c.left.size());
        // Drops the edit answer that the 2-product case never used, so it is not left queued for a
        // later request.
        service_->clearScripts();
    }
}

// The last argument of limits is the one that varies. With 4 of 4 or 5 of 5 there is no add tile,
// while a limit of 0 still shows it with 5 products, and an unknown limit (closed) hides it.
TEST_F(CombinationDetailTest, TheAddTileByLimit) {
    const struct {
        const char* what;
        ScriptedAnswer limit;
        int products;
        bool addTile;
        // After a removal the service took: the add tile comes, whatever the limit said.
        bool removeThenAdd;
    } cases[] = {
        {"4 of 5", ScriptedAnswer::withResultText(limits(5, 5)), 4, true, false},
        {"4 of 4", ScriptedAnswer::withResultText(limits(5, 4)), 4, false, true},
        {"5 of 5, full", ScriptedAnswer::withResultText(limits(5, 5)), 5, false, true},
        {"a limit of 0 is none", ScriptedAnswer::withResultText(limits(5, 0)), 5, true, false},
        {"no limit known", ScriptedAnswer::closed(), 4, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UIAlertView::dismissAll();
        service_->clearRequests();
        auto detail = openGroup(c.products, c.limit);
        EXPECT_EQ(addTileShown(detail), c.addTile);
        EXPECT_EQ(detail->isAdded, c.addTile);
        const size_t entries = static_cast<size_t>(c.products) + (c.addTile ? 1 : 0);
        // Two tiles per row, rounded up: 4 products plus the add tile are 5 entries, giving
        // (5+1)/2 = 3 rows, while 4 without it give 2.
        EXPECT_EQ(detail->numberOfRowsInSection(detail->myTable.get(), 0), static_cast<int64_t>((entries + 1) / 2));
        if (c.addTile) {
            auto add = tilesOf<CombinationDetailItem>(detail).back();
            // The add tile's column follows the entry count. With 5 entries it is the fifth, alone
            // in the left column at x 10, and with an even count it sits on the right at x 164.
            EXPECT_TRUE(sameRect(add->frame(), CGRectMake(entries % 2 ? 10 : 164, 0, 145, 209)));
            EXPECT_FALSE(add->viewWithTag(groups::kPlusSignTag)->isHidden());
            // On the add tile every product part is hidden, including the delete corner and its
            // marks, so only the plus sign takes taps.
            for (auto part : {std::static_pointer_cast<UIView>(add->comImageVIew), std::static_pointer_cast<UIView>(add->comName),
                              std::static_pointer_cast<UIView>(add->deleteButton()), add->viewWithTag(groups::kDeleteMarkTag),
                              add->viewWithTag(CombinationDetailItem::kPriceMarkTag),
                              add->viewWithTag(CombinationDetailItem::kRebateMarkTag)})
                EXPECT_TRUE(part->isHidden());
            // Price and rebate labels stay visible but empty on the add tile.
            EXPECT_FALSE(add->comPrice->isHidden());
            EXPECT_FALSE(add->comRebates->isHidden());
            EXPECT_EQ(add->comPrice->text(), "");
        }
        // Only cases that opened without the add tile go on to show that a taken removal brings it
        // back.
        if (!c.removeThenAdd) continue;
        UIAlertView::dismissAll();
        service_->scriptNext("EditStoreProductGroup", ScriptedAnswer::withResultText(changed()));
        remove(detail, 0);
        ASSERT_EQ(service_->requests("EditStoreProductGroup").size(), 1u);
        std::vector<std::string> rest;
        // Removing entry 0 drops "41", so 4 products leave "42,43,44" as the productId sent.
        for (int i = 2; i <= c.products; ++i) rest.push_back("4" + std::to_string(i));
        EXPECT_EQ(dataOf(service_->requests("EditStoreProductGroup")[0])["productId"], [&] {
            std::string joined;
            for (const auto& id : rest) joined += (joined.empty() ? "" : ",") + id;
            return joined;
        }());
        EXPECT_TRUE(addTileShown(detail));
        rest.push_back("+");
        EXPECT_EQ(idsOf(detail->comArr), rest);
    }
}

// Whatever keeps the service from taking a removal, the product comes back to its place.
TEST_F(CombinationDetailTest, ARemovalTheServiceDidNotTakeIsPutBack) {
    const struct {
        const char* what;
        ScriptedAnswer answer;
        const char* alert;
        bool renewed, leftSession;
    } cases[] = {
        {"refused", ScriptedAnswer::withCode(202, "组合不存在"), "组合不存在", false, false},
        {"token expired", ScriptedAnswer::withCode(40104, "access_token已过期"), "", true, false},
        {"session gone", ScriptedAnswer::withCode(40105, "登录已失效"), "", false, true},
        {"exchange failed", ScriptedAnswer::closed(), "您的网络请求超时!", false, false},
        {"illegal request", ScriptedAnswer::withResultText("非法请求"), "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UIAlertView::dismissAll();
        // Logs in again each case because the session-gone case clears the stored token.
        logIn();
        service_->clearRequests();
        auto detail = openGroup(3);
        // Precondition: the three products and the add tile are shown before the removal.
        ASSERT_EQ(idsOf(detail->comArr), (std::vector<std::string>{"41", "42", "43", "+"}));
        service_->scriptNext("EditStoreProductGroup", c.answer);
        remove(detail, 1);
        // In the token-expired case, waits until the renewal request goes out before checking.
        if (c.renewed) sent("assign_new_access_token");
        ASSERT_EQ(service_->requests("EditStoreProductGroup").size(), 1u);
        EXPECT_EQ(idsOf(detail->comArr), (std::vector<std::string>{"41", "42", "43", "+"}));
        // The product returns to its own slot, so entry 1 shows product 42 again rather than it
        // being appended.
        EXPECT_EQ(shownTile<CombinationDetailItem>(detail, 1)->comName->text(), "商品42");
        EXPECT_EQ(alertMessage(), c.alert);
        EXPECT_FALSE(detail->removalPending());
        EXPECT_EQ(!service_->requests("assign_new_access_token").empty(), c.renewed);
        // The stored token is missing only in the session-gone case.
        EXPECT_EQ(!NSUserDefaults::standardUserDefaults().stringForKey("received_token").has_value(), c.leftSession);
    }
}

// A second removal while the first is out would cancel it and lose its answer: it is not sent.
TEST_F(CombinationDetailTest, OneRemovalAtATime) {
    auto detail = openGroup(5);
    auto slow = ScriptedAnswer::withResultText(changed());
    // A held answer stays back until releaseHeld, keeping the first removal pending while the
    // second is tried.
    slow.hold = true;
    service_->scriptNext("EditStoreProductGroup", slow);
    ASSERT_TRUE(driver->tap(shownTile<CombinationDetailItem>(detail, 0)->deleteButton())) << driver->lastError();
    sent("EditStoreProductGroup");
    ASSERT_TRUE(detail->removalPending());
    // Called directly rather than through a tap, so the pending check inside the controller is
    // what stops it.
    detail->btnComDetailDelete(1);
    service_->releaseHeld();
    waitForDetail(detail);
    EXPECT_EQ(service_->requests("EditStoreProductGroup").size(), 1u);
    // Only the first removal ("41") is applied, and the add tile appears after it.
    EXPECT_EQ(idsOf(detail->comArr), (std::vector<std::string>{"42", "43", "44", "45", "+"}));
}

// A token renewal started by the limit's answer does not cancel a change that is out.
TEST_F(CombinationDetailTest, ARemovalHearsItsAnswerWhateverTheLimitRequestBrings) {
    auto expired = ScriptedAnswer::withCode(40104, "access_token已过期");
    expired.hold = true;
    service_->scriptNext("get_product_group_limit", expired);
    auto taken = ScriptedAnswer::withResultText(changed());
    taken.hold = true;
    service_->scriptNext("EditStoreProductGroup", taken);
    // Built by hand instead of through openGroup, which would script a second limit answer behind
    // the held expired one.
    auto detail = CombinationDetailViewController::init();
    held = ProductGroupRecord(group(4, 3));
    detail->setM_title(held->title());
    detail->setM_comGroupId(held->groupIdValue());
    detail->setComArr(held->product());
    detail->setDic_share(*held);
    open(detail);
    ASSERT_TRUE(driver->tap(shownTile<CombinationDetailItem>(detail, 0)->deleteButton())) << driver->lastError();
    sent("EditStoreProductGroup");
    // Only the limit answer is released, so the edit is still out when the token renewal begins.
    service_->releaseHeld("get_product_group_limit");   // the renewal starts while the change is out
    sent("assign_new_access_token");
    service_->releaseHeld();
    waitForDetail(detail);
    EXPECT_FALSE(detail->removalPending());
    // The removal is taken even though the limit stayed unknown, and the add tile is shown after
    // it.
    EXPECT_EQ(idsOf(detail->comArr), (std::vector<std::string>{"42", "43", "+"})) << "taken, and no limit known";
}

TEST_F(CombinationDetailTest, BackTakesTheAddTileAwayAndAsksTheListToRedraw) {
    const struct {
        int products;
        std::vector<std::string> left;
    } cases[] = {{3, {"41", "42", "43"}}, {5, {"41", "42", "43", "44", "45"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.products);
        // The key is set beforehand, so an empty value afterwards shows that going back cleared
        // it.
        store("combine_update", "1");
        auto detail = openGroup(c.products);
        detail->btnBackAction();
        // Advancing the clock lets the pop finish before the top controller is checked.
        driver->advance(0.5);
        EXPECT_EQ(top(), opener);
        // The held record keeps its products without the "+" marker after going back.
        EXPECT_EQ(idsOf(held->product()), c.left);
        EXPECT_EQ(stored("combine_update"), "");
    }
}

// A product tile opens the product's page without its add-or-share button; its delete corner does not.
TEST_F(CombinationDetailTest, AProductTileOpensItsPage) {
    auto detail = openGroup(3);
    auto tile = shownTile<CombinationDetailItem>(detail, 2);
    ASSERT_TRUE(tile);
    // The fixture gives product 43 a price of 143.00 and a rebate of 3.43.
    EXPECT_EQ(tile->comPrice->text(), "143.00");
    EXPECT_EQ(tile->comRebates->text(), "3.43");
    ASSERT_TRUE(driver->tap(tile->comImageVIew)) << driver->lastError();
    driver->advance(0.5);
    auto page = std::dynamic_pointer_cast<InfoWebViewController>(top());
    ASSERT_TRUE(page);
    // The page's url, title and thumbnail all come from product 43, and the title joins its name
    // and price.
    EXPECT_EQ(page->discountUrl(), "http://127.0.0.1:9/p/43.html");
    EXPECT_EQ(page->discounTitle(), "商品43 143.00");
    EXPECT_EQ(page->discounThumbnails(), "http://127.0.0.1:9/none/43.png");
    // An empty flag goes with no right bar button on the page.
    EXPECT_EQ(page->m_flage(), "");
    EXPECT_FALSE(page->navigationItem()->rightBarButtonItem());
    EXPECT_TRUE(page->hidesBottomBarWhenPushed());
}

}  // namespace

namespace {

// The add tile opens the editor on this group: its name, id and products chosen, the add marker left out.
TEST_F(CombinationDetailTest, TheAddTileOpensTheEditorOnTheGroup) {
    auto detail = openGroup(4);
    auto add = shownTile<CombinationDetailItem>(detail, 4);
    // The add tile is entry 4, in the third row, and may lie below the visible area. Scrolling by
    // 240 and settling brings it into view.
    if (!add) {
        detail->myTable->setContentOffset(CGPointMake(0, 240));
        driver->settle();
        add = shownTile<CombinationDetailItem>(detail, 4);
    }
    ASSERT_TRUE(add && add->isAdd);
    ASSERT_TRUE(driver->tap(add->viewWithTag(groups::kPlusSignTag))) << driver->lastError();
    driver->advance(0.5);
    auto editor = std::dynamic_pointer_cast<CombinationDataViewController>(top());
    ASSERT_TRUE(editor);
    // The editor opens in combination mode on group 4. Its product ids list only the four
    // products, without the add marker.
    EXPECT_EQ(editor->m_combination(), 1);
    EXPECT_EQ(editor->m_title(), "组合4");
    EXPECT_EQ(editor->m_comGroupId(), 4);
    EXPECT_EQ(editor->m_productIds(), "41,42,43,44");
    ASSERT_EQ(editor->arrProducts().size(), 4u);
    EXPECT_EQ(editor->arrProducts()[3], product(44));
    EXPECT_TRUE(editor->hidesBottomBarWhenPushed());
}

}  // namespace
