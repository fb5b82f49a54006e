/*
 * Keeps one process-wide settings object that also owns a small SQLite file in Documents, with a
 * news_list table of news ids and read flags. The constructor sets the language and creates the
 * file and table only when no file exists yet, through the long-lived contactDB_ handle. Each
 * record operation instead opens its own read-write connection and prepares one statement with
 * bound values. The Connection and Statement guards release both on every return.
 */
#include "Common/Service/Settings/UserSqlList.h"

#include <Foundation/NSBundle.h>
#include <Foundation/NSLog.h>

#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {
// IF NOT EXISTS lets this run on a file that already has the table.
const char* const kCreateTable =
    "CREATE TABLE IF NOT EXISTS news_list(id INTEGER PRIMARY KEY AUTOINCREMENT,news_id varchar(50),is_read varchar(10))";

// One statement with its handle and connection, finalised and closed on every path.
struct Connection {
    sqlite3* db = nullptr;
    explicit Connection(const std::string& path) {
        // Without SQLITE_OPEN_CREATE, a missing file fails the open instead of making an empty
        // file with no table; the handle a failed open may still return is closed, and closing a
        // null handle does nothing.
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db);
            db = nullptr;
        }
    }
    ~Connection() { sqlite3_close(db); }
};

struct Statement {
    sqlite3_stmt* stmt = nullptr;
    Statement(sqlite3* db, const char* sql) {
        // With no connection or a failed prepare, stmt stays null for callers to check; finalising
        // null does nothing.
        if (db && sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(stmt); }
    void bind(int index, const std::string& text) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the string may go away before the step.
        sqlite3_bind_text(stmt, index, text.c_str(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
};

std::string columnText(sqlite3_stmt* stmt, int index) {
    const unsigned char* text = sqlite3_column_text(stmt, index);
    // NULL column values come back as empty strings.
    return text ? reinterpret_cast<const char*>(text) : "";
}

std::mutex classLock;
std::shared_ptr<UserSqlList> sharedInstance;
}  // namespace

std::shared_ptr<UserSqlList> UserSqlList::shareUserSqlList() {
    std::lock_guard<std::mutex> lock(classLock);
    // Made lazily under classLock, so concurrent first calls share one instance.
    if (!sharedInstance) sharedInstance = std::make_shared<UserSqlList>();
    return sharedInstance;
}

UserSqlList::UserSqlList() {
    language_ = 1;
    databasePath_ = Sandbox::documents() + "/sqlite.sqlite";
    accessSqlite();
}

UserSqlList::~UserSqlList() { sqlite3_close(contactDB_); }

// The file is made once: an existing file, with or without the table, is left untouched.
void UserSqlList::accessSqlite() {
    struct stat st {};
    // An existing file returns at once, leaving contactDB_ null.
    if (::stat(databasePath_.c_str(), &st) == 0) return;
    if (sqlite3_open(databasePath_.c_str(), &contactDB_) != SQLITE_OK) {
        NSLog("创建/打开数据库失败");
        sqlite3_close(contactDB_);
        contactDB_ = nullptr;
        return;
    }
    char* error = nullptr;
    if (sqlite3_exec(contactDB_, kCreateTable, nullptr, nullptr, &error) != SQLITE_OK) NSLog("创建附件表失败\n");
    sqlite3_free(error);
}

int64_t UserSqlList::addNewsOneRecord(const std::string& newsId, const std::string& isRead) {
    Connection c(databasePath_);
    Statement insert(c.db, "INSERT INTO news_list(news_id,is_read) VALUES(?,?)");
    if (!insert.stmt) {
        NSLog("存储记录失败！～");
        return 0;
    }
    insert.bind(1, newsId);
    insert.bind(2, isRead);
    if (sqlite3_step(insert.stmt) != SQLITE_DONE) {
        NSLog("存储记录失败！～");
        return 0;
    }
    // Read on the connection that inserted, the one last_insert_rowid reports for.
    return sqlite3_last_insert_rowid(c.db);
}

Json UserSqlList::selectAllNewsRecordBySQL() {
    Json rows = Json::array();
    Connection c(databasePath_);
    Statement select(c.db, "SELECT id, news_id, is_read FROM news_list ORDER BY id");
    if (!select.stmt) return rows;
    while (sqlite3_step(select.stmt) == SQLITE_ROW) {
        // The integer id is turned into text; row 7 gives "7".
        rows.push_back(Json{{"id", std::to_string(sqlite3_column_int64(select.stmt, 0))},
                            {"news_id", columnText(select.stmt, 1)},
                            {"is_read", columnText(select.stmt, 2)}});
    }
    return rows;
}

bool UserSqlList::updateNewsOneRecord(const std::string& newsId, const std::string& isRead) {
    Connection c(databasePath_);
    Statement update(c.db, "update news_list set is_read=? where news_id = ?");
    if (!update.stmt) return false;
    update.bind(1, isRead);
    update.bind(2, newsId);
    // The step is DONE also when no row matches newsId, so true does not mean a row changed.
    return sqlite3_step(update.stmt) == SQLITE_DONE;
}
