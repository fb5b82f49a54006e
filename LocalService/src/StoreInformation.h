// The news and promotions of the store.
#pragma once

#include <sqlite3.h>

namespace plumet::service {

// Creates the news table when missing and fills it with the demo items when it is empty.
void prepareInformationTables(sqlite3* db);

}  // namespace plumet::service
