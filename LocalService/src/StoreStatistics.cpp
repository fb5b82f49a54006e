/*
 * Creates the daily-record, branch-sales, rebate-balance and rebate-detail tables, and seeds them
 * once in one transaction when org_sales is empty and the demo store exists. Seeding writes one
 * baseline row for the demo store and 18 branch rows. It then walks profit_months by account and
 * month: each month's monthProfit is added to the account's balance, and an account's first three
 * months get 27, 20 and 3 generated entries. One counter n runs across all accounts and months and
 * rotates the entries' profit, order, description and status.
 */
#include "StoreStatistics.h"

#include "Store.h"

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace plumet::service {
namespace {

constexpr std::array<const char*, 18> kBranches{
    "上海分公司", "北京分公司", "广州分公司", "深圳分公司", "杭州分公司", "南京分公司",
    "成都分公司", "武汉分公司", "西安分公司", "重庆分公司", "天津分公司", "苏州分公司",
    "长沙分公司", "郑州分公司", "青岛分公司", "厦门分公司", "沈阳分公司", "昆明分公司"};

// Entries of the demo account's months, oldest month first.
constexpr std::array<int, 3> kEntriesPerMonth{27, 20, 3};
// Entry statuses cycle with n: n=0 gives 0 and n=4 gives 5.
constexpr std::array<int, 5> kEntryStatus{0, 1, 2, 3, 5};
constexpr std::array<const char*, 4> kDescriptions{"订单返利", "新客首单返利", "活动加成返利", "退款扣回"};

void seed(sqlite3* db) {
    {
        Stmt s(db, "INSERT INTO daily_records (store_id, orders_base, turnover_base, visits_base) VALUES (?,?,?,?)");
        s.binds(kDemoStoreId, 6, 820.0, 40).run();
    }
    {
        Stmt s(db, "INSERT INTO org_sales (jgid, DisplayName, orgMoneyCount) VALUES (?,?,?)");
        for (size_t i = 0; i < kBranches.size(); ++i) {
            char amount[32];
            // i=0 gives 986000.00. i=1 gives 986000 − 48000 − 1234.5 = 936765.50. i=3 gives 986000
            // − 144000 − 2×1234.5 = 839531.00.
            std::snprintf(amount, sizeof amount, "%.2f", 986000.0 - 48000.0 * static_cast<double>(i) - 1234.5 * static_cast<double>(i * i % 7));
            s.reset();
            // 7 and 18 share no factor, so (i*7)%18 takes each value 0 to 17 once. The jgid
            // primary keys JG1001 to JG1018 therefore never collide: i=1 gives JG1008 and i=3
            // gives JG1004.
            s.binds("JG" + std::to_string(1001 + (i * 7) % 18), std::string(kBranches[i]), std::string(amount)).run();
        }
    }
    Stmt months(db, "SELECT account_id, month, monthProfit FROM profit_months ORDER BY account_id, month");
    // The demo store's order ids, which entries cite in rotation. When there are none, entries
    // cite order 0.
    std::vector<std::int64_t> orders;
    {
        Stmt o(db, "SELECT id FROM orders WHERE store_id = ? ORDER BY id");
        o.bind(1, kDemoStoreId);
        while (o.step()) orders.push_back(o.i64(0));
    }
    Stmt entry(db, "INSERT INTO profit_details (account_id, month, seq, profit, order_id, description, addTime, status) "
                   "VALUES (?,?,?,?,?,?,?,?)");
    // INSERT OR IGNORE creates an account's balance at 0 once and keeps any existing row.
    Stmt balance(db, "INSERT OR IGNORE INTO profit_balance (account_id, balance) VALUES (?, 0)");
    // The cast makes the text monthProfit add as a number.
    Stmt add(db, "UPDATE profit_balance SET balance = balance + CAST(? AS REAL) WHERE account_id = ?");
    std::int64_t account = -1;
    size_t index = 0;
    int n = 0;
    while (months.step()) {
        // Rows arrive grouped by account, so a new account id restarts the month index and ensures
        // its balance row.
        if (months.i64(0) != account) {
            account = months.i64(0);
            index = 0;
            balance.reset();
            balance.bind(1, account).run();
        }
        add.reset();
        add.binds(months.text(2), account).run();
        // Months after the third still add to the balance but get no entries.
        const int count = index < kEntriesPerMonth.size() ? kEntriesPerMonth[index] : 0;
        ++index;
        const std::string month = months.text(1);
        for (int e = 0; e < count; ++e, ++n) {
            char profit[16], when[32];
            // n=0 gives "3.00" and n=1 gives "10.37".
            std::snprintf(profit, sizeof profit, "%d.%02d", 3 + (n * 7) % 40, (n * 37) % 100);
            // The day, hour and time are appended to the month text. e=0 gives "-01 08:00:00" and
            // e=1 gives "-02 09:11:29".
            std::snprintf(when, sizeof when, "%s-%02d %02d:%02d:%02d", month.c_str(), 1 + e % 28, 8 + e % 13,
                          (e * 11) % 60, (e * 29) % 60);
            entry.reset();
            // seq restarts at 1 for each month, which keeps the (account_id, month, seq) key
            // unique.
            entry.binds(account, month, e + 1, std::string(profit),
                        orders.empty() ? std::int64_t{0} : orders[static_cast<size_t>(n) % orders.size()],
                        std::string(kDescriptions[static_cast<size_t>(n) % kDescriptions.size()]), std::string(when),
                        kEntryStatus[static_cast<size_t>(n) % kEntryStatus.size()])
                .run();
        }
    }
}

}  // namespace

void prepareStatisticsTables(sqlite3* db) {
    execScript(db, R"SQL(
CREATE TABLE IF NOT EXISTS daily_records (
  store_id INTEGER PRIMARY KEY REFERENCES stores(id), orders_base INTEGER NOT NULL, turnover_base REAL NOT NULL,
  visits_base INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS org_sales (
  jgid TEXT PRIMARY KEY, DisplayName TEXT NOT NULL, orgMoneyCount TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS profit_balance (
  account_id INTEGER PRIMARY KEY REFERENCES accounts(id), balance REAL NOT NULL);
CREATE TABLE IF NOT EXISTS profit_details (
  account_id INTEGER NOT NULL REFERENCES accounts(id), month TEXT NOT NULL, seq INTEGER NOT NULL,
  profit TEXT NOT NULL, order_id INTEGER NOT NULL, description TEXT NOT NULL, addTime TEXT NOT NULL,
  status INTEGER NOT NULL, PRIMARY KEY (account_id, month, seq));
)SQL");
    {
        Stmt s(db, "SELECT (SELECT count(*) FROM org_sales), (SELECT count(*) FROM stores WHERE id = ?)");
        s.bind(1, kDemoStoreId);
        s.step();
        // Returns when branch sales already exist or the demo store is absent.
        if (s.i64(0) > 0 || s.i64(1) == 0) return;
    }
    inTransaction(db, [db] { seed(db); });
}

}  // namespace plumet::service
