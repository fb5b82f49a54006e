/*
 * Exercises UserSqlList over a fresh sandbox: first use creates documents/sqlite.sqlite with its
 * one table, a file already there is left untouched and record operations then fail with a log
 * line, values are bound rather than spliced into SQL, and racing first calls share one instance.
 * The fixture's tables helper reads table names straight from the file with sqlite3, so it does
 * not depend on the class under test. SandboxLogTest supplies the sandbox and the captured log
 * lines.
 */
#include "Common/Service/Settings/UserSqlList.h"

#include <Foundation/NSBundle.h>
#include <Foundation/NSLog.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include "../../../../Support/SandboxLogTest.h"
#include <mutex>
#include <set>
#include <thread>
#include <type_traits>
#include <vector>

namespace fs = std::filesystem;

namespace {


class UserSqlListTest : public SandboxLogTest {
protected:
    UserSqlListTest() : SandboxLogTest("plumet-settings") {}
    // The file is opened read-only, so inspecting it can neither create it nor change it; tables
    // that sqlite keeps for itself are left out.
    static std::vector<std::string> tables(const std::string& path) {
        std::vector<std::string> names;
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'", -1, &st, nullptr);
            while (st && sqlite3_step(st) == SQLITE_ROW) names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            sqlite3_finalize(st);
        }
        // The handle is closed even when opening failed, since sqlite3_open_v2 can hand one back
        // in that case.
        sqlite3_close(db);
        return names;
    }
};

TEST_F(UserSqlListTest, FirstUseMakesTheDatabaseWithItsTable) {
    UserSqlList settings;
    // A new instance starts with language 1 and not launched.
    EXPECT_EQ(settings.m_language(), 1);
    EXPECT_FALSE(settings.m_bIsLaunched());
    EXPECT_EQ(settings.databasePath(), Sandbox::documents() + "/sqlite.sqlite");
    EXPECT_NE(settings.contactDB(), nullptr);
    EXPECT_EQ(tables(settings.databasePath()), (std::vector<std::string>{"news_list"}));
}

TEST_F(UserSqlListTest, ExistingFileIsLeftUntouched) {
    const std::string path = Sandbox::documents() + "/sqlite.sqlite";
    // An empty file is written first; the constructor must then leave it as it is, with no handle
    // and no table.
    ASSERT_TRUE(writeFileAtomically(path, ""));
    const auto before = fs::last_write_time(path);
    UserSqlList settings;
    EXPECT_EQ(settings.contactDB(), nullptr);
    EXPECT_EQ(readFile(path), "");
    EXPECT_EQ(fs::last_write_time(path), before);
    EXPECT_TRUE(tables(path).empty());

    // Without the table the record operations fail and say so; nothing is created behind the app's back.
    EXPECT_EQ(settings.addNewsOneRecord("n1", "1"), 0);
    auto lines = loggedLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "存储记录失败！～");
}

TEST_F(UserSqlListTest, RecordOperationsBindTheirValues) {
    UserSqlList settings;
    // The value holds quotes, a closing parenthesis, a statement end and a comment; spliced into
    // SQL it would break the insert or drop the table, but bound it is stored as written.
    const std::string tricky = "x\",\"1\"); DROP TABLE news_list; --'";
    // The return value is the new row's id, 1 and then 2, matching the "id" column read back
    // below.
    EXPECT_EQ(settings.addNewsOneRecord("n1", "0"), 1);
    EXPECT_EQ(settings.addNewsOneRecord(tricky, "0"), 2);
    EXPECT_TRUE(settings.updateNewsOneRecord(tricky, "1"));
    Json rows = settings.selectAllNewsRecordBySQL();
    ASSERT_EQ(rows.size(), 2u);
    // Every column comes back as a string, the id included.
    EXPECT_EQ(rows[0], (Json{{"id", "1"}, {"news_id", "n1"}, {"is_read", "0"}}));
    EXPECT_EQ(rows[1], (Json{{"id", "2"}, {"news_id", tricky}, {"is_read", "1"}}));
}

// No record operation accepts SQL text: the reading takes nothing, the others take values only.
static_assert(!std::is_invocable_v<decltype(&UserSqlList::selectAllNewsRecordBySQL), UserSqlList&, const std::string&>);

TEST_F(UserSqlListTest, ReadingAFileWithoutTheTableGivesNoRows) {
    const std::string path = Sandbox::documents() + "/sqlite.sqlite";
    ASSERT_TRUE(writeFileAtomically(path, ""));
    UserSqlList settings;
    // A file without the table gives an empty array, not null.
    EXPECT_EQ(settings.selectAllNewsRecordBySQL(), Json::array());
}

TEST_F(UserSqlListTest, SharedInstanceIsMadeOnceUnderConcurrentFirstCalls) {
    // Eight threads race the first call; a set of their pointers of size 1 shows a single instance
    // was made.
    std::vector<UserSqlList*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = UserSqlList::shareUserSqlList().get(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(std::set<UserSqlList*>(seen.begin(), seen.end()).size(), 1u);
    auto shared = UserSqlList::shareUserSqlList();
    // A flag set through one handle is seen through a later call, so each call returns the same
    // object.
    shared->setM_bIsLaunched(true);
    EXPECT_TRUE(UserSqlList::shareUserSqlList()->m_bIsLaunched());
    EXPECT_EQ(UserSqlList::shareUserSqlList()->m_language(), 1);
}

}  // namespace
