// The web host's HTML pages.
#pragma once

#include "Store.h"

#include <optional>
#include <string>

namespace plumet::service {

// The text with &, <, > and " escaped, for element text and quoted attribute values alike.
std::string html(const std::string& text);
// A whole page whose title is also its heading; `body` is HTML already.
std::string htmlPage(const std::string& title, const std::string& body);

// The page at `path`, or nullopt when there is none. The caller holds the store's mutex.
std::optional<std::string> webPage(ServiceStore& store, const std::string& webHost, const std::string& path);

// Whether the web host has a picture of this kind and id: the product, banner (activity), store or news
// item exists, or it is the launcher icon. The caller holds the store's mutex.
bool pictureSubjectExists(ServiceStore& store, const std::string& kind, const std::string& id);

}  // namespace plumet::service
