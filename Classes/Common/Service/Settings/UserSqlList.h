#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <Foundation/NSObject.h>
#include <Foundation/NSValues.h>

struct sqlite3;

// The process-wide settings: the interface language flag, the launched flag, and the local
// database file "sqlite.sqlite" in Documents with its news_list table.
class UserSqlList : public NSObject {
public:
    // The one instance, made on the first call under a lock.
    static std::shared_ptr<UserSqlList> shareUserSqlList();

    // Sets the language to Chinese and makes the database file when there is none yet.
    UserSqlList();
    ~UserSqlList() override;
    UserSqlList(const UserSqlList&) = delete;
    UserSqlList& operator=(const UserSqlList&) = delete;

    bool m_bIsLaunched() const { return isLaunched_; }
    void setM_bIsLaunched(bool launched) { isLaunched_ = launched; }
    int32_t m_language() const { return language_; }
    void setM_language(int32_t language) { language_ = language; }
    sqlite3* contactDB() const { return contactDB_; }
    const std::string& databasePath() const { return databasePath_; }

    // Record operations; each opens the file anew and binds its values.
    // The new row number, or 0 when the insert failed.
    int64_t addNewsOneRecord(const std::string& newsId, const std::string& isRead);
    // Every row of news_list in id order, as dictionaries with "id" (as text), "news_id" and
    // "is_read". No operation takes SQL text from a caller.
    Json selectAllNewsRecordBySQL();
    bool updateNewsOneRecord(const std::string& newsId, const std::string& isRead);

private:
    void accessSqlite();
    bool isLaunched_ = false;
    int32_t language_ = 0;
    sqlite3* contactDB_ = nullptr;
    std::string databasePath_;
};
