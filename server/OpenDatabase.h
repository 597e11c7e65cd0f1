#pragma once

#include "Database.h"

#include <memory>
#include <string>

namespace velloria {

// The database at an address: a libpq URI ("postgresql://..." or "postgres://...")
// for PostgreSQL, anything else the path of a SQLite file, whose folder is made
// when missing. Throws DatabaseError.
std::unique_ptr<Database> openDatabase(const std::string& address, size_t connections = 16);

// Where the game keeps its own server's database: $XDG_DATA_HOME/velloria/server.db
// (~/.local/share/velloria/server.db without XDG_DATA_HOME).
std::string defaultDatabasePath();

}  // namespace velloria
