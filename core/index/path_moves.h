// The operations that rewrite stored paths when a file or a whole folder moves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "core/index/index_db.h"

namespace tavlin::index {

// Moves every stored path at or under the old folder to the new one, in one transaction: either all
// of it is stored or, on the first failure, nothing.
IndexResult<void> rename_path_prefix(const Connection& db, const std::filesystem::path& old_path,
                                     const std::filesystem::path& new_path);
// Records that one file moved; never overwrites a record already at the new path (answers 0 then).
IndexResult<std::int64_t> rename_file_record(const Connection& db, const std::filesystem::path& old_path,
                                             const std::filesystem::path& new_path);
// The same with both paths already in the forms the index keeps.
struct FileRename {
  std::string old_key;
  std::string old_text;     // path_text of the old path
  std::string new_key;
  std::string new_display;  // path_text of display_path_for the new path
};
IndexResult<std::int64_t> rename_file_record(const Connection& db, const FileRename& rename);
// Many moves in one transaction, their statement prepared once for this call: each one's answer, in
// order. A failed begin or commit fails them all, since nothing of the batch is kept then.
std::vector<IndexResult<std::int64_t>> rename_file_records(const Connection& db, std::span<const FileRename> renames);
// Display paths of every file stored under the folder, gone ones included.
IndexResult<std::vector<std::filesystem::path>> display_paths_under(const Connection& db,
                                                                    const std::filesystem::path& folder);

}  // namespace tavlin::index
