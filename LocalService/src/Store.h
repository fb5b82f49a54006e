// The service's SQLite store: prepared statements only.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace plumet::service {

struct StatementCache;

// A statement compiled on first use: inside ServiceStore::run, kept with its connection and reused.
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
    sqlite3_stmt** slot_ = nullptr;   // where it goes back to in its connection's cache
};

// Runs SQL text of our own (schema scripts); throws with SQLite's message on failure.
void execScript(sqlite3* db, const char* sql);
// Runs `work` in one write transaction, rolled back when it throws.
void inTransaction(sqlite3* db, const std::function<void()>& work);

enum class TokenState { Unknown, Live, Expired, Revoked };

class ServiceStore {
public:
    ServiceStore(const std::filesystem::path& file, const std::string& demoUser, const std::string& demoPassword);
    ~ServiceStore();

    // The writing connection's lock, for work done outside run().
    std::mutex& mutex() { return mutex_; }
    // The connection of the work in progress on this thread: the writing one outside run().
    sqlite3* db();

    // Runs `work` (which reads db()) on a connection for reading of its own, in one read transaction,
    // beside other readers and the writer. Work that tries to write is stopped at its first change,
    // nothing of it stands, and it runs again, alone, on the writing connection; work of that `kind`
    // goes straight there from then on.
    void run(const std::string& kind, const std::function<void()>& work);

    // The caller holds mutex(), or is inside run().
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
    // How old a token may be and still be renewed.
    std::int64_t tokenRenewalSeconds = std::int64_t{30} * 24 * 3600;
    // Where each text message is written (none when empty), and the service's log.
    std::filesystem::path smsOutbox;
    std::function<void(const std::string&)> log;

    // Seconds since 1970 on the service's clock: the system's unless one was given.
    std::function<double()> clock;
    std::int64_t nowSeconds() const;

private:
    void createSchema();
    void seedIfEmpty(const std::string& demoUser, const std::string& demoPassword);
    void exec(const char* sql);

    struct Reader;
    Reader* takeReader();
    void runWriting(const std::function<void()>& work);

    std::filesystem::path file_;
    sqlite3* db_ = nullptr;
    std::mutex mutex_;
    std::unique_ptr<StatementCache> writerStatements_;
    std::mutex readersMutex_;
    std::vector<std::unique_ptr<Reader>> readers_;
    std::vector<Reader*> idleReaders_;
    std::shared_mutex writersMutex_;
    std::unordered_set<std::string> writers_;   // kinds of work known to write
};

std::string randomHex(std::size_t bytes);
// An amount of money as the service writes it everywhere: yuan with two decimals.
std::string moneyText(double yuan);

// Demo catalogue sizes, shared by the seed and the pictures.
inline constexpr int kDemoProducts = 64;
inline constexpr int kDemoStoreProducts = 45;
inline constexpr std::int64_t kDemoStoreId = 15;
inline constexpr int kDemoActivities = 9;  // three per recommend page

}  // namespace plumet::service
