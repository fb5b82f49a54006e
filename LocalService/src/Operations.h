// The service's operations: one handler each, found by name in one table.
#pragma once

#include "LocalService/LocalService.h"
#include "Soap.h"
#include "Store.h"

#include <cstdint>
#include <span>
#include <string>

namespace plumet::service {

struct OpContext {
    ServiceStore& store;
    const std::string& webHost;
    const SoapRequest& soap;
    const Json& params;          // always an object
    std::int64_t account = 0;    // the logged-in account, for operations that need one
    std::string token;           // w_atoken as received
};

using Handler = Json (*)(OpContext&);

struct Operation {
    const char* name;
    bool needsLogin;
    Handler handler;
};

const Operation* findOperation(const std::string& name);

// The tables of the areas, each in a file of its own, searched after the table of Operations.cpp.
std::span<const Operation> orderOperations();
std::span<const Operation> informationOperations();
std::span<const Operation> webOperations();
std::span<const Operation> tabsOperations();

Json serviceResult(int code, const std::string& message, Json data = nullptr);

// Page addresses of the web host, shared by the records and the web pages.
std::string productImageUrl(const std::string& webHost, std::int64_t productId);
std::string productPageUrl(const std::string& webHost, std::int64_t productId, std::int64_t storeId);
std::string storeLogoUrl(const std::string& webHost, std::int64_t storeId);
std::string storePageUrl(const std::string& webHost, std::int64_t storeId);
std::string newsPageUrl(const std::string& webHost, std::int64_t newsId);
std::string newsImageUrl(const std::string& webHost, std::int64_t newsId);

}  // namespace plumet::service
