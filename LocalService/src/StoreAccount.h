// The account side of the store: text-message codes, the tokens of the registration and
// password-reset roads, and the storekeeper's profile.
#pragma once

#include "LocalService/LocalService.h"
#include "Store.h"

#include <cstdint>
#include <optional>
#include <string>

namespace plumet::service {

void createAccountSchema(sqlite3* db);
// The demo account's profile, once.
void seedAccountProfile(sqlite3* db, const std::string& demoUser);

// The roads a text-message code opens: registration, the forgotten password, the change of number.
inline constexpr const char* kRegisterRoad = "register";
inline constexpr const char* kResetRoad = "reset";
inline constexpr const char* kChangeRoad = "change";

// A new code for the number on `road` (the fixed code when one is set, else a random one), written to
// the outbox; `accountId` names the account that asked for it, 0 for none. A refusal instead when the
// number had a message on that road in the last minute, or too many in the last hour. The caller
// holds the store's mutex, as for everything below.
std::optional<Json> issueSmsCode(ServiceStore& store, const std::string& mobile, const std::string& road,
                                 std::int64_t accountId = 0, std::string* code = nullptr);

enum class CodeCheck { Accepted, Wrong, NoCode };
// Compares with the latest code of the number and road while it holds (sent for `accountId` when that
// is not 0). Five wrong tries spend the code; `useUp` spends it when it matches.
CodeCheck checkSmsCode(ServiceStore& store, const std::string& mobile, const std::string& road,
                       const std::string& code, bool useUp, std::int64_t accountId = 0);
// The step the codes of that number and road open is done: none of them holds any longer.
void spendSmsCodes(ServiceStore& store, const std::string& mobile, const std::string& road);
void expireSmsCodes(ServiceStore& store, const std::string& mobile);

// The roads a storekeeper walks before there is a login: registration and the forgotten password.
struct Road {
    std::string token;
    std::string mobile;
    std::string road;
    bool codeChecked = false;
    TokenState state = TokenState::Unknown;
};
std::string openRoad(ServiceStore& store, const std::string& mobile, const std::string& road);
Road findRoad(ServiceStore& store, const std::string& token);
void markRoadCodeChecked(ServiceStore& store, const std::string& token);
// The road's step is done: its token walks it no more (40105).
void closeRoad(ServiceStore& store, const std::string& token);
void expireRoadToken(ServiceStore& store, const std::string& token);
// The renewal of an expired road token: a new one on the same number and road, or nullopt when the
// token is no road token.
std::optional<Json> renewRoadToken(ServiceStore& store, const std::string& token);

// The account's sessions but `keep` end: their tokens answer 40105 from now on.
void endOtherSessions(ServiceStore& store, std::int64_t accountId, const std::string& keep);

// A new session token of the account for `device`; its age and its login count from now.
std::string issueSession(ServiceStore& store, std::int64_t accountId, const std::string& device);
// The renewal of `referer`: a new session token of the account, of the referer's device and login.
std::string renewSession(ServiceStore& store, std::int64_t accountId, const std::string& referer);
// A token (a session's or a road's) counts its age and its login from now.
void noteTokenIssued(ServiceStore& store, const std::string& token, const std::string& device = {});
// `token` renews `from`: its age counts from now, its device and login are those of `from`.
void noteTokenRenewed(ServiceStore& store, const std::string& token, const std::string& from);
// The device whose login (or registration) the session comes from, renewals included; "" when unknown.
std::string sessionDevice(ServiceStore& store, const std::string& token);
// A road's token logs in the account it registered, on `device`: its login is now.
void noteRoadLogin(ServiceStore& store, const std::string& token, const std::string& device);
// The state of a session token and its account, in one look-up: Expired once the token is older than
// `lifeSeconds` (or of no known age), since then it serves no longer.
TokenState sessionState(ServiceStore& store, const std::string& token, std::int64_t lifeSeconds,
                        std::int64_t* accountId);
// A token renews once, and only while its login is at most store.tokenRenewalSeconds old: the renewal
// is taken, or the refusal of an ended session when it was taken before or the login is older (or
// unknown).
std::optional<Json> takeRenewal(ServiceStore& store, const std::string& token);

// Wrong passwords are counted by source, so that nobody holds the owner off with guesses of their
// own: a device that has logged in to the account counts alone; every other device counts in one
// pool of the account's, so new device ids buy no further guesses. The source of `device`:
std::string passwordSource(ServiceStore& store, std::int64_t accountId, const std::string& device);
// A login of the device to the account succeeded: from now on it is a source of its own.
void noteDeviceLoggedIn(ServiceStore& store, std::int64_t accountId, const std::string& device);

// Wrong passwords of one source, at the login and at a change of password alike. Five within a
// quarter of an hour hold that source's password checks off for a minute, each further one for
// twice as long as the hold before, up to a quarter of an hour; a right password ends the count.
// While a hold lasts: the refusal that says how long to wait.
std::optional<Json> passwordWait(ServiceStore& store, std::int64_t accountId, const std::string& source);
// Counts a wrong password; the refusal of the hold it starts, if it starts one.
std::optional<Json> notePasswordWrong(ServiceStore& store, std::int64_t accountId, const std::string& source);
void notePasswordRight(ServiceStore& store, std::int64_t accountId, const std::string& source);
// The owner proved the number: every count and hold of the account ends.
void clearPasswordHolds(ServiceStore& store, std::int64_t accountId);

// Texts are counted as the phone counts them: in UTF-16 units.
std::size_t utf16Length(const std::string& text);
bool isMobileNumber(const std::string& text);

}  // namespace plumet::service
