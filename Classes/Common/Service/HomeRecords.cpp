/*
 * The few record reads that compute rather than just look up a key: the presence check, the store
 * lookup, rewriting a product once it is added, the category put in front of the others, and the
 * sales-rank percentage.
 */
#include "Common/Service/HomeRecords.h"
#include <algorithm>
#include <cstdio>

bool ServiceRecord::has(const std::string& key) const {
    const Json* v = value(key);
    return v && !v->is_null();
}

std::optional<StoreInfo> StoreInfo::fromGetStoreData(const Json& data) {
    auto store = recordAt<StoreInfo>(valueForKey(data, "store"), 0);
    // A store entry that is not an object also lands here, because the ServiceRecord constructor
    // turns it into an empty object.
    if (!store || store->json().empty()) return std::nullopt;
    return store;
}

void ProductRecord::markAddedToStore() {
    // For example, with storeid "42", ".../0.html" becomes ".../42.html".
    json_["flage"] = "1";
    const std::string from = "0.html";
    const std::string to = storeid() + ".html";
    std::string address = url();
    std::string out;
    size_t start = 0;
    // The search resumes after each match, so text already written is never scanned again.
    for (size_t at; (at = address.find(from, start)) != std::string::npos; start = at + from.size())
        out.append(address, start, at - start).append(to);
    out.append(address, start, std::string::npos);
    json_["url"] = out;
}

CategoryRecord CategoryRecord::allTypes(int language) {
    return CategoryRecord(Json{{"categoryId", "0"},
                               {"categoryName", language == 1 ? "全部类型" : "All"},
                               {"categorySortId", "0"}});
}

std::string ProfitSummary::profitText() const {
    std::string p = profit();
    return p.empty() ? "0.00." : p;
}

float SalesRankSummary::beatenShare() const {
    int64_t total = totalSales(), rank = myorder();
    if (total == 0 || rank == 0) return 0;
    // With T = 200, M = 1 gives 100 and M = 200 gives 0.5. The counts are 64-bit so that T + 1
    // cannot overflow.
    double share = static_cast<double>(total + 1 - rank) / static_cast<double>(total) * 100.0;
    return static_cast<float>(std::clamp(share, 0.0, 100.0));
}

std::string SalesRankSummary::beatenShareText() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%0.1f%%", static_cast<double>(beatenShare()));
    return buf;
}
