/*
 * Keeps the account side of the service in SQLite: it creates and upgrades the account tables,
 * issues and checks text-message codes under send limits, keeps tokens bound to a mobile number
 * and a road, records when each token was issued and renewed, and holds off password guessing per
 * account and source. Every function works through store.db() with one-off Stmt objects, so the
 * caller holds mutex() or is inside ServiceStore::run. issueSmsCode writes the row that
 * checkSmsCode later reads. A renewal must win takeRenewal before its new token is written.
 * token_issues is shared by road tokens and sessions, and each renewal copies the old token's
 * device and login time forward.
 */
#include "StoreAccount.h"

#include "Operations.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <stdexcept>

namespace plumet::service {

namespace {

// Used by checkSmsCode: the fifth wrong code marks the code spent, so a sixth guess finds no code
// at all.
constexpr int kWrongTriesAllowed = 5;
// The app counts down a minute before it offers another code; the hour's bound stops a number from
// being flooded all the same. The countdown starts when the storekeeper taps, before the first request
// reaches the service: a few seconds of slack let the resend at its end through however slow the first.
constexpr int kSecondsBetweenMessages = 60;
// With a 60-second countdown, a resend is refused only while fewer than 55 seconds have passed
// since the last message.
constexpr int kCountdownSlackSeconds = 5;
// The count runs over a rolling hour, so the sixth message is refused until the oldest of the five
// is an hour old.
constexpr int kMessagesPerHour = 5;

// A six-digit password falls to a guesser at a thousand tries a second; held off this way, guessing
// takes years.
constexpr int kWrongPasswordsBeforeHold = 5;
// Failures older than this are deleted before counting. It is also how long after a hold's end a
// new wrong password still climbs from that hold.
constexpr std::int64_t kWrongPasswordSeconds = 15 * 60;
// Holds double from here: 60, 120, 240, 480, then 900 seconds, because the 960 that would come
// next is cut to the longest hold.
constexpr std::int64_t kFirstHoldSeconds = 60;
constexpr std::int64_t kLongestHoldSeconds = 15 * 60;

Json holdRefusal(std::int64_t secondsLeft) {
    // Rounds up to whole minutes, never below one: 61 seconds left reads as 2 minutes, and 30
    // seconds as 1.
    const std::int64_t minutes = std::max<std::int64_t>(1, (secondsLeft + 59) / 60);
    return serviceResult(202, "密码错误次数过多，请" + std::to_string(minutes) + "分钟后再试");
}

// Six decimal digits from the system's cryptographic generator, every value equally likely.
std::string randomCode() {
    constexpr std::uint32_t kCodes = 1000000;
    // Values past the last whole run of kCodes would make the low codes likelier.
    constexpr std::uint64_t kLimit = (std::uint64_t{1} << 32) / kCodes * kCodes;
    for (;;) {
        std::uint32_t n = 0;
        // Throws rather than fall back to a code that could be predicted.
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&n), sizeof n) != 1) throw std::runtime_error("no random bytes");
        if (n >= kLimit) continue;
        char buf[8];
        // %06u keeps leading zeros, so 42 becomes "000042". The 8-byte buffer holds the six digits
        // and the terminator.
        std::snprintf(buf, sizeof buf, "%06u", static_cast<unsigned>(n % kCodes));
        return buf;
    }
}

// Formats in the machine's local time zone, for the outbox line only.
std::string localTime(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

// The text message itself: the service has no carrier, so it goes to the outbox and the log.
void deliver(ServiceStore& store, const std::string& mobile, const std::string& road, const std::string& code,
             std::int64_t at) {
    // Each outbox line holds the time, the number, the road and the code, separated by spaces.
    if (!store.smsOutbox.empty()) {
        std::ofstream out(store.smsOutbox, std::ios::app);
        out << localTime(at) << ' ' << mobile << ' ' << road << ' ' << code << '\n';
        out.flush();
        // A failed write is only logged. The message still counts as sent, and the code still goes
        // to the log below.
        if (!out && store.log) store.log("cannot write the outbox " + store.smsOutbox.string());
    }
    if (store.log) store.log("text message to " + mobile + " (" + road + "): code " + code);
}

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
CREATE TABLE IF NOT EXISTS token_issues (
  token TEXT PRIMARY KEY, issued_at INTEGER NOT NULL, renewed INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS account_devices (
  account_id INTEGER NOT NULL REFERENCES accounts(id), device TEXT NOT NULL, PRIMARY KEY (account_id, device));
)SQL");
    // Homes written before holds had sources: their counts are of minutes and may go.
    bool holdsBySource = false;
    {
        Stmt source(db, "SELECT 1 FROM pragma_table_info('password_holds') WHERE name = 'source'");
        // step() finds a row only when the column exists.
        holdsBySource = source.step();
    }
    // Drops any counts and holds already in place; both tables come back empty just below.
    if (!holdsBySource) execScript(db, "DROP TABLE IF EXISTS password_holds; DROP TABLE IF EXISTS password_failures;");
    execScript(db, R"SQL(
CREATE TABLE IF NOT EXISTS password_failures (
  account_id INTEGER NOT NULL REFERENCES accounts(id), source TEXT NOT NULL, failed_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS password_failures_source ON password_failures (account_id, source, failed_at);
CREATE TABLE IF NOT EXISTS password_holds (
  account_id INTEGER NOT NULL REFERENCES accounts(id), source TEXT NOT NULL, holds INTEGER NOT NULL,
  until INTEGER NOT NULL, PRIMARY KEY (account_id, source));
)SQL");
    bool tokensHaveDevices = false;
    {
        Stmt device(db, "SELECT 1 FROM pragma_table_info('token_issues') WHERE name = 'device'");
        tokensHaveDevices = device.step();
    }
    // Rows already there get an empty device.
    if (!tokensHaveDevices) execScript(db, "ALTER TABLE token_issues ADD COLUMN device TEXT NOT NULL DEFAULT ''");
    // Homes written before renewals kept their login: the login of those tokens is unknown, so they
    // serve out their minutes and then ask for the password.
    bool tokensHaveLogins = false;
    {
        Stmt login(db, "SELECT 1 FROM pragma_table_info('token_issues') WHERE name = 'login_at'");
        tokensHaveLogins = login.step();
    }
    // Tokens already there get login_at 0, which can never pass takeRenewal's login bound.
    if (!tokensHaveLogins) execScript(db, "ALTER TABLE token_issues ADD COLUMN login_at INTEGER NOT NULL DEFAULT 0");
    // Homes written before codes had roads: their codes belong to none and hold for none.
    bool hasRoad = false;
    {
        Stmt road(db, "SELECT 1 FROM pragma_table_info('sms_code_state') WHERE name = 'road'");
        hasRoad = road.step();
    }
    // Codes already there get an empty road, so only lookups made with an empty road can find
    // them.
    if (!hasRoad) execScript(db, "ALTER TABLE sms_code_state ADD COLUMN road TEXT NOT NULL DEFAULT ''");
}

// Writes nothing when no account has that username. INSERT OR IGNORE leaves a profile that is
// already there as it stands.
void seedAccountProfile(sqlite3* db, const std::string& demoUser) {
    Stmt(db, "INSERT OR IGNORE INTO account_profiles (account_id, email, nickname, passPort, birthday, gender, incomeRange) "
             "SELECT id, 'xiaomei@plumet.local', '小梅', '310101199001011234', '1990-01-01', '2', '5000-8000' "
             "FROM accounts WHERE username = ?")
        .bind(1, demoUser)
        .run();
}

// Returns a refusal to send to the app, or nullopt once the code is stored and delivered. When
// codeOut is given, it receives the code.
std::optional<Json> issueSmsCode(ServiceStore& store, const std::string& mobile, const std::string& road,
                                 std::int64_t accountId, std::string* codeOut) {
    const std::int64_t now = store.nowSeconds();
    {
        Stmt recent(store.db(),
                    "SELECT count(*), coalesce(max(st.sent_at), 0) FROM sms_codes c JOIN sms_code_state st ON "
                    "st.code_id = c.id WHERE c.mobile = ? AND st.road = ? AND st.sent_at > ?");
        // Counts this number's codes on this road over the last hour and finds the latest send.
        // Example: a code sent 50 seconds ago is refused here, because 50 < 55.
        recent.binds(mobile, road, now - 3600);
        recent.step();
        if (recent.i64(0) > 0 && now - recent.i64(1) < kSecondsBetweenMessages - kCountdownSlackSeconds)
            return serviceResult(202, "验证码已发送，请" + std::to_string(kSecondsBetweenMessages) + "秒后再试");
        // The five-a-rolling-hour bound, checked only after the spacing test.
        if (recent.i64(0) >= kMessagesPerHour) return serviceResult(202, "验证码发送次数过多，请一小时后再试");
    }
    // A fixed code, when set, replaces the random one for every message.
    const std::string code = store.smsFixedCode.empty() ? randomCode() : store.smsFixedCode;
    Stmt(store.db(), "INSERT INTO sms_codes (mobile, code) VALUES (?,?)").binds(mobile, code).run();
    // lastInsertId must still be the sms_codes row from the line above, so no other insert may
    // come between the two.
    Stmt(store.db(), "INSERT INTO sms_code_state (code_id, sent_at, account_id, road) VALUES (?,?,?,?)")
        .binds(store.lastInsertId(), now, accountId, road)
        .run();
    deliver(store, mobile, road, code, now);
    if (codeOut) *codeOut = code;
    return std::nullopt;
}

// NoCode covers a missing code, a spent one, an expired one and one issued for another account.
// Wrong counts against the code. Accepted spends it only when useUp is set.
CodeCheck checkSmsCode(ServiceStore& store, const std::string& mobile, const std::string& road,
                       const std::string& code, bool useUp, std::int64_t accountId) {
    // Only the latest code sent to the number on this road counts; an older one is void once a newer
    // one went out.
    Stmt s(store.db(),
           "SELECT c.id, c.code, st.sent_at, st.spent, st.account_id FROM sms_codes c "
           "JOIN sms_code_state st ON st.code_id = c.id WHERE c.mobile = ? AND st.road = ? ORDER BY c.id DESC LIMIT 1");
    s.binds(mobile, road);
    if (!s.step()) return CodeCheck::NoCode;
    const std::int64_t id = s.i64(0);
    const std::int64_t age = store.nowSeconds() - s.i64(2);
    // With the default 600 seconds, a code sent 599 seconds ago still holds and one sent 600
    // seconds ago does not. A sent_at in the future is refused.
    if (s.i64(3) != 0 || age < 0 || age >= store.smsCodeSeconds) return CodeCheck::NoCode;
    // An accountId of 0 skips the account test. Any other value must match the account the code
    // was issued for.
    if (accountId != 0 && s.i64(4) != accountId) return CodeCheck::NoCode;
    // The CASE reads wrong_tries as it was before this update: a code with 4 wrong tries goes to 5
    // and is spent in the same statement.
    if (code.empty() || s.text(1) != code) {
        Stmt(store.db(),
             "UPDATE sms_code_state SET wrong_tries = wrong_tries + 1, "
             "spent = CASE WHEN wrong_tries + 1 >= ? THEN 1 ELSE spent END WHERE code_id = ?")
            .binds(kWrongTriesAllowed, id)
            .run();
        return CodeCheck::Wrong;
    }
    // Without useUp the code stays live, so the same code can be accepted again until it is spent
    // or expires.
    if (useUp) Stmt(store.db(), "UPDATE sms_code_state SET spent = 1 WHERE code_id = ?").bind(1, id).run();
    return CodeCheck::Accepted;
}

// Spends every code of the number on this road, not only the latest one.
void spendSmsCodes(ServiceStore& store, const std::string& mobile, const std::string& road) {
    Stmt(store.db(),
         "UPDATE sms_code_state SET spent = 1 WHERE road = ? AND code_id IN (SELECT id FROM sms_codes WHERE mobile = ?)")
        .binds(road, mobile)
        .run();
}

// Moves every code of the number, on every road, to exactly smsCodeSeconds old, which checkSmsCode
// refuses. The latest send also moves back, so the next request passes the 55-second spacing test.
// With the default 600 seconds, the codes still count toward the hourly bound.
void expireSmsCodes(ServiceStore& store, const std::string& mobile) {
    Stmt(store.db(), "UPDATE sms_code_state SET sent_at = ? WHERE code_id IN (SELECT id FROM sms_codes WHERE mobile = ?)")
        .binds(store.nowSeconds() - store.smsCodeSeconds, mobile)
        .run();
}

// The new token starts Live. noteTokenIssued stamps both its issue time and its login time with
// now.
std::string openRoad(ServiceStore& store, const std::string& mobile, const std::string& road) {
    std::string token = randomHex(16);
    Stmt(store.db(), "INSERT INTO road_tokens (token, mobile, road, state) VALUES (?,?,?,?)")
        .binds(token, mobile, road, static_cast<int>(TokenState::Live))
        .run();
    noteTokenIssued(store, token);
    return token;
}

// A Road returned for an empty or missing token keeps its defaults. renewRoadToken reads its
// Unknown state as "no such token".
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
    // Only a Live token becomes Expired; a Revoked one stays Revoked.
    Stmt(store.db(), "UPDATE road_tokens SET state = ? WHERE token = ? AND state = ?")
        .binds(static_cast<int>(TokenState::Expired), token, static_cast<int>(TokenState::Live))
        .run();
}

// nullopt means no road token was found, so the caller can try other kinds. An Expired token may
// still be renewed; a Revoked one may not.
std::optional<Json> renewRoadToken(ServiceStore& store, const std::string& token) {
    Road r = findRoad(store, token);
    if (r.state == TokenState::Unknown) return std::nullopt;
    if (r.state == TokenState::Revoked) return serviceResult(40105, "登录已失效，请重新登录");
    // The renewal is taken before anything changes, so of two renewals of one token only one goes
    // on to issue a new one.
    if (auto refused = takeRenewal(store, token)) return *refused;
    Stmt(store.db(), "UPDATE road_tokens SET state = ? WHERE token = ?")
        .binds(static_cast<int>(TokenState::Expired), token)
        .run();
    std::string renewed = openRoad(store, r.mobile, r.road);
    // Overwrites the token_issues row that openRoad wrote, carrying over the old token's device
    // and login time.
    noteTokenRenewed(store, renewed, token);
    if (r.codeChecked) markRoadCodeChecked(store, renewed);
    return serviceResult(200, "成功", Json{{"access_token", renewed}});
}

// Revokes every session of the account except the one whose token is keep.
void endOtherSessions(ServiceStore& store, std::int64_t accountId, const std::string& keep) {
    Stmt(store.db(), "UPDATE sessions SET state = ? WHERE account_id = ? AND token <> ?")
        .binds(static_cast<int>(TokenState::Revoked), accountId, keep)
        .run();
}

std::string issueSession(ServiceStore& store, std::int64_t accountId, const std::string& device) {
    std::string token = store.issueToken(accountId);
    noteTokenIssued(store, token, device);
    return token;
}

// referer names the old token whose device and login time the new one carries.
std::string renewSession(ServiceStore& store, std::int64_t accountId, const std::string& referer) {
    std::string token = store.issueToken(accountId);
    noteTokenRenewed(store, token, referer);
    return token;
}

void noteTokenIssued(ServiceStore& store, const std::string& token, const std::string& device) {
    const std::int64_t now = store.nowSeconds();
    // Issue and login are both set to now, so a new login restarts the renewal bound.
    Stmt(store.db(), "INSERT OR REPLACE INTO token_issues (token, issued_at, device, login_at) VALUES (?,?,?,?)")
        .binds(token, now, device, now)
        .run();
}

void noteTokenRenewed(ServiceStore& store, const std::string& token, const std::string& from) {
    // The SELECT writes nothing when `from` has no token_issues row. sessionState then treats the
    // new token as expired.
    Stmt(store.db(),
         "INSERT OR REPLACE INTO token_issues (token, issued_at, device, login_at) "
         "SELECT ?, ?, device, login_at FROM token_issues WHERE token = ?")
        .binds(token, store.nowSeconds(), from)
        .run();
}

std::string sessionDevice(ServiceStore& store, const std::string& token) {
    Stmt s(store.db(), "SELECT device FROM token_issues WHERE token = ?");
    s.bind(1, token);
    return s.step() ? s.text(0) : std::string();
}

// Resets login_at, so renewals are bounded from this login and not from the token's first issue.
void noteRoadLogin(ServiceStore& store, const std::string& token, const std::string& device) {
    Stmt(store.db(), "UPDATE token_issues SET device = ?, login_at = ? WHERE token = ?")
        .binds(device, store.nowSeconds(), token)
        .run();
}

// *accountId is set whenever the token exists, even when it comes back Expired. The stored state
// is never changed here.
TokenState sessionState(ServiceStore& store, const std::string& token, std::int64_t lifeSeconds,
                        std::int64_t* accountId) {
    if (token.empty()) return TokenState::Unknown;
    Stmt s(store.db(),
           "SELECT s.state, s.account_id, t.issued_at FROM sessions s LEFT JOIN token_issues t ON t.token = s.token "
           "WHERE s.token = ?");
    s.bind(1, token);
    if (!s.step()) return TokenState::Unknown;
    if (accountId) *accountId = s.i64(1);
    const auto state = static_cast<TokenState>(s.i64(0));
    // A Live session with no issue record is Expired. So is one older than lifeSeconds: with
    // lifeSeconds 3600, age 3600 stays Live and age 3601 does not.
    if (state == TokenState::Live && (s.isNull(2) || store.nowSeconds() - s.i64(2) > lifeSeconds))
        return TokenState::Expired;
    return state;
}

std::optional<Json> takeRenewal(ServiceStore& store, const std::string& token) {
    // One statement that tests and takes: of two renewals of one token at once, one gets it. The bound
    // is of the login, which every renewal carries on: a copied token renewed in time ends with it all
    // the same.
    Stmt(store.db(), "UPDATE token_issues SET renewed = 1 WHERE token = ? AND renewed = 0 AND login_at >= ?")
        .binds(token, store.nowSeconds() - store.tokenRenewalSeconds)
        .run();
    // 0 changes means the token was already renewed, its login is older than tokenRenewalSeconds
    // (30 days by default), or there is no record of it.
    if (store.changes() == 1) return std::nullopt;
    return serviceResult(40105, "登录已失效，请重新登录");
}

// Wrong passwords are counted per source. A device already logged in to this account is a source
// of its own. Every other attempt shares the empty source.
std::string passwordSource(ServiceStore& store, std::int64_t accountId, const std::string& device) {
    if (device.empty()) return {};
    Stmt s(store.db(), "SELECT 1 FROM account_devices WHERE account_id = ? AND device = ?");
    s.binds(accountId, device);
    return s.step() ? device : std::string();
}

void noteDeviceLoggedIn(ServiceStore& store, std::int64_t accountId, const std::string& device) {
    // No device id is no device: it stays in the pool.
    if (device.empty()) return;
    Stmt(store.db(), "INSERT OR IGNORE INTO account_devices (account_id, device) VALUES (?,?)")
        .binds(accountId, device)
        .run();
}

// nullopt when no hold exists or the hold has ended. Otherwise the refusal reports the minutes
// left.
std::optional<Json> passwordWait(ServiceStore& store, std::int64_t accountId, const std::string& source) {
    Stmt s(store.db(), "SELECT until FROM password_holds WHERE account_id = ? AND source = ?");
    s.binds(accountId, source);
    if (!s.step()) return std::nullopt;
    const std::int64_t left = s.i64(0) - store.nowSeconds();
    if (left <= 0) return std::nullopt;
    return holdRefusal(left);
}

// Example: the first four wrong passwords within 15 minutes return nullopt. The fifth makes the
// first hold, 60 seconds. A wrong password within 15 minutes of that hold's end makes the second,
// 120 seconds.
std::optional<Json> notePasswordWrong(ServiceStore& store, std::int64_t accountId, const std::string& source) {
    const std::int64_t now = store.nowSeconds();
    // Old failures go first, so the count below covers only the last 15 minutes.
    Stmt(store.db(), "DELETE FROM password_failures WHERE account_id = ? AND source = ? AND failed_at <= ?")
        .binds(accountId, source, now - kWrongPasswordSeconds)
        .run();
    Stmt(store.db(), "INSERT INTO password_failures (account_id, source, failed_at) VALUES (?,?,?)")
        .binds(accountId, source, now)
        .run();
    std::int64_t holds = 0;
    {
        // A wrong password soon after a hold has ended goes on from that hold, and holds longer.
        Stmt last(store.db(), "SELECT holds, until FROM password_holds WHERE account_id = ? AND source = ?");
        last.binds(accountId, source);
        // An older hold is forgotten, and the count of recent failures decides alone.
        if (last.step() && now - last.i64(1) < kWrongPasswordSeconds) holds = last.i64(0);
    }
    if (holds == 0) {
        Stmt recent(store.db(), "SELECT count(*) FROM password_failures WHERE account_id = ? AND source = ?");
        recent.binds(accountId, source);
        recent.step();
        if (recent.i64(0) < kWrongPasswordsBeforeHold) return std::nullopt;
    }
    ++holds;
    std::int64_t seconds = kFirstHoldSeconds;
    // Doubles once per earlier hold: 3 holds give 60, 120, then 240 seconds. The loop stops once
    // the cap is reached, so a large hold count cannot overflow seconds.
    for (std::int64_t i = 1; i < holds && seconds < kLongestHoldSeconds; ++i) seconds *= 2;
    seconds = std::min(seconds, kLongestHoldSeconds);
    Stmt(store.db(), "INSERT OR REPLACE INTO password_holds (account_id, source, holds, until) VALUES (?,?,?,?)")
        .binds(accountId, source, holds, now + seconds)
        .run();
    // The refusal reports the full length of the new hold.
    return holdRefusal(seconds);
}

// Clears the count and the hold of this source only; other sources keep theirs.
void notePasswordRight(ServiceStore& store, std::int64_t accountId, const std::string& source) {
    Stmt(store.db(), "DELETE FROM password_failures WHERE account_id = ? AND source = ?").binds(accountId, source).run();
    Stmt(store.db(), "DELETE FROM password_holds WHERE account_id = ? AND source = ?").binds(accountId, source).run();
}

// Clears counts and holds for every source of the account.
void clearPasswordHolds(ServiceStore& store, std::int64_t accountId) {
    Stmt(store.db(), "DELETE FROM password_failures WHERE account_id = ?").bind(1, accountId).run();
    Stmt(store.db(), "DELETE FROM password_holds WHERE account_id = ?").bind(1, accountId).run();
}

// Counts UTF-16 code units by skipping UTF-8 continuation bytes. "a中😀" gives 1 + 1 + 2 = 4. The
// input is taken to be valid UTF-8.
std::size_t utf16Length(const std::string& text) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c & 0xC0) == 0x80) continue;  // continuation byte
        units += c >= 0xF0 ? 2 : 1;        // four-byte sequences lie outside the BMP: a surrogate pair
    }
    return units;
}

// Exactly 11 ASCII digits, the first of them a 1: "12345678901" passes, while "1234567890" and
// "1234567890a" do not.
bool isMobileNumber(const std::string& text) {
    if (text.size() != 11 || text[0] != '1') return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace plumet::service
