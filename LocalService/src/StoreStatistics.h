// The statistics tables: daily figures of the stores, the branches' sales, the rebate balance and
// the rebate entries of each month.
#pragma once

#include <sqlite3.h>

namespace plumet::service {

// Creates the tables when missing and seeds them once the demo account and its orders are there.
void prepareStatisticsTables(sqlite3* db);

}  // namespace plumet::service
