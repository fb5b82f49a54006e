/*
 * Keeps the service's data in one SQLite file, reached through one writing connection and a pool
 * of read-only ones. ServiceStore::run runs a piece of work on a pooled reader inside a read
 * transaction, where an authorizer refuses any statement that is not a read. If the work tried to
 * write, its kind is remembered, and the work runs again, then and on every later call of that
 * kind, on the writer under a mutex. A thread-local Current, set by CurrentScope, points db() and
 * Stmt at that connection and its cache of compiled statements; a Stmt takes its statement out of
 * the cache and puts it back when it ends. Construction opens the file in WAL mode, creates the
 * schema and seeds demo data once.
 */
#include "Store.h"

#include "Soap.h"
#include "Foundation/NSCrypto.h"
#include "StoreInformation.h"
#include "StoreOrders.h"
#include "StoreWeb.h"
#include "StoreStore.h"
#include "StoreAccount.h"
#include "StoreStatistics.h"

#include <openssl/rand.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace plumet::service {

// is_transparent, together with std::equal_to<>, lets the cache be searched with a string_view
// without building a std::string for each lookup.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// The statements compiled on one connection, by their text; a slot is empty while its statement is in use.
struct StatementCache {
    // Past 512 distinct texts a Stmt compiles without a slot and finalizes its statement when it
    // ends, so text that varies cannot grow the cache without bound.
    static constexpr size_t kMaxStatements = 512;
    std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> slots;
    // sqlite3_finalize on an empty slot is a no-op. This must run before the owning connection
    // closes, which is why Reader and ServiceStore call or reset it first.
    ~StatementCache() { finalizeAll(); }
    void finalizeAll() {
        for (auto& [sql, stmt] : slots) sqlite3_finalize(stmt);
        slots.clear();
    }
};

namespace {

// The connection the work on this thread goes through, set by ServiceStore::run.
struct Current {
    const ServiceStore* store = nullptr;
    sqlite3* db = nullptr;
    StatementCache* statements = nullptr;
};
// Per thread and all null by default, so outside run() db() falls back to the writing connection
// and Stmt uses no cache.
thread_local Current tlCurrent;

class CurrentScope {
public:
    // The previous value is restored on destruction, even when the work throws, so a nested run
    // hands the outer connection back to the thread.
    explicit CurrentScope(Current now) : saved_(tlCurrent) { tlCurrent = now; }
    ~CurrentScope() { tlCurrent = saved_; }
    CurrentScope(const CurrentScope&) = delete;
    CurrentScope& operator=(const CurrentScope&) = delete;

private:
    Current saved_;
};

}  // namespace

// The cache is used only when the statement is for the connection current on this thread. Swapping
// the statement out leaves the slot null, which marks it as in use. If a second Stmt with the same
// text is made while the first is alive, it finds the null slot and compiles its own copy;
// whichever ends second finds the slot filled and finalizes its copy.
Stmt::Stmt(sqlite3* db, const char* sql) : db_(db) {
    StatementCache* cache = tlCurrent.db == db ? tlCurrent.statements : nullptr;
    if (cache) {
        auto it = cache->slots.find(std::string_view(sql));
        if (it == cache->slots.end() && cache->slots.size() < StatementCache::kMaxStatements)
            it = cache->slots.emplace(sql, nullptr).first;
        if (it != cache->slots.end()) {
            slot_ = &it->second;
            if (*slot_) {
                std::swap(stmt_, *slot_);
                return;
            }
        }
    }
    // PERSISTENT is asked for only when the statement will be kept. A failed compile throws, so no
    // destructor runs for this Stmt.
    if (sqlite3_prepare_v3(db, sql, -1, slot_ ? SQLITE_PREPARE_PERSISTENT : 0, &stmt_, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("sqlite prepare: ") + sqlite3_errmsg(db));
}

// The statement is reset and its bindings cleared before it goes back, so the next user starts
// with no leftover parameters or open cursor.
Stmt::~Stmt() {
    if (slot_ && !*slot_ && stmt_) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        *slot_ = stmt_;
        return;
    }
    sqlite3_finalize(stmt_);
}

Stmt& Stmt::bind(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

Stmt& Stmt::bind(int index, double value) {
    sqlite3_bind_double(stmt_, index, value);
    return *this;
}

Stmt& Stmt::bind(int index, const std::string& value) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may end before step(). Passing
    // the size keeps any embedded NUL bytes.
    sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
}

// Returns true for each row and false once done; any other code throws with the connection's
// message.
bool Stmt::step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw std::runtime_error(std::string("sqlite step: ") + sqlite3_errmsg(db_));
}

// Steps until done and drops any rows, for statements whose result is not read.
void Stmt::run() {
    while (step()) {
    }
}

// Lets one compiled statement be bound again in a loop, as the seeding does.
void Stmt::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::int64_t Stmt::i64(int col) const { return sqlite3_column_int64(stmt_, col); }
double Stmt::dbl(int col) const { return sqlite3_column_double(stmt_, col); }
bool Stmt::isNull(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
// The length comes from sqlite3_column_bytes, taken after the text call, so embedded NUL bytes
// stay; a NULL column gives an empty string.
std::string Stmt::text(int col) const {
    const unsigned char* t = sqlite3_column_text(stmt_, col);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(stmt_, col)))
             : std::string();
}

// Always two decimals: 36000 - 3100.0 * 2 gives "29800.00", and 7.5 gives "7.50".
std::string moneyText(double yuan) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", yuan);
    return buf;
}

// Throws rather than return bytes that did not come from OpenSSL's generator.
std::string randomHex(std::size_t bytes) {
    std::string raw(bytes, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(bytes)) != 1)
        throw std::runtime_error("no random bytes");
    return HexEncode(raw);
}

// A connection that only reads: anything that would change the store is refused when compiled, and
// noted, so that the work can be run again on the writing connection.
struct ServiceStore::Reader {
    sqlite3* db = nullptr;
    StatementCache statements;
    // Every request opens and ends a read transaction: compiled once, not parsed again each time.
    sqlite3_stmt* begin = nullptr;
    sqlite3_stmt* rollback = nullptr;
    // The authorizer enforces anything only while this is set, so BEGIN and ROLLBACK, compiled and
    // run outside the guarded span, pass.
    bool guarded = false;
    // Set by authorize, then read and cleared by run once the work has ended.
    bool wantedToWrite = false;

    // The cached statements are finalized before sqlite3_close; otherwise the close would fail
    // with SQLITE_BUSY and leave the connection open.
    ~Reader() {
        sqlite3_finalize(begin);
        sqlite3_finalize(rollback);
        statements.finalizeAll();   // before the connection closes
        sqlite3_close(db);
    }

    // The step result is ignored: it is used only for BEGIN and ROLLBACK of the read transaction.
    static void runOnce(sqlite3_stmt* stmt) {
        sqlite3_step(stmt);
        sqlite3_reset(stmt);
    }

    static int authorize(void* self, int action, const char*, const char*, const char*, const char*) {
        auto* reader = static_cast<Reader*>(self);
        if (!reader->guarded) return SQLITE_OK;
        switch (action) {
        case SQLITE_SELECT:
        case SQLITE_READ:
        case SQLITE_FUNCTION:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        default:
            reader->wantedToWrite = true;
            return SQLITE_DENY;
        }
    }
};

ServiceStore::ServiceStore(const std::filesystem::path& file, const std::string& demoUser,
                           const std::string& demoPassword)
    : file_(file), writerStatements_(std::make_unique<StatementCache>()) {
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw std::runtime_error("cannot open the store " + file.string() + ": " + msg);
    }
    // On a locked database each call is retried for up to 2000 ms before it returns SQLITE_BUSY.
    sqlite3_busy_timeout(db_, 2000);
    // Readers see the last commit while the writer goes on; a commit is durable at the next checkpoint.
    exec("PRAGMA journal_mode = WAL");
    exec("PRAGMA synchronous = NORMAL");
    exec("PRAGMA foreign_keys = ON");
    createSchema();
    seedIfEmpty(demoUser, demoPassword);
    prepareOrderTables(db_);
    prepareInformationTables(db_);
    prepareWebTables(db_);
    prepareStoreTables(*this);
    seedAccountProfile(db_, demoUser);
    prepareStatisticsTables(db_);
}

// Readers close before the writer, and the writer's statements are finalized before its connection
// closes.
ServiceStore::~ServiceStore() {
    readers_.clear();
    writerStatements_.reset();
    sqlite3_close(db_);
}

// Inside run() on this thread, the connection picked for that work; anywhere else, the writer.
sqlite3* ServiceStore::db() { return tlCurrent.store == this ? tlCurrent.db : db_; }

// readers_ owns every reader, and idleReaders_ lists those not in use. A reader is handed to one
// caller at a time, which is why it may be opened with NOMUTEX. The mutex is not held while a new
// connection is opened.
ServiceStore::Reader* ServiceStore::takeReader() {
    {
        std::lock_guard lock(readersMutex_);
        if (!idleReaders_.empty()) {
            Reader* r = idleReaders_.back();
            idleReaders_.pop_back();
            return r;
        }
    }
    auto reader = std::make_unique<Reader>();
    if (sqlite3_open_v2(file_.c_str(), &reader->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the store " + file_.string() + ": " + sqlite3_errmsg(reader->db));
    sqlite3_busy_timeout(reader->db, 2000);
    // The authorizer is in place before BEGIN and ROLLBACK are compiled, but it lets them through
    // because guarded is still false.
    sqlite3_set_authorizer(reader->db, &Reader::authorize, reader.get());
    if (sqlite3_prepare_v3(reader->db, "BEGIN", -1, SQLITE_PREPARE_PERSISTENT, &reader->begin, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v3(reader->db, "ROLLBACK", -1, SQLITE_PREPARE_PERSISTENT, &reader->rollback, nullptr) != SQLITE_OK)
        throw std::runtime_error("sqlite prepare: " + std::string(sqlite3_errmsg(reader->db)));
    std::lock_guard lock(readersMutex_);
    readers_.push_back(std::move(reader));
    return readers_.back().get();
}

// mutex_ lets one piece of writing work run at a time, across all threads.
void ServiceStore::runWriting(const std::function<void()>& work) {
    std::lock_guard lock(mutex_);
    CurrentScope scope({this, db_, writerStatements_.get()});
    work();
}

// A kind already known to write skips the reader. The lookup takes only a shared lock, so lookups
// from many threads do not wait on each other.
void ServiceStore::run(const std::string& kind, const std::function<void()>& work) {
    {
        std::shared_lock lock(writersMutex_);
        if (writers_.count(kind)) return runWriting(work);
    }
    Reader* reader = takeReader();
    // An exception from the work is held until the read transaction has rolled back and the reader
    // is back in the pool, so a throw never leaves a reader in use or inside a transaction.
    std::exception_ptr failure;
    {
        CurrentScope scope({this, reader->db, &reader->statements});
        Reader::runOnce(reader->begin);
        reader->guarded = true;
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        reader->guarded = false;
        // The read transaction always ends with ROLLBACK; work on a reader never commits anything.
        Reader::runOnce(reader->rollback);
    }
    const bool wantedToWrite = reader->wantedToWrite;
    reader->wantedToWrite = false;
    {
        std::lock_guard lock(readersMutex_);
        idleReaders_.push_back(reader);
    }
    // A refused write drops the work's exception. The work is then run again from its start on the
    // writer, so whatever it did before the refused statement happens a second time.
    if (!wantedToWrite) {
        if (failure) std::rethrow_exception(failure);
        return;
    }
    {
        std::unique_lock lock(writersMutex_);
        // Remembered for the rest of the store's life: later calls of this kind skip the reader.
        writers_.insert(kind);
    }
    runWriting(work);
}

// Goes through db(), so inside run() it reaches the current connection. SQLite's error text is
// freed before the throw.
void ServiceStore::exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db(), sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "?";
        sqlite3_free(err);
        throw std::runtime_error("sqlite: " + msg);
    }
}

// db() is not const, hence the casts. Both values belong to the connection current on this thread.
std::int64_t ServiceStore::lastInsertId() const { return sqlite3_last_insert_rowid(const_cast<ServiceStore*>(this)->db()); }
int ServiceStore::changes() const { return sqlite3_changes(const_cast<ServiceStore*>(this)->db()); }
// Like exec, but on the connection passed in rather than the current one.
void execScript(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string msg = err ? err : "unknown error";
        sqlite3_free(err);
        throw std::runtime_error("sqlite: " + msg);
    }
}

// IMMEDIATE takes the write lock at the start. A failing COMMIT throws inside the try, so it too
// is followed by a ROLLBACK, and the exception is rethrown.
void inTransaction(sqlite3* db, const std::function<void()>& work) {
    execScript(db, "BEGIN IMMEDIATE");
    try {
        work();
        execScript(db, "COMMIT");
    } catch (...) {
        execScript(db, "ROLLBACK");
        throw;
    }
}

// Through Stmt, so that inside run() they are compiled once per connection.
void ServiceStore::begin() { Stmt(db(), "BEGIN IMMEDIATE").run(); }
void ServiceStore::commit() { Stmt(db(), "COMMIT").run(); }
void ServiceStore::rollback() { Stmt(db(), "ROLLBACK").run(); }

// IF NOT EXISTS lets an existing file be opened again with its data kept.
void ServiceStore::createSchema() {
    exec(R"SQL(
CREATE TABLE IF NOT EXISTS stores (
  id INTEGER PRIMARY KEY, storeName TEXT NOT NULL, WeixinNum TEXT NOT NULL DEFAULT '',
  themeId INTEGER NOT NULL DEFAULT 1, sales INTEGER NOT NULL DEFAULT 0, moneyCount TEXT NOT NULL DEFAULT '0.00');
CREATE TABLE IF NOT EXISTS accounts (
  id INTEGER PRIMARY KEY, username TEXT NOT NULL UNIQUE, password_md5 TEXT NOT NULL,
  store_id INTEGER REFERENCES stores(id), xg_token TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS sessions (
  token TEXT PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id), state INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS categories (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, sortId INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS products (
  id INTEGER PRIMARY KEY, name TEXT NOT NULL, description TEXT NOT NULL, price TEXT NOT NULL,
  marketprice TEXT NOT NULL, rebates REAL NOT NULL, stock INTEGER NOT NULL, sales INTEGER NOT NULL,
  category_id INTEGER NOT NULL REFERENCES categories(id), special INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS store_products (
  store_id INTEGER NOT NULL REFERENCES stores(id), product_id INTEGER NOT NULL REFERENCES products(id),
  addedTime TEXT NOT NULL, PRIMARY KEY (store_id, product_id));
CREATE TABLE IF NOT EXISTS activities (
  id INTEGER PRIMARY KEY, activityName TEXT NOT NULL, productId INTEGER NOT NULL REFERENCES products(id));
CREATE TABLE IF NOT EXISTS orders (
  id INTEGER PRIMARY KEY, store_id INTEGER NOT NULL REFERENCES stores(id), orderCode TEXT NOT NULL,
  consignee TEXT NOT NULL, phoneNumber TEXT NOT NULL, buyerRemark TEXT NOT NULL, deliveryAddress TEXT NOT NULL,
  shippingRates TEXT NOT NULL, ordersOffers TEXT NOT NULL, profit TEXT NOT NULL, Integral INTEGER NOT NULL,
  orderedTime TEXT NOT NULL, paymentTime TEXT NOT NULL, status TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS order_items (
  order_id INTEGER NOT NULL REFERENCES orders(id), product_id INTEGER NOT NULL REFERENCES products(id),
  quantity INTEGER NOT NULL, price TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS push_messages (
  id INTEGER PRIMARY KEY, account_id INTEGER NOT NULL REFERENCES accounts(id), kind TEXT NOT NULL,
  orderid TEXT NOT NULL, productid TEXT NOT NULL, read INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS integral_options (
  id INTEGER PRIMARY KEY, description TEXT NOT NULL, integral INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS profit_months (
  account_id INTEGER NOT NULL REFERENCES accounts(id), month TEXT NOT NULL, monthProfit TEXT NOT NULL,
  PRIMARY KEY (account_id, month));
CREATE TABLE IF NOT EXISTS bank_cards (
  account_id INTEGER PRIMARY KEY REFERENCES accounts(id), masterName TEXT NOT NULL, bankname TEXT NOT NULL,
  bankaccount TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sms_codes (
  id INTEGER PRIMARY KEY, mobile TEXT NOT NULL, code TEXT NOT NULL);
)SQL");
    createAccountSchema(db_);
}

namespace {

const char* kCategoryNames[] = {"围巾", "披肩", "丝巾", "手套", "帽子"};
const char* kStyles[] = {"经典格纹", "纯色羊绒", "复古印花", "轻薄真丝", "粗针编织", "流苏", "双面", "渐变"};

}  // namespace

// Seeds only when there is no account, so a file holding any account is never seeded again. The
// whole seed runs in one transaction, and any throw rolls all of it back.
void ServiceStore::seedIfEmpty(const std::string& demoUser, const std::string& demoPassword) {
    {
        Stmt count(db_, "SELECT count(*) FROM accounts");
        count.step();
        if (count.i64(0) > 0) return;
    }
    begin();
    try {
        {
            Stmt s(db_, "INSERT INTO stores (id, storeName, WeixinNum, themeId, sales, moneyCount) VALUES (?,?,?,?,?,?)");
            s.binds(kDemoStoreId, std::string("小梅的围巾铺"), std::string("plumet_xiaomei"), 1, 168, std::string("21588.00")).run();
            const char* others[] = {"暖冬小屋", "丝语", "北城衣橱", "阿兰的店", "织梦坊", "围城",
                                    "晴天小铺", "布艺人家", "云裳", "冬日私语", "小鹿精品"};
            int i = 0;
            for (const char* name : others) {
                s.reset();
                // i = 0 gives id 21, sales 300 and "36000.00"; i = 10 gives id 31, sales 30 and
                // "5000.00".
                s.binds(static_cast<std::int64_t>(21 + i), std::string(name), std::string(""), 1,
                        300 - 27 * i, moneyText(36000 - 3100.0 * i)).run();
                ++i;
            }
        }
        Stmt(db_, "INSERT INTO accounts (username, password_md5, store_id) VALUES (?,?,?)")
            .binds(demoUser, MD5Hex(demoPassword), kDemoStoreId)
            .run();
        // The rowid of the account inserted just before, on the same connection: db() is db_
        // during construction.
        const std::int64_t account = lastInsertId();
        {
            Stmt s(db_, "INSERT INTO categories (id, name, sortId) VALUES (?,?,?)");
            for (int c = 0; c < 5; ++c) {
                s.reset();
                s.binds(c + 1, std::string(kCategoryNames[c]), c + 1).run();
            }
        }
        {
            Stmt s(db_,
                   "INSERT INTO products (id, name, description, price, marketprice, rebates, stock, sales, "
                   "category_id, special) VALUES (?,?,?,?,?,?,?,?,?,?)");
            for (int id = 1; id <= kDemoProducts; ++id) {
                // For id 1: category index 0, style index 3, price 58 + 37 = 95, so "95.00" and a
                // market price of "123.50"; rebates 7.5, stock 13, sales 29. Every fourth id is
                // marked special.
                const int cat = (id - 1) % 5;
                char name[96];
                std::snprintf(name, sizeof name, "%s%s %02d", kStyles[(id * 3) % 8], kCategoryNames[cat], id);
                char desc[160];
                std::snprintf(desc, sizeof desc, "第%d号%s，柔软亲肤，秋冬百搭。", id, kCategoryNames[cat]);
                const double price = 58 + (id * 37) % 300;
                s.reset();
                s.binds(static_cast<std::int64_t>(id), std::string(name), std::string(desc), moneyText(price),
                        moneyText(price * 1.3), 5.0 + (id % 8) * 2.5, (id * 13) % 50, (id * 29) % 200, cat + 1,
                        id % 4 == 0 ? 1 : 0)
                    .run();
            }
        }
        {
            Stmt s(db_, "INSERT INTO store_products (store_id, product_id, addedTime) VALUES (?,?,?)");
            for (int id = 1; id <= kDemoStoreProducts; ++id) {
                char when[32];
                // Day 1 + id % 28, hour 8 + id % 12, minute id % 60; for id 1 that is day 02,
                // 09:01.
                std::snprintf(when, sizeof when, "2014-11-%02d %02d:%02d:00", 1 + id % 28, 8 + id % 12, id % 60);
                s.reset();
                s.binds(kDemoStoreId, static_cast<std::int64_t>(id), std::string(when)).run();
            }
        }
        {
            Stmt s(db_, "INSERT INTO activities (id, activityName, productId) VALUES (?,?,?)");
            const char* names[kDemoActivities] = {"冬季围巾节", "真丝丝巾限时特惠", "新品披肩上市",
                                                  "手套买一送一", "帽子满减", "羊绒围巾会员日",
                                                  "春季丝巾预售", "披肩搭配课", "年末清仓"};
            const std::int64_t products[kDemoActivities] = {50, 55, 60, 14, 25, 31, 8, 42, 63};
            for (int a = 0; a < kDemoActivities; ++a) {
                s.reset();
                s.binds(a + 1, std::string(names[a]), products[a]).run();
            }
        }
        {
            Stmt o(db_,
                   "INSERT INTO orders (id, store_id, orderCode, consignee, phoneNumber, buyerRemark, deliveryAddress, "
                   "shippingRates, ordersOffers, profit, Integral, orderedTime, paymentTime, status) "
                   "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
            o.binds(1001, kDemoStoreId, std::string("PL20141105001"), std::string("王小明"), std::string("13912345678"),
                    std::string("请尽快发货"), std::string("上海市静安区南京西路100号"), std::string("10.00"),
                    std::string("5.00"), std::string("23.60"), 12, std::string("2014-11-05 10:21:33"),
                    std::string("2014-11-05 10:25:02"), std::string("hadpay"))
                .run();
            o.reset();
            o.binds(1002, kDemoStoreId, std::string("PL20141106002"), std::string("李娜"), std::string("13698765432"),
                    std::string(""), std::string("北京市朝阳区建国路88号"), std::string("0.00"), std::string("0.00"),
                    std::string("11.20"), 0, std::string("2014-11-06 18:02:11"), std::string(""),
                    std::string("nopay"))
                .run();
            o.reset();
            o.binds(1003, kDemoStoreId, std::string("PL20141108003"), std::string("赵蕾"), std::string("13566668888"),
                    std::string("颜色不合适"), std::string("杭州市西湖区文三路20号"), std::string("10.00"),
                    std::string("0.00"), std::string("15.80"), 8, std::string("2014-11-08 09:12:45"),
                    std::string("2014-11-08 09:15:00"), std::string("refund"))
                .run();
            // The price is copied from the product row at insert time. The bind order is order id,
            // quantity, then product id, so (1001, 1, 3) adds one of product 3. A product id that
            // does not exist inserts nothing.
            Stmt it(db_, "INSERT INTO order_items (order_id, product_id, quantity, price) "
                         "SELECT ?, id, ?, price FROM products WHERE id = ?");
            it.binds(1001, 1, 3).run();
            it.reset();
            it.binds(1001, 2, 7).run();
            it.reset();
            it.binds(1002, 1, 12).run();
            it.reset();
            it.binds(1003, 1, 21).run();
        }
        {
            Stmt p(db_, "INSERT INTO push_messages (account_id, kind, orderid, productid) VALUES (?,?,?,?)");
            p.binds(account, std::string("hadpay"), std::string("1001"), std::string("")).run();
            p.reset();
            p.binds(account, std::string("prodetail"), std::string(""), std::string("7")).run();
        }
        {
            Stmt s(db_, "INSERT INTO integral_options (id, description, integral) VALUES (?,?,?)");
            const int pct[] = {10, 20, 30};
            for (int i = 0; i < 3; ++i) {
                s.reset();
                // The description carries the same percentage that is stored as the integral
                // value, for 10, 20 and 30.
                s.binds(i + 1, "返利的" + std::to_string(pct[i]) + "%赠送积分", pct[i]).run();
            }
        }
        {
            Stmt s(db_, "INSERT INTO profit_months (account_id, month, monthProfit) VALUES (?,?,?)");
            const char* months[][2] = {{"2014-09", "356.20"}, {"2014-10", "512.80"}, {"2014-11", "208.40"}};
            for (auto& m : months) {
                s.reset();
                s.binds(account, std::string(m[0]), std::string(m[1])).run();
            }
        }
        Stmt(db_, "INSERT INTO bank_cards (account_id, masterName, bankname, bankaccount) VALUES (?,?,?,?)")
            .binds(account, std::string("张小梅"), std::string("中国工商银行 上海静安支行"),
                   std::string("6222020200112233445"))
            .run();
        commit();
    } catch (...) {
        rollback();
        throw;
    }
}

// The token is the sessions primary key, so a repeated value would make the insert throw rather
// than share a session.
std::string ServiceStore::issueToken(std::int64_t accountId) {
    std::string token = randomHex(16);
    Stmt(db(), "INSERT INTO sessions (token, account_id, state) VALUES (?,?,?)")
        .binds(token, accountId, static_cast<int>(TokenState::Live))
        .run();
    return token;
}

// An empty token and one with no row both give Unknown. accountId is written only when a row is
// found; the stored integer is cast back to TokenState unchecked.
TokenState ServiceStore::tokenState(const std::string& token, std::int64_t* accountId) {
    if (token.empty()) return TokenState::Unknown;
    Stmt s(db(), "SELECT state, account_id FROM sessions WHERE token = ?");
    s.bind(1, token);
    if (!s.step()) return TokenState::Unknown;
    if (accountId) *accountId = s.i64(1);
    return static_cast<TokenState>(s.i64(0));
}

void ServiceStore::setTokenState(const std::string& token, TokenState state) {
    Stmt(db(), "UPDATE sessions SET state = ? WHERE token = ?").binds(static_cast<int>(state), token).run();
}

// A set clock wins, floored toward negative infinity: 12.9 gives 12, and -0.5 gives -1.
std::int64_t ServiceStore::nowSeconds() const {
    if (clock) return static_cast<std::int64_t>(std::floor(clock()));
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Returns 0 both for a missing account and for one whose store_id is NULL.
std::int64_t ServiceStore::storeOfAccount(std::int64_t accountId) {
    Stmt s(db(), "SELECT store_id FROM accounts WHERE id = ?");
    s.bind(1, accountId);
    if (!s.step() || s.isNull(0)) return 0;
    return s.i64(0);
}

}  // namespace plumet::service
