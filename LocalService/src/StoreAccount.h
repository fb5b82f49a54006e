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

// A new code for the number (the fixed demo code when one is set); `accountId` names the account
// that asked for it, 0 for none. The caller holds the store's mutex, as for everything below.
std::string issueSmsCode(ServiceStore& store, const std::string& mobile, std::int64_t accountId = 0);

enum class CodeCheck { Accepted, Wrong, NoCode };
// Compares with the number's latest code that still holds (sent for `accountId` when it is not 0).
// Five wrong tries spend the code; `useUp` spends it when it matches.
CodeCheck checkSmsCode(ServiceStore& store, const std::string& mobile, const std::string& code, bool useUp,
                       std::int64_t accountId = 0);
void expireSmsCodes(ServiceStore& store, const std::string& mobile);

// The roads a storekeeper walks before there is a login: "register" and "reset".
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
void closeRoad(ServiceStore& store, const std::string& token);
void expireRoadToken(ServiceStore& store, const std::string& token);
// The renewal of an expired road token: a new one on the same number and road, or nullopt when the
// token is no road token.
std::optional<Json> renewRoadToken(ServiceStore& store, const std::string& token);

// Texts are counted as the phone counts them: in UTF-16 units.
std::size_t utf16Length(const std::string& text);
bool isMobileNumber(const std::string& text);

}  // namespace plumet::service
