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

namespace {

constexpr int kStorePageSize = 20;
constexpr int kRecommendPageSize = 27;
constexpr int kCarouselPageSize = 3;

}  // namespace

std::string param(const Json& params, const char* key) {
    auto it = params.find(key);
    if (it == params.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
}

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

std::int64_t pageOffset(std::int64_t page, std::int64_t size) {
    constexpr std::int64_t kLastPage = 1'000'000;
    return (std::clamp<std::int64_t>(page, 1, kLastPage) - 1) * size;
}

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

std::optional<Json> storeNameRefusal(ServiceStore& store, const std::string& name, std::int64_t ownStoreId) {
    constexpr std::size_t kStoreNameUnits = 20;
    if (name.empty() || utf16Length(name) > kStoreNameUnits) return serviceResult(202, "店铺名在20个字符以内");
    Stmt taken(store.db(), "SELECT 1 FROM stores WHERE storeName = ? AND id <> ?");
    taken.binds(name, ownStoreId);
    if (taken.step()) return serviceResult(202, "该店名已被注册，换一个试试");
    return std::nullopt;
}

bool signedTimeFits(const std::string& signedTime, std::int64_t now) {
    constexpr std::int64_t kWindowSeconds = 5 * 60;
    std::int64_t t = 0;
    // A time before 1970, in another form or far off is no time of this window.
    if (!parseId(signedTime, t) || signedTime.size() > 12) return false;
    return t >= now - kWindowSeconds && t <= now + kWindowSeconds;
}

namespace {

std::string money(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

Json badParameter() { return serviceResult(202, "参数错误"); }

}  // namespace

// The store's own description of a product, where it wrote one, stands for the catalogue's.
const char* const kProductColumns =
    "p.id, p.name, COALESCE(sp.description, p.description), p.price, p.marketprice, p.rebates, p.stock, p.sales, "
    "sp.addedTime ";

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

namespace {

std::int64_t storeOf(OpContext& ctx) { return ctx.store.storeOfAccount(ctx.account); }

// The store lists: the storekeeper's own products, or the specials offered to storekeepers.
Json storeList(OpContext& ctx, bool specials) {
    std::int64_t page = 1;
    if (!pageIndex(ctx.params, page)) return badParameter();
    const std::int64_t storeId = storeOf(ctx);
    const std::string keywords = param(ctx.params, "keywords");
    const std::string category = param(ctx.params, "categoryId");
    std::int64_t categoryId = 0;
    if (!category.empty() && !parseId(category, categoryId)) return badParameter();

    std::string sql = std::string("SELECT ") + kProductColumns +
                      (specials ? "FROM products p LEFT JOIN store_products sp ON sp.product_id = p.id AND "
                                  "sp.store_id = ?1 WHERE p.special = 1 "
                                : "FROM store_products sp JOIN products p ON p.id = sp.product_id WHERE sp.store_id = ?1 ");
    if (!keywords.empty()) sql += "AND instr(p.name, ?2) > 0 ";
    if (categoryId != 0) sql += "AND p.category_id = ?3 ";
    // Sort codes of the store panel; the clause comes from this fixed list, never from the request.
    const std::string sort = param(ctx.params, "sort");
    const bool descending = param(ctx.params, "sequence") == "desc";
    if (sort == "7")
        sql += descending ? "ORDER BY CAST(p.price AS REAL) DESC, p.id " : "ORDER BY CAST(p.price AS REAL) ASC, p.id ";
    else if (sort == "8")
        sql += "ORDER BY p.rebates DESC, p.id ";
    else if (sort == "2")
        sql += "ORDER BY p.sales DESC, p.id ";
    else if (sort == "6")
        sql += "ORDER BY sp.addedTime DESC, p.id ";
    else if (sort == "3")
        sql += "ORDER BY p.stock DESC, p.id ";
    else
        sql += "ORDER BY p.id ";
    sql += "LIMIT ?4 OFFSET ?5";

    Stmt s(ctx.store.db(), sql.c_str());
    s.bind(1, storeId);
    if (!keywords.empty()) s.bind(2, keywords);
    if (categoryId != 0) s.bind(3, categoryId);
    s.bind(4, kStorePageSize);
    s.bind(5, pageOffset(page, kStorePageSize));
    Json products = Json::array();
    while (s.step()) products.push_back(productRecord(s, ctx.webHost, storeId));
    const char* message = products.empty() ? "暂无商品" : "成功";
    return serviceResult(200, message, Json{{"product", products}});
}

Json getStore(OpContext& ctx) {
    Stmt s(ctx.store.db(), "SELECT id, storeName, WeixinNum, themeId FROM stores WHERE id = ?");
    s.bind(1, storeOf(ctx));
    Json stores = Json::array();
    if (s.step()) {
        const std::int64_t id = s.i64(0);
        stores.push_back(Json{{"id", id},
                              {"storeName", s.text(1)},
                              {"storeLogo", storeLogoAddress(ctx.store, ctx.webHost, id)},
                              {"storeUrl", storePageUrl(ctx.webHost, id)},
                              {"WeixinNum", s.text(2)},
                              {"themeId", s.i64(3)}});
    }
    return serviceResult(200, stores.empty() ? "您还没有创建店铺" : "成功", Json{{"store", stores}});
}

Json readPushMessage(OpContext& ctx) {
    std::int64_t id = 0;
    if (!parseId(param(ctx.params, "push_id"), id)) return serviceResult(202, "消息不存在");
    Stmt(ctx.store.db(), "UPDATE push_messages SET read = 1 WHERE id = ? AND account_id = ?").binds(id, ctx.account).run();
    if (ctx.store.changes() == 0) return serviceResult(202, "消息不存在");
    return serviceResult(200, "成功");
}

Json getOrder(OpContext& ctx) {
    std::int64_t id = 0;
    if (!parseId(param(ctx.params, "orderid"), id)) return serviceResult(202, "订单不存在");
    Stmt o(ctx.store.db(),
           "SELECT orderCode, consignee, phoneNumber, buyerRemark, deliveryAddress, shippingRates, ordersOffers, "
           "profit, Integral, orderedTime, paymentTime, status FROM orders WHERE id = ? AND store_id = ?");
    o.binds(id, storeOf(ctx));
    if (!o.step()) return serviceResult(202, "订单不存在");
    Json products = Json::array();
    double total = 0;
    Stmt items(ctx.store.db(),
               "SELECT p.id, p.name, i.price, i.quantity FROM order_items i JOIN products p ON p.id = i.product_id "
               "WHERE i.order_id = ? ORDER BY i.rowid");
    items.bind(1, id);
    while (items.step()) {
        total += std::stod(items.text(2)) * static_cast<double>(items.i64(3));
        products.push_back(Json{{"productImage", productImageUrl(ctx.webHost, items.i64(0))},
                                {"productName", items.text(1)},
                                {"productPrice", items.text(2)},
                                {"quantity", items.i64(3)}});
    }
    total += std::stod(o.text(5)) - std::stod(o.text(6));
    Json detail = {{"customer",
                    {{"consignee", o.text(1)},
                     {"phoneNumber", o.text(2)},
                     {"buyerRemark", o.text(3)},
                     {"deliveryAddress", o.text(4)}}},
                   {"productList", products},
                   {"totalPrice", money(total)},
                   {"shippingRates", o.text(5)},
                   {"ordersOffers", o.text(6)},
                   {"profit", o.text(7)},
                   {"Integral", o.i64(8)},
                   {"orderCode", o.text(0)},
                   {"orderedTime", o.text(9)},
                   {"paymentTime", o.text(10)}};
    // A buyer's return request is reported with 202 and the order itself.
    if (o.text(11) == "refund") return serviceResult(202, "该订单已申请退货", detail);
    return serviceResult(200, "成功", detail);
}

Json getProduct(OpContext& ctx) {
    std::int64_t id = 0;
    if (!parseId(param(ctx.params, "id"), id)) return serviceResult(202, "商品不存在");
    const std::int64_t storeId = storeOf(ctx);
    Stmt s(ctx.store.db(), (std::string("SELECT ") + kProductColumns +
                            "FROM products p LEFT JOIN store_products sp ON sp.product_id = p.id AND sp.store_id = ? "
                            "WHERE p.id = ?")
                               .c_str());
    s.binds(storeId, id);
    if (!s.step()) return serviceResult(202, "商品不存在");
    const bool inStore = !s.isNull(8);
    return serviceResult(200, "成功",
                         Json{{"url", productPageUrl(ctx.webHost, id, inStore ? storeId : 0)},
                              {"productName", s.text(1)},
                              {"productPrice", s.text(3)},
                              {"flage", inStore ? 1 : 0},
                              {"productImage", productImageUrl(ctx.webHost, id)},
                              {"id", id}});
}

Json myProfit(OpContext& ctx) {
    if (ctx.soap.hasStart) {
        Stmt b(ctx.store.db(), "SELECT masterName, bankname, bankaccount FROM bank_cards WHERE account_id = ?");
        b.bind(1, ctx.account);
        if (!b.step()) return serviceResult(202, "您还没有绑定银行卡");
        return serviceResult(200, "成功",
                             Json{{"masterName", b.text(0)}, {"bankname", b.text(1)}, {"bankaccount", b.text(2)}});
    }
    Json months = Json::array();
    double sum = 0;
    Stmt m(ctx.store.db(), "SELECT month, monthProfit FROM profit_months WHERE account_id = ? ORDER BY month");
    m.bind(1, ctx.account);
    while (m.step()) {
        sum += std::stod(m.text(1));
        months.push_back(Json{{"month", m.text(0)}, {"monthProfit", m.text(1)}});
    }
    Stmt b(ctx.store.db(), "SELECT count(*) FROM bank_cards WHERE account_id = ?");
    b.bind(1, ctx.account);
    b.step();
    return serviceResult(200, "成功",
                         Json{{"profit", months.empty() ? std::string() : money(sum)},
                              {"isbank", b.i64(0) > 0 ? 1 : 0},
                              {"monthSummary", months}});
}

Json getSalesOrder(OpContext& ctx) {
    const std::int64_t mine = storeOf(ctx);
    Json rows = Json::array();
    std::int64_t rank = 0, myorder = 0;
    Stmt s(ctx.store.db(), "SELECT id, storeName, sales, moneyCount FROM stores ORDER BY sales DESC, id LIMIT 100");
    while (s.step()) {
        ++rank;
        if (s.i64(0) == mine) myorder = rank;
        rows.push_back(Json{{"SalesOrder", rank},
                            {"StoreName", s.text(1)},
                            {"Sales", s.i64(2)},
                            {"MoneyCount", s.text(3)},
                            {"StoreId", s.i64(0)}});
    }
    Stmt c(ctx.store.db(), "SELECT count(*) FROM stores");
    c.step();
    return serviceResult(200, "成功",
                         Json{{"totalSales", c.i64(0)}, {"myorder", myorder}, {"Stores", c.i64(0)},
                              {"Countorderlist", rows}});
}

Json getParentCateGory(OpContext& ctx) {
    const std::string type = param(ctx.params, "type");
    // Type 4 lists the categories of the storekeeper specials; any other type, all of them.
    Stmt s(ctx.store.db(), type == "4"
                               ? "SELECT c.id, c.name, c.sortId FROM categories c WHERE EXISTS "
                                 "(SELECT 1 FROM products p WHERE p.category_id = c.id AND p.special = 1) ORDER BY c.sortId"
                               : "SELECT c.id, c.name, c.sortId FROM categories c ORDER BY c.sortId");
    Json list = Json::array();
    while (s.step())
        list.push_back(Json{{"categoryId", std::to_string(s.i64(0))},
                            {"categoryName", s.text(1)},
                            {"categorySortId", std::to_string(s.i64(2))}});
    return serviceResult(200, list.empty() ? "暂时没有分类信息" : "成功", Json{{"category", list}});
}

Json getStoreProductListV2(OpContext& ctx) { return storeList(ctx, false); }
Json getSpecialsProductList(OpContext& ctx) { return storeList(ctx, true); }

Json todayRecommed(OpContext& ctx) {
    std::int64_t page = 1;
    if (!pageIndex(ctx.params, page)) return badParameter();
    const std::int64_t storeId = storeOf(ctx);
    // Each page carries carousel entries of its own, so a client that lets a later page replace
    // the first page's entries is seen to do so.
    Json activities = Json::array();
    Stmt a(ctx.store.db(), "SELECT id, activityName, productId FROM activities ORDER BY id LIMIT ? OFFSET ?");
    a.binds(kCarouselPageSize, (page - 1) * kCarouselPageSize);
    while (a.step()) {
        const std::string n = std::to_string(a.i64(0));
        activities.push_back(Json{{"banner_img", ctx.webHost + "/images/banner/" + n + ".png"},
                                  {"share_url", ctx.webHost + "/activity/" + n + ".html"},
                                  {"activityName", a.text(1)},
                                  {"thumbnails", productImageUrl(ctx.webHost, a.i64(2))},
                                  {"productId", a.i64(2)}});
    }
    Stmt s(ctx.store.db(), (std::string("SELECT ") + kProductColumns +
                            "FROM products p LEFT JOIN store_products sp ON sp.product_id = p.id AND sp.store_id = ? "
                            "ORDER BY p.id LIMIT ? OFFSET ?")
                               .c_str());
    s.binds(storeId, kRecommendPageSize, pageOffset(page, kRecommendPageSize));
    Json products = Json::array();
    while (s.step()) products.push_back(productRecord(s, ctx.webHost, storeId));
    return serviceResult(200, products.empty() ? "暂无推荐商品" : "成功",
                         Json{{"activities", activities}, {"product", products}});
}

Json addProducts(OpContext& ctx) {
    const std::string text = param(ctx.params, "productIds");
    std::vector<std::int64_t> ids;
    std::size_t from = 0;
    while (from <= text.size()) {
        std::size_t comma = text.find(',', from);
        if (comma == std::string::npos) comma = text.size();
        std::int64_t id = 0;
        if (!parseId(std::string_view(text).substr(from, comma - from), id)) return serviceResult(202, "商品不存在");
        ids.push_back(id);
        from = comma + 1;
    }
    const std::int64_t storeId = storeOf(ctx);
    if (storeId == 0) return serviceResult(202, "您还没有创建店铺");
    ctx.store.begin();
    try {
        Stmt exists(ctx.store.db(), "SELECT 1 FROM products WHERE id = ?");
        Stmt add(ctx.store.db(), "INSERT OR IGNORE INTO store_products (store_id, product_id, addedTime) VALUES (?,?,?)");
        const std::string when = now();
        for (std::int64_t id : ids) {
            exists.reset();
            exists.bind(1, id);
            if (!exists.step()) {
                ctx.store.rollback();
                return serviceResult(202, "商品不存在");
            }
            add.reset();
            add.binds(storeId, id, when).run();
        }
        ctx.store.commit();
    } catch (...) {
        ctx.store.rollback();
        throw;
    }
    return serviceResult(200, "添加商品成功");
}

Json deleteProduct(OpContext& ctx) {
    std::int64_t id = 0;
    if (!parseId(param(ctx.params, "productId"), id)) return serviceResult(202, "商品不存在");
    Stmt(ctx.store.db(), "DELETE FROM store_products WHERE store_id = ? AND product_id = ?").binds(storeOf(ctx), id).run();
    if (ctx.store.changes() == 0) return serviceResult(202, "该商品不在您的店铺中");
    return serviceResult(200, "删除成功");
}

Json getIntegralList(OpContext& ctx) {
    Json list = Json::array();
    Stmt s(ctx.store.db(), "SELECT id, description, integral FROM integral_options ORDER BY id");
    while (s.step()) list.push_back(Json{{"id", s.i64(0)}, {"description", s.text(1)}, {"integral", s.i64(2)}});
    return serviceResult(200, "成功", Json{{"integral", list}});
}

const Operation kOperations[] = {
    {"GetStore", true, getStore},
    {"read_push_message", true, readPushMessage},
    {"getOrder", true, getOrder},
    {"getProduct", true, getProduct},
    {"myProfit", true, myProfit},
    {"GetSalesOrder", true, getSalesOrder},
    {"GetParentCateGory", true, getParentCateGory},
    {"GetStoreProductListV2", true, getStoreProductListV2},
    // The group editor lists the store's own products as the store panel does.
    {"GetStoreProductList", true, getStoreProductListV2},
    {"GetSpecialsProductList", true, getSpecialsProductList},
    {"todayRecommed", true, todayRecommed},
    {"AddProducts", true, addProducts},
    {"DeleteProduct", true, deleteProduct},
    {"GetIntegralList", true, getIntegralList},
};

}  // namespace

std::vector<const Operation*> everyOperation() {
    const std::span<const Operation> tables[] = {
        kOperations,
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

const Operation* findOperation(const std::string& name) {
    static const std::vector<const Operation*> all = everyOperation();
    for (const Operation* op : all)
        if (name == op->name) return op;
    return nullptr;
}

}  // namespace plumet::service
