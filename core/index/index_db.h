// The local index file: its location, opening with the current schema, the column upgrades of older
// indexes, and the repairs that run on every open. Every index operation takes a connection that
// open_index returned and answers with an IndexError on failure.
#pragma once

#include <filesystem>
#include <string_view>

#include "base/sqlite.h"

namespace tavlin::index {

using IndexError = SqlError;
template <class T>
using IndexResult = std::expected<T, IndexError>;

// The folder joined with "local-index.sqlite3".
std::filesystem::path index_path(const std::filesystem::path& folder);
// The folder joined with "view-links.json".
std::filesystem::path view_links_path(const std::filesystem::path& folder);

// Opens (creating when needed) the index and brings its schema up to date in one transaction, so
// several openers at once, or an open that fails part-way, leave either the old schema or the new.
IndexResult<Connection> open_index(const std::filesystem::path& file);

// Runs `statement` when `table` has no column named `column`.
IndexResult<void> ensure_column(const Connection& db, std::string_view table, std::string_view column,
                                std::string_view statement);
// Gives every file row without a version one version made from the file row.
IndexResult<void> backfill_versions(const Connection& db);
// Sent versions left at not_queued are asked about again.
IndexResult<void> repair_not_queued(const Connection& db);

}  // namespace tavlin::index
