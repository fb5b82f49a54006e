// The customer list and the customer detail against the in-process service.
#include <gtest/gtest.h>
#include "Orders/ClientViewController.h"
#include "Orders/GuestViewController.h"
#include "OrdersFixture.h"
#include "UIKit/UILabel.h"

namespace {

class CustomerTest : public OrdersTest {
protected:
    // Pushed onto the fixture's navigation stack, with no setup before the push.
    std::shared_ptr<GuestViewController> showList() {
        auto list = pushScreen(std::make_shared<GuestViewController>());
        return list;
    }
    std::shared_ptr<ClientViewController> showCustomer(int32_t id) {
        auto detail = std::make_shared<ClientViewController>();
        detail->setClientId(id);
        return pushScreen(detail);
    }
    // Builds "name|phone|address" for each row of section 0 that yields a ClientCell. Rows with
    // any other cell are skipped, so the result can be shorter than the row count.
    static std::vector<std::string> rowTexts(const std::shared_ptr<GuestViewController>& list) {
        std::vector<std::string> out;
        for (int64_t row = 0; row < list->myTable->numberOfRowsInSection(0); ++row) {
            auto cell = std::dynamic_pointer_cast<ClientCell>(list->myTable->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(row, 0)));
            if (cell) out.push_back(cell->ClientName->text() + "|" + cell->ClientPhone->text() + "|" + cell->clientAddress->text());
        }
        return out;
    }
};

TEST_F(CustomerTest, ListShowsTheServicesCustomersInOrderAndARowOpensItsDetail) {
    // The held reply keeps the list waiting, so the state before the answer can be checked.
    // releaseHeld then lets it through.
    service_->scriptNext("GetCustomerList", ScriptedAnswer::held());
    auto list = showList();
    EXPECT_FALSE(list->oneView->isHidden()) << "the empty view shows until the reply";
    EXPECT_TRUE(list->myTable->isHidden());
    service_->releaseHeld();
    ASSERT_TRUE(waitFor([&] { return !list->clientArr().empty(); }));
    driver->settle();
    auto sentLists = service_->requests("GetCustomerList");
    ASSERT_EQ(sentLists.size(), 1u);
    EXPECT_FALSE(sentLists[0].hasData) << "the operation element has no child";
    // Loading the list shows no HUD.
    EXPECT_EQ(posted["HUD_SHOW_NOTIFICATION"], 0);
    EXPECT_TRUE(list->oneView->isHidden());
    EXPECT_FALSE(list->myTable->isHidden());
    const auto rows = rowTexts(list);
    // The service's default data has at least five customers, and the first two are checked in
    // reply order.
    ASSERT_GE(rows.size(), 5u);
    EXPECT_EQ(rows[0], "王小明|13912345678|上海市静安区南京西路100号");
    EXPECT_EQ(rows[1], "李娜|13698765432|北京市朝阳区建国路88号");
    EXPECT_EQ(list->myTable->rectForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0)).size.height, 76);

    auto cell = list->myTable->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0));
    ASSERT_TRUE(driver->tap(cell)) << driver->lastError();
    // Lets the push and the detail's GetCustomer request complete.
    settleReplies();
    auto detail = std::dynamic_pointer_cast<ClientViewController>(list->navigationController()->topViewController());
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->clientId(), 2);
    EXPECT_TRUE(detail->hidesBottomBarWhenPushed());
    ASSERT_TRUE(waitFor([&] { return !detail->payerName->text().empty(); }));
    auto asked = service_->requests("GetCustomer");
    ASSERT_EQ(asked.size(), 1u);
    // The id is sent as text, "2", inside the data.
    EXPECT_EQ(dataOf(asked[0]), (Json{{"customerid", "2"}}));
    EXPECT_EQ(detail->payerName->text(), "李娜");
    EXPECT_EQ(detail->remark->text(), "");
    EXPECT_FALSE(detail->orderCount->text().empty());
    EXPECT_NE(detail->orderPrice->text().find('.'), std::string::npos);

    detail->btnBackAction();
    settleReplies();
    EXPECT_EQ(list->navigationController()->topViewController(), list);
    // Coming back shows the same rows without asking again.
    EXPECT_EQ(rowTexts(list), rows);
    EXPECT_EQ(service_->requests("GetCustomerList").size(), 1u) << "coming back fetches nothing";
}

TEST_F(CustomerTest, NoCustomersShowTheEmptyView) {
    // Three replies with no usable customers: an empty array, a missing key and a non-array value.
    // Each leaves the table hidden with zero rows.
    const std::string replies[] = {resultText(200, Json{{"customer", Json::array()}}), resultText(200, Json::object()),
                                   resultText(200, Json{{"customer", "none"}})};
    for (const auto& reply : replies) {
        SCOPED_TRACE(reply);
        service_->scriptNext("GetCustomerList", ScriptedAnswer::withResultText(reply));
        auto list = showList();
        ASSERT_TRUE(waitFor([&] { return !service_->requests("GetCustomerList").empty(); }));
        settleReplies();
        EXPECT_FALSE(list->oneView->isHidden());
        EXPECT_TRUE(list->myTable->isHidden());
        EXPECT_EQ(list->myTable->numberOfRowsInSection(0), 0);
        // Cleared so that the next reply's wait only sees its own request.
        service_->clearRequests();
    }
}

// The id travels as its integer value, a text or a number alike; a row without one opens customer 0.
TEST_F(CustomerTest, RowIdIsReadAsAnInteger) {
    // Ids given as the text "12", the number 7, and no id at all, which is expected to become 0.
    const Json rows = Json::array({{{"id", "12"}, {"consignee", "甲"}}, {{"id", 7}, {"consignee", "乙"}}, {{"consignee", "丙"}}});
    service_->scriptNext("GetCustomerList", ScriptedAnswer::withResultText(resultText(200, Json{{"customer", rows}})));
    auto list = showList();
    ASSERT_TRUE(waitFor([&] { return list->clientArr().size() == 3; }));
    driver->settle();
    const int32_t expected[] = {12, 7, 0};
    for (int row = 0; row < 3; ++row) {
        // The delegate is called directly rather than through a tap. The list keeps the id of the
        // last row selected.
        list->didSelectRowAtIndexPath(list->myTable.get(), NSIndexPath::indexPathForRow(row, 0));
        EXPECT_EQ(list->clientId(), expected[row]);
        auto detail = std::dynamic_pointer_cast<ClientViewController>(list->navigationController()->topViewController());
        ASSERT_TRUE(detail);
        EXPECT_EQ(detail->clientId(), expected[row]);
        // Popped so that the next row's detail becomes the top.
        list->navigationController()->popViewControllerAnimated(false);
        driver->settle();
    }
    // The missing texts leave their labels empty.
    EXPECT_EQ(rowTexts(list)[2], "丙||");
}

TEST_F(CustomerTest, DetailEmptiesWhatTheReplyLacksAndCallsOnlyOnceLoaded) {
    // Held so the detail can be checked before any data arrives: empty phone and price, the remark
    // placeholder, and a phone button that opens nothing.
    service_->scriptNext("GetCustomer", ScriptedAnswer::held());
    auto detail = showCustomer(3);
    // No sample data while the customer is on its way, and the number does nothing.
    EXPECT_TRUE(detail->payerPhoneNumber->text().empty());
    EXPECT_TRUE(detail->orderPrice->text().empty());
    EXPECT_EQ(detail->remark->text(), "无");
    ASSERT_TRUE(driver->tap(detail->phoneButton));
    EXPECT_TRUE(openedURLs().empty());
    service_->releaseHeld();
    ASSERT_TRUE(waitFor([&] { return !detail->payerName->text().empty(); }));
    EXPECT_EQ(detail->payerPhoneNumber->text(), "13566668888");
    EXPECT_EQ(detail->remark->text(), "颜色不合适");
    ASSERT_TRUE(driver->tap(detail->phoneButton));
    EXPECT_EQ(openedURLs(), std::vector<std::string>{"telprompt://13566668888"});

    // A reply with only a name and a count leaves the other labels empty. The remark becomes ""
    // rather than the placeholder.
    service_->scriptNext("GetCustomer", ScriptedAnswer::withResultText(
                                            resultText(200, Json{{"consignee", "丁"}, {"totalBuyAmount", "2"}})));
    detail = showCustomer(4);
    ASSERT_TRUE(waitFor([&] { return !detail->payerName->text().empty(); }));
    EXPECT_EQ(detail->remark->text(), "");
    EXPECT_EQ(detail->address->text(), "");
    EXPECT_EQ(detail->orderPrice->text(), "");
    EXPECT_EQ(detail->orderCount->text(), "2");
}

}  // namespace
