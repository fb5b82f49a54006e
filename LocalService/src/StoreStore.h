// The store editing side of the service: uploaded pictures, the store's own settings and product
// descriptions, the product library's brands and sub-categories, and the product groups.
#pragma once

#include "Operations.h"
#include "Store.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace plumet::service {

// Demo group limits: groups a store may have, products a group may hold.
inline constexpr int kMaxProductGroups = 5;
inline constexpr int kMaxProductsInGroup = 5;
// Products of the library per page.
inline constexpr int kLibraryPageSize = 27;
// Largest picture an upload may carry, decoded.
inline constexpr std::size_t kMaxUploadBytes = 1024 * 1024;

// Creates the tables (and the columns added to older ones) and seeds their demo rows once.
void prepareStoreTables(ServiceStore& store);

// The store's logo: its last uploaded logo, else the drawn demo logo.
std::string storeLogoAddress(ServiceStore& store, const std::string& webHost, std::int64_t storeId);

// The JPEG bytes of an upload at "/images/upload/NAME.jpg", or nullopt. The caller holds the store's mutex.
std::optional<std::string> uploadedPicture(ServiceStore& store, const std::string& path);

// The page of a product group at "/plumetgroup/ID.html", or nullopt. The caller holds the store's mutex.
std::optional<std::string> productGroupPage(ServiceStore& store, const std::string& webHost, const std::string& path);

}  // namespace plumet::service
