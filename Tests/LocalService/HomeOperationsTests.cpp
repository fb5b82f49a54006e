/*
 * Drives the local service's logged-in home operations through a fixture that logs in before each
 * test and sends every call with the token it gets back. page() reads one page of a listing, and
 * allPages() walks pages from 1 until the first short one. find() then locates a product by id
 * across the fetched pages. The tests cover paging, carousel and record keys, adding and deleting
 * store products and how the recommend list marks them, filtering and sorting, profit and sales
 * rank, push messages, orders, integral options and refusal without a token. Store state read
 * directly through service is compared with what the operations report.
 */
#include "ServiceClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace plumet::service::test {
namespace {

class HomeOperationsTest : public ::testing::Test, public ServiceFixtureBase {
protected:
    // Every call below passes this token, except in the missing-token test, which passes an empty
    // string.
    void SetUp() override { token = login(); }

    // Takes extra by value, so the caller's object is untouched, and writes the index as a decimal
    // string under pageindex. A non-200 reply is recorded as a failure with its raw result, but
    // the data member is still returned.
    Json page(const std::string& op, int index, Json extra = Json::object()) {
        extra["pageindex"] = std::to_string(index);
        Reply r = call(op, extra, token);
        EXPECT_EQ(r.code(), 200) << r.result;
        return r.json["data"];
    }

    // Every page until the first short one, as the app's pull-up does.
    std::vector<Json> allPages(const std::string& op, size_t pageSize, Json extra = Json::object()) {
        std::vector<Json> pages;
        // The cap of 49 pages stops a listing that never returns a short page from looping
        // forever. A listing whose size is an exact multiple of pageSize ends on an empty page,
        // and that page is still kept.
        for (int i = 1; i < 50; ++i) {
            pages.push_back(page(op, i, extra));
            if (pages.back()["product"].size() < pageSize) break;
        }
        return pages;
    }

    // Returns a pointer into pages, so it stays valid only while that vector lives; it is null
    // when no page has the id.
    static const Json* find(const std::vector<Json>& pages, std::int64_t id) {
        for (const Json& p : pages)
            for (const Json& product : p["product"])
                if (product["id"].get<std::int64_t>() == id) return &product;
        return nullptr;
    }

    std::string token;
};

// Pairs a listing operation with the product count of each of its full pages.
struct PagingCase {
    const char* operation;
    size_t pageSize;
};

TEST_F(HomeOperationsTest, ListsPageFromOneWithFullPagesAndAShortLastPage) {
    // Store pages hold 20 products and recommend pages hold 27. With 45 store products, the count
    // the missing-token test expects, the store walk gives pages of 20, 20 and 5, which meets the
    // three-page minimum. A total that is an exact multiple of the page size would end on an empty
    // page and fail the non-empty check.
    const PagingCase cases[] = {{"GetStoreProductListV2", 20}, {"todayRecommed", 27}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        const auto pages = allPages(c.operation, c.pageSize, Json{{"sort", "5"}, {"keywords", ""}, {"sequence", ""}});
        ASSERT_GE(pages.size(), 3u);
        std::set<std::int64_t> ids;
        size_t total = 0;
        for (size_t i = 0; i < pages.size(); ++i) {
            const size_t n = pages[i]["product"].size();
            if (i + 1 < pages.size()) {
                EXPECT_EQ(n, c.pageSize) << "page " << i + 1;
            } else {
                EXPECT_GT(n, 0u);
            }
            // A product that shows up twice leaves the set smaller than the running total, which
            // the check after the loop catches.
            for (const Json& p : pages[i]["product"]) ids.insert(p["id"].get<std::int64_t>());
            total += n;
        }
        EXPECT_LT(pages.back()["product"].size(), c.pageSize);
        EXPECT_EQ(ids.size(), total) << "a product shows on two pages";
        // The page just past the last one must come back empty rather than refused.
        EXPECT_TRUE(page(c.operation, static_cast<int>(pages.size()) + 1)["product"].empty());
        // A page index whose offset would overflow reads past the end, not page 1.
        Reply huge = call(c.operation, Json{{"pageindex", "999999999999999999"}}, token);
        EXPECT_EQ(huge.code(), 200) << huge.result;
        EXPECT_TRUE(huge.json["data"]["product"].empty());
        // The set iterates in ascending order, so this equality also requires storeProductIds to
        // be ascending, free of repeats, and wholly present in the listing.
        if (std::string(c.operation) == "GetStoreProductListV2") {
            const auto inStore = service->storeProductIds();
            EXPECT_EQ(std::vector<std::int64_t>(ids.begin(), ids.end()), inStore);
        }
    }
}

// Each page carries carousel entries of its own: a client can tell which page's entries it shows.
TEST_F(HomeOperationsTest, RecommendPagesCarryTheCarouselAndTheRecordKeys) {
    std::set<std::string> seen;
    for (int i : {1, 2, 3}) {
        const Json data = page("todayRecommed", i);
        ASSERT_FALSE(data["activities"].empty());
        for (const Json& a : data["activities"]) {
            for (const char* key : {"banner_img", "share_url", "activityName", "thumbnails", "productId"})
                EXPECT_TRUE(a.contains(key)) << key;
            // rfind starting at position 0 can match only at the start, so this checks that the
            // banner image URL begins with the web host.
            EXPECT_EQ(a["banner_img"].get<std::string>().rfind(service->webHost(), 0), 0u);
            // insert reports false in second when the share URL was already seen on this page or
            // an earlier one among the first three.
            EXPECT_TRUE(seen.insert(a["share_url"].get<std::string>()).second) << "page " << i << " repeats an entry";
        }
        for (const Json& p : data["product"]) {
            for (const char* key : {"id", "productName", "productDescription", "productImage", "productPrice",
                                    "marketprice", "rebates", "stock", "sales", "flage", "url", "storeid"})
                EXPECT_TRUE(p.contains(key)) << key;
            const std::string url = p["url"];
            // A flage of "1" marks a product in the store, and its URL must end with the demo
            // store id: a store id of 12 gives 12.html. Any other flage must end in /0.html.
            const std::string tail = p["flage"] == "1" ? std::to_string(service->demoStoreId()) + ".html" : "/0.html";
            EXPECT_TRUE(url.ends_with(tail)) << url;
        }
    }
}

TEST_F(HomeOperationsTest, AddedProductShowsInTheStoreAndIsMarkedInTheRecommendList) {
    const auto recommend = allPages("todayRecommed", 27);
    // Picks the first recommended product not marked as in the store; zero stands for none found,
    // as the assertion below treats it.
    std::int64_t chosen = 0;
    for (const Json& p : recommend)
        for (const Json& product : p["product"])
            if (chosen == 0 && product["flage"] == "0") chosen = product["id"];
    ASSERT_NE(chosen, 0);
    // The chosen product must also be absent from the store listing, so that the add is a real
    // change.
    ASSERT_EQ(find(allPages("GetStoreProductListV2", 20), chosen), nullptr);

    Reply added = call("AddProducts", Json{{"productIds", std::to_string(chosen)}}, token);
    ASSERT_EQ(added.code(), 200) << added.result;

    // Kept in a named vector because find returns a pointer into it.
    const auto storeAfter = allPages("GetStoreProductListV2", 20);
    const Json* inStore = find(storeAfter, chosen);
    ASSERT_NE(inStore, nullptr);
    EXPECT_EQ((*inStore)["flage"], "1");
    EXPECT_FALSE((*inStore)["addedTime"].get<std::string>().empty());
    const auto recommendAfter = allPages("todayRecommed", 27);
    const Json* marked = find(recommendAfter, chosen);
    ASSERT_NE(marked, nullptr);
    EXPECT_EQ((*marked)["flage"], "1");
    EXPECT_TRUE((*marked)["url"].get<std::string>().ends_with("/" + std::to_string(service->demoStoreId()) + ".html"));
    Reply product = call("getProduct", Json{{"id", std::to_string(chosen)}}, token);
    // getProduct reports flage as the number 1, while the listings use the string "1".
    EXPECT_EQ(product.json["data"]["flage"], 1);
}

TEST_F(HomeOperationsTest, AddProductsTakesSeveralIdsAndRefusesUnknownOnesWhole) {
    const auto before = service->storeProductIds();
    // 99999 is not a known product, so the whole list is refused and 60 is not added either.
    Reply refused = call("AddProducts", Json{{"productIds", "60,99999"}}, token);
    EXPECT_EQ(refused.code(), 202);
    EXPECT_EQ(service->storeProductIds(), before);
    // An empty list, an empty element between commas and a non-numeric id are each refused.
    for (const char* bad : {"", "60,,61", "abc"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(call("AddProducts", Json{{"productIds", bad}}, token).code(), 202);
    }
    EXPECT_EQ(service->storeProductIds(), before);
    ASSERT_EQ(call("AddProducts", Json{{"productIds", "60,61"}}, token).code(), 200);
    const auto after = service->storeProductIds();
    // Growth by exactly two needs 60 and 61 to be absent beforehand. binary_search relies on
    // storeProductIds being sorted ascending.
    EXPECT_EQ(after.size(), before.size() + 2);
    EXPECT_TRUE(std::binary_search(after.begin(), after.end(), 60));
    EXPECT_TRUE(std::binary_search(after.begin(), after.end(), 61));
}

TEST_F(HomeOperationsTest, DeleteProductRemovesItFromTheStoreOnly) {
    // Takes the first store product, so the store must start non-empty.
    const std::int64_t victim = service->storeProductIds().front();
    Reply r = call("DeleteProduct", Json{{"productId", std::to_string(victim)}}, token);
    ASSERT_EQ(r.code(), 200) << r.result;
    EXPECT_EQ(find(allPages("GetStoreProductListV2", 20), victim), nullptr);
    const auto recommend = allPages("todayRecommed", 27);
    const Json* inRecommend = find(recommend, victim);
    ASSERT_NE(inRecommend, nullptr);
    // The product stays in the recommend list but is no longer marked as in the store.
    EXPECT_EQ((*inRecommend)["flage"], "0");
    // Not in the store any more: refused, and nothing else goes.
    const auto left = service->storeProductIds();
    // A second delete of the same id is refused with 202.
    EXPECT_EQ(call("DeleteProduct", Json{{"productId", std::to_string(victim)}}, token).code(), 202);
    EXPECT_EQ(service->storeProductIds(), left);
}

TEST_F(HomeOperationsTest, StoreListFiltersAndSorts) {
    // A category keeps only its products.
    const Json cats = call("GetParentCateGory", Json{{"type", "1"}}, token).json["data"]["category"];
    ASSERT_FALSE(cats.empty());
    const std::string categoryId = cats[0]["categoryId"];
    const std::string categoryName = cats[0]["categoryName"];
    // Sort code 9 is sent with the first type-1 category; every product on page 1 must have that
    // category's name inside its own name.
    const Json byCategory = page("GetStoreProductListV2", 1, Json{{"sort", "9"}, {"categoryId", categoryId}});
    ASSERT_FALSE(byCategory["product"].empty());
    for (const Json& p : byCategory["product"])
        EXPECT_NE(p["productName"].get<std::string>().find(categoryName), std::string::npos);

    // Keywords match the name.
    const Json byWord = page("GetStoreProductListV2", 1, Json{{"keywords", "05"}});
    ASSERT_FALSE(byWord["product"].empty());
    for (const Json& p : byWord["product"])
        EXPECT_NE(p["productName"].get<std::string>().find("05"), std::string::npos);

    // Price sort in both directions.
    for (const char* seq : {"asc", "desc"}) {
        SCOPED_TRACE(seq);
        const Json sorted = page("GetStoreProductListV2", 1, Json{{"sort", "7"}, {"sequence", seq}});
        std::vector<double> prices;
        // Prices arrive as strings and are parsed to doubles before the order is checked.
        for (const Json& p : sorted["product"]) prices.push_back(std::stod(p["productPrice"].get<std::string>()));
        if (std::string(seq) == "asc") {
            EXPECT_TRUE(std::is_sorted(prices.begin(), prices.end()));
        } else {
            // Reverse iterators turn the ascending check into a descending one: 30, 20, 10 reads
            // as 10, 20, 30.
            EXPECT_TRUE(std::is_sorted(prices.rbegin(), prices.rend()));
        }
    }
    // A page index that is not a number is refused with 202 rather than read as a page.
    EXPECT_EQ(call("GetStoreProductListV2", Json{{"pageindex", "x"}}, token).code(), 202);
}

TEST_F(HomeOperationsTest, SpecialsAndCategoriesOfBothKinds) {
    const Json specials = page("GetSpecialsProductList", 1, Json{{"sort", "1"}});
    ASSERT_FALSE(specials["product"].empty());
    // Specials carry flage only as the string "0" or "1".
    for (const Json& p : specials["product"]) EXPECT_TRUE(p["flage"] == "1" || p["flage"] == "0");
    for (const char* type : {"1", "4"}) {
        SCOPED_TRACE(type);
        Reply r = call("GetParentCateGory", Json{{"type", type}}, token);
        ASSERT_EQ(r.code(), 200);
        for (const Json& c : r.json["data"]["category"]) {
            EXPECT_TRUE(c["categoryId"].is_string());
            EXPECT_TRUE(c["categoryName"].is_string());
            EXPECT_TRUE(c["categorySortId"].is_string());
        }
    }
}

TEST_F(HomeOperationsTest, ProfitInBothFormsAndTheSalesRank) {
    Reply summary = call("myProfit", std::nullopt, token);
    ASSERT_EQ(summary.code(), 200);
    const Json& data = summary.json["data"];
    EXPECT_EQ(data["isbank"], 1);
    const Json& months = data["monthSummary"];
    ASSERT_GE(months.size(), 2u);
    double sum = 0;
    for (size_t i = 0; i < months.size(); ++i) {
        sum += std::stod(months[i]["monthProfit"].get<std::string>());
        if (i > 0) {
            // Months compare as strings and must strictly increase from one entry to the next.
            EXPECT_LT(months[i - 1]["month"].get<std::string>(), months[i]["month"].get<std::string>());
        }
    }
    // The overall profit must equal the sum of the monthly profits within half a cent, which
    // absorbs rounding in the parsed decimals.
    EXPECT_NEAR(std::stod(data["profit"].get<std::string>()), sum, 0.005);

    // The same operation sent through a Call with its last field set must answer with the bank
    // details as strings.
    Reply bank = call(Call{"myProfit", std::nullopt, token, true});
    ASSERT_EQ(bank.code(), 200) << bank.result;
    for (const char* key : {"masterName", "bankname", "bankaccount"}) EXPECT_TRUE(bank.json["data"][key].is_string());

    Reply rank = call("GetSalesOrder", Json{{"Countdate", "2014-11-05  10:00:00"}}, token);
    ASSERT_EQ(rank.code(), 200);
    const Json& r = rank.json["data"];
    // myorder is a one-based rank among totalSales rows, so row myorder - 1 must be the demo
    // store; at throws if the rank runs past the rows.
    const int total = r["totalSales"], mine = r["myorder"];
    EXPECT_GE(mine, 1);
    EXPECT_LE(mine, total);
    const Json& rows = r["Countorderlist"];
    ASSERT_EQ(rows.size(), static_cast<size_t>(total));
    EXPECT_EQ(rows.at(mine - 1)["StoreId"], service->demoStoreId());
}

TEST_F(HomeOperationsTest, PushMessageFetchesAndAcknowledgement) {
    // Adds a push message for order 1001 directly to the service and keeps its id, which must
    // start out unread.
    const std::int64_t id = service->addPushMessage("hadpay", "1001", "");
    EXPECT_FALSE(service->pushMessageRead(id));
    EXPECT_EQ(call("read_push_message", Json{{"push_id", std::to_string(id)}}, token).code(), 200);
    EXPECT_TRUE(service->pushMessageRead(id));
    // An id with no message is refused with 202.
    EXPECT_EQ(call("read_push_message", Json{{"push_id", "999999"}}, token).code(), 202);

    struct OrderCase {
        const char* orderid;
        int code;
    } orders[] = {{"1001", 200}, {"1003", 202}, {"424242", 202}};
    for (const auto& c : orders) {
        SCOPED_TRACE(c.orderid);
        Reply r = call("getOrder", Json{{"orderid", c.orderid}}, token);
        EXPECT_EQ(r.code(), c.code);
        // Order 1003 is refused with 202 yet is still expected to carry a full order body; only
        // the unknown 424242 is left uninspected.
        if (std::string(c.orderid) != "424242") {
            const Json& d = r.json["data"];
            for (const char* key : {"customer", "productList", "totalPrice", "shippingRates", "ordersOffers", "profit",
                                    "Integral", "orderCode", "orderedTime", "paymentTime"})
                EXPECT_TRUE(d.contains(key)) << key;
            EXPECT_TRUE(d["customer"].contains("consignee"));
            EXPECT_FALSE(d["productList"].empty());
        }
    }
    Reply product = call("getProduct", Json{{"id", "7"}}, token);
    ASSERT_EQ(product.code(), 200);
    for (const char* key : {"url", "productName", "productPrice", "flage", "productImage", "id"})
        EXPECT_TRUE(product.json["data"].contains(key)) << key;
    EXPECT_EQ(call("getProduct", Json{{"id", "99999"}}, token).code(), 202);
}

TEST_F(HomeOperationsTest, IntegralOptions) {
    Reply r = call("GetIntegralList", std::nullopt, token);
    ASSERT_EQ(r.code(), 200);
    const Json& list = r.json["data"]["integral"];
    ASSERT_GE(list.size(), 2u);
    for (const Json& o : list) {
        EXPECT_TRUE(o.contains("id"));
        EXPECT_TRUE(o.contains("description"));
        // Each option's integral must be a JSON integer, not a string or a decimal.
        EXPECT_TRUE(o["integral"].is_number_integer());
    }
}

TEST_F(HomeOperationsTest, EveryLoggedInOperationRefusesAMissingToken) {
    for (const char* op : {"GetStore", "read_push_message", "getOrder", "getProduct", "myProfit", "GetSalesOrder",
                           "GetParentCateGory", "GetStoreProductListV2", "GetSpecialsProductList", "todayRecommed",
                           "AddProducts", "DeleteProduct", "logout", "GetIntegralList"}) {
        SCOPED_TRACE(op);
        // Both productIds and productId are sent, so AddProducts and DeleteProduct would have real
        // input if the token check let them through.
        EXPECT_EQ(call(op, Json{{"productIds", "60"}, {"productId", "1"}}, "").code(), 40104);
    }
    // The store still holds 45 products, so neither AddProducts nor DeleteProduct acted without a
    // token.
    EXPECT_EQ(service->storeProductIds().size(), 45u);
}

}  // namespace
}  // namespace plumet::service::test
