// Statistics and rebates: the store's daily orders, turnover and visitors, the branches' ranking,
// the withdrawal of the rebate balance and the rebate entries of a month.
#include "Operations.h"

#include <cctype>
#include <ctime>

namespace plumet::service {
namespace {

constexpr int kProfitPageSize = 20;
// The number of past days in each daily series; today is not included.
constexpr int kDays = 7;
// What the daily operations answer, as raw text, for a store without records.
constexpr const char* kNoRecords = "无记录";

std::string textParam(const Json& params, const char* key) {
    auto it = params.find(key);
    if (it == params.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return it->dump();
    return {};
}

std::int64_t storeOf(OpContext& ctx) { return ctx.store.storeOfAccount(ctx.account); }

// Selects which base column and which daily variation dailySeries applies.
enum class Series { Orders, Turnover, Visits };

// The seven days before today (the service's local day), each with its figure, and "Count".
Json dailySeries(OpContext& ctx, Series series) {
    Stmt s(ctx.store.db(), "SELECT orders_base, turnover_base, visits_base FROM daily_records WHERE store_id = ?");
    s.bind(1, storeOf(ctx));
    // A store with no daily_records row gets the bare text kNoRecords instead of a serviceResult
    // envelope.
    if (!s.step()) return Json(kNoRecords);
    Json data = Json::object();
    double total = 0;
    const std::time_t now = std::time(nullptr);
    // back counts down from 7 to 1, so the date keys run from the oldest day to yesterday. Each is
    // computed as now minus back×86400 seconds in local time.
    for (int back = kDays; back >= 1; --back) {
        const std::time_t t = now - static_cast<std::time_t>(back) * 86400;
        std::tm tm{};
        localtime_r(&t, &tm);
        char key[16];
        std::strftime(key, sizeof key, "%Y-%m-%d", &tm);
        // Figures vary by day but stay the same for the same day.
        const std::int64_t day = (static_cast<std::int64_t>(tm.tm_year) * 366 + tm.tm_yday);
        // day is a number unique to each date, built from the year and the day of the year. The
        // same date always yields the same variation.
        switch (series) {
        case Series::Orders: {
            // (day*7)%5 - 2 lies in -2..2, so orders range from base-2 to base+2.
            const std::int64_t v = s.i64(0) + (day * 7) % 5 - 2;
            data[key] = v;
            total += static_cast<double>(v);
            break;
        }
        case Series::Turnover: {
            // The multiplier ranges from 0.6 to 1.4 in steps of 0.1. With base 100 and (day*13)%9
            // = 4, the value is 100.
            const double v = s.dbl(1) * (0.6 + static_cast<double>((day * 13) % 9) / 10.0);
            data[key] = moneyText(v);
            // The total adds the rounded text rather than v, so Count equals the sum of the
            // displayed figures.
            total += std::stod(moneyText(v));
            break;
        }
        case Series::Visits: {
            // Visits range from base to base+22.
            const std::int64_t v = s.i64(2) + (day * 11) % 23;
            data[key] = v;
            total += static_cast<double>(v);
            break;
        }
        }
    }
    // Turnover's Count is money text; the other series give an integer.
    if (series == Series::Turnover) data["Count"] = moneyText(total);
    else data["Count"] = static_cast<std::int64_t>(total);
    return serviceResult(200, "成功", data);
}

Json dailyOrders(OpContext& ctx) { return dailySeries(ctx, Series::Orders); }
Json dailyTurnover(OpContext& ctx) { return dailySeries(ctx, Series::Turnover); }
Json dailyTVisits(OpContext& ctx) { return dailySeries(ctx, Series::Visits); }

Json getOrgdailyOrders(OpContext& ctx) {
    // The ranking covers every org_sales row regardless of store. The text amount is cast to REAL
    // so 9 sorts below 10.
    Stmt s(ctx.store.db(),
           "SELECT DisplayName, orgMoneyCount, jgid FROM org_sales ORDER BY CAST(orgMoneyCount AS REAL) DESC, jgid");
    Json list = Json::array();
    while (s.step()) list.push_back(Json{{"DisplayName", s.text(0)}, {"orgMoneyCount", s.text(1)}, {"jgid", s.text(2)}});
    return serviceResult(200, "成功", Json{{"OrgdailyOrders", list}});
}

Json withdrawCash(OpContext& ctx) {
    Stmt card(ctx.store.db(), "SELECT count(*) FROM bank_cards WHERE account_id = ?");
    card.bind(1, ctx.account);
    card.step();
    // Without a bound card, nothing is changed.
    if (card.i64(0) == 0) return serviceResult(202, "您还没有绑定银行卡");
    Stmt(ctx.store.db(), "UPDATE profit_balance SET balance = 0 WHERE account_id = ? AND balance > 0")
        .bind(1, ctx.account)
        .run();
    // Zero changed rows means either no balance row exists or the balance is not positive. Both
    // cases get the same refusal.
    if (ctx.store.changes() == 0) return serviceResult(202, "暂无可提现的返利");
    return serviceResult(200, "提现申请已提交，预计3个工作日内到账");
}

Json myProfitDetails(OpContext& ctx) {
    std::int64_t page = 1;
    const std::string pageText = textParam(ctx.params, "pageindex");
    if (!pageText.empty()) {
        // At most nine digits keeps page × page size far inside int64.
        if (pageText.size() > 9) return serviceResult(202, "参数错误");
        page = 0;
        for (char c : pageText) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return serviceResult(202, "参数错误");
            page = page * 10 + (c - '0');
        }
        // Unlike the order list, a page of 0 is accepted and treated as page 1.
        if (page < 1) page = 1;
    }
    Stmt s(ctx.store.db(),
           "SELECT d.profit, coalesce(o.orderCode, ''), d.order_id, d.description, d.addTime, d.status "
           "FROM profit_details d LEFT JOIN orders o ON o.id = d.order_id "
           "WHERE d.account_id = ? AND d.month = ? ORDER BY d.seq LIMIT ? OFFSET ?");
    // A missing month binds empty text, which matches only entries whose month is empty.
    s.binds(ctx.account, textParam(ctx.params, "month"), kProfitPageSize, (page - 1) * kProfitPageSize);
    Json list = Json::array();
    while (s.step())
        list.push_back(Json{{"profit", s.text(0)},
                            {"order_no", s.text(1)},
                            {"order_id", s.i64(2)},
                            {"description", s.text(3)},
                            {"addTime", s.text(4)},
                            {"status", s.i64(5)}});
    return serviceResult(200, list.empty() ? "暂无数据" : "成功", Json{{"profitDetailsList", list}});
}

Json myProfit(OpContext& ctx) {
    // When ctx.soap.hasStart is set, the reply is the bound card's details instead of the monthly
    // summary.
    if (ctx.soap.hasStart) {
        Stmt b(ctx.store.db(), "SELECT masterName, bankname, bankaccount FROM bank_cards WHERE account_id = ?");
        b.bind(1, ctx.account);
        if (!b.step()) return serviceResult(202, "您还没有绑定银行卡");
        return serviceResult(200, "成功",
                             Json{{"masterName", b.text(0)}, {"bankname", b.text(1)}, {"bankaccount", b.text(2)}});
    }
    Json months = Json::array();
    double sum = 0;
    Stmt m(ctx.store.db(), "SELECT month, monthProfit FROM profit_months WHERE account_id = ? ORDER BY month");
    m.bind(1, ctx.account);
    while (m.step()) {
        // The overall profit is the sum of the month texts. With no months it is sent as an empty
        // string rather than 0.00.
        sum += std::stod(m.text(1));
        months.push_back(Json{{"month", m.text(0)}, {"monthProfit", m.text(1)}});
    }
    Stmt b(ctx.store.db(), "SELECT count(*) FROM bank_cards WHERE account_id = ?");
    b.bind(1, ctx.account);
    b.step();
    return serviceResult(200, "成功",
                         Json{{"profit", months.empty() ? std::string() : moneyText(sum)},
                              {"isbank", b.i64(0) > 0 ? 1 : 0},
                              {"monthSummary", months}});
}

Json getSalesOrder(OpContext& ctx) {
    const std::int64_t mine = storeOf(ctx);
    Json rows = Json::array();
    std::int64_t rank = 0, myorder = 0;
    // Only the top 100 stores by sales are ranked. If the caller's store is outside them, myorder
    // stays 0.
    Stmt s(ctx.store.db(), "SELECT id, storeName, sales, moneyCount FROM stores ORDER BY sales DESC, id LIMIT 100");
    while (s.step()) {
        ++rank;
        if (s.i64(0) == mine) myorder = rank;
        rows.push_back(Json{{"SalesOrder", rank},
                            {"StoreName", s.text(1)},
                            {"Sales", s.i64(2)},
                            {"MoneyCount", s.text(3)},
                            {"StoreId", s.i64(0)}});
    }
    Stmt c(ctx.store.db(), "SELECT count(*) FROM stores");
    c.step();
    // totalSales and Stores both carry the count of all stores.
    return serviceResult(200, "成功",
                         Json{{"totalSales", c.i64(0)}, {"myorder", myorder}, {"Stores", c.i64(0)},
                              {"Countorderlist", rows}});
}

// Each entry pairs an operation name, in the exact casing callers send, with its handler.
const Operation kStatisticsOperations[] = {
    {"dailyOrders", true, dailyOrders},
    {"dailyTurnover", true, dailyTurnover},
    {"dailyTVisits", true, dailyTVisits},
    {"GetOrgdailyOrders", true, getOrgdailyOrders},
    {"withdrawCash", true, withdrawCash},
    {"myProfitDetails", true, myProfitDetails},
    {"myProfit", true, myProfit},
    {"GetSalesOrder", true, getSalesOrder},
};

}  // namespace

std::span<const Operation> statisticsOperations() { return kStatisticsOperations; }

}  // namespace plumet::service
