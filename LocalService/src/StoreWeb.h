// What the web page screens need of the store: the WeChat prepay ids handed out for orders.
#pragma once

#include <sqlite3.h>

namespace plumet::service {

// Creates the prepay table when missing.
void prepareWebTables(sqlite3* db);

}  // namespace plumet::service
