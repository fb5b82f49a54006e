// The statistics operations of the local service: daily series, branches, withdrawal, rebate entries.
#include "ServiceClient.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <ctime>
#include <set>

namespace plumet::service::test {
namespace {

class StatisticsOperationsTest : public ::testing::Test, public ServiceFixtureBase {
protected:
    void SetUp() override { token = login(); }

    // Runs SQL on the service's store while it is stopped, then starts it again.
    void alterStore(const char* sql) {
        service->stop();
        service.reset();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((home / "service.sqlite").c_str(), &db), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        Options options = serviceOptions(home);
        service = std::make_unique<LocalService>(settings, options);
        service->start(0);
        token = login();
    }

    Json details(const Json& params) {
        Reply r = call("myProfitDetails", params, token);
        EXPECT_EQ(r.code(), 200) << r.result;
        return r.json["data"]["profitDetailsList"];
    }

    std::string token;
};

std::string dayBefore(int days) {
    std::time_t t = std::time(nullptr) - days * 86400;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

// Each of the three operations is checked the same way, and SCOPED_TRACE tags any failure with the
// operation's name.
TEST_F(StatisticsOperationsTest, DailySeriesCoverTheSevenDaysBeforeTodayWithTheirSum) {
    for (const char* op : {"dailyOrders", "dailyTurnover", "dailyTVisits"}) {
        SCOPED_TRACE(op);
        Reply r = call(op, std::nullopt, token);
        ASSERT_EQ(r.code(), 200) << r.result;
        const Json& data = r.json["data"];
        // Eight keys are expected: one per day for the seven days before today, plus Count.
        ASSERT_EQ(data.size(), 8u);
        std::set<std::string> expected;
        // d runs from 1 to 7, so today's date is never a key; dayBefore(1) is yesterday.
        for (int d = 1; d <= 7; ++d) expected.insert(dayBefore(d));
        expected.insert("Count");
        std::set<std::string> keys;
        double sum = 0;
        // dailyTurnover sends its amounts, Count included, as decimal strings, while the other two
        // send integers.
        const bool turnover = std::string(op) == "dailyTurnover";
        for (auto it = data.begin(); it != data.end(); ++it) {
            keys.insert(it.key());
            if (turnover) {
                ASSERT_TRUE(it->is_string());
                const std::string text = it->get<std::string>();
                // This checks that exactly two digits follow the point: for "12.50" the size is 5
                // and '.' is at 2, so 5 - 2 = 3. With no point, find gives npos, the unsigned
                // difference wraps, and the check fails.
                EXPECT_EQ(text.size() - text.find('.'), 3u) << text;
            } else {
                ASSERT_TRUE(it->is_number_integer());
            }
            // Count is left out of the sum so that it can be compared against the seven daily
            // values.
            if (it.key() != "Count") sum += turnover ? std::stod(it->get<std::string>()) : it->get<double>();
        }
        EXPECT_EQ(keys, expected);
        const double count = turnover ? std::stod(data["Count"].get<std::string>()) : data["Count"].get<double>();
        // The tolerance allows for rounding when the two-decimal strings are added as doubles.
        EXPECT_NEAR(count, sum, 0.001);
    }
}

TEST_F(StatisticsOperationsTest, AStoreWithoutRecordsAnswersWithTheRawText) {
    // With every daily record gone, r.result is compared whole, so the reply must be exactly that
    // text and not a JSON object.
    alterStore("DELETE FROM daily_records");
    for (const char* op : {"dailyOrders", "dailyTurnover", "dailyTVisits"}) {
        Reply r = call(op, std::nullopt, token);
        EXPECT_EQ(r.result, "无记录") << op;
    }
}

// The branch list must have 18 entries with distinct jgid values, each with a non-empty
// DisplayName, ordered by amount from largest to smallest.
TEST_F(StatisticsOperationsTest, BranchesComeByAmountWithTheirIds) {
    Reply r = call("GetOrgdailyOrders", std::nullopt, token);
    ASSERT_EQ(r.code(), 200) << r.result;
    const Json& list = r.json["data"]["OrgdailyOrders"];
    ASSERT_EQ(list.size(), 18u);
    std::set<std::string> ids;
    for (size_t i = 0; i < list.size(); ++i) {
        ids.insert(list[i]["jgid"].get<std::string>());
        EXPECT_FALSE(list[i]["DisplayName"].get<std::string>().empty());
        if (i > 0) {
            // Amounts arrive as strings and are compared as parsed numbers, so "9.00" counts as
            // less than "10.00" even though it sorts after it as text.
            EXPECT_GE(std::stod(list[i - 1]["orgMoneyCount"].get<std::string>()),
                      std::stod(list[i]["orgMoneyCount"].get<std::string>()));
        }
    }
    EXPECT_EQ(ids.size(), 18u);
}

TEST_F(StatisticsOperationsTest, WithdrawalEmptiesTheBalanceOnceAndNeedsACard) {
    Reply first = call("withdrawCash", std::nullopt, token);
    EXPECT_EQ(first.code(), 200) << first.result;
    Reply second = call("withdrawCash", std::nullopt, token);
    EXPECT_EQ(second.code(), 202);
    EXPECT_EQ(second.json["message"], "暂无可提现的返利");
    // Both statements go to one sqlite3_exec, which runs them in turn. With a balance of 10
    // restored, the refusal that follows can only come from the missing card.
    alterStore("UPDATE profit_balance SET balance = 10; DELETE FROM bank_cards");
    Reply noCard = call("withdrawCash", std::nullopt, token);
    EXPECT_EQ(noCard.code(), 202);
    EXPECT_EQ(noCard.json["message"], "您还没有绑定银行卡");
}

TEST_F(StatisticsOperationsTest, RebateEntriesComeTwentyAPage) {
    struct Case {
        const char* month;
        std::vector<size_t> pages;
    };
    // The month's entry count sets the page sizes: 27 entries give 20, 7 and then an empty page,
    // exactly 20 give a full page and then an empty one, and an empty month or a far-off month
    // gives nothing on page 1.
    const Case cases[] = {{"2014-09", {20, 7, 0}}, {"2014-10", {20, 0}}, {"2014-11", {3, 0}}, {"", {0}}, {"2099-01", {0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.month);
        for (size_t p = 0; p < c.pages.size(); ++p) {
            // pageindex is sent as a string and starts at 1.
            Json list = details(Json{{"pageindex", std::to_string(p + 1)}, {"month", c.month}});
            ASSERT_EQ(list.size(), c.pages[p]) << "page " << p + 1;
            for (const Json& e : list) {
                EXPECT_TRUE(e["order_id"].is_number_integer());
                EXPECT_FALSE(e["order_no"].get<std::string>().empty());
                const int status = e["status"].get<int>();
                // The allowed statuses are 0 to 3 and 5, so 4 fails.
                EXPECT_TRUE((status >= 0 && status <= 3) || status == 5) << status;
                // rfind with position 0 is a prefix test: each entry's addTime must start with the
                // month that was asked for.
                EXPECT_EQ(e["addTime"].get<std::string>().rfind(c.month, 0), 0u);
            }
        }
    }
    // The entries name orders the service can give.
    Json first = details(Json{{"pageindex", "1"}, {"month", "2014-11"}});
    Reply order = call("getOrder", Json{{"orderid", std::to_string(first[0]["order_id"].get<std::int64_t>())}}, token);
    // Both codes are accepted, but the reply must still carry the order whose code matches the
    // rebate entry.
    EXPECT_TRUE(order.code() == 200 || order.code() == 202) << order.result;
    EXPECT_EQ(order.json["data"]["orderCode"], first[0]["order_no"]);
    // A pageindex that is not a number is refused with 202.
    EXPECT_EQ(call("myProfitDetails", Json{{"pageindex", "x"}, {"month", "2014-11"}}, token).code(), 202);
}

}  // namespace
}  // namespace plumet::service::test
