// The store editing operations of the local service: uploads, store and product edits, the product
// library and the product groups.
#include "ServiceClient.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <map>
#include <set>

namespace plumet::service::test {
namespace {

// The buffer holds 4 characters for every 3 bytes, rounded up, plus the NUL that EVP_EncodeBlock
// writes. For the 86-byte kJpeg that is 4 * 29 = 116 characters plus 1. The resize to the returned
// length drops the NUL, and the output has no line breaks.
std::string base64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<size_t>(n));
    return out;
}

// Enough of a JPEG for the service: the start-of-image marker and an APP0 segment.
const std::string kJpeg = std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20) +
                          std::string(64, '\x42') + std::string("\xFF\xD9", 2);

// Each test logs in first. The helpers wrap the service operations and pass the fixture's token on
// every call.
class StoreOperationsTest : public ::testing::Test, public ServiceFixtureBase {
protected:
    void SetUp() override { token = login(); }

    // A nullopt is the case labelled "no imgstream" below, as opposed to an empty string.
    Reply upload(const std::optional<std::string>& imgstream) { return ServiceFixtureBase::upload(imgstream, token); }

    // If the reply lacks a filename this returns an empty string, which callers check, for example
    // with ASSERT_FALSE(first.empty()).
    std::string uploadedName() {
        Reply r = upload(base64(kJpeg));
        EXPECT_EQ(r.code(), 200) << r.result;
        return r.json["data"].value("filename", "");
    }

    // Name, WeChat id and theme are fixed; only the logo and isShowPhoneNo vary. The whole reply
    // is returned so that callers can read its code.
    Json editStore(const std::string& logo, const std::string& show = "1") {
        return call("EditStore",
                    Json{{"StoreLogo", logo}, {"storeName", "新店名"}, {"WeixinNum", "wx_new"}, {"themeId", "0"},
                         {"isShowPhoneNo", show}},
                    token)
            .json;
    }

    Json storeRecord() {
        Reply r = call("GetStore", std::nullopt, token);
        EXPECT_EQ(r.code(), 200);
        return r.json["data"]["store"][0];
    }

    // Only keys the caller left out are filled: every filter gets an empty string, sort gets "0"
    // and pageindex gets "1". A key the caller passed, such as {"sort","3"}, is kept.
    Json library(Json params) {
        for (const char* key : {"storeid", "jgid", "catalogueid", "keyword", "sort", "sequence"})
            if (!params.contains(key)) params[key] = key == std::string("sort") ? "0" : "";
        if (!params.contains("pageindex")) params["pageindex"] = "1";
        Reply r = call("getProductLibrary", params, token);
        EXPECT_EQ(r.code(), 200) << r.result;
        return r.json["data"]["product"];
    }

    Json groups() {
        Reply r = call("GetStoreProductGroupList", std::nullopt, token);
        EXPECT_EQ(r.code(), 200) << r.result;
        return r.json["data"]["productGroup"];
    }

    // The ids keep the list's order, which lets tests compare both membership and sequence.
    static std::vector<std::int64_t> idsOf(const Json& products) {
        std::vector<std::int64_t> ids;
        for (const Json& p : products) ids.push_back(p["id"].get<std::int64_t>());
        return ids;
    }

    std::string token;
};

TEST_F(StoreOperationsTest, AnUploadedLogoSavedWithTheStoreShowsInGetStoreAndOnTheWebHost) {
    const std::string first = uploadedName();
    ASSERT_FALSE(first.empty());
    // The service's record of the last UploadImage request must show imgstream present and exactly
    // equal to the text that was sent.
    EXPECT_TRUE(service->requests("UploadImage").back().hasImgstream);
    EXPECT_EQ(service->requests("UploadImage").back().imgstream, base64(kJpeg));

    Json saved = editStore(first, "2");
    EXPECT_EQ(saved.value("code", 0), 200) << saved;
    Json store = storeRecord();
    EXPECT_EQ(store["storeName"], "新店名");
    EXPECT_EQ(store["WeixinNum"], "wx_new");
    // themeId is sent as the string "0" but must come back as the number 0.
    EXPECT_EQ(store["themeId"], 0);
    const std::string logo = store["storeLogo"];
    EXPECT_EQ(logo, service->webHost() + "/images/upload/" + first);
    // get takes a path, so the web host prefix is cut off. The bytes served must equal the decoded
    // upload exactly.
    auto picture = get(logo.substr(service->webHost().size()));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->status, 200);
    EXPECT_EQ(picture->body, kJpeg);

    // Every upload gets a name of its own, so the next logo has a new address.
    const std::string second = uploadedName();
    EXPECT_NE(second, first);
    EXPECT_EQ(editStore(second).value("code", 0), 200);
    EXPECT_EQ(storeRecord()["storeLogo"], service->webHost() + "/images/upload/" + second);
}

TEST_F(StoreOperationsTest, BadUploadsAreRefusedAndLeaveNothingToSave) {
    // The length is given explicitly because the literal contains NUL bytes that would otherwise
    // end it early.
    const std::string png("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR", 16);
    const struct {
        const char* what;
        std::optional<std::string> imgstream;
    } cases[] = {
        {"no imgstream", std::nullopt},
        {"empty", std::string()},
        {"not Base64", std::string("****")},
        {"line breaks", base64(kJpeg).insert(8, "\n")},
        {"not a JPEG", base64(png)},
        {"too large", base64(kJpeg + std::string(1024 * 1024, '\x42'))},
    };
    // No bad upload may give a 200 or a filename.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reply r = upload(c.imgstream);
        EXPECT_EQ(r.code(), 202) << r.result;
        EXPECT_FALSE(r.json.contains("data") && r.json["data"].contains("filename"));
    }
    EXPECT_EQ(get("/images/upload/00000000000000000000000000000000.jpg")->status, 404);
}

// The refused logos are an empty value, a name that did not come from any upload, a path outside
// the upload folder, and text containing quotes.
TEST_F(StoreOperationsTest, EditStoreTakesOnlyALogoNameTheServiceIssued) {
    const Json before = storeRecord();
    for (const char* logo : {"", "00000000000000000000000000000000.jpg", "../pictures/store/15.png", "x' OR '1'='1"}) {
        SCOPED_TRACE(logo);
        EXPECT_EQ(editStore(logo).value("code", 0), 202);
    }
    // A valid, freshly issued logo is still refused when isShowPhoneNo is out of range.
    EXPECT_EQ(editStore(uploadedName(), "3").value("code", 0), 202) << "isShowPhoneNo is 1 or 2";
    // The whole store record is compared, so none of the refused edits may change any field.
    EXPECT_EQ(storeRecord(), before);
}

TEST_F(StoreOperationsTest, EditProductWritesTheStoresOwnDescriptionOfItsProducts) {
    const std::int64_t own = service->storeProductIds().front();
    // The description contains markup and entity characters, which must be stored and listed back
    // unchanged.
    Reply r = call("EditProduct", Json{{"productid", std::to_string(own)}, {"description", "店主推荐 <好物> & 实惠"}}, token);
    EXPECT_EQ(r.code(), 200) << r.result;
    Reply list = call("GetStoreProductListV2", Json{{"sort", "1"}, {"pageindex", "1"}, {"keywords", ""}, {"sequence", ""}},
                      token);
    const Json& products = list.json["data"]["product"];
    // The JSON id is compared with the int64 directly, so the product is found by number.
    auto it = std::find_if(products.begin(), products.end(), [&](const Json& p) { return p["id"] == own; });
    ASSERT_NE(it, products.end());
    EXPECT_EQ((*it)["productDescription"], "店主推荐 <好物> & 实惠");

    // An empty description is accepted.
    EXPECT_EQ(call("EditProduct", Json{{"productid", std::to_string(own)}, {"description", ""}}, token).code(), 200);
    EXPECT_EQ(call("EditProduct", Json{{"productid", "64"}, {"description", "x"}}, token).code(), 202)
        << "product 64 is not in the demo store";
    // A product id that is not a number is refused.
    EXPECT_EQ(call("EditProduct", Json{{"productid", "abc"}, {"description", "x"}}, token).code(), 202);
}

// Page sizes of 27 + 27 + 10 add up to all 64 library products, and page 4 is empty. The set makes
// sure no product shows up on two pages.
TEST_F(StoreOperationsTest, TheLibraryPagesBy27WithTheTwelveKeys) {
    std::vector<size_t> sizes;
    std::set<std::int64_t> seen;
    for (int page = 1; page <= 4; ++page) {
        const Json products = library(Json{{"pageindex", std::to_string(page)}});
        sizes.push_back(products.size());
        for (const Json& p : products) {
            seen.insert(p["id"].get<std::int64_t>());
            for (const char* key : {"id", "productName", "productPrice", "productImage", "url", "productDescription",
                                    "sales", "stock", "addedTime", "businessName", "categoryName", "sortId"})
                EXPECT_TRUE(p.contains(key)) << key;
        }
    }
    EXPECT_EQ(sizes, (std::vector<size_t>{27, 27, 10, 0}));
    EXPECT_EQ(seen.size(), 64u);
}

// Sort codes 1 to 4 pick stock, rebates, price and sales in turn, and each one is checked in both
// directions over all three pages.
TEST_F(StoreOperationsTest, TheLibrarySortsEachWayAndFilters) {
    const struct {
        const char* sort;
        const char* key;
    } sorts[] = {{"1", "stock"}, {"2", "rebates"}, {"3", "productPrice"}, {"4", "sales"}};
    // Rebates are not among the library's keys; the store list of all products gives them by id.
    std::map<std::int64_t, double> rebates;
    // rebates.at below throws for any id this map lacks, so these three pages must cover every
    // library product.
    for (int page = 1; page <= 3; ++page) {
        const Reply r = call("todayRecommed", Json{{"pageindex", std::to_string(page)}}, token);
        for (const Json& p : r.json["data"]["product"]) rebates[p["id"].get<std::int64_t>()] = p["rebates"].get<double>();
    }
    for (const auto& s : sorts) {
        for (const char* sequence : {"asc", "desc"}) {
            SCOPED_TRACE(std::string(s.sort) + " " + sequence);
            std::vector<double> values;
            for (int page = 1; page <= 3; ++page)
                for (const Json& p : library(Json{{"sort", s.sort}, {"sequence", sequence}, {"pageindex", std::to_string(page)}})) {
                    if (std::string(s.key) == "rebates") values.push_back(rebates.at(p["id"].get<std::int64_t>()));
                    else if (p[s.key].is_string()) values.push_back(std::stod(p[s.key].get<std::string>()));
                    else values.push_back(p[s.key].get<double>());
                }
            // Exactly 64 values shows that the three pages together hold the whole library.
            ASSERT_EQ(values.size(), 64u);
            // For "desc", is_sorted on reverse iterators checks that the values never increase.
            if (std::string(sequence) == "asc") EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
            else EXPECT_TRUE(std::is_sorted(values.rbegin(), values.rend()));
        }
    }

    const Json brands = call("getBusiness", std::nullopt, token).json["data"]["business"];
    const std::string guid = brands[0]["branGUID"], brandName = brands[0]["brandName"];
    for (const Json& p : library(Json{{"jgid", guid}})) EXPECT_EQ(p["businessName"], brandName);

    const Json categories = call("getCategory", std::nullopt, token).json["category"];
    const Json& sub = categories[0]["subCategory"][0];
    // A main category must give strictly more products than its first subcategory, so it has to
    // include products outside that subcategory too.
    const Json bySub = library(Json{{"catalogueid", sub["subCategoryId"]}});
    const Json byCategory = library(Json{{"catalogueid", categories[0]["categoryId"]}});
    EXPECT_FALSE(bySub.empty());
    EXPECT_GT(byCategory.size(), bySub.size());
    for (const Json& p : byCategory) EXPECT_EQ(p["categoryName"], categories[0]["categoryName"]);

    const Json found = library(Json{{"keyword", "丝巾"}});
    ASSERT_FALSE(found.empty());
    for (const Json& p : found) EXPECT_NE(p["productName"].get<std::string>().find("丝巾"), std::string::npos);
    // A keyword containing quotes and a comment marker must match nothing, rather than every
    // product.
    EXPECT_TRUE(library(Json{{"keyword", "' OR 1=1 --"}}).empty());
    // A catalogueid that is not a plain number is refused with 202.
    EXPECT_EQ(call("getProductLibrary", Json{{"catalogueid", "1 OR 1"}, {"pageindex", "1"}}, token).code(), 202);
}

TEST_F(StoreOperationsTest, BrandsAndCategoriesCarryTheirMenuKeys) {
    Reply b = call("getBusiness", std::nullopt, token);
    ASSERT_EQ(b.code(), 200);
    const Json& brands = b.json["data"]["business"];
    ASSERT_GE(brands.size(), 3u);
    std::multiset<std::string> sortIds;
    for (const Json& brand : brands) {
        for (const char* key : {"brandName", "branGUID", "CategorySortId"}) EXPECT_TRUE(brand.contains(key)) << key;
        sortIds.insert(brand["CategorySortId"].get<std::string>());
    }
    // Fewer distinct sort ids than brands means at least two brands share a CategorySortId, which
    // the rest of the code has to handle.
    EXPECT_LT(std::set<std::string>(sortIds.begin(), sortIds.end()).size(), sortIds.size()) << "a tie in sort ids";

    Reply c = call("getCategory", std::nullopt, token);
    ASSERT_EQ(c.code(), 200);
    EXPECT_FALSE(c.json.contains("data") && c.json["data"].contains("category")) << "the list stands at the top level";
    std::set<std::string> categoryIds, subIds;
    bool oneWithout = false;
    for (const Json& cat : c.json["category"]) {
        categoryIds.insert(cat["categoryId"].get<std::string>());
        // At least one category must have an empty subCategory list.
        oneWithout = oneWithout || cat["subCategory"].empty();
        for (const Json& sub : cat["subCategory"]) {
            EXPECT_EQ(sub["subCategoryParentId"], cat["categoryId"]);
            for (const char* key : {"subCategoryId", "subCategoryName", "subCategorySortId"}) EXPECT_TRUE(sub.contains(key));
            subIds.insert(sub["subCategoryId"].get<std::string>());
        }
    }
    EXPECT_TRUE(oneWithout);
    // No subcategory id may also be used as a main category id.
    for (const std::string& id : subIds) EXPECT_EQ(categoryIds.count(id), 0u) << "ids apart";
}

TEST_F(StoreOperationsTest, LibraryProductsAddedToTheStoreLeadItsListByTime) {
    // The ids go as one comma-separated string.
    Reply add = call("AddProducts", Json{{"productIds", "60,61"}}, token);
    ASSERT_EQ(add.code(), 200) << add.result;
    Reply list = call("GetStoreProductListV2", Json{{"sort", "6"}, {"pageindex", "1"}, {"keywords", ""}, {"sequence", ""}},
                      token);
    const auto ids = idsOf(list.json["data"]["product"]);
    ASSERT_GE(ids.size(), 2u);
    // Under sort "6" the two new products take the first two places, in either order, which is why
    // a set is compared.
    EXPECT_EQ(std::set<std::int64_t>(ids.begin(), ids.begin() + 2), (std::set<std::int64_t>{60, 61}));
    // The keyword " 60", with its leading space, must find product 60 and nothing else.
    const Json found = library(Json{{"keyword", " 60"}});
    ASSERT_EQ(idsOf(found), (std::vector<std::int64_t>{60}));
    EXPECT_FALSE(found[0]["addedTime"].get<std::string>().empty()) << "the library tells when it joined the store";
}

TEST_F(StoreOperationsTest, GroupsListWithTheirProductsAndLimits) {
    Reply limit = call("get_product_group_limit", std::nullopt, token);
    ASSERT_EQ(limit.code(), 200);
    // A store may hold at most 5 groups, each with at most 5 products.
    EXPECT_EQ(limit.json["data"]["max_product_group_count"], 5);
    EXPECT_EQ(limit.json["data"]["max_product_in_group"], 5);

    const Json list = groups();
    ASSERT_EQ(list.size(), 3u);
    std::vector<size_t> sizes;
    for (const Json& g : list) {
        sizes.push_back(g["product"].size());
        for (const char* key : {"id", "title", "share_url"}) EXPECT_TRUE(g.contains(key)) << key;
        for (const Json& p : g["product"])
            for (const char* key : {"id", "productName", "productPrice", "productImage", "rebates", "url"})
                EXPECT_TRUE(p.contains(key)) << key;
        // share_url is cut down to a path on the web host, and the page it leads to must show the
        // group's title.
        auto page = get(g["share_url"].get<std::string>().substr(service->webHost().size()));
        ASSERT_TRUE(page);
        EXPECT_EQ(page->status, 200);
        EXPECT_NE(page->body.find(g["title"].get<std::string>()), std::string::npos);
    }
    // The demo store's three groups come in this order, with 2, 3 and 5 products.
    EXPECT_EQ(sizes, (std::vector<size_t>{2, 3, 5}));
}

TEST_F(StoreOperationsTest, GroupsAreAddedUpToTheLimitEditedInOrderAndDeleted) {
    const auto add = [&](const std::string& ids) {
        return call("AddStoreProductGroup", Json{{"title", "新组合"}, {"productId", ids}, {"description", ""}}, token).code();
    };
    // The demo's 3 groups plus these 2 make 5, so the third add reaches the limit.
    EXPECT_EQ(add("9,10"), 200);
    EXPECT_EQ(add("11,12,13"), 200);
    EXPECT_EQ(add("14,15"), 202) << "five groups already";
    ASSERT_EQ(groups().size(), 5u);

    // The edited group must still come first.
    const std::int64_t id = groups()[0]["id"];
    Reply edit = call("EditStoreProductGroup",
                      Json{{"groupId", std::to_string(id)}, {"title", "改名"}, {"productId", "20,3,17"}, {"description", ""}},
                      token);
    ASSERT_EQ(edit.code(), 200) << edit.result;
    EXPECT_EQ(groups()[0]["title"], "改名");
    // The products are returned in the order given, 20, 3, 17, and not sorted by id.
    EXPECT_EQ(idsOf(groups()[0]["product"]), (std::vector<std::int64_t>{20, 3, 17}));

    ASSERT_EQ(call("DeleteStoreProductGroup", Json{{"groupId", std::to_string(id)}}, token).code(), 200);
    EXPECT_EQ(groups().size(), 4u);
    // Deleting the same group a second time is refused.
    EXPECT_EQ(call("DeleteStoreProductGroup", Json{{"groupId", std::to_string(id)}}, token).code(), 202);
}

// Taken together the cases say a group needs 2 to 5 distinct product ids, all from the store, with
// no empty item in the list, and an existing group id.
TEST_F(StoreOperationsTest, GroupRefusals) {
    const std::string own = std::to_string(groups()[0]["id"].get<std::int64_t>());
    const struct {
        const char* what;
        const char* operation;
        Json params;
    } cases[] = {
        {"unknown group", "EditStoreProductGroup", Json{{"groupId", "9999"}, {"title", "t"}, {"productId", "1,2"}}},
        {"no group id", "DeleteStoreProductGroup", Json{{"groupId", ""}}},
        {"product outside the store", "EditStoreProductGroup", Json{{"groupId", own}, {"title", "t"}, {"productId", "1,64"}}},
        {"six products", "EditStoreProductGroup", Json{{"groupId", own}, {"title", "t"}, {"productId", "1,2,3,4,5,6"}}},
        {"an empty id", "AddStoreProductGroup", Json{{"title", "t"}, {"productId", "1,,2"}}},
        {"no ids", "AddStoreProductGroup", Json{{"title", "t"}, {"productId", ""}}},
        {"one product", "AddStoreProductGroup", Json{{"title", "t"}, {"productId", "1"}}},
        {"one product five times", "AddStoreProductGroup", Json{{"title", "t"}, {"productId", "1,1,1,1,1"}}},
        {"a product twice", "AddStoreProductGroup", Json{{"title", "t"}, {"productId", "1,2,1"}}},
        {"cut to one product", "EditStoreProductGroup", Json{{"groupId", own}, {"title", "t"}, {"productId", "2"}}},
        {"one product twice", "EditStoreProductGroup", Json{{"groupId", own}, {"title", "t"}, {"productId", "2,2"}}},
    };
    const Json before = groups();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(call(c.operation, c.params, token).code(), 202);
    }
    // None of the refused calls may change the group list.
    EXPECT_EQ(groups(), before);
}

// A save sent again after its answer was lost makes no second group.
TEST_F(StoreOperationsTest, TheSameNewGroupWithinAMinuteIsMadeOnce) {
    const auto add = [&](const std::string& title, const std::string& ids) {
        return call("AddStoreProductGroup", Json{{"title", title}, {"productId", ids}, {"description", ""}}, token);
    };
    // The demo's 3 groups become 4.
    ASSERT_EQ(add("围巾双拼", "9,10").code(), 200);
    advance(59);
    Reply again = add("围巾双拼", "9,10");
    // The repeated save gets 200 as if it were new, yet no group is added.
    EXPECT_EQ(again.code(), 200) << "answered as the first save: " << again.result;
    EXPECT_EQ(groups().size(), 4u) << "and no second group made";
    EXPECT_EQ(add("围巾双拼", "11,12").code(), 200) << "other products are another group";
    ASSERT_EQ(groups().size(), 5u);
    // The fifth group, the last in the list, is removed so that the limit of 5 does not block the
    // add that comes later.
    ASSERT_EQ(call("DeleteStoreProductGroup", Json{{"groupId", std::to_string(groups()[4]["id"].get<std::int64_t>())}}, token)
                  .code(),
              200);
    // The test reads advance's argument as seconds: 59 + 2 = 61 puts the resend past the minute.
    advance(2);
    EXPECT_EQ(add("围巾双拼", "9,10").code(), 200) << "a minute on, a second group is meant";
    EXPECT_EQ(groups().size(), 5u);
}

// Every text a request leaves in the store has a bound: one unit more is refused with a message.
TEST_F(StoreOperationsTest, StoredStoreTextsHaveBounds) {
    const std::string logo = uploadedName();
    const std::string own = std::to_string(groups()[0]["id"].get<std::int64_t>());
    const std::string product = std::to_string(service->storeProductIds().front());
    // units(n) is n copies of the same character; for example units(3) is three of them.
    const auto units = [](int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += "字";
        return text;
    };
    // Every field except WeixinNum is valid, so only WeixinNum's length can decide the result.
    const auto store = [&](const std::string& weixin) {
        return Json{{"StoreLogo", logo}, {"storeName", "小梅的围巾铺"}, {"WeixinNum", weixin}, {"themeId", "1"}, {"isShowPhoneNo", "1"}};
    };
    const auto group = [&](const std::string& title, const std::string& description) {
        return Json{{"groupId", own}, {"title", title}, {"productId", "3,8"}, {"description", description}};
    };
    const struct {
        const char* what;
        const char* operation;
        Json atBound, overBound;
    } cases[] = {
        {"WeChat name, 32", "EditStore", store(units(32)), store(units(33))},
        {"product description, 500", "EditProduct", Json{{"productid", product}, {"description", units(500)}},
         Json{{"productid", product}, {"description", units(501)}}},
        {"group title, 30", "EditStoreProductGroup", group(units(30), ""), group(units(31), "")},
        {"group description, 200", "EditStoreProductGroup", group("t", units(200)), group("t", units(201))},
        {"text message, 500", "SendMsg", Json{{"mobinum", "13912345678"}, {"content", units(500)}},
         Json{{"mobinum", "13912345678"}, {"content", units(501)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The over-bound call comes first; a refusal must leave nothing behind, and the at-bound
        // call after it must then succeed. Only the first 200 characters are printed, to keep the
        // failure output short.
        Reply over = call(c.operation, c.overBound, token);
        EXPECT_EQ(over.code(), 202) << over.result.substr(0, 200);
        EXPECT_NE(over.json.value("message", "").find("不能超过"), std::string::npos) << over.result.substr(0, 200);
        EXPECT_EQ(call(c.operation, c.atBound, token).code(), 200);
    }
    // The same title bound holds when a group is added. The count stays at 3, so neither this add
    // nor the edits above made a new group.
    Reply title = call("AddStoreProductGroup", Json{{"title", units(31)}, {"productId", "9,10"}, {"description", ""}}, token);
    EXPECT_NE(title.json.value("message", "").find("不能超过"), std::string::npos) << title.result;
    EXPECT_EQ(groups().size(), 3u);
}

// The store's name keeps the rule of its creation at every edit.
TEST_F(StoreOperationsTest, EditStoreKeepsTheStoreNameRule) {
    const std::string logo = uploadedName();
    const auto edit = [&](const std::string& name) {
        return call("EditStore", Json{{"StoreLogo", logo}, {"storeName", name}, {"WeixinNum", ""}, {"themeId", "1"},
                                      {"isShowPhoneNo", "1"}},
                    token);
    };
    const Json before = storeRecord();
    // Besides the two CJK names, the refused names are an empty one and ASCII names of 300 and 21
    // characters, while 20 characters are accepted below.
    for (const std::string& name : {std::string("暖冬小屋"), std::string(), std::string(300, 'a'), std::string(21, 'a')}) {
        SCOPED_TRACE(name.substr(0, 30));
        Reply r = edit(name);
        EXPECT_EQ(r.code(), 202) << r.result;
        EXPECT_FALSE(r.json.value("message", "").empty());
    }
    EXPECT_EQ(storeRecord()["storeName"], before["storeName"]);
    // The store's current name is accepted as its own.
    EXPECT_EQ(edit(before["storeName"].get<std::string>()).code(), 200) << "its own name";
    EXPECT_EQ(edit(std::string(20, 'z')).code(), 200);
    EXPECT_EQ(storeRecord()["storeName"], std::string(20, 'z'));
}

}  // namespace
}  // namespace plumet::service::test
