// What the web page screens send of their own: the WeChat prepay id of an unpaid order.
#include "LocalService/LocalService.h"
#include "Operations.h"

namespace plumet::service {
namespace {

// The string at `key`, or an empty string when the key is absent or holds no string, so both cases
// read alike to the caller.
std::string textParam(const Json& params, const char* key) {
    auto it = params.find(key);
    return it != params.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The order is looked up by its code only within the store of the calling account, so another
// store's order reads as missing.
Json getPrepayId(OpContext& ctx) {
    const std::string orderno = textParam(ctx.params, "orderno");
    Stmt o(ctx.store.db(), "SELECT id, status FROM orders WHERE orderCode = ? AND store_id = ?");
    o.binds(orderno, ctx.store.storeOfAccount(ctx.account));
    // An empty order number is refused without stepping the query; a code no row matches gets the
    // same answer.
    if (orderno.empty() || !o.step()) return serviceResult(202, "订单不存在");
    if (o.text(1) != "nopay") return serviceResult(202, "该订单无需支付");
    // Each call issues a new id of "wx" followed by randomHex(14).
    const std::string prepayId = "wx" + randomHex(14);
    // OR REPLACE makes an insert that conflicts with an existing row replace it rather than fail.
    Stmt(ctx.store.db(), "INSERT OR REPLACE INTO order_prepay (order_id, prepay_id) VALUES (?, ?)")
        .binds(o.i64(0), prepayId)
        .run();
    return serviceResult(200, "成功", Json{{"prepay_id", prepayId}});
}

const Operation kWebOperations[] = {
    {"get_prepay_id", true, getPrepayId},
};

}  // namespace

std::span<const Operation> webOperations() { return kWebOperations; }

// Matches the order code across every store, under the store's mutex; nullopt when no prepay id
// was ever issued for it.
std::optional<std::string> LocalService::prepayIdOf(const std::string& orderCode) const {
    std::lock_guard lock(store_->mutex());
    Stmt s(store_->db(),
           "SELECT p.prepay_id FROM order_prepay p JOIN orders o ON o.id = p.order_id WHERE o.orderCode = ?");
    s.bind(1, orderCode);
    if (!s.step()) return std::nullopt;
    return s.text(0);
}

}  // namespace plumet::service
