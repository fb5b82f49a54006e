/*
 * Helpers shared by the operation handlers: they build the code, message and data result, read
 * text parameters and page numbers, bound texts and store names, check the signed time, and turn a
 * product row into its record and web addresses. findOperation flattens the area tables into a
 * static list on its first call and searches it in order, so the first table that names an
 * operation wins. productRecord needs a row selected with kProductColumns, in that column order.
 */
#include "Operations.h"
#include "StoreAccount.h"
#include "Foundation/NSCrypto.h"

#include "StoreStore.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <string_view>
#include <vector>

namespace plumet::service {

// The "data" key is left out entirely when data is null, which is the default.
Json serviceResult(int code, const std::string& message, Json data) {
    Json r = {{"code", code}, {"message", message}};
    if (!data.is_null()) r["data"] = std::move(data);
    return r;
}

std::string productImageUrl(const std::string& webHost, std::int64_t productId) {
    return webHost + "/images/product/" + std::to_string(productId) + ".png";
}
// A product outside any store ends in "0.html"; the app rewrites that part to its store id.
std::string productPageUrl(const std::string& webHost, std::int64_t productId, std::int64_t storeId) {
    return webHost + "/product/" + std::to_string(productId) + "/" + std::to_string(storeId) + ".html";
}
std::string storeLogoUrl(const std::string& webHost, std::int64_t storeId) {
    return webHost + "/images/store/" + std::to_string(storeId) + ".png";
}
std::string storePageUrl(const std::string& webHost, std::int64_t storeId) {
    return webHost + "/plumetshop/" + std::to_string(storeId) + ".html";
}

// A value that is not a string comes back as its JSON text: 5 gives "5", true gives "true". A
// missing or null value gives "".
std::string param(const Json& params, const char* key) {
    auto it = params.find(key);
    if (it == params.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
}

// Eighteen digits keep v below 10^18, under INT64_MAX, so the sum cannot overflow. Signs are
// rejected, "007" reads as 7, and out is left untouched on failure.
bool parseId(std::string_view text, std::int64_t& out) {
    if (text.empty() || text.size() > 18) return false;
    std::int64_t v = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

// "0" becomes page 1; "-1" fails, because parseId rejects the sign.
bool pageIndex(const Json& params, std::int64_t& page) {
    std::string text = param(params, "pageindex");
    if (text.empty()) {
        page = 1;
        return true;
    }
    if (!parseId(text, page)) return false;
    if (page < 1) page = 1;
    return true;
}

// Example: page 3 of 20 rows skips 40. Page 0 is read as 1.
std::int64_t pageOffset(std::int64_t page, std::int64_t size) {
    constexpr std::int64_t kLastPage = 1'000'000;
    return (std::clamp<std::int64_t>(page, 1, kLastPage) - 1) * size;
}

// The buffer holds the 19 characters plus the terminator with room to spare.
std::string now() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

std::optional<Json> overBound(const std::string& text, std::size_t units, const std::string& what) {
    if (utf16Length(text) <= units) return std::nullopt;
    return serviceResult(202, what + "不能超过" + std::to_string(units) + "个字");
}

// The `id <> ownStoreId` test lets an edited store keep its own name without the query counting it
// as taken.
std::optional<Json> storeNameRefusal(ServiceStore& store, const std::string& name, std::int64_t ownStoreId) {
    constexpr std::size_t kStoreNameUnits = 20;
    if (name.empty() || utf16Length(name) > kStoreNameUnits) return serviceResult(202, "店铺名在20个字符以内");
    Stmt taken(store.db(), "SELECT 1 FROM stores WHERE storeName = ? AND id <> ?");
    taken.binds(name, ownStoreId);
    if (taken.step()) return serviceResult(202, "该店名已被注册，换一个试试");
    return std::nullopt;
}

// Example: with now at 1,000,000, times from 999,700 to 1,000,300 fit. Past 12 digits a time is
// refused, even when parseId accepts it.
bool signedTimeFits(const std::string& signedTime, std::int64_t now) {
    constexpr std::int64_t kWindowSeconds = 5 * 60;
    std::int64_t t = 0;
    // A time before 1970, in another form or far off is no time of this window.
    if (!parseId(signedTime, t) || signedTime.size() > 12) return false;
    return t >= now - kWindowSeconds && t <= now + kWindowSeconds;
}

// The store's own description of a product, where it wrote one, stands for the catalogue's.
const char* const kProductColumns =
    "p.id, p.name, COALESCE(sp.description, p.description), p.price, p.marketprice, p.rebates, p.stock, p.sales, "
    "sp.addedTime ";

// Column 8, sp.addedTime, is non-null only when the store holds the product; that one fact sets
// addedTime, flage and whether the page URL carries storeId or 0. Price and market price are read
// as text.
Json productRecord(const Stmt& s, const std::string& webHost, std::int64_t storeId) {
    const std::int64_t id = s.i64(0);
    const bool inStore = !s.isNull(8);
    return Json{{"id", id},
                {"productName", s.text(1)},
                {"productDescription", s.text(2)},
                {"productImage", productImageUrl(webHost, id)},
                {"productPrice", s.text(3)},
                {"marketprice", s.text(4)},
                {"rebates", s.dbl(5)},
                {"stock", s.i64(6)},
                {"sales", s.i64(7)},
                {"addedTime", inStore ? s.text(8) : std::string()},
                {"flage", inStore ? "1" : "0"},
                {"url", productPageUrl(webHost, id, inStore ? storeId : 0)},
                {"storeid", storeId}};
}

// This order is the order findOperation searches.
std::vector<const Operation*> everyOperation() {
    const std::span<const Operation> tables[] = {
        orderOperations(),
        informationOperations(),
        webOperations(),
        tabsOperations(),
        storeOperations(),
        accountOperations(),
        statisticsOperations(),
    };
    std::vector<const Operation*> all;
    for (auto table : tables)
        for (const Operation& op : table) all.push_back(&op);
    return all;
}

// A function-local static is built once and is thread-safe. The name must match exactly; an
// unknown name gives nullptr.
const Operation* findOperation(const std::string& name) {
    static const std::vector<const Operation*> all = everyOperation();
    for (const Operation* op : all)
        if (name == op->name) return op;
    return nullptr;
}

}  // namespace plumet::service
