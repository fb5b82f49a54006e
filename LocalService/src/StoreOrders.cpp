/*
 * Creates the customer, payer and sent-message tables and, once, seeds the demo store with six
 * customers, 34 new orders with their item lines, and a payer for every order of that store.
 * Seeding runs in one transaction, and only while customers is empty and the demo store exists.
 * Orders and their items are written first. Payers are then attached by reading back all of the
 * store's orders in id order, so orders that were there before the seeding get payers too. It also
 * returns the last text message sent to a number, under the store's mutex.
 */
#include "StoreOrders.h"

#include "LocalService/LocalService.h"
#include "Store.h"

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace plumet::service {
namespace {

struct Customer {
    const char* consignee;
    const char* phone;
    const char* address;
    const char* remark;
};
// The first three are the recipients of the orders the base data already holds.
constexpr std::array<Customer, 6> kCustomers{{
    {"王小明", "13912345678", "上海市静安区南京西路100号", "请尽快发货"},
    {"李娜", "13698765432", "北京市朝阳区建国路88号", ""},
    {"赵蕾", "13566668888", "杭州市西湖区文三路20号", "颜色不合适"},
    {"陈晨", "13761234567", "南京市鼓楼区中山路8号海悦大厦1205室", "周末送货"},
    {"刘洋", "15012345678", "广州市天河区体育西路66号", ""},
    {"周婷", "18623456789", "成都市锦江区春熙路12号", "包装精美一些"},
}};

struct Payer {
    const char* name;
    const char* phone;
};
// Whoever pays is often not the recipient.
constexpr std::array<Payer, 4> kPayers{{
    {"王建国", "13800001111"},
    {"张丽", "13900002222"},
    {"孙浩", "13700003333"},
    {"吴敏", "13600004444"},
}};

// The new orders take ids 1004 through 1037.
constexpr std::int64_t kFirstNewOrder = 1004;
// Seeded orders with n from 0 to 26 are "nopay" and get an empty payment time.
constexpr int kUnpaidOrders = 27;   // besides order 1002
// After the unpaid ones: two paid, three shipped, two completed.
constexpr const char* kLaterStatus[] = {"hadpay", "hadpay", "shipped", "shipped", "shipped", "closed", "closed"};

// The path ends with the order code, e.g. "?info=PL20141109004" for order 1004.
std::string payUrl(const std::string& orderCode) {
    // The web host is filled in when the order is read.
    return "/api/payment/weixing/index.aspx?info=" + orderCode;
}

void seed(sqlite3* db) {
    {
        Stmt s(db, "INSERT INTO customers (id, store_id, consignee, phoneNumber, deliveryAddress, buyerRemark) "
                   "VALUES (?,?,?,?,?,?)");
        for (size_t i = 0; i < kCustomers.size(); ++i) {
            s.reset();
            s.binds(static_cast<std::int64_t>(i + 1), kDemoStoreId, std::string(kCustomers[i].consignee),
                    std::string(kCustomers[i].phone), std::string(kCustomers[i].address),
                    std::string(kCustomers[i].remark))
                .run();
        }
    }
    Stmt order(db,
               "INSERT INTO orders (id, store_id, orderCode, consignee, phoneNumber, buyerRemark, deliveryAddress, "
               "shippingRates, ordersOffers, profit, Integral, orderedTime, paymentTime, status) "
               "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // The price is copied from products at seeding time. When the product id is missing, the
    // SELECT yields no row and no line is inserted.
    Stmt item(db, "INSERT INTO order_items (order_id, product_id, quantity, price) "
                  "SELECT ?, id, ?, price FROM products WHERE id = ?");
    // 27 unpaid orders plus the 7 later statuses make 34 orders.
    const int newOrders = kUnpaidOrders + static_cast<int>(std::size(kLaterStatus));
    for (int n = 0; n < newOrders; ++n) {
        const std::int64_t id = kFirstNewOrder + n;
        // Customers cycle with n: orders 1004 and 1010 both go to the first customer.
        const Customer& c = kCustomers[static_cast<size_t>(n) % kCustomers.size()];
        const bool unpaid = n < kUnpaidOrders;
        // For n from 27 to 33 the status comes from kLaterStatus[0..6]. Orders 1031 and 1032 are
        // hadpay, 1033 to 1035 are shipped, and 1036 and 1037 are closed.
        const std::string status = unpaid ? "nopay" : kLaterStatus[n - kUnpaidOrders];
        char code[24], ordered[24], paid[24], profit[16];
        // The day is 9 + n%20 and the tail is the id's last three digits. So n=0 (id 1004) gives
        // "PL20141109004" and n=20 (id 1024) gives "PL20141109024".
        std::snprintf(code, sizeof code, "PL201411%02d%03d", 9 + n % 20, static_cast<int>(id % 1000));
        // Shifting n by 9 spreads the dates over 30-day months. n=0 gives 2014-11-10 09:00:00,
        // n=20 gives 2014-11-30 17:20:00, and n=21 rolls over to 2014-12-01 18:27:00.
        std::snprintf(ordered, sizeof ordered, "2014-%02d-%02d %02d:%02d:00", 11 + (n + 9) / 30, 1 + (n + 9) % 30,
                      9 + n % 12, (n * 7) % 60);
        // The first 13 characters of the ordered time keep the date and hour, and new minutes with
        // 30 seconds are added. For n=0 that is "2014-11-10 09:03:30", which only paid orders
        // store.
        std::snprintf(paid, sizeof paid, "%.13s:%02d:30", ordered, (n * 7 + 3) % 60);
        // n=0 gives "5.00" and n=1 gives "6.13".
        std::snprintf(profit, sizeof profit, "%d.%02d", 5 + n % 17, (n * 13) % 100);
        order.reset();
        // Shipping is 0.00 on every third order, the offer is 5.00 on every fifth, and Integral
        // runs from 4 to 12.
        order.binds(id, kDemoStoreId, std::string(code), std::string(c.consignee), std::string(c.phone),
                    std::string(c.remark), std::string(c.address), std::string(n % 3 == 0 ? "0.00" : "10.00"),
                    std::string(n % 5 == 0 ? "5.00" : "0.00"), std::string(profit), 4 + n % 9, std::string(ordered),
                    std::string(unpaid ? "" : paid), status)
            .run();
        // Each order gets one to three lines, with product ids 1 to 4 and quantities 3 to 42. For
        // n=0 and l=0 that is product 1 with quantity 3.
        const int lines = 1 + n % 3;
        for (int l = 0; l < lines; ++l) {
            item.reset();
            item.binds(id, 1 + (n + l) % 4, static_cast<std::int64_t>(3 + (n * 5 + l * 11) % 40)).run();
        }
    }
    // Every order of the demo store gets its payer and its customer.
    Stmt orders(db, "SELECT id, orderCode, consignee FROM orders WHERE store_id = ? ORDER BY id");
    orders.bind(1, kDemoStoreId);
    Stmt payer(db, "INSERT INTO order_payers (order_id, customer_id, contactname, telphone, payurl) VALUES (?,?,?,?,?)");
    // n counts every order of the store in id order, older ones included, so the four payers cycle
    // starting from the lowest id.
    for (int n = 0; orders.step(); ++n) {
        std::int64_t customer = 0;
        // The customer is matched by consignee name and stays 0 when no name matches.
        for (size_t i = 0; i < kCustomers.size(); ++i)
            if (orders.text(2) == kCustomers[i].consignee) customer = static_cast<std::int64_t>(i + 1);
        const Payer& p = kPayers[static_cast<size_t>(n) % kPayers.size()];
        payer.reset();
        payer.binds(orders.i64(0), customer, std::string(p.name), std::string(p.phone), payUrl(orders.text(1))).run();
    }
}

}  // namespace

void prepareOrderTables(sqlite3* db) {
    execScript(db, R"SQL(
CREATE TABLE IF NOT EXISTS customers (
  id INTEGER PRIMARY KEY, store_id INTEGER NOT NULL REFERENCES stores(id), consignee TEXT NOT NULL,
  phoneNumber TEXT NOT NULL, deliveryAddress TEXT NOT NULL, buyerRemark TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS order_payers (
  order_id INTEGER PRIMARY KEY REFERENCES orders(id), customer_id INTEGER NOT NULL, contactname TEXT NOT NULL,
  telphone TEXT NOT NULL, payurl TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS sent_messages (
  id INTEGER PRIMARY KEY, mobile TEXT NOT NULL, content TEXT NOT NULL);
)SQL");
    {
        Stmt s(db, "SELECT (SELECT count(*) FROM customers), (SELECT count(*) FROM stores WHERE id = ?)");
        s.bind(1, kDemoStoreId);
        s.step();
        // Returns when customers already has rows or the demo store is absent.
        if (s.i64(0) > 0 || s.i64(1) == 0) return;
    }
    inTransaction(db, [db] { seed(db); });
}

// The texts the service sent, for tests, as the sign-up codes are.
std::optional<std::string> LocalService::lastSentMessage(const std::string& mobile) const {
    // The lock is taken because the database connection is shared across callers.
    std::lock_guard lock(store_->mutex());
    Stmt s(store_->db(), "SELECT content FROM sent_messages WHERE mobile = ? ORDER BY id DESC LIMIT 1");
    s.bind(1, mobile);
    // Returns nullopt when nothing was ever sent to that number.
    if (!s.step()) return std::nullopt;
    return s.text(0);
}

}  // namespace plumet::service
