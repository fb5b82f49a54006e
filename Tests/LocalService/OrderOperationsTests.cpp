/*
 * Tests the order and customer operations of the local service through the signed SOAP client of
 * ServiceFixtureBase. Each test runs against a new service in its own temporary folder, and SetUp
 * logs in for a fresh token. The helpers orders, allOrders and customer expect code 200 and return
 * the data part of a reply. Several tests delete orders, and later checks rely on the counts those
 * deletions leave behind.
 */
#include "ServiceClient.h"

#include <gtest/gtest.h>

#include <set>

namespace plumet::service::test {
namespace {

class OrderOperationsTest : public ::testing::Test, public ServiceFixtureBase {
protected:
    void SetUp() override { token = login(); }

    // Page and status are sent as text. EXPECT rather than ASSERT lets a failed call still return
    // whatever orderList holds.
    Json orders(int status, int page) {
        Reply r = call("GetOrderList", Json{{"pageindex", std::to_string(page)}, {"orderStatus", std::to_string(status)}},
                       token);
        EXPECT_EQ(r.code(), 200) << r.result;
        return r.json["data"]["orderList"];
    }
    // Pages are 20 rows long, so the first page with fewer rows ends the walk. For 27 rows, page 1
    // gives 20 and page 2 gives 7, and the loop stops there. At most 9 pages, or 180 rows, are
    // read.
    std::vector<Json> allOrders(int status) {
        std::vector<Json> rows;
        for (int page = 1; page < 10; ++page) {
            Json list = orders(status, page);
            for (const Json& row : list) rows.push_back(row);
            if (list.size() < 20) break;
        }
        return rows;
    }
    Json customer(const std::string& id) {
        Reply r = call("GetCustomer", Json{{"customerid", id}}, token);
        EXPECT_EQ(r.code(), 200) << r.result;
        return r.json["data"];
    }

    std::string token;
};

// The bounds 27 to 39 place the second page as a short last one. Ids are gathered across pages to
// show that no row repeats, and page 9 lies past the end.
TEST_F(OrderOperationsTest, UnpaidOrdersComeTwentyAPageNewestFirstWithTheirPayers) {
    EXPECT_EQ(orders(1, 1).size(), 20u);
    const auto rows = allOrders(1);
    EXPECT_GE(rows.size(), 27u);
    EXPECT_LT(rows.size(), 40u) << "a short last page";
    std::set<std::int64_t> ids;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Json& row = rows[i];
        SCOPED_TRACE(row.dump());
        ASSERT_TRUE(row["id"].is_number_integer());
        ids.insert(row["id"].get<std::int64_t>());
        for (const char* key : {"consignee", "phoneNumber", "deliveryAddress", "addtime", "productImage", "product",
                                "productPrice", "quantity", "telphone", "contactname", "payurl"})
            EXPECT_FALSE(row[key].get<std::string>().empty()) << key;
        // contactname and phoneNumber belong to the payer; consignee is the recipient.
        EXPECT_NE(row["contactname"], row["consignee"]) << "the payer is not the recipient";
        if (i > 0) {
            // Newest first is checked by comparing the addtime texts as plain strings, without
            // parsing them.
            EXPECT_GE(rows[i - 1]["addtime"].get<std::string>(), row["addtime"].get<std::string>());
        }
    }
    EXPECT_EQ(ids.size(), rows.size());
    EXPECT_TRUE(orders(1, 9).empty());
}

// Statuses 2 to 5 each hold orders, and no order id appears under two statuses. A status outside 1
// to 5, one that is not a number, or an empty one is answered with 202.
TEST_F(OrderOperationsTest, EachStatusHasItsOwnOrders) {
    std::set<std::int64_t> seen;
    for (int status = 2; status <= 5; ++status) {
        const auto rows = allOrders(status);
        EXPECT_FALSE(rows.empty()) << status;
        for (const Json& row : rows) EXPECT_TRUE(seen.insert(row["id"].get<std::int64_t>()).second);
    }
    EXPECT_EQ(allOrders(5).size(), 1u) << "one refund";
    for (const char* status : {"0", "6", "x", ""}) {
        Reply r = call("GetOrderList", Json{{"pageindex", "1"}, {"orderStatus", status}}, token);
        EXPECT_EQ(r.code(), 202) << status;
    }
}

TEST_F(OrderOperationsTest, DeletedOrderLeavesTheListTheDetailAndTheCustomerTotals) {
    const auto rows = allOrders(1);
    ASSERT_GE(rows.size(), 2u);
    // Once with the id as the list gave it (a number), once as a text.
    const Json ids[] = {rows[0]["id"], Json(std::to_string(rows[1]["id"].get<std::int64_t>()))};
    for (const Json& id : ids) {
        SCOPED_TRACE(id.dump());
        // For a numeric id, dump gives its digits, so 1002 becomes "1002". getOrder always gets
        // the id as text.
        const std::string text = id.is_string() ? id.get<std::string>() : id.dump();
        EXPECT_EQ(call("getOrder", Json{{"orderid", text}}, token).code(), 200);
        Reply r = call("DeleteOrder", Json{{"orderId", id}}, token);
        EXPECT_EQ(r.code(), 200) << r.result;
        EXPECT_EQ(call("getOrder", Json{{"orderid", text}}, token).code(), 202);
        // A second delete of the same id fails, just as an unknown id does.
        EXPECT_EQ(call("DeleteOrder", Json{{"orderId", id}}, token).code(), 202) << "already gone";
        // Rows give ids as numbers, so the dump of a row id matches the plain digit text of a
        // deleted string id.
        for (const Json& row : allOrders(1)) EXPECT_NE(row["id"].dump(), id.is_string() ? text : id.dump());
    }
    // Exactly the two deleted orders have left the unpaid list.
    EXPECT_EQ(allOrders(1).size(), rows.size() - 2);
    for (const char* bad : {"99999", "0", "-3", "1 OR 1=1", ""})
        EXPECT_EQ(call("DeleteOrder", Json{{"orderId", bad}}, token).code(), 202) << bad;
}

// Customer totals are strings: totalBuyAmount is a count and totalBuyMoney a sum of money.
// Deleting one of the customer's unpaid orders must lower the count by one and the sum by that
// order's totalPrice.
TEST_F(OrderOperationsTest, CustomerTotalsFollowItsOrders) {
    Reply list = call("GetCustomerList", std::nullopt, token);
    ASSERT_EQ(list.code(), 200) << list.result;
    const Json customers = list.json["data"]["customer"];
    ASSERT_GE(customers.size(), 5u);
    for (const Json& c : customers)
        for (const char* key : {"id", "consignee", "phoneNumber", "deliveryAddress"}) EXPECT_TRUE(c[key].is_string()) << key;

    const std::string id = customers[0]["id"];
    const Json before = customer(id);
    EXPECT_EQ(before["consignee"], customers[0]["consignee"]);
    for (const char* key : {"buyerRemark", "totalBuyMoney", "totalBuyAmount"}) EXPECT_TRUE(before[key].is_string()) << key;
    const int count = std::stoi(before["totalBuyAmount"].get<std::string>());
    ASSERT_GT(count, 0);

    // One unpaid order of this customer goes; its total leaves the sum.
    std::int64_t orderId = 0;
    // Orders are matched to the customer by consignee, and the last match wins. orderId stays 0
    // when none matches, which the ASSERT then stops.
    for (const Json& row : allOrders(1))
        if (row["consignee"] == before["consignee"]) orderId = row["id"];
    ASSERT_NE(orderId, 0);
    Reply detail = call("getOrder", Json{{"orderid", std::to_string(orderId)}}, token);
    const double orderTotal = std::stod(detail.json["data"]["totalPrice"].get<std::string>());
    ASSERT_EQ(call("DeleteOrder", Json{{"orderId", orderId}}, token).code(), 200);
    const Json after = customer(id);
    // A count of 3 must become "2".
    EXPECT_EQ(after["totalBuyAmount"], std::to_string(count - 1));
    // The 0.005 tolerance allows half a cent of rounding between the string totals.
    EXPECT_NEAR(std::stod(after["totalBuyMoney"].get<std::string>()),
                std::stod(before["totalBuyMoney"].get<std::string>()) - orderTotal, 0.005);

    for (const char* bad : {"999", "0", "abc", ""})
        EXPECT_EQ(call("GetCustomer", Json{{"customerid", bad}}, token).code(), 202) << bad;
}

// The content, with its XML-special characters, ampersands and quotes, must reach the service
// unchanged after escaping in the envelope. Refused inputs are: an empty number, ten digits, a
// leading 2, a letter, empty content and whitespace-only content. None of them replaces the stored
// message.
TEST_F(OrderOperationsTest, TextMessageIsKeptAsSentAndRefusedWithoutNumberOrText) {
    const std::string text = "尊敬的张丽，<请>点击 & 支付 \"http://x/?a=1&b=2\"";
    Reply r = call("SendMsg", Json{{"mobinum", "13900002222"}, {"content", text}}, token);
    EXPECT_EQ(r.code(), 200) << r.result;
    EXPECT_EQ(service->lastSentMessage("13900002222"), text);
    struct Case { const char* mobile; const char* content; };
    for (const Case& c : {Case{"", "x"}, Case{"1390000222", "x"}, Case{"23900002222", "x"}, Case{"1390000222a", "x"},
                          Case{"13900002222", ""}, Case{"13900002222", "  \n"}}) {
        EXPECT_EQ(call("SendMsg", Json{{"mobinum", c.mobile}, {"content", c.content}}, token).code(), 202)
            << c.mobile << "/" << c.content;
    }
    EXPECT_EQ(service->lastSentMessage("13900002222"), text);
}

TEST_F(OrderOperationsTest, TokenStatesAnswerForEveryOperation) {
    const std::pair<const char*, Json> calls[] = {
        {"GetOrderList", Json{{"pageindex", "1"}, {"orderStatus", "1"}}},
        {"DeleteOrder", Json{{"orderId", "1002"}}},
        {"SendMsg", Json{{"mobinum", "13900002222"}, {"content", "x"}}},
        {"GetCustomerList", nullptr},
        {"GetCustomer", Json{{"customerid", "1"}}},
    };
    const std::string revoked = login();
    ASSERT_EQ(call("logout", std::nullopt, revoked).code(), 200);
    // The fixture's own token is expired, while revoked was logged out. The two states answer with
    // different codes: 40104 and 40105.
    service->expireToken(token);
    for (const auto& [op, params] : calls) {
        // A null entry becomes nullopt, so that call carries no <data> element.
        auto data = params.is_null() ? std::optional<Json>() : std::optional<Json>(params);
        EXPECT_EQ(call(op, data, token).code(), 40104) << op;
        EXPECT_EQ(call(op, data, revoked).code(), 40105) << op;
    }
    // A fresh login is needed because the fixture token has expired. Order 1002 still existing
    // shows the rejected DeleteOrder calls changed nothing.
    EXPECT_EQ(call("getOrder", Json{{"orderid", "1002"}}, login()).code(), 200) << "nothing was deleted";
}

}  // namespace
}  // namespace plumet::service::test
