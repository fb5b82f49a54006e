#include "StoreWeb.h"

#include <stdexcept>
#include <string>

namespace plumet::service {

void prepareWebTables(sqlite3* db) {
    char* error = nullptr;
    // One prepay id per order: a later request replaces it.
    if (sqlite3_exec(db,
                     "CREATE TABLE IF NOT EXISTS order_prepay (order_id INTEGER PRIMARY KEY REFERENCES orders(id) "
                     "ON DELETE CASCADE, prepay_id TEXT NOT NULL)",
                     nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("sqlite: " + message);
    }
}

}  // namespace plumet::service
