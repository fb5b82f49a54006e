/*
 * Creates the store-editing tables and adds two columns that older databases lack. Once, in a
 * transaction guarded by the brands count, it seeds the product library (brands, sub-categories,
 * library entries) and, when no groups exist and the demo store does, three demo groups. It also
 * resolves two web paths: an uploaded JPEG's bytes, and a product group page built from the
 * group's items in position order. The logo address prefers an uploaded logo over the drawn one.
 */
#include "StoreStore.h"

#include "WebPages.h"

#include <regex>

namespace plumet::service {
namespace {

bool hasColumn(sqlite3* db, const char* table, const std::string& column) {
    Stmt s(db, "SELECT 1 FROM pragma_table_info(?) WHERE name = ?");
    s.binds(std::string(table), column);
    return s.step();
}

// Reads the first column of the first row, so it is meant for single-value queries such as
// count(*).
std::int64_t count(sqlite3* db, const char* sql) {
    Stmt s(db, sql);
    s.step();
    return s.i64(0);
}

void seedLibrary(ServiceStore& store) {
    sqlite3* db = store.db();
    // Brands come back in id order; their sort ids are out of order and two are equal.
    struct Brand {
        const char* guid;
        const char* name;
        int sortId;
    };
    // The brands get ids 1 to 4 in this order, with sortIds 3, 1, 2, 1.
    const Brand brands[] = {{"b7c1e0a4-5d1e-4f0b-9a51-0a2f6c3d1e01", "暖阳", 3},
                            {"b7c1e0a4-5d1e-4f0b-9a51-0a2f6c3d1e02", "素锦", 1},
                            {"b7c1e0a4-5d1e-4f0b-9a51-0a2f6c3d1e03", "北纬", 2},
                            {"b7c1e0a4-5d1e-4f0b-9a51-0a2f6c3d1e04", "织语", 1}};
    Stmt b(db, "INSERT INTO brands (id, guid, name, sortId) VALUES (?,?,?,?)");
    int id = 0;
    for (const Brand& brand : brands) {
        b.reset();
        b.binds(++id, std::string(brand.guid), std::string(brand.name), brand.sortId).run();
    }
    // Two sub-categories for each of the first four categories, ids apart from the categories'; the
    // fifth has none.
    const char* kinds[] = {"秋冬款", "春夏款"};
    Stmt c(db, "SELECT id, name FROM categories WHERE id <= 4 ORDER BY id");
    Stmt sub(db, "INSERT INTO sub_categories (id, category_id, name, sortId) VALUES (?,?,?,?)");
    while (c.step()) {
        for (int k = 0; k < 2; ++k) {
            sub.reset();
            // The id is 100 + category×10 + k + 1, so category 1 gets 111 and 112 and category 4
            // gets 141 and 142. The name is the category's name followed by the kind.
            sub.binds(100 + c.i64(0) * 10 + k + 1, c.i64(0), c.text(1) + kinds[k], k + 1).run();
        }
    }
    Stmt p(db, "SELECT id, category_id FROM products ORDER BY id");
    Stmt l(db, "INSERT INTO library_products (product_id, brand_id, sub_category_id, sortId) VALUES (?,?,?,?)");
    while (p.step()) {
        const std::int64_t product = p.i64(0), category = p.i64(1);
        l.reset();
        // The brand is product%4 + 1, so product 1 takes brand 2 and product 4 takes brand 1. The
        // library sortId equals the product id.
        l.bind(1, product).bind(2, product % 4 + 1).bind(4, product);
        // (product/5)%2 switches kinds every five ids: products 5 to 9 take the second kind. For
        // example, product 7 in category 2 gets sub-category 122.
        if (category <= 4) l.bind(3, 100 + category * 10 + (product / 5) % 2 + 1);
        l.run();
    }
}

void seedGroups(ServiceStore& store, std::int64_t storeId) {
    sqlite3* db = store.db();
    struct Group {
        const char* title;
        std::vector<int> products;
    };
    const Group groups[] = {{"暖冬双件套", {3, 8}}, {"丝巾三件组合", {5, 12, 19}}, {"店主精选五件", {1, 2, 4, 6, 7}}};
    Stmt g(db, "INSERT INTO product_groups (store_id, title) VALUES (?,?)");
    Stmt item(db, "INSERT INTO product_group_items (group_id, position, product_id) VALUES (?,?,?)");
    for (const Group& group : groups) {
        g.reset();
        g.binds(storeId, std::string(group.title)).run();
        // The new group's id has to be read right after its insert, before the item inserts run.
        const std::int64_t groupId = store.lastInsertId();
        int position = 0;
        for (int product : group.products) {
            item.reset();
            // Positions run from 1 in list order, which is the order the group page shows.
            item.binds(groupId, ++position, static_cast<std::int64_t>(product)).run();
        }
    }
}

}  // namespace

void prepareStoreTables(ServiceStore& store) {
    sqlite3* db = store.db();
    execScript(db, R"SQL(
CREATE TABLE IF NOT EXISTS uploads (
  name TEXT PRIMARY KEY, store_id INTEGER NOT NULL, bytes BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS store_profiles (
  store_id INTEGER PRIMARY KEY REFERENCES stores(id), logo TEXT REFERENCES uploads(name),
  isShowPhoneNo INTEGER NOT NULL DEFAULT 1);
CREATE TABLE IF NOT EXISTS brands (
  id INTEGER PRIMARY KEY, guid TEXT NOT NULL UNIQUE, name TEXT NOT NULL, sortId INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS sub_categories (
  id INTEGER PRIMARY KEY, category_id INTEGER NOT NULL REFERENCES categories(id), name TEXT NOT NULL,
  sortId INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS library_products (
  product_id INTEGER PRIMARY KEY REFERENCES products(id), brand_id INTEGER REFERENCES brands(id),
  sub_category_id INTEGER REFERENCES sub_categories(id), sortId INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS product_groups (
  id INTEGER PRIMARY KEY, store_id INTEGER NOT NULL REFERENCES stores(id), title TEXT NOT NULL,
  description TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS product_group_items (
  group_id INTEGER NOT NULL REFERENCES product_groups(id) ON DELETE CASCADE, position INTEGER NOT NULL,
  product_id INTEGER NOT NULL REFERENCES products(id), PRIMARY KEY (group_id, position));
)SQL");
    // The store's own description of a product; NULL keeps the catalogue's.
    if (!hasColumn(db, "store_products", "description"))
        execScript(db, "ALTER TABLE store_products ADD COLUMN description TEXT");
    // When a group was made (service clock, seconds); 0 for groups of older homes.
    if (!hasColumn(db, "product_groups", "created_at"))
        execScript(db, "ALTER TABLE product_groups ADD COLUMN created_at INTEGER NOT NULL DEFAULT 0");

    // Existing brands mean the seeding already ran, and the groups are skipped along with the
    // library.
    if (count(db, "SELECT count(*) FROM brands") > 0) return;
    // Any exception rolls back the whole seeding and is rethrown, so no partly seeded library is
    // kept.
    store.begin();
    try {
        seedLibrary(store);
        // Groups are seeded only when none exist and the demo store is present.
        if (count(db, "SELECT count(*) FROM product_groups") == 0) {
            Stmt s(db, "SELECT id FROM stores WHERE id = ?");
            s.bind(1, kDemoStoreId);
            if (s.step()) seedGroups(store, kDemoStoreId);
        }
        store.commit();
    } catch (...) {
        store.rollback();
        throw;
    }
}

std::string storeLogoAddress(ServiceStore& store, const std::string& webHost, std::int64_t storeId) {
    Stmt s(store.db(), "SELECT logo FROM store_profiles WHERE store_id = ? AND logo IS NOT NULL");
    s.bind(1, storeId);
    // The logo column holds an upload name, which is served under /images/upload/.
    if (s.step()) return webHost + "/images/upload/" + s.text(0);
    return storeLogoUrl(webHost, storeId);
}

std::optional<std::string> uploadedPicture(ServiceStore& store, const std::string& path) {
    // Only a whole path of 32 lowercase hex digits plus ".jpg" matches. Any other path returns
    // nullopt before any query runs.
    static const std::regex upload(R"(/images/upload/([0-9a-f]{32}\.jpg))");
    std::smatch m;
    if (!std::regex_match(path, m, upload)) return std::nullopt;
    Stmt s(store.db(), "SELECT bytes FROM uploads WHERE name = ?");
    s.bind(1, m[1].str());
    if (!s.step()) return std::nullopt;
    return s.text(0);
}

std::optional<std::string> productGroupPage(ServiceStore& store, const std::string& webHost, const std::string& path) {
    // At most 12 digits keeps std::stoll from overflowing.
    static const std::regex group(R"(/plumetgroup/(\d{1,12})\.html)");
    std::smatch m;
    if (!std::regex_match(path, m, group)) return std::nullopt;
    const std::int64_t id = std::stoll(m[1]);
    Stmt g(store.db(), "SELECT title, store_id FROM product_groups WHERE id = ?");
    g.bind(1, id);
    // Returns nullopt for an unknown group id, just as for a path that does not match.
    if (!g.step()) return std::nullopt;
    const std::string title = g.text(0);
    const std::int64_t storeId = g.i64(1);
    std::string body = "<ul>\n";
    Stmt p(store.db(), "SELECT p.id, p.name, p.price FROM product_group_items i JOIN products p ON p.id = i.product_id "
                       "WHERE i.group_id = ? ORDER BY i.position");
    p.bind(1, id);
    // Each product becomes one list item, with its image, its page link (carrying the group's
    // store) and its price text. Every value is passed through html().
    while (p.step())
        body += "<li><img src=\"" + html(productImageUrl(webHost, p.i64(0))) + "\" alt=\"\"><a href=\"" +
                html(productPageUrl(webHost, p.i64(0), storeId)) + "\">" + html(p.text(1)) + "</a> ￥" +
                html(p.text(2)) + "</li>\n";
    body += "</ul>\n";
    // The group's title becomes the page title.
    return htmlPage(title, body);
}

}  // namespace plumet::service
