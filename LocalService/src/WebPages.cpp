/*
 * Builds the web host's HTML pages from the store's tables. webPage matches the whole request path
 * against fixed patterns and hands the captured ids to one builder per page kind. Each builder
 * looks its row up by id and returns nullopt when there is none, so a missing item gives no page.
 * Text read from the store goes through html before it reaches markup, and htmlPage wraps each
 * body. pictureSubjectExists answers the picture routes from the same tables.
 */
#include "WebPages.h"

#include "Operations.h"
#include "Soap.h"
#include "StoreStore.h"

#include <map>
#include <regex>

namespace plumet::service {

std::string html(const std::string& text) { return xmlEscape(text, true); }

std::string htmlPage(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + html(title) +
           "</title></head>\n<body>\n<h1>" + html(title) + "</h1>\n" + body + "</body></html>\n";
}

namespace {

// A storeId of 0 means the page was reached without a store, so no store link is added.
std::optional<std::string> productPage(ServiceStore& store, const std::string& webHost, std::int64_t id,
                                       std::int64_t storeId) {
    Stmt s(store.db(), "SELECT name, description, price, marketprice FROM products WHERE id = ?");
    s.bind(1, id);
    if (!s.step()) return std::nullopt;
    // Prices are printed as the text the columns hold, with no formatting.
    std::string body = "<img src=\"" + html(productImageUrl(webHost, id)) + "\" alt=\"" + html(s.text(0)) + "\">\n" +
                       "<p>价格: ￥" + html(s.text(2)) + " (市场价 ￥" + html(s.text(3)) + ")</p>\n<p>" +
                       html(s.text(1)) + "</p>\n";
    if (storeId != 0) body += "<p><a href=\"" + html(storePageUrl(webHost, storeId)) + "\">进入店铺</a></p>\n";
    return htmlPage(s.text(0), body);
}

std::optional<std::string> storePage(ServiceStore& store, const std::string& webHost, std::int64_t id) {
    Stmt s(store.db(), "SELECT storeName FROM stores WHERE id = ?");
    s.bind(1, id);
    if (!s.step()) return std::nullopt;
    std::string body = "<img src=\"" + html(storeLogoUrl(webHost, id)) + "\" alt=\"logo\">\n<ul>\n";
    Stmt p(store.db(), "SELECT p.id, p.name, p.price FROM store_products sp JOIN products p ON p.id = sp.product_id "
                       "WHERE sp.store_id = ? ORDER BY p.id");
    p.bind(1, id);
    while (p.step())
        body += "<li><a href=\"" + html(productPageUrl(webHost, p.i64(0), id)) + "\">" + html(p.text(1)) + "</a> ￥" +
                html(p.text(2)) + "</li>\n";
    body += "</ul>\n";
    // The store's unpaid orders, each with the web shop's WeChat payment address.
    Stmt o(store.db(), "SELECT id, orderCode, orderedTime FROM orders WHERE store_id = ? AND status = 'nopay' ORDER BY id");
    o.bind(1, id);
    std::string unpaid;
    while (o.step())
        unpaid += "<li>订单 " + html(o.text(1)) + " (" + html(o.text(2)) + ") <a href=\"" +
                  html(webHost + "/api/payment/weixing/index.aspx?info=" + o.text(1) + "," + std::to_string(o.i64(0))) +
                  "\">微信支付</a></li>\n";
    if (!unpaid.empty()) body += "<h2>待支付订单</h2>\n<ul>\n" + unpaid + "</ul>\n";
    return htmlPage("欢迎光临" + s.text(0) + "的Plumet店!", body);
}

std::optional<std::string> orderPage(ServiceStore& store, const std::string& key) {
    // ?1 is bound once and used twice, so the key matches either an order code or the decimal id:
    // "42" finds the order coded "42" or the one with id 42, and only the first row stepped is
    // shown.
    Stmt s(store.db(), "SELECT orderCode, status, orderedTime, paymentTime FROM orders "
                       "WHERE orderCode = ?1 OR CAST(id AS TEXT) = ?1");
    s.bind(1, key);
    if (!s.step()) return std::nullopt;
    // Any status other than "hadpay" or "refund", including an empty one, is shown as unpaid.
    const std::string status = s.text(1) == "hadpay" ? "已支付" : s.text(1) == "refund" ? "已申请退货" : "未支付";
    return htmlPage("订单查询", "<p>订单号: " + html(s.text(0)) + "</p>\n<p>状态: " + status + "</p>\n<p>下单时间: " +
                                html(s.text(2)) + "</p>\n<p>付款时间: " + html(s.text(3)) + "</p>\n");
}

std::optional<std::string> activityPage(ServiceStore& store, const std::string& webHost, std::int64_t id) {
    Stmt s(store.db(), "SELECT activityName, productId FROM activities WHERE id = ?");
    s.bind(1, id);
    if (!s.step()) return std::nullopt;
    // The product link passes store 0, so the product page shows no store link.
    return htmlPage(s.text(0), "<img src=\"" + html(webHost + "/images/banner/" + std::to_string(id) + ".png") +
                               "\" alt=\"banner\">\n<p><a href=\"" + html(productPageUrl(webHost, s.i64(1), 0)) +
                               "\">查看活动商品</a></p>\n");
}

std::optional<std::string> newsPage(ServiceStore& store, const std::string& webHost, std::int64_t id) {
    Stmt s(store.db(), "SELECT title, effectiveTime, body FROM news WHERE id = ?");
    s.bind(1, id);
    if (!s.step()) return std::nullopt;
    return htmlPage(s.text(0), "<p>发布时间: " + html(s.text(1)) + "</p>\n<img src=\"" + html(newsImageUrl(webHost, id)) +
                               "\" alt=\"news\">\n<p>" + html(s.text(2)) + "</p>\n");
}

}  // namespace

std::optional<std::string> webPage(ServiceStore& store, const std::string& webHost, const std::string& path) {
    // The patterns are built once, and regex_match needs the whole path to match. At most 12
    // digits keeps std::stoll in range. For example, "/product/5/3.html" gives product 5 in store
    // 3, and "/product/5.html" gives store 0.
    static const std::regex product(R"(/product/(\d{1,12})(?:/(\d{1,12}))?\.html)");
    static const std::regex shop(R"(/plumetshop/(\d{1,12})\.html)");
    static const std::regex order(R"(/orderQuery/([A-Za-z0-9]{1,40})\.html)");
    static const std::regex activity(R"(/activity/(\d{1,12})\.html)");
    static const std::regex news(R"(/news/(\d{1,12})\.html)");
    std::smatch m;
    if (std::regex_match(path, m, product))
        return productPage(store, webHost, std::stoll(m[1]), m[2].matched ? std::stoll(m[2]) : 0);
    if (std::regex_match(path, m, shop)) return storePage(store, webHost, std::stoll(m[1]));
    if (std::regex_match(path, m, order)) return orderPage(store, m[1]);
    if (std::regex_match(path, m, activity)) return activityPage(store, webHost, std::stoll(m[1]));
    if (std::regex_match(path, m, news)) return newsPage(store, webHost, std::stoll(m[1]));
    // Product group pages are tried only after every fixed pattern has failed to match.
    if (auto group = productGroupPage(store, webHost, path)) return group;
    if (path == "/rua.html")
        return htmlPage("Plumet店主注册协议",
                    "<p>欢迎注册成为Plumet店主。注册即表示您同意遵守本协议的全部条款。</p>\n"
                    "<p>店主应妥善保管账号与密码，不得转让或出借账号。</p>\n");
    // The payment address itself is for phones without WeChat: the app pays through the WeChat client.
    if (path == "/api/payment/weixing/index.aspx")
        return htmlPage("微信支付", "<p>请在安装了微信的手机上打开本页面完成支付。</p>\n");
    if (path == "/lcm.html")
        return htmlPage("Plumet店主合作说明",
                    "<p>店主通过分享商品获得销售返利，返利按月结算至绑定的银行卡。</p>\n");
    return std::nullopt;
}

bool pictureSubjectExists(ServiceStore& store, const std::string& kind, const std::string& id) {
    // The launcher icon is a single picture, so it exists only when no id is given.
    if (kind == "ic_launcher") return id.empty();
    static const std::map<std::string, const char*> tables = {
        {"product", "products"}, {"banner", "activities"}, {"store", "stores"}, {"news", "news"}};
    const auto table = tables.find(kind);
    std::int64_t n = 0;
    // One spelling per id ("07" is not 7), so the stored pictures stay one per item.
    if (table == tables.end() || !parseId(id, n) || id != std::to_string(n)) return false;
    // The table name comes only from the fixed map above, and the id is bound, so the path never
    // puts text into the SQL.
    Stmt s(store.db(), (std::string("SELECT 1 FROM ") + table->second + " WHERE id = ?").c_str());
    s.bind(1, n);
    return s.step();
}

}  // namespace plumet::service
