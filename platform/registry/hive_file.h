// One registry hive's SQLite file: its tables, its opening (WAL and a 5 s busy time-out, so several
// processes share the file) and its write transaction.
#pragma once

#include <filesystem>

#include "base/sqlite.h"

namespace tavlin::platform {

// Opens (creating when missing) the file and makes sure its tables exist.
SqlResult<Connection> open_hive_file(const std::filesystem::path& file);

}  // namespace tavlin::platform
