/*
 * Tests the record wrappers over service JSON, whose accessors read each field as text, a number
 * or a flag. Missing, null or wrongly typed input reads as empty text, zero or false rather than
 * failing. Further tests cover the bounds-checked list helpers, finding the store record,
 * rewriting a product once it is added to the store, and the text the summaries derive.
 */
#include <gtest/gtest.h>
#include "Common/Service/HomeRecords.h"

namespace {

TEST(HomeRecords, MissingAndNullValuesReadAsEmptyText) {
    const ProductRecord empty(Json::object());
    // Null values must read the same as absent keys.
    const ProductRecord nulls(Json{{"productName", nullptr}, {"productPrice", nullptr}, {"id", nullptr}});
    for (const ProductRecord* p : {&empty, &nulls}) {
        EXPECT_EQ(p->productId(), "");
        EXPECT_EQ(p->productName(), "");
        EXPECT_EQ(p->productDescription(), "");
        EXPECT_EQ(p->productPrice(), "");
        EXPECT_EQ(p->marketprice(), "");
        EXPECT_EQ(p->rebatesText(), "");
        EXPECT_EQ(p->url(), "");
        EXPECT_FALSE(p->isInStore());
        EXPECT_EQ(p->stock(), 0);
    }
    const StoreInfo store(Json{{"storeName", nullptr}});
    EXPECT_EQ(store.storeName(), "");
    EXPECT_EQ(store.storeLogo(), "");
    EXPECT_EQ(store.weixinNum(), "");
    EXPECT_EQ(ActivityRecord(Json::object()).shareUrl(), "");
    EXPECT_EQ(BankInfo(Json::object()).bankaccount(), "");
    // Something that is not a record at all reads as an empty one.
    EXPECT_EQ(ProductRecord(Json::array({1, 2})).productName(), "");
    EXPECT_EQ(ProductRecord(Json("text")).productId(), "");
}

TEST(HomeRecords, ValuesReadAsTheServiceWroteThem) {
    // Fields come as numbers or strings: 129.5 reads as "129.5", the string "12" as stock 12, and
    // the number 15 as store id "15".
    ProductRecord p(Json{{"productPrice", 129.5}, {"marketprice", "199.00"}, {"rebates", 8}, {"stock", "12"},
                         {"sales", 3}, {"flage", "1"}, {"storeid", 15}});
    EXPECT_EQ(p.productPrice(), "129.5");
    EXPECT_EQ(p.marketprice(), "199.00");
    EXPECT_EQ(p.rebatesText(), "8");
    EXPECT_FLOAT_EQ(p.rebates(), 8.0f);
    EXPECT_EQ(p.stock(), 12);
    EXPECT_EQ(p.sales(), 3);
    EXPECT_EQ(p.storeid(), "15");
}

// Ids travel back as the text the service gave, whatever their size.
TEST(HomeRecords, ProductIdsStayWholeText) {
    struct Case { Json id; std::string text; };
    // 4294967297 is 2^32 + 1 and 9007199254740993 is 2^53 + 1, the first integer a double cannot
    // hold, so ids must not pass through a double; leading zeros and a 24-digit string must also
    // survive.
    const Case cases[] = {
        {Json(42), "42"},
        {Json(int64_t{4294967297}), "4294967297"},
        {Json(int64_t{9007199254740993}), "9007199254740993"},
        {Json("00017"), "00017"},
        {Json("123456789012345678901234"), "123456789012345678901234"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProductRecord(Json{{"id", c.id}}).productId(), c.text) << c.id.dump();
        EXPECT_EQ(ActivityRecord(Json{{"productId", c.id}}).productId(), c.text) << c.id.dump();
    }
}

TEST(HomeRecords, FlageCountsAsInStoreWhenNonZero) {
    struct Case { Json flage; bool inStore; };
    // Empty and non-numeric text count as not in store, the same as 0.
    const Case cases[] = {{Json("0"), false}, {Json("1"), true}, {Json("2"), true}, {Json(0), false},
                          {Json(1), true},    {Json(""), false}, {Json("x"), false}};
    for (const auto& c : cases)
        EXPECT_EQ(ProductRecord(Json{{"flage", c.flage}}).isInStore(), c.inStore) << c.flage.dump();
}

TEST(HomeRecords, IndexReadsAreBoundsChecked) {
    Json list = Json::array({Json{{"productName", "a"}}, Json{{"productName", "b"}}});
    ASSERT_TRUE(recordAt<ProductRecord>(list, 0));
    EXPECT_EQ(recordAt<ProductRecord>(list, 1)->productName(), "b");
    EXPECT_FALSE(recordAt<ProductRecord>(list, 2));
    // A negative index is rejected rather than wrapping to a large unsigned one.
    EXPECT_FALSE(recordAt<ProductRecord>(list, -1));
    EXPECT_FALSE(recordAt<ProductRecord>(Json::object(), 0));
    // The pointer overloads take null as no list at all.
    EXPECT_FALSE(recordAt<ProductRecord>(static_cast<const Json*>(nullptr), 0));
    EXPECT_TRUE(recordsOf<ProductRecord>(nullptr).empty());
    Json notAList = "x";
    EXPECT_TRUE(recordsOf<ProductRecord>(&notAList).empty());
    EXPECT_EQ(recordsOf<ProductRecord>(&list).size(), 2u);
}

TEST(HomeRecords, StoreRecordIsTheFirstOfDataStoreAndAnEmptyListIsNone) {
    Json data = {{"store", Json::array({Json{{"id", 15}, {"storeName", "小店"}}, Json{{"id", 16}}})}};
    auto store = StoreInfo::fromGetStoreData(data);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->storeId(), "15");
    EXPECT_EQ(store->storeName(), "小店");
    EXPECT_FALSE(StoreInfo::fromGetStoreData(Json{{"store", Json::array()}}));
    EXPECT_FALSE(StoreInfo::fromGetStoreData(Json::object()));
    // A list whose first entry is null yields no store.
    EXPECT_FALSE(StoreInfo::fromGetStoreData(Json{{"store", Json::array({nullptr})}}));
}

TEST(HomeRecords, AddingToTheStoreRewritesTheAddressAndFlage) {
    struct Case { Json storeid; std::string url, expected; };
    const Case cases[] = {
        {Json(15), "http://web/product/7/0.html", "http://web/product/7/15.html"},
        {Json("15"), "http://web/product/7/0.html", "http://web/product/7/15.html"},
        // Every "0.html" is replaced, as the store does it.
        {Json(3), "http://web/a0.html?b=0.html", "http://web/a3.html?b=3.html"},
        {Json(15), "http://web/product/7/9.html", "http://web/product/7/9.html"},
    };
    for (const auto& c : cases) {
        ProductRecord p(Json{{"flage", "0"}, {"url", c.url}, {"storeid", c.storeid}});
        p.markAddedToStore();
        EXPECT_EQ(p.url(), c.expected);
        EXPECT_EQ(p.flage(), "1");
        EXPECT_TRUE(p.isInStore());
    }
}

TEST(HomeRecords, BeatenShareOfTheSalesRank) {
    struct Case { Json total, rank; std::string text; };
    // The cases fit (total − rank + 1) / total, clamped to 0..100 %: 200 and 1 give 100.0 %, 3 and
    // 2 give 2/3, so 66.7 %; a total or rank of 0 gives 0.0 %.
    const Case cases[] = {
        {Json(200), Json(1), "100.0%"},
        {Json(200), Json(200), "0.5%"},
        {Json(0), Json(1), "0.0%"},
        {Json(200), Json(0), "0.0%"},
        {Json("3"), Json("2"), "66.7%"},
        {nullptr, nullptr, "0.0%"},
        // A rank outside the ranked stores stays within 0..100 %.
        {Json(10), Json(50), "0.0%"},
        {Json(10), Json(-5), "100.0%"},
    };
    for (const auto& c : cases) {
        Json data = Json::object();
        // Null in a case means the key is left out, so absent fields are tested.
        if (!c.total.is_null()) data["totalSales"] = c.total;
        if (!c.rank.is_null()) data["myorder"] = c.rank;
        EXPECT_EQ(SalesRankSummary(data).beatenShareText(), c.text) << data.dump();
    }
}

TEST(HomeRecords, ProfitSummaryReads) {
    // An empty profit reads like a missing one; other text passes through unchanged.
    EXPECT_EQ(ProfitSummary(Json{{"profit", ""}}).profitText(), "0.00.");
    EXPECT_EQ(ProfitSummary(Json::object()).profitText(), "0.00.");
    EXPECT_EQ(ProfitSummary(Json{{"profit", "1280.50"}}).profitText(), "1280.50");
    // Only an isbank of 1 counts as true; 2 and an absent value do not.
    EXPECT_TRUE(ProfitSummary(Json{{"isbank", 1}}).isBank());
    EXPECT_FALSE(ProfitSummary(Json{{"isbank", 2}}).isBank());
    EXPECT_FALSE(ProfitSummary(Json::object()).isBank());
    // An empty object in the list still gives an entry with empty fields, so the count stays 2.
    auto months = ProfitSummary(Json{{"monthSummary", Json::array({Json{{"month", "2014-01"}, {"monthProfit", "3"}},
                                                                  Json::object()})}})
                      .monthSummary();
    ASSERT_EQ(months.size(), 2u);
    EXPECT_EQ(months[0].month(), "2014-01");
    EXPECT_EQ(months[0].monthProfit(), "3");
    EXPECT_EQ(months[1].month(), "");
}

TEST(HomeRecords, AllTypesEntryByLanguage) {
    // Argument 1 gives the Chinese label and 2 the English one; the id and sort id are both "0".
    auto zh = CategoryRecord::allTypes(1);
    EXPECT_EQ(zh.categoryId(), "0");
    EXPECT_EQ(zh.categoryName(), "全部类型");
    EXPECT_EQ(zh.categorySortId(), "0");
    EXPECT_EQ(CategoryRecord::allTypes(2).categoryName(), "All");
}

}  // namespace
