// The web host's HTML pages.
#pragma once

#include "Store.h"

#include <optional>
#include <string>

namespace plumet::service {

// The page at `path`, or nullopt when there is none. The caller holds the store's mutex.
std::optional<std::string> webPage(ServiceStore& store, const std::string& webHost, const std::string& path);

}  // namespace plumet::service
