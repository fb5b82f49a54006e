// The service's operations: one handler each, found by name in one table.
#pragma once

#include "LocalService/LocalService.h"
#include "Soap.h"
#include "Store.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plumet::service {

struct OpContext {
    ServiceStore& store;
    const std::string& webHost;
    const SoapRequest& soap;
    const Json& params;          // always an object
    std::int64_t account = 0;    // the logged-in account, for operations that need one
    std::string token;           // w_atoken as received
    std::string device;          // w_devid as received
};

using Handler = Json (*)(OpContext&);

struct Operation {
    const char* name;
    bool needsLogin;
    Handler handler;
};

const Operation* findOperation(const std::string& name);
// Every operation of every area's table, in the order findOperation() searches them.
std::vector<const Operation*> everyOperation();

// The tables of the areas, each in a file of its own.
std::span<const Operation> orderOperations();
std::span<const Operation> informationOperations();
std::span<const Operation> webOperations();
std::span<const Operation> tabsOperations();
std::span<const Operation> storeOperations();
std::span<const Operation> accountOperations();
std::span<const Operation> statisticsOperations();

Json serviceResult(int code, const std::string& message, Json data = nullptr);

// Parameters arrive as texts; numbers are tolerated.
std::string param(const Json& params, const char* key);
// A decimal id of at most 18 digits.
bool parseId(std::string_view text, std::int64_t& out);
// pageindex counts from 1; an absent or zero page is the first.
bool pageIndex(const Json& params, std::int64_t& page);
// Rows to skip for page `page` (from 1) of `size` rows. Pages past any store's rows are bounded, so
// a huge page index reads an empty page instead of overflowing the product.
std::int64_t pageOffset(std::int64_t page, std::int64_t size);
// The service's local time, "YYYY-MM-DD hh:mm:ss".
std::string now();

// Every text the service keeps has a bound, counted in UTF-16 units as the phone counts: a refusal
// naming the field when the text is longer.
std::optional<Json> overBound(const std::string& text, std::size_t units, const std::string& what);
// A store's name, the same rule at creation and at every edit: not empty, at most 20 units, and no
// other store's name (`ownStoreId` may keep its own).
std::optional<Json> storeNameRefusal(ServiceStore& store, const std::string& name, std::int64_t ownStoreId);
// The signed time w_t (seconds since 1970) lies within five minutes of the service's clock.
bool signedTimeFits(const std::string& signedTime, std::int64_t now);
inline constexpr std::size_t kWeixinNumUnits = 32;

// A product record from a row of kProductColumns (sp: the store's row of the product, if any).
extern const char* const kProductColumns;
Json productRecord(const Stmt& s, const std::string& webHost, std::int64_t storeId);

// Page addresses of the web host, shared by the records and the web pages.
std::string productImageUrl(const std::string& webHost, std::int64_t productId);
std::string productPageUrl(const std::string& webHost, std::int64_t productId, std::int64_t storeId);
std::string storeLogoUrl(const std::string& webHost, std::int64_t storeId);
std::string storePageUrl(const std::string& webHost, std::int64_t storeId);
std::string newsPageUrl(const std::string& webHost, std::int64_t newsId);
std::string newsImageUrl(const std::string& webHost, std::int64_t newsId);

}  // namespace plumet::service
