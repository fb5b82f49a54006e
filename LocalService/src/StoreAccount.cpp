#include "StoreAccount.h"

#include "Operations.h"

#include <cstdio>
#include <ctime>
#include <random>
#include <stdexcept>

namespace plumet::service {

namespace {

constexpr int kWrongTriesAllowed = 5;

std::int64_t nowSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace

void createAccountSchema(sqlite3* db) {
    execScript(db, R"SQL(
CREATE TABLE IF NOT EXISTS sms_code_state (
  code_id INTEGER PRIMARY KEY REFERENCES sms_codes(id), sent_at INTEGER NOT NULL,
  spent INTEGER NOT NULL DEFAULT 0, wrong_tries INTEGER NOT NULL DEFAULT 0, account_id INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS account_profiles (
  account_id INTEGER PRIMARY KEY REFERENCES accounts(id), email TEXT NOT NULL DEFAULT '',
  nickname TEXT NOT NULL DEFAULT '', passPort TEXT NOT NULL DEFAULT '', birthday TEXT NOT NULL DEFAULT '',
  gender TEXT NOT NULL DEFAULT '0', incomeRange TEXT NOT NULL DEFAULT '');
CREATE TABLE IF NOT EXISTS road_tokens (
  token TEXT PRIMARY KEY, mobile TEXT NOT NULL, road TEXT NOT NULL, state INTEGER NOT NULL,
  code_checked INTEGER NOT NULL DEFAULT 0);
)SQL");
}

void seedAccountProfile(sqlite3* db, const std::string& demoUser) {
    Stmt(db, "INSERT OR IGNORE INTO account_profiles (account_id, email, nickname, passPort, birthday, gender, incomeRange) "
             "SELECT id, 'xiaomei@plumet.local', '小梅', '310101199001011234', '1990-01-01', '2', '5000-8000' "
             "FROM accounts WHERE username = ?")
        .bind(1, demoUser)
        .run();
}

std::string issueSmsCode(ServiceStore& store, const std::string& mobile, std::int64_t accountId) {
    std::string code = store.smsFixedCode;
    if (code.empty()) {
        static thread_local std::mt19937 rng{std::random_device{}()};
        char buf[8];
        std::snprintf(buf, sizeof buf, "%06u", static_cast<unsigned>(rng() % 1000000));
        code = buf;
    }
    Stmt(store.db(), "INSERT INTO sms_codes (mobile, code) VALUES (?,?)").binds(mobile, code).run();
    Stmt(store.db(), "INSERT INTO sms_code_state (code_id, sent_at, account_id) VALUES (?,?,?)")
        .binds(store.lastInsertId(), nowSeconds(), accountId)
        .run();
    return code;
}

CodeCheck checkSmsCode(ServiceStore& store, const std::string& mobile, const std::string& code, bool useUp,
                       std::int64_t accountId) {
    // Only the latest code sent to the number counts; an older one is void once a newer one went out.
    Stmt s(store.db(),
           "SELECT c.id, c.code, st.sent_at, st.spent, st.account_id FROM sms_codes c "
           "JOIN sms_code_state st ON st.code_id = c.id WHERE c.mobile = ? ORDER BY c.id DESC LIMIT 1");
    s.bind(1, mobile);
    if (!s.step()) return CodeCheck::NoCode;
    const std::int64_t id = s.i64(0);
    if (s.i64(3) != 0 || nowSeconds() - s.i64(2) >= store.smsCodeSeconds) return CodeCheck::NoCode;
    if (accountId != 0 && s.i64(4) != accountId) return CodeCheck::NoCode;
    if (code.empty() || s.text(1) != code) {
        Stmt(store.db(),
             "UPDATE sms_code_state SET wrong_tries = wrong_tries + 1, "
             "spent = CASE WHEN wrong_tries + 1 >= ? THEN 1 ELSE spent END WHERE code_id = ?")
            .binds(kWrongTriesAllowed, id)
            .run();
        return CodeCheck::Wrong;
    }
    if (useUp) Stmt(store.db(), "UPDATE sms_code_state SET spent = 1 WHERE code_id = ?").bind(1, id).run();
    return CodeCheck::Accepted;
}

void expireSmsCodes(ServiceStore& store, const std::string& mobile) {
    Stmt(store.db(), "UPDATE sms_code_state SET sent_at = ? WHERE code_id IN (SELECT id FROM sms_codes WHERE mobile = ?)")
        .binds(nowSeconds() - store.smsCodeSeconds, mobile)
        .run();
}

std::string openRoad(ServiceStore& store, const std::string& mobile, const std::string& road) {
    std::string token = randomHex(16);
    Stmt(store.db(), "INSERT INTO road_tokens (token, mobile, road, state) VALUES (?,?,?,?)")
        .binds(token, mobile, road, static_cast<int>(TokenState::Live))
        .run();
    return token;
}

Road findRoad(ServiceStore& store, const std::string& token) {
    Road r;
    if (token.empty()) return r;
    Stmt s(store.db(), "SELECT mobile, road, state, code_checked FROM road_tokens WHERE token = ?");
    s.bind(1, token);
    if (!s.step()) return r;
    r.token = token;
    r.mobile = s.text(0);
    r.road = s.text(1);
    r.state = static_cast<TokenState>(s.i64(2));
    r.codeChecked = s.i64(3) != 0;
    return r;
}

void markRoadCodeChecked(ServiceStore& store, const std::string& token) {
    Stmt(store.db(), "UPDATE road_tokens SET code_checked = 1 WHERE token = ?").bind(1, token).run();
}

void closeRoad(ServiceStore& store, const std::string& token) {
    Stmt(store.db(), "UPDATE road_tokens SET state = ? WHERE token = ?")
        .binds(static_cast<int>(TokenState::Revoked), token)
        .run();
}

void expireRoadToken(ServiceStore& store, const std::string& token) {
    Stmt(store.db(), "UPDATE road_tokens SET state = ? WHERE token = ? AND state = ?")
        .binds(static_cast<int>(TokenState::Expired), token, static_cast<int>(TokenState::Live))
        .run();
}

std::optional<Json> renewRoadToken(ServiceStore& store, const std::string& token) {
    Road r = findRoad(store, token);
    if (r.state == TokenState::Unknown) return std::nullopt;
    if (r.state == TokenState::Revoked) return serviceResult(40105, "登录已失效，请重新登录");
    Stmt(store.db(), "UPDATE road_tokens SET state = ? WHERE token = ?")
        .binds(static_cast<int>(TokenState::Expired), token)
        .run();
    std::string renewed = openRoad(store, r.mobile, r.road);
    if (r.codeChecked) markRoadCodeChecked(store, renewed);
    return serviceResult(200, "成功", Json{{"access_token", renewed}});
}

std::size_t utf16Length(const std::string& text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) == 0x80) continue;  // continuation byte
        units += c >= 0xF0 ? 2 : 1;        // four-byte sequences lie outside the BMP: a surrogate pair
    }
    return units;
}

bool isMobileNumber(const std::string& text) {
    if (text.size() != 11 || text[0] != '1') return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace plumet::service
