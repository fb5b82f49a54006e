/*
 * Exercises the local service's web operations through ServiceFixtureBase: each test logs in
 * first, then calls get_prepay_id or fetches pages. It checks both the reply codes and what the
 * service keeps for each order, which prayIdOf is not; prepayIdOf reports the id stored for an
 * order, or nothing.
 */
#include "ServiceClient.h"

#include <gtest/gtest.h>

namespace plumet::service::test {
namespace {

class WebOperationsTest : public ::testing::Test, public ServiceFixtureBase {
protected:
    void SetUp() override { token = login(); }
    // Sends the order number with this test's login token; the stranger case calls call() directly
    // without it.
    Reply prepay(const std::string& orderno) { return call("get_prepay_id", Json{{"orderno", orderno}}, token); }
    std::string token;
};

TEST_F(WebOperationsTest, PrepayIdIsHandedOutForAnUnpaidOrderAndKeptWithIt) {
    Reply first = prepay("PL20141106002");
    ASSERT_EQ(first.code(), 200) << first.result;
    const std::string id = first.json["data"]["prepay_id"].get<std::string>();
    EXPECT_FALSE(id.empty());
    EXPECT_EQ(service->prepayIdOf("PL20141106002"), id);

    Reply again = prepay("PL20141106002");
    ASSERT_EQ(again.code(), 200);
    // A second request hands out a different id, and the stored id follows the newest one, not the
    // first.
    EXPECT_NE(again.json["data"]["prepay_id"], first.json["data"]["prepay_id"]);
    EXPECT_EQ(service->prepayIdOf("PL20141106002"), again.json["data"]["prepay_id"].get<std::string>());
}

TEST_F(WebOperationsTest, PaidUnknownOrMissingOrdersAndStrangersGetNoPrepayId) {
    // A paid order, an unknown number and an empty number all answer 202 and leave nothing stored.
    for (const char* orderno : {"PL20141105001", "PL00000000000", ""}) {
        SCOPED_TRACE(orderno);
        EXPECT_EQ(prepay(orderno).code(), 202);
        EXPECT_FALSE(service->prepayIdOf(orderno));
    }
    // Without a token the unpaid order gets 40104 instead of an id, and still nothing is stored
    // for it.
    EXPECT_EQ(call("get_prepay_id", Json{{"orderno", "PL20141106002"}}).code(), 40104);
    EXPECT_FALSE(service->prepayIdOf("PL20141106002"));
}

TEST_F(WebOperationsTest, StorePageLinksItsUnpaidOrdersToThePaymentAddressWhichIsAPageOfItsOwn) {
    auto store = get("/plumetshop/15.html");
    ASSERT_TRUE(store);
    EXPECT_NE(store->body.find("/api/payment/weixing/index.aspx?info=PL20141106002,1002\">微信支付</a>"),
              std::string::npos);
    // Only unpaid orders get a payment link; the paid order's number must not appear in any link.
    EXPECT_EQ(store->body.find("info=PL20141105001"), std::string::npos);
    auto pay = get("/api/payment/weixing/index.aspx?info=PL20141106002,1002");
    ASSERT_TRUE(pay);
    EXPECT_EQ(pay->status, 200);
    EXPECT_NE(pay->body.find("<title>微信支付</title>"), std::string::npos);
}

}  // namespace
}  // namespace plumet::service::test
