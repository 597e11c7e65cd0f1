/*
 * Chooses the backend by the address's scheme prefix, and builds the default SQLite location from
 * the environment.
 */
#include "OpenDatabase.h"

#include "PostgresDatabase.h"
#include "SqliteDatabase.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace velloria {

std::unique_ptr<Database> openDatabase(const std::string& address, size_t connections) {
    // rfind at position 0 matches only a prefix, and case-sensitively, so any other spelling is
    // taken as a SQLite path.
    if (address.rfind("postgresql://", 0) == 0 || address.rfind("postgres://", 0) == 0) {
        return std::make_unique<PostgresDatabase>(address, connections);
    }
    // A bare file name has an empty parent: nothing is made, and the file lands in the working
    // directory.
    std::filesystem::path folder = std::filesystem::path(address).parent_path();
    if (!folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) throw DatabaseError("sqlite: cannot make the folder " + folder.string() + ": " + error.message());
    }
    return std::make_unique<SqliteDatabase>(address, connections);
}

std::string defaultDatabasePath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    if (data && *data) {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        // Empty variables count as unset; with neither, the path is relative, as
        // ./.local/share/velloria/server.db.
        base = std::filesystem::path(home && *home ? home : ".") / ".local" / "share";
    }
    return (base / "velloria" / "server.db").string();
}

}  // namespace velloria
