// The order and customer tables of the store: payers, customers and the text messages sent.
#pragma once

#include <sqlite3.h>

namespace plumet::service {

// Creates the tables when missing and, on a store whose demo orders have no payers yet, adds the
// demo orders, their payers and the customers they come from.
void prepareOrderTables(sqlite3* db);

}  // namespace plumet::service
