// What the home tabs send of their own: the store, its product lists, the specials and their categories, the
// day's recommendations, adding and removing products, the loyalty-point options and the share link of a
// product that carries one; and a push message marked read.
#include <string_view>
#include "LocalService/LocalService.h"
#include "Operations.h"
#include "StoreStore.h"

#include <string>
#include <vector>

namespace plumet::service {
namespace {

// Rows per page: 20 for the store lists, 27 for the recommendations, and 3 carousel entries on
// each page.
constexpr int kStorePageSize = 20;
constexpr int kRecommendPageSize = 27;
constexpr int kCarouselPageSize = 3;

std::int64_t storeOf(OpContext& ctx) { return ctx.store.storeOfAccount(ctx.account); }

Json badParameter() { return serviceResult(202, "参数错误"); }

// Only a JSON string of 1 to 18 digits is accepted, and JSON numbers are refused. Eighteen digits
// keep the value below 10^18, under the int64 maximum, so the sum cannot overflow; "007" gives 7
// and "0" gives 0.
bool idParam(const Json& params, const char* key, std::int64_t& out) {
    auto it = params.find(key);
    if (it == params.end() || !it->is_string()) return false;
    const std::string& text = it->get_ref<const std::string&>();
    if (text.empty() || text.size() > 18) return false;
    std::int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

// Only the storekeeper's own store, a known product and a known option make a link.
Json addProductShare(OpContext& ctx) {
    std::int64_t storeId = 0, productId = 0, optionId = 0;
    // storeOfAccount gives 0 to an account without a store. Without the explicit 0 check, a
    // request for store 0 from such an account would pass the equality test.
    if (!idParam(ctx.params, "StoreID", storeId) || storeId == 0 || storeId != ctx.store.storeOfAccount(ctx.account))
        return serviceResult(202, "店铺不存在");
    Stmt product(ctx.store.db(), "SELECT 1 FROM products WHERE id = ?");
    // The product is looked up only when ProductID parsed, because || stops at the first failure.
    if (!idParam(ctx.params, "ProductID", productId) || !product.binds(productId).step())
        return serviceResult(202, "商品不存在");
    Stmt option(ctx.store.db(), "SELECT 1 FROM integral_options WHERE id = ?");
    if (!idParam(ctx.params, "IntegralID", optionId) || !option.binds(optionId).step())
        return serviceResult(202, "积分选项不存在");
    // The link is the product page for the caller's store, with the chosen option appended as the
    // integral query value.
    const std::string link = productPageUrl(ctx.webHost, productId, storeId) + "?integral=" + std::to_string(optionId);
    return serviceResult(200, "成功", Json{{"shareUrl", link}});
}

// The store lists: the storekeeper's own products, or the specials offered to storekeepers.
Json storeList(OpContext& ctx, bool specials) {
    std::int64_t page = 1;
    if (!pageIndex(ctx.params, page)) return badParameter();
    const std::int64_t storeId = storeOf(ctx);
    const std::string keywords = param(ctx.params, "keywords");
    const std::string category = param(ctx.params, "categoryId");
    std::int64_t categoryId = 0;
    if (!category.empty() && !parseId(category, categoryId)) return badParameter();

    // The specials list takes every special product and joins the caller's store to mark the ones
    // it holds. The own list keeps only products that are in the store.
    std::string sql = std::string("SELECT ") + kProductColumns +
                      (specials ? "FROM products p LEFT JOIN store_products sp ON sp.product_id = p.id AND "
                                  "sp.store_id = ?1 WHERE p.special = 1 "
                                : "FROM store_products sp JOIN products p ON p.id = sp.product_id WHERE sp.store_id = ?1 ");
    if (!keywords.empty()) sql += "AND instr(p.name, ?2) > 0 ";
    // A categoryId of "0" parses, but it adds no filter, just as an empty one does.
    if (categoryId != 0) sql += "AND p.category_id = ?3 ";
    // Sort codes of the store panel; the clause comes from this fixed list, never from the request.
    const std::string sort = param(ctx.params, "sort");
    // Only "desc" counts as descending, and only sort 7 looks at the direction; the other codes
    // always sort descending.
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
    // p.id comes last in every ORDER BY, so the pages stay stable.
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
    // The caller's store gives an array of at most one entry. It is empty when the account has no
    // store.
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
    // The update is limited to the caller's account, so another account's message counts as
    // missing. Marking an already read message again still matches a row and succeeds.
    Stmt(ctx.store.db(), "UPDATE push_messages SET read = 1 WHERE id = ? AND account_id = ?").binds(id, ctx.account).run();
    if (ctx.store.changes() == 0) return serviceResult(202, "消息不存在");
    return serviceResult(200, "成功");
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
    // The carousel offset is worked out directly: page 2 skips 3 entries and shows entries 4 to 6.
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
    // Recommendations are every product in id order, 27 per page, marked against the caller's
    // store.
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
    // The ids are split as parseIdList does, so a trailing comma or an empty text hands an empty
    // part to parseId. A bad id is reported before the store is looked up.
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
        // INSERT OR IGNORE skips a row that breaks a table constraint instead of failing the whole
        // transaction.
        Stmt add(ctx.store.db(), "INSERT OR IGNORE INTO store_products (store_id, product_id, addedTime) VALUES (?,?,?)");
        // Every product added in one call gets the same addedTime.
        const std::string when = now();
        for (std::int64_t id : ids) {
            exists.reset();
            exists.bind(1, id);
            if (!exists.step()) {
                // An unknown product undoes every product added earlier in this call before the
                // refusal is sent.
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
    // The delete is limited to the caller's store, so a product of another store is answered as
    // not in the store.
    Stmt(ctx.store.db(), "DELETE FROM store_products WHERE store_id = ? AND product_id = ?").binds(storeOf(ctx), id).run();
    if (ctx.store.changes() == 0) return serviceResult(202, "该商品不在您的店铺中");
    return serviceResult(200, "删除成功");
}

Json getIntegralList(OpContext& ctx) {
    Json list = Json::array();
    Stmt s(ctx.store.db(), "SELECT id, description, integral FROM integral_options ORDER BY id");
    while (s.step()) list.push_back(Json{{"id", s.i64(0)}, {"description", s.text(1)}, {"integral", s.i64(2)}});
    // The options are listed in id order, and the answer is 200 even when the list is empty.
    return serviceResult(200, "成功", Json{{"integral", list}});
}

const Operation kTabsOperations[] = {
    {"AddProductShare", true, addProductShare},
    {"GetStore", true, getStore},
    {"read_push_message", true, readPushMessage},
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

// The span covers the static table, so it stays valid for the whole run.
std::span<const Operation> tabsOperations() { return kTabsOperations; }

}  // namespace plumet::service
