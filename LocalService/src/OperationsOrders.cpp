// Orders and customers: the order list by status, deleting an order, the payment reminder's text
// message, the customer list and one customer with the totals of its orders.
#include "Operations.h"

#include <cctype>

namespace plumet::service {
namespace {

constexpr int kOrderPageSize = 20;

// Status of an order by the list's orderStatus 1 to 5.
constexpr const char* kStatusOfList[] = {"nopay", "hadpay", "shipped", "closed", "refund"};

// A parameter as text; a number keeps its digits.
std::string textParam(const Json& params, const char* key) {
    // A non-integer number such as 1.5, a boolean or an object yields empty text, which callers
    // handle the same way as an absent key.
    auto it = params.find(key);
    if (it == params.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return it->dump();
    return {};
}

// Accepts only ASCII digits, with no sign. Leading zeros are allowed, so "007" gives 7. The limit
// of 18 characters keeps v*10 + digit within int64. "0" and "000" return false, yet still write 0
// into out.
bool positiveId(const std::string& text, std::int64_t& out) {
    if (text.empty() || text.size() > 18) return false;
    std::int64_t v = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return v > 0;
}

// Every order and customer query filters on this store id, so an account only sees its own store's
// rows.
std::int64_t storeOf(OpContext& ctx) { return ctx.store.storeOfAccount(ctx.account); }

Json getOrderList(OpContext& ctx) {
    std::int64_t status = 0, page = 1;
    // The check status > 5 keeps the lookup kStatusOfList[status - 1] in range. For example,
    // orderStatus 3 selects "shipped".
    if (!positiveId(textParam(ctx.params, "orderStatus"), status) || status > 5) return serviceResult(202, "参数错误");
    const std::string pageText = textParam(ctx.params, "pageindex");
    // A missing pageindex means page 1; one that is present but zero or not all digits is refused.
    if (!pageText.empty() && !positiveId(pageText, page)) return serviceResult(202, "参数错误");
    // The row shows the order's first product.
    Stmt s(ctx.store.db(),
           "SELECT o.id, o.consignee, o.phoneNumber, o.deliveryAddress, o.orderedTime, p.id, p.name, i.price, "
           "i.quantity, op.telphone, op.contactname, op.payurl FROM orders o "
           "LEFT JOIN order_payers op ON op.order_id = o.id "
           "LEFT JOIN order_items i ON i.rowid = (SELECT min(rowid) FROM order_items WHERE order_id = o.id) "
           "LEFT JOIN products p ON p.id = i.product_id "
           "WHERE o.store_id = ? AND o.status = ? ORDER BY o.orderedTime DESC, o.id DESC LIMIT ? OFFSET ?");
    // The binds run in placeholder order: store, status text, page size, then the offset for the
    // page.
    s.binds(storeOf(ctx), std::string(kStatusOfList[status - 1]), kOrderPageSize, pageOffset(page, kOrderPageSize));
    Json rows = Json::array();
    // The LEFT JOINs keep an order that has no payer or no items. Its missing columns become empty
    // strings through the isNull checks, and the first product is the item with the lowest rowid.
    while (s.step()) {
        rows.push_back(Json{{"id", s.i64(0)},
                            {"consignee", s.text(1)},
                            {"phoneNumber", s.text(2)},
                            {"deliveryAddress", s.text(3)},
                            {"addtime", s.text(4)},
                            {"productImage", s.isNull(5) ? std::string() : productImageUrl(ctx.webHost, s.i64(5))},
                            {"product", s.text(6)},
                            {"productPrice", s.text(7)},
                            {"quantity", s.isNull(8) ? std::string() : std::to_string(s.i64(8))},
                            {"telphone", s.text(9)},
                            {"contactname", s.text(10)},
                            {"payurl", s.isNull(11) ? std::string() : ctx.webHost + s.text(11)}});
    }
    return serviceResult(200, rows.empty() ? "暂无订单" : "成功", Json{{"orderList", rows}});
}

Json deleteOrder(OpContext& ctx) {
    std::int64_t id = 0;
    // A malformed id gets the same "not found" reply as an id that does not exist.
    if (!positiveId(textParam(ctx.params, "orderId"), id)) return serviceResult(202, "订单不存在");
    {
        Stmt own(ctx.store.db(), "SELECT 1 FROM orders WHERE id = ? AND store_id = ?");
        own.binds(id, storeOf(ctx));
        // Another store's order is reported as not existing, so its id cannot be deleted from
        // here.
        if (!own.step()) return serviceResult(202, "订单不存在");
    }
    // Child rows go first, then the order, all inside one transaction. Any exception rolls back
    // and rethrows, so a half-deleted order is never committed.
    ctx.store.begin();
    try {
        Stmt(ctx.store.db(), "DELETE FROM order_items WHERE order_id = ?").bind(1, id).run();
        Stmt(ctx.store.db(), "DELETE FROM order_payers WHERE order_id = ?").bind(1, id).run();
        Stmt(ctx.store.db(), "DELETE FROM orders WHERE id = ?").bind(1, id).run();
        ctx.store.commit();
    } catch (...) {
        ctx.store.rollback();
        throw;
    }
    return serviceResult(200, "删除成功");
}

// A mainland mobile number: eleven digits beginning with 1.
bool mobileNumber(const std::string& text) {
    // Exactly eleven characters, all ASCII digits, the first being '1'. Ten or twelve digits, or a
    // leading 2, are refused.
    if (text.size() != 11 || text[0] != '1') return false;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

Json sendMsg(OpContext& ctx) {
    const std::string mobile = textParam(ctx.params, "mobinum");
    const std::string content = textParam(ctx.params, "content");
    if (!mobileNumber(mobile)) return serviceResult(202, "手机号码不正确");
    // Content that is empty or made only of spaces, tabs, CR and LF is refused before the length
    // check.
    if (content.find_first_not_of(" \t\r\n") == std::string::npos) return serviceResult(202, "短信内容不能为空");
    constexpr std::size_t kMessageUnits = 500;
    // Any refusal that overBound produces for content above 500 units is returned unchanged, and
    // nothing is stored.
    if (auto refused = overBound(content, kMessageUnits, "短信内容")) return *refused;
    // The success reply follows only this insert into sent_messages.
    Stmt(ctx.store.db(), "INSERT INTO sent_messages (mobile, content) VALUES (?,?)").binds(mobile, content).run();
    return serviceResult(200, "短信发送成功");
}

Json getCustomerList(OpContext& ctx) {
    // Customers come from the orders: one without any order left is not listed.
    Stmt s(ctx.store.db(),
           "SELECT c.id, c.consignee, c.phoneNumber, c.deliveryAddress FROM customers c WHERE c.store_id = ?1 AND "
           "EXISTS (SELECT 1 FROM order_payers op JOIN orders o ON o.id = op.order_id "
           "WHERE op.customer_id = c.id AND o.store_id = ?1) ORDER BY c.id");
    // The single bind fills ?1, which the query uses twice: for the customer's store and for the
    // order's store.
    s.bind(1, storeOf(ctx));
    Json rows = Json::array();
    while (s.step())
        rows.push_back(Json{{"id", std::to_string(s.i64(0))},
                            {"consignee", s.text(1)},
                            {"phoneNumber", s.text(2)},
                            {"deliveryAddress", s.text(3)}});
    return serviceResult(200, rows.empty() ? "暂无客户" : "成功", Json{{"customer", rows}});
}

Json getCustomer(OpContext& ctx) {
    std::int64_t id = 0;
    if (!positiveId(textParam(ctx.params, "customerid"), id)) return serviceResult(202, "客户不存在");
    const std::int64_t storeId = storeOf(ctx);
    Stmt c(ctx.store.db(),
           "SELECT consignee, phoneNumber, deliveryAddress, buyerRemark FROM customers WHERE id = ? AND store_id = ?");
    c.binds(id, storeId);
    // The customer must belong to the caller's store; otherwise the reply is "not found".
    if (!c.step()) return serviceResult(202, "客户不存在");
    // An order's total as the order detail gives it: its lines, plus shipping, less the discount.
    Stmt t(ctx.store.db(),
           "SELECT count(*), coalesce(sum(CAST(o.shippingRates AS REAL) - CAST(o.ordersOffers AS REAL) + "
           "(SELECT coalesce(sum(CAST(i.price AS REAL) * i.quantity), 0) FROM order_items i WHERE i.order_id = o.id)), 0) "
           "FROM orders o JOIN order_payers op ON op.order_id = o.id WHERE op.customer_id = ? AND o.store_id = ?");
    t.binds(id, storeId);
    // An aggregate query always yields one row. With no orders, count is 0 and the coalesce turns
    // the missing sum into 0. Example: one order with items 2×10.00, shipping 5.00 and discount
    // 3.00 gives count 1 and money 22.00.
    t.step();
    return serviceResult(200, "成功",
                         Json{{"consignee", c.text(0)},
                              {"phoneNumber", c.text(1)},
                              {"deliveryAddress", c.text(2)},
                              {"buyerRemark", c.text(3)},
                              {"totalBuyMoney", moneyText(t.dbl(1))},
                              {"totalBuyAmount", std::to_string(t.i64(0))}});
}

Json getOrder(OpContext& ctx) {
    std::int64_t id = 0;
    // This operation reads the id through param and parseId rather than textParam and positiveId.
    if (!parseId(param(ctx.params, "orderid"), id)) return serviceResult(202, "订单不存在");
    Stmt o(ctx.store.db(),
           "SELECT orderCode, consignee, phoneNumber, buyerRemark, deliveryAddress, shippingRates, ordersOffers, "
           "profit, Integral, orderedTime, paymentTime, status FROM orders WHERE id = ? AND store_id = ?");
    o.binds(id, storeOf(ctx));
    // The order must belong to the caller's store.
    if (!o.step()) return serviceResult(202, "订单不存在");
    Json products = Json::array();
    double total = 0;
    Stmt items(ctx.store.db(),
               "SELECT p.id, p.name, i.price, i.quantity FROM order_items i JOIN products p ON p.id = i.product_id "
               "WHERE i.order_id = ? ORDER BY i.rowid");
    items.bind(1, id);
    while (items.step()) {
        // The line total is the price text parsed by stod times the quantity, accumulated in item
        // order.
        total += std::stod(items.text(2)) * static_cast<double>(items.i64(3));
        products.push_back(Json{{"productImage", productImageUrl(ctx.webHost, items.i64(0))},
                                {"productName", items.text(1)},
                                {"productPrice", items.text(2)},
                                {"quantity", items.i64(3)}});
    }
    // Shipping is added and the discount subtracted, the same formula getCustomer uses in SQL.
    // Example: items 21.00, shipping 6 and discount 2 give 25.00.
    total += std::stod(o.text(5)) - std::stod(o.text(6));
    Json detail = {{"customer",
                    {{"consignee", o.text(1)},
                     {"phoneNumber", o.text(2)},
                     {"buyerRemark", o.text(3)},
                     {"deliveryAddress", o.text(4)}}},
                   {"productList", products},
                   {"totalPrice", moneyText(total)},
                   {"shippingRates", o.text(5)},
                   {"ordersOffers", o.text(6)},
                   {"profit", o.text(7)},
                   {"Integral", o.i64(8)},
                   {"orderCode", o.text(0)},
                   {"orderedTime", o.text(9)},
                   {"paymentTime", o.text(10)}};
    // A buyer's return request is reported with 202 and the order itself.
    if (o.text(11) == "refund") return serviceResult(202, "该订单已申请退货", detail);
    // Every status other than "refund" gets 200 with the same detail.
    return serviceResult(200, "成功", detail);
}

// Each entry pairs an operation name, in the exact casing callers send, with its handler.
const Operation kOrderOperations[] = {
    {"GetOrderList", true, getOrderList},
    {"DeleteOrder", true, deleteOrder},
    {"SendMsg", true, sendMsg},
    {"GetCustomerList", true, getCustomerList},
    {"GetCustomer", true, getCustomer},
    {"getOrder", true, getOrder},
};

}  // namespace

std::span<const Operation> orderOperations() { return kOrderOperations; }

}  // namespace plumet::service
