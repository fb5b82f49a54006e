// Operations of the store editor, the product editor, the product-library picker and the product groups.
#include "StoreStore.h"

#include <openssl/evp.h>

#include <algorithm>
#include <string_view>
#include <vector>

namespace plumet::service {
namespace {

std::int64_t storeOf(OpContext& ctx) { return ctx.store.storeOfAccount(ctx.account); }

Json badParameter() { return serviceResult(202, "参数错误"); }

constexpr std::size_t kProductDescriptionUnits = 500;
constexpr std::size_t kGroupTitleUnits = 30;
constexpr std::size_t kGroupDescriptionUnits = 200;
// The app asks for at least two products in a group.
constexpr std::size_t kFewestProductsInGroup = 2;
// A group like one made this recently is the same save sent again.
constexpr std::int64_t kRepeatedSaveSeconds = 60;

// Standard Base64 with padding and nothing else (no line breaks); nullopt otherwise.
std::optional<std::string> decodeBase64(std::string_view text) {
    // Base64 text always comes in groups of four characters, so any other length, and the empty
    // text, is refused before any character is looked at; for example "QUJD" is one group that
    // decodes to 3 bytes.
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    size_t padding = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '=') {
            // An '=' may sit only in the last two places, and once one is seen any later non-'='
            // character is refused; so for 8 characters '=' is allowed at index 6 and 7, and
            // "AB=C" is refused at 'C'.
            if (i + 2 < text.size()) return std::nullopt;
            ++padding;
        } else if (padding > 0 || !(std::isalnum(c) || c == '+' || c == '/')) {
            return std::nullopt;
        }
    }
    // The buffer holds 3 bytes for each group of 4 characters, which is what EVP_DecodeBlock
    // writes. It decodes the padding as zero bytes and counts them in its result.
    std::string out(text.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    // EVP_DecodeBlock gives -1 for input it cannot decode.
    if (n < 0) return std::nullopt;
    // The zero bytes that the padding produced are cut off here; "QQ==" decodes to a length of 3
    // with padding 2, and so yields 1 byte.
    out.resize(static_cast<size_t>(n) - padding);
    return out;
}

// Only the leading marker bytes FF D8 FF are compared; nothing after them is checked.
bool isJpeg(const std::string& bytes) {
    return bytes.size() >= 4 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF;
}

// "1,2,3" into ids; false for an empty text or any part that is no id.
bool parseIdList(const std::string& text, std::vector<std::int64_t>& ids) {
    // The loop runs while from <= size, so a trailing comma hands an empty last part to parseId.
    // For "1,2," that part starts at index 4, and parseId alone decides whether it is refused.
    ids.clear();
    size_t from = 0;
    while (from <= text.size()) {
        size_t comma = text.find(',', from);
        if (comma == std::string::npos) comma = text.size();
        std::int64_t id = 0;
        // A part that fails refuses the whole list. When that happens, ids still holds the parts
        // that were read before it.
        if (!parseId(std::string_view(text).substr(from, comma - from), id)) return false;
        ids.push_back(id);
        from = comma + 1;
    }
    return !ids.empty();
}

// ---- Store editor and product editor.

Json uploadImage(OpContext& ctx) {
    const std::int64_t storeId = storeOf(ctx);
    if (storeId == 0) return serviceResult(202, "您还没有创建店铺");
    if (!ctx.soap.hasImgstream || ctx.soap.imgstream.empty()) return serviceResult(202, "图片不能为空");
    // A Base64 text for n bytes has at most (n/3+1)*4 characters, so a longer text is refused
    // before anything is decoded. Text within this bound can still decode to a few bytes more than
    // the limit, which is why the decoded size is checked again below.
    if (ctx.soap.imgstream.size() > kMaxUploadBytes / 3 * 4 + 4) return serviceResult(202, "图片太大");
    const std::optional<std::string> bytes = decodeBase64(ctx.soap.imgstream);
    if (!bytes || !isJpeg(*bytes)) return serviceResult(202, "图片格式不正确");
    if (bytes->size() > kMaxUploadBytes) return serviceResult(202, "图片太大");
    // A new name per upload, so no cache keeps showing an older picture under it.
    const std::string name = randomHex(16) + ".jpg";
    sqlite3_stmt* insert = nullptr;
    // SQLITE_TRANSIENT makes SQLite copy the name and the picture bytes at bind time, since both
    // are local values.
    sqlite3_prepare_v2(ctx.store.db(), "INSERT INTO uploads (name, store_id, bytes) VALUES (?,?,?)", -1, &insert,
                       nullptr);
    sqlite3_bind_text(insert, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 2, storeId);
    sqlite3_bind_blob(insert, 3, bytes->data(), static_cast<int>(bytes->size()), SQLITE_TRANSIENT);
    // rc is kept before finalizing, so the statement is released on both paths. A failed insert
    // ends the request with an exception, not a 202 answer.
    const int rc = sqlite3_step(insert);
    sqlite3_finalize(insert);
    if (rc != SQLITE_DONE) throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(ctx.store.db()));
    // The filename returned here is the value that editStore later takes as StoreLogo.
    return serviceResult(200, "上传成功", Json{{"filename", name}});
}

Json editStore(OpContext& ctx) {
    const std::int64_t storeId = storeOf(ctx);
    if (storeId == 0) return serviceResult(202, "您还没有创建店铺");
    const std::string logo = param(ctx.params, "StoreLogo");
    // The logo must name an upload made by this same store; a name uploaded under another store
    // finds no row and is refused.
    Stmt issued(ctx.store.db(), "SELECT 1 FROM uploads WHERE name = ? AND store_id = ?");
    issued.binds(logo, storeId);
    if (logo.empty() || !issued.step()) return serviceResult(202, "店铺头像无效");
    const std::string show = param(ctx.params, "isShowPhoneNo");
    // Only "1" and "2" are accepted; the choice is stored as the integer 1 or 2 in store_profiles.
    if (show != "1" && show != "2") return badParameter();
    const std::string name = param(ctx.params, "storeName"), weixin = param(ctx.params, "WeixinNum");
    if (auto refused = storeNameRefusal(ctx.store, name, storeId)) return *refused;
    if (auto refused = overBound(weixin, kWeixinNumUnits, "微信号")) return *refused;
    std::int64_t themeId = 0;
    const std::string theme = param(ctx.params, "themeId");
    // themeId is optional; when it is empty it stays 0, and that 0 is written over any earlier
    // theme.
    if (!theme.empty() && !parseId(theme, themeId)) return badParameter();
    // Every check has already run, so a refusal writes nothing. The two writes share one
    // transaction, so stores and store_profiles change together or not at all.
    ctx.store.begin();
    try {
        Stmt(ctx.store.db(), "UPDATE stores SET storeName = ?, WeixinNum = ?, themeId = ? WHERE id = ?")
            .binds(name, weixin, themeId, storeId)
            .run();
        // Numbered parameters let each value serve both the insert and the update branch. The
        // first save creates the profile row and later saves overwrite it.
        Stmt(ctx.store.db(),
             "INSERT INTO store_profiles (store_id, logo, isShowPhoneNo) VALUES (?1, ?2, ?3) "
             "ON CONFLICT (store_id) DO UPDATE SET logo = ?2, isShowPhoneNo = ?3")
            .binds(storeId, logo, show == "1" ? 1 : 2)
            .run();
        ctx.store.commit();
    } catch (...) {
        ctx.store.rollback();
        throw;
    }
    return serviceResult(200, "修改成功");
}

Json editProduct(OpContext& ctx) {
    std::int64_t id = 0;
    // An id that cannot be parsed gets the same answer as a product that is not in the store.
    if (!parseId(param(ctx.params, "productid"), id)) return serviceResult(202, "该商品不在您的店铺中");
    const std::string description = param(ctx.params, "description");
    if (auto refused = overBound(description, kProductDescriptionUnits, "商品描述")) return *refused;
    Stmt(ctx.store.db(), "UPDATE store_products SET description = ? WHERE store_id = ? AND product_id = ?")
        .binds(description, storeOf(ctx), id)
        .run();
    // SQLite counts each matched row as a change even when the value is the same, so saving the
    // same description again still succeeds; only a product missing from the caller's store gives
    // 0.
    if (ctx.store.changes() == 0) return serviceResult(202, "该商品不在您的店铺中");
    return serviceResult(200, "商品描述已保存");
}

// ---- Product library.

Json getProductLibrary(OpContext& ctx) {
    std::int64_t page = 1;
    if (!pageIndex(ctx.params, page)) return badParameter();
    const std::int64_t storeId = storeOf(ctx);
    const std::string keyword = param(ctx.params, "keyword");
    const std::string brand = param(ctx.params, "jgid");
    const std::string catalogue = param(ctx.params, "catalogueid");
    std::int64_t catalogueId = 0;
    if (!catalogue.empty() && !parseId(catalogue, catalogueId)) return badParameter();

    // The parameter numbers ?1 to ?6 are fixed, so each optional clause can be added on its own
    // and bound only when it was added. The LEFT JOIN on the caller's store leaves sp.addedTime
    // NULL for products the store lacks.
    std::string sql =
        "SELECT p.id, p.name, p.price, p.description, p.sales, p.stock, sp.addedTime, b.name, c.name, l.sortId "
        "FROM library_products l JOIN products p ON p.id = l.product_id "
        "JOIN categories c ON c.id = p.category_id LEFT JOIN brands b ON b.id = l.brand_id "
        "LEFT JOIN store_products sp ON sp.product_id = p.id AND sp.store_id = ?1 WHERE 1 ";
    // instr matches the keyword anywhere in the name and, as SQLite's instr does, is
    // case-sensitive.
    if (!keyword.empty()) sql += "AND instr(p.name, ?2) > 0 ";
    if (!brand.empty()) sql += "AND b.guid = ?3 ";
    // Sub-category ids and category ids never meet, so one number names either.
    if (!catalogue.empty()) sql += "AND (l.sub_category_id = ?4 OR p.category_id = ?4) ";
    // Sort codes 1 stock, 2 rebate, 3 price, 4 sales; the clause comes from this fixed list.
    const std::string sort = param(ctx.params, "sort");
    // Any value other than "asc", including none, sorts descending. The default l.sortId order
    // ignores the direction.
    const char* direction = param(ctx.params, "sequence") == "asc" ? "ASC" : "DESC";
    if (sort == "1") sql += std::string("ORDER BY p.stock ") + direction;
    else if (sort == "2") sql += std::string("ORDER BY p.rebates ") + direction;
    else if (sort == "3") sql += std::string("ORDER BY CAST(p.price AS REAL) ") + direction;
    else if (sort == "4") sql += std::string("ORDER BY p.sales ") + direction;
    else sql += "ORDER BY l.sortId";
    // p.id breaks ties, so rows with equal sort keys keep one order and do not move between pages.
    sql += ", p.id LIMIT ?5 OFFSET ?6";

    Stmt s(ctx.store.db(), sql.c_str());
    s.bind(1, storeId);
    if (!keyword.empty()) s.bind(2, keyword);
    if (!brand.empty()) s.bind(3, brand);
    if (!catalogue.empty()) s.bind(4, catalogueId);
    s.bind(5, kLibraryPageSize);
    s.bind(6, pageOffset(page, kLibraryPageSize));
    Json products = Json::array();
    while (s.step()) {
        const std::int64_t id = s.i64(0);
        // A NULL addedTime, which the LEFT JOIN gives when the store lacks the product, is read as
        // not in the store. The url then carries store 0, and addedTime is sent empty.
        const bool inStore = !s.isNull(6);
        products.push_back(Json{{"id", id},
                                {"productName", s.text(1)},
                                {"productPrice", s.text(2)},
                                {"productImage", productImageUrl(ctx.webHost, id)},
                                {"url", productPageUrl(ctx.webHost, id, inStore ? storeId : 0)},
                                {"productDescription", s.text(3)},
                                {"sales", s.i64(4)},
                                {"stock", s.i64(5)},
                                {"addedTime", inStore ? s.text(6) : std::string()},
                                {"businessName", s.text(7)},
                                {"categoryName", s.text(8)},
                                {"sortId", s.i64(9)}});
    }
    // An empty page is still a success (200); only the message changes.
    return serviceResult(200, products.empty() ? "暂无商品" : "成功", Json{{"product", products}});
}

Json getBusiness(OpContext& ctx) {
    Json list = Json::array();
    Stmt s(ctx.store.db(), "SELECT guid, name, sortId FROM brands ORDER BY id");
    while (s.step())
        list.push_back(Json{{"brandName", s.text(1)}, {"branGUID", s.text(0)}, {"CategorySortId", std::to_string(s.i64(2))}});
    return serviceResult(200, list.empty() ? "暂时没有品牌信息" : "成功", Json{{"business", list}});
}

// The category list stands beside code and message, not in data.
Json getCategory(OpContext& ctx) {
    Json list = Json::array();
    Stmt c(ctx.store.db(), "SELECT id, name, sortId FROM categories ORDER BY id");
    // The sub-category statement is prepared once and then reset and rebound for each category.
    Stmt sub(ctx.store.db(), "SELECT id, name, sortId FROM sub_categories WHERE category_id = ? ORDER BY sortId, id");
    while (c.step()) {
        const std::string id = std::to_string(c.i64(0));
        Json subs = Json::array();
        // Without the reset, the statement would stay finished after the first category and later
        // categories would get no sub-categories.
        sub.reset();
        sub.bind(1, c.i64(0));
        while (sub.step())
            subs.push_back(Json{{"subCategoryId", std::to_string(sub.i64(0))},
                                {"subCategoryName", sub.text(1)},
                                {"subCategoryParentId", id},
                                {"subCategorySortId", std::to_string(sub.i64(2))}});
        list.push_back(Json{{"categoryId", id},
                            {"categoryName", c.text(1)},
                            {"categorySortId", std::to_string(c.i64(2))},
                            {"subCategory", subs}});
    }
    Json result = serviceResult(200, list.empty() ? "暂时没有分类信息" : "成功");
    result["category"] = list;
    return result;
}

// ---- Product groups.

Json groupLimit(OpContext&) {
    return serviceResult(200, "成功",
                         Json{{"max_product_group_count", kMaxProductGroups}, {"max_product_in_group", kMaxProductsInGroup}});
}

std::string groupPageUrl(const std::string& webHost, std::int64_t groupId) {
    return webHost + "/plumetgroup/" + std::to_string(groupId) + ".html";
}

Json groupList(OpContext& ctx) {
    const std::int64_t storeId = storeOf(ctx);
    Json groups = Json::array();
    // Groups come out in id order, the order in which they were made.
    Stmt g(ctx.store.db(), "SELECT id, title FROM product_groups WHERE store_id = ? ORDER BY id");
    g.bind(1, storeId);
    // One products statement serves every group. It is bound to the store, then to the group, and
    // follows the positions that writeGroupProducts numbers from 1.
    Stmt p(ctx.store.db(), (std::string("SELECT ") + kProductColumns +
                            "FROM product_group_items i JOIN products p ON p.id = i.product_id "
                            "LEFT JOIN store_products sp ON sp.product_id = p.id AND sp.store_id = ? "
                            "WHERE i.group_id = ? ORDER BY i.position")
                               .c_str());
    while (g.step()) {
        const std::int64_t id = g.i64(0);
        Json products = Json::array();
        p.reset();
        p.binds(storeId, id);
        while (p.step()) products.push_back(productRecord(p, ctx.webHost, storeId));
        groups.push_back(Json{{"id", id}, {"title", g.text(1)}, {"share_url", groupPageUrl(ctx.webHost, id)},
                              {"product", products}});
    }
    return serviceResult(200, groups.empty() ? "您还没有商品组合" : "成功", Json{{"productGroup", groups}});
}

// A group's title, description and products: distinct products of the store, as many as the app
// lets a group hold. Empty on success.
std::optional<Json> refuseGroup(OpContext& ctx, std::int64_t storeId, std::vector<std::int64_t>& ids) {
    // Checks run in this order: text bounds, parsing, duplicates, count, then membership in the
    // store. On success, ids holds the products in the order they were sent.
    if (auto refused = overBound(param(ctx.params, "title"), kGroupTitleUnits, "组合名称")) return refused;
    if (auto refused = overBound(param(ctx.params, "description"), kGroupDescriptionUnits, "组合描述")) return refused;
    if (!parseIdList(param(ctx.params, "productId"), ids)) return serviceResult(202, "请选择商品");
    // Duplicates are looked for in a sorted copy so that ids keeps the storekeeper's order, which
    // becomes the group's position order; "5,3,5" sorts to 3,5,5 and is refused.
    std::vector<std::int64_t> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return serviceResult(202, "组合中的商品不能重复");
    if (ids.size() < kFewestProductsInGroup)
        return serviceResult(202, "请至少选择" + std::to_string(kFewestProductsInGroup) + "款商品");
    if (ids.size() > static_cast<size_t>(kMaxProductsInGroup))
        return serviceResult(202, "每个组合最多" + std::to_string(kMaxProductsInGroup) + "款商品");
    // Each product must already be in the caller's store. The first one that is not ends the
    // check.
    Stmt inStore(ctx.store.db(), "SELECT 1 FROM store_products WHERE store_id = ? AND product_id = ?");
    for (std::int64_t id : ids) {
        inStore.reset();
        inStore.binds(storeId, id);
        if (!inStore.step()) return serviceResult(202, "该商品不在您的店铺中");
    }
    return std::nullopt;
}

void writeGroupProducts(OpContext& ctx, std::int64_t groupId, const std::vector<std::int64_t>& ids) {
    // All of the group's items are removed and then written again. Both callers do this inside
    // their transaction, so a failure cannot leave the group emptied.
    Stmt(ctx.store.db(), "DELETE FROM product_group_items WHERE group_id = ?").bind(1, groupId).run();
    Stmt item(ctx.store.db(), "INSERT INTO product_group_items (group_id, position, product_id) VALUES (?,?,?)");
    int position = 0;
    for (std::int64_t id : ids) {
        item.reset();
        // The pre-increment numbers the positions from 1, so "7,4" gives 7 position 1 and 4
        // position 2.
        item.binds(groupId, ++position, id).run();
    }
}

// A save whose answer was lost and that is sent again must not make a second group: a group of the
// same title and products, in the same order, made in the last minute, is that save.
bool sameGroupMadeJustNow(OpContext& ctx, std::int64_t storeId, const std::string& title,
                          const std::vector<std::int64_t>& ids, std::int64_t now) {
    // Only groups of the same store and title made within the last kRepeatedSaveSeconds are
    // compared, and the description plays no part.
    Stmt g(ctx.store.db(), "SELECT id FROM product_groups WHERE store_id = ? AND title = ? AND created_at > ?");
    g.binds(storeId, title, now - kRepeatedSaveSeconds);
    Stmt items(ctx.store.db(), "SELECT product_id FROM product_group_items WHERE group_id = ? ORDER BY position");
    while (g.step()) {
        std::vector<std::int64_t> held;
        items.reset();
        items.bind(1, g.i64(0));
        while (items.step()) held.push_back(items.i64(0));
        // The vectors compare element by element, so the same products in another order count as a
        // new group.
        if (held == ids) return true;
    }
    return false;
}

Json addGroup(OpContext& ctx) {
    const std::int64_t storeId = storeOf(ctx);
    if (storeId == 0) return serviceResult(202, "您还没有创建店铺");
    std::vector<std::int64_t> ids;
    if (auto refused = refuseGroup(ctx, storeId, ids)) return *refused;
    const std::string title = param(ctx.params, "title");
    // One reading of the clock serves both the repeat check and the new group's created_at.
    const std::int64_t now = ctx.store.nowSeconds();
    // Answered as the first save was, so the editor goes on as if that answer had come; a refusal
    // would reach the storekeeper as the editor's alert for the group limit.
    if (sameGroupMadeJustNow(ctx, storeId, title, ids, now)) return serviceResult(200, "组合创建成功");
    // The limit is counted before the insert; with kMaxProductGroups groups already present, a new
    // one is refused.
    Stmt n(ctx.store.db(), "SELECT count(*) FROM product_groups WHERE store_id = ?");
    n.bind(1, storeId);
    n.step();
    if (n.i64(0) >= kMaxProductGroups)
        return serviceResult(202, "每个店铺最多" + std::to_string(kMaxProductGroups) + "个组合");
    ctx.store.begin();
    try {
        Stmt(ctx.store.db(), "INSERT INTO product_groups (store_id, title, description, created_at) VALUES (?,?,?,?)")
            .binds(storeId, title, param(ctx.params, "description"), now)
            .run();
        // lastInsertId is read straight after the insert, so it names the group just made.
        writeGroupProducts(ctx, ctx.store.lastInsertId(), ids);
        ctx.store.commit();
    } catch (...) {
        ctx.store.rollback();
        throw;
    }
    return serviceResult(200, "组合创建成功");
}

// The group of the caller's store named by groupId, or 0.
std::int64_t ownGroup(OpContext& ctx, std::int64_t storeId) {
    // A groupId that cannot be parsed and a group of another store both give 0. That is how
    // editGroup and deleteGroup act only on the caller's groups.
    std::int64_t id = 0;
    if (!parseId(param(ctx.params, "groupId"), id)) return 0;
    Stmt s(ctx.store.db(), "SELECT 1 FROM product_groups WHERE id = ? AND store_id = ?");
    s.binds(id, storeId);
    return s.step() ? id : 0;
}

Json editGroup(OpContext& ctx) {
    const std::int64_t storeId = storeOf(ctx);
    const std::int64_t groupId = ownGroup(ctx, storeId);
    if (groupId == 0) return serviceResult(202, "组合不存在");
    std::vector<std::int64_t> ids;
    // The group count does not change here, so there is no repeat or limit check, only the same
    // validation that addGroup uses.
    if (auto refused = refuseGroup(ctx, storeId, ids)) return *refused;
    ctx.store.begin();
    try {
        Stmt(ctx.store.db(), "UPDATE product_groups SET title = ?, description = ? WHERE id = ?")
            .binds(param(ctx.params, "title"), param(ctx.params, "description"), groupId)
            .run();
        writeGroupProducts(ctx, groupId, ids);
        ctx.store.commit();
    } catch (...) {
        ctx.store.rollback();
        throw;
    }
    return serviceResult(200, "组合修改成功");
}

Json deleteGroup(OpContext& ctx) {
    const std::int64_t groupId = ownGroup(ctx, storeOf(ctx));
    if (groupId == 0) return serviceResult(202, "组合不存在");
    ctx.store.begin();
    try {
        // The items and the group are removed in one transaction, so items are never left behind
        // for a removed group.
        Stmt(ctx.store.db(), "DELETE FROM product_group_items WHERE group_id = ?").bind(1, groupId).run();
        Stmt(ctx.store.db(), "DELETE FROM product_groups WHERE id = ?").bind(1, groupId).run();
        ctx.store.commit();
    } catch (...) {
        ctx.store.rollback();
        throw;
    }
    return serviceResult(200, "删除成功");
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
    // A NULL in column 8 is read as the product not being in the caller's store. flage gives the
    // same answer as 1 or 0.
    const bool inStore = !s.isNull(8);
    return serviceResult(200, "成功",
                         Json{{"url", productPageUrl(ctx.webHost, id, inStore ? storeId : 0)},
                              {"productName", s.text(1)},
                              {"productPrice", s.text(3)},
                              {"flage", inStore ? 1 : 0},
                              {"productImage", productImageUrl(ctx.webHost, id)},
                              {"id", id}});
}

// Each request name is paired with its handler; storeOperations hands out this table.
const Operation kStoreOperations[] = {
    {"UploadImage", true, uploadImage},
    {"EditStore", true, editStore},
    {"EditProduct", true, editProduct},
    {"getProductLibrary", true, getProductLibrary},
    {"getBusiness", true, getBusiness},
    {"getCategory", true, getCategory},
    {"get_product_group_limit", true, groupLimit},
    {"GetStoreProductGroupList", true, groupList},
    {"AddStoreProductGroup", true, addGroup},
    {"EditStoreProductGroup", true, editGroup},
    {"DeleteStoreProductGroup", true, deleteGroup},
    {"getProduct", true, getProduct},
};

}  // namespace

std::span<const Operation> storeOperations() { return kStoreOperations; }

// The store's mutex is held for the whole read. It lists the titles of kDemoStoreId's groups in id
// order.
std::vector<std::string> LocalService::productGroupTitles() const {
    std::lock_guard lock(store_->mutex());
    std::vector<std::string> out;
    Stmt s(store_->db(), "SELECT title FROM product_groups WHERE store_id = ? ORDER BY id");
    s.bind(1, kDemoStoreId);
    while (s.step()) out.push_back(s.text(0));
    return out;
}

}  // namespace plumet::service
