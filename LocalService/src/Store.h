// The service's SQLite store: prepared statements only.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace plumet::service {

class Stmt {
public:
    Stmt(sqlite3* db, const char* sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& bind(int index, std::int64_t value);
    Stmt& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Stmt& bind(int index, double value);
    Stmt& bind(int index, const std::string& value);
    Stmt& bind(int index, const char* value) { return bind(index, std::string(value)); }

    template <typename... A>
    Stmt& binds(const A&... values) {
        int i = 0;
        (bind(++i, values), ...);
        return *this;
    }

    bool step();   // true while a row is there
    void run();    // to completion
    void reset();

    std::int64_t i64(int col) const;
    double dbl(int col) const;
    std::string text(int col) const;
    bool isNull(int col) const;

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

enum class TokenState { Unknown, Live, Expired, Revoked };

class ServiceStore {
public:
    ServiceStore(const std::filesystem::path& file, const std::string& demoUser, const std::string& demoPassword);
    ~ServiceStore();

    std::mutex& mutex() { return mutex_; }
    sqlite3* db() { return db_; }

    // The caller holds mutex().
    std::int64_t lastInsertId() const;
    int changes() const;
    void begin();
    void commit();
    void rollback();

    std::string issueToken(std::int64_t accountId);
    TokenState tokenState(const std::string& token, std::int64_t* accountId = nullptr);
    void setTokenState(const std::string& token, TokenState state);
    std::int64_t storeOfAccount(std::int64_t accountId);

    // Text-message codes: one fixed code for every message when set, and how long a code holds.
    std::string smsFixedCode;
    int smsCodeSeconds = 600;

private:
    void createSchema();
    void seedIfEmpty(const std::string& demoUser, const std::string& demoPassword);
    void exec(const char* sql);

    sqlite3* db_ = nullptr;
    std::mutex mutex_;
};

std::string randomHex(std::size_t bytes);

// Demo catalogue sizes, shared by the seed and the pictures.
inline constexpr int kDemoProducts = 64;
inline constexpr int kDemoStoreProducts = 45;
inline constexpr std::int64_t kDemoStoreId = 15;
inline constexpr int kDemoActivities = 9;  // three per recommend page

}  // namespace plumet::service
