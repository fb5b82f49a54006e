// What the tabs send of their own: the share link of a product that carries the loyalty-point option.
#include <string_view>
#include "LocalService/LocalService.h"
#include "Operations.h"

namespace plumet::service {
namespace {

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
    if (!idParam(ctx.params, "StoreID", storeId) || storeId == 0 || storeId != ctx.store.storeOfAccount(ctx.account))
        return serviceResult(202, "店铺不存在");
    Stmt product(ctx.store.db(), "SELECT 1 FROM products WHERE id = ?");
    if (!idParam(ctx.params, "ProductID", productId) || !product.binds(productId).step())
        return serviceResult(202, "商品不存在");
    Stmt option(ctx.store.db(), "SELECT 1 FROM integral_options WHERE id = ?");
    if (!idParam(ctx.params, "IntegralID", optionId) || !option.binds(optionId).step())
        return serviceResult(202, "积分选项不存在");
    const std::string link = productPageUrl(ctx.webHost, productId, storeId) + "?integral=" + std::to_string(optionId);
    return serviceResult(200, "成功", Json{{"shareUrl", link}});
}

const Operation kTabsOperations[] = {
    {"AddProductShare", true, addProductShare},
};

}  // namespace

std::span<const Operation> tabsOperations() { return kTabsOperations; }

}  // namespace plumet::service
