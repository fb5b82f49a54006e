#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "Foundation/NSValues.h"

// Typed reads over the records the service returns to the home screens. The records stay JSON
// objects with the service's keys; these views only read them. A missing key or JSON null reads
// as the empty text, so no "(null)" reaches a label, a share text or a request.
class ServiceRecord {
public:
    ServiceRecord() : json_(Json::object()) {}
    // Anything that is not an object reads as an empty record.
    explicit ServiceRecord(const Json& json) : json_(json.is_object() ? json : Json::object()) {}

    const Json& json() const { return json_; }
    // The value as its text ("%@"), the empty text when missing or null.
    std::string text(const std::string& key) const { return textOrEmpty(valueForKey(json_, key)); }
    const Json* value(const std::string& key) const { return valueForKey(json_, key); }
    bool has(const std::string& key) const;

protected:
    Json json_;
};

// The entry at `index` of a list, bounds checked: nullopt for a negative index, one past the end,
// or a value that is not a list.
template <class Record>
std::optional<Record> recordAt(const Json& list, int64_t index) {
    if (!list.is_array() || index < 0 || static_cast<uint64_t>(index) >= list.size()) return std::nullopt;
    return Record(list[static_cast<size_t>(index)]);
}
template <class Record>
std::optional<Record> recordAt(const Json* list, int64_t index) {
    return list ? recordAt<Record>(*list, index) : std::nullopt;
}

// The entries of a list (none when the value is missing or not a list).
template <class Record>
std::vector<Record> recordsOf(const Json* list) {
    std::vector<Record> out;
    if (!list || !list->is_array()) return out;
    out.reserve(list->size());
    for (const auto& entry : *list) out.emplace_back(entry);
    return out;
}

// The storekeeper's store (data.store[0] of GetStore).
class StoreInfo : public ServiceRecord {
public:
    using ServiceRecord::ServiceRecord;
    // data.store[0]; nullopt when the reply carries no store, which callers treat as a failed load.
    static std::optional<StoreInfo> fromGetStoreData(const Json& data);

    // The id exactly as the service wrote it (texts and numbers alike).
    std::string storeId() const { return text("id"); }
    std::string storeName() const { return text("storeName"); }
    std::string storeLogo() const { return text("storeLogo"); }
    std::string storeUrl() const { return text("storeUrl"); }
    std::string weixinNum() const { return text("WeixinNum"); }
    std::string themeId() const { return text("themeId"); }
};

// One product of any product list.
class ProductRecord : public ServiceRecord {
public:
    using ServiceRecord::ServiceRecord;

    // The id as the service's text: a large id is never cut to 32 bits on its way back.
    std::string productId() const { return text("id"); }
    std::string productName() const { return text("productName"); }
    std::string productDescription() const { return text("productDescription"); }
    std::string productImage() const { return text("productImage"); }
    // Shown as they come.
    std::string productPrice() const { return text("productPrice"); }
    std::string marketprice() const { return text("marketprice"); }
    std::string rebatesText() const { return text("rebates"); }
    float rebates() const { return floatValue(value("rebates")); }
    int32_t stock() const { return intValue(value("stock")); }
    int32_t sales() const { return intValue(value("sales")); }
    std::string addedTime() const { return text("addedTime"); }
    std::string flage() const { return text("flage"); }
    // Any non-zero flage means the product is already in the storekeeper's store.
    bool isInStore() const { return intValue(value("flage")) != 0; }
    std::string url() const { return text("url"); }
    std::string storeid() const { return text("storeid"); }

    // After a successful AddProducts: flage "1" and every "0.html" of the url becomes the store
    // id followed by ".html", the address of the product in the storekeeper's store.
    void markAddedToStore();
};

// One top-level product category.
class CategoryRecord : public ServiceRecord {
public:
    using ServiceRecord::ServiceRecord;
    // The entry the home screen puts in front of the service's categories.
    static CategoryRecord allTypes(int language);

    std::string categoryId() const { return text("categoryId"); }
    std::string categoryName() const { return text("categoryName"); }
    std::string categorySortId() const { return text("categorySortId"); }
};

// One page of the ads carousel.
class ActivityRecord : public ServiceRecord {
public:
    using ServiceRecord::ServiceRecord;
    std::string bannerImg() const { return text("banner_img"); }
    std::string shareUrl() const { return text("share_url"); }
    std::string activityName() const { return text("activityName"); }
    std::string thumbnails() const { return text("thumbnails"); }
    std::string productId() const { return text("productId"); }
};

// One month of the rebate.
class MonthSummary : public ServiceRecord {
public:
    using ServiceRecord::ServiceRecord;
    std::string month() const { return text("month"); }
    std::string monthProfit() const { return text("monthProfit"); }
};

// data of myProfit in its plain form.
class ProfitSummary : public ServiceRecord {
public:
    using ServiceRecord::ServiceRecord;
    std::string profit() const { return text("profit"); }
    bool isBank() const { return intValue(value("isbank")) == 1; }
    // Oldest first, as the service sends them.
    std::vector<MonthSummary> monthSummary() const { return recordsOf<MonthSummary>(value("monthSummary")); }
    // The me panel's rebate total: "0.00." when there is none yet.
    std::string profitText() const;
};

// data of myProfit sent with the start element: the bound card.
class BankInfo : public ServiceRecord {
public:
    using ServiceRecord::ServiceRecord;
    std::string masterName() const { return text("masterName"); }
    std::string bankname() const { return text("bankname"); }
    std::string bankaccount() const { return text("bankaccount"); }
};

// data of GetSalesOrder.
class SalesRankSummary : public ServiceRecord {
public:
    using ServiceRecord::ServiceRecord;
    int32_t totalSales() const { return intValue(value("totalSales")); }
    int32_t myorder() const { return intValue(value("myorder")); }
    int32_t stores() const { return intValue(value("Stores")); }
    const Json* countorderlist() const { return value("Countorderlist"); }
    // Share of the ranked stores the storekeeper is ahead of, in percent: (T + 1 - M) / T * 100,
    // 0 when either number is 0, and kept within 0..100 for a rank outside 1..T.
    float beatenShare() const;
    // "%0.1f%%" of beatenShare.
    std::string beatenShareText() const;
};
