/*
 * Rewrites the paths kept in the files, orvik_folders and watched_folders tables after a rename,
 * and lists the files under a folder. A folder rename builds one RenameMap and takes it through
 * the three tables in a single transaction. Keys decide which rows move; display paths are rebased
 * apart from them so that their letter case survives. A single file's rename is one conditional
 * UPDATE, which the batch form repeats inside one transaction.
 */
#include "core/index/path_moves.h"

#include <algorithm>

#include "base/text.h"
#include "core/index/batch_statements.h"
#include "core/index/file_records.h"
#include "core/index/path_keys.h"

namespace tavlin::index {
namespace {

namespace fs = std::filesystem;

// With the separators gone, the tail cut from a display path begins with its own separator and can
// be joined to the new folder as it is.
std::string without_trailing_separators(std::string text) {
  while (!text.empty() && (text.back() == '\\' || text.back() == '/')) text.pop_back();
  return text;
}

// The stored display path moved from the old folder to the new one, or none when it does not start
// with the old folder (compared ignoring letter case and separators).
std::optional<std::string> rebase_display_path(const std::string& display, const std::string& old_raw,
                                               const std::string& new_raw) {
  // The head is measured in code points, not bytes, because two spellings that differ in case can
  // differ in byte length: ẞ takes three bytes in UTF-8 and ß two, yet both are one code point.
  std::size_t n = code_point_count(old_raw);
  if (code_point_count(display) < n) return std::nullopt;
  std::string head = cut_code_points(display, n);
  if (path_key(fs::path(head)) != path_key(fs::path(old_raw))) return std::nullopt;
  return new_raw + display.substr(head.size());
}

// A path ending in a separator iterates with an empty last part; dropping it makes /data/Tavlin/
// and /data/Tavlin give the same parts.
std::vector<fs::path> parts_of(const fs::path& path) {
  std::vector<fs::path> parts;
  for (const auto& part : path) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

// The watched folder's path under the new folder, when its path lies at or under the old one.
std::optional<fs::path> rebase_under(const fs::path& stored, const fs::path& old_path, const fs::path& new_path) {
  auto stored_parts = parts_of(stored);
  auto old_parts = parts_of(old_path);
  // An old path without parts would count as the start of every stored path, so it is refused. The
  // size check also keeps std::equal from reading past the end of stored_parts.
  if (old_parts.empty() || stored_parts.size() < old_parts.size()) return std::nullopt;
  if (!std::equal(old_parts.begin(), old_parts.end(), stored_parts.begin())) return std::nullopt;
  fs::path rest;
  for (auto it = stored_parts.begin() + static_cast<std::ptrdiff_t>(old_parts.size()); it != stored_parts.end(); ++it) {
    rest /= *it;
  }
  // For the old folder itself rest is empty, and joining an empty path adds a separator:
  // /data/Tavlin becomes /srv/Tavlin/.
  return new_path / rest;
}

struct StoredPath {
  std::string path;
  std::optional<std::string> display_path;
};

struct WatchedRow {
  std::string folder_key;
  std::string path;
  std::string path_key;
};

IndexResult<void> rename_files(const Connection& db, const RenameMap& map, const std::string& old_raw,
                               const std::string& new_raw) {
  // The rows are collected and the statement is closed before the first UPDATE, so the updates
  // cannot disturb a SELECT still walking the same table.
  std::vector<StoredPath> rows;
  {
    // Comparing with substr instead of LIKE keeps % and _ in folder names as plain characters.
    auto stmt = db.query("SELECT path, display_path FROM files WHERE path = ?1 OR substr(path, 1, length(?2)) = ?2",
                         map.old_key, map.old_prefix);
    if (!stmt) return std::unexpected(stmt.error());
    auto rows_read = for_each_row(*stmt, [&](const Statement& row) {
      rows.push_back({row.text(0), row.optional_text(1)});
    });
    if (!rows_read) return std::unexpected(rows_read.error());
  }
  for (const auto& row : rows) {
    auto new_key = map_renamed_key(map, row.path);
    if (!new_key) continue;
    std::optional<std::string> new_display;
    // No display path stored, or one that lies elsewhere, leaves new_display empty; COALESCE in
    // the UPDATE then keeps the column as it was while the key still moves.
    if (row.display_path) new_display = rebase_display_path(*row.display_path, old_raw, new_raw);
    auto done = db.execute("UPDATE files SET path = ?1, display_path = COALESCE(?2, display_path) WHERE path = ?3",
                           *new_key, new_display, row.path);
    if (!done) return std::unexpected(done.error());
  }
  return {};
}

IndexResult<void> rename_orvik_folders(const Connection& db, const RenameMap& map) {
  std::vector<std::string> keys;
  {
    auto stmt = db.query("SELECT path FROM orvik_folders");
    if (!stmt) return std::unexpected(stmt.error());
    auto rows_read = for_each_row(*stmt, [&](const Statement& row) {
      keys.push_back(row.text(0));
    });
    if (!rows_read) return std::unexpected(rows_read.error());
  }
  for (const auto& key : keys) {
    auto new_key = map_renamed_key(map, key);
    if (!new_key) continue;
    // If the new key is already listed, the row holding it gives way to the moved one, which keeps
    // its other columns. The other two tables use a plain UPDATE, where a taken key is an error.
    auto done = db.execute("UPDATE OR REPLACE orvik_folders SET path = ?1 WHERE path = ?2", *new_key, key);
    if (!done) return std::unexpected(done.error());
  }
  return {};
}

IndexResult<void> rename_watched_folders(const Connection& db, const RenameMap& map, const fs::path& old_path,
                                         const fs::path& new_path) {
  std::vector<WatchedRow> rows;
  {
    auto stmt = db.query("SELECT folder_key, path, path_key FROM watched_folders");
    if (!stmt) return std::unexpected(stmt.error());
    auto rows_read = for_each_row(*stmt, [&](const Statement& row) {
      rows.push_back({row.text(0), row.text(1), row.text(2)});
    });
    if (!rows_read) return std::unexpected(rows_read.error());
  }
  for (const auto& row : rows) {
    auto new_key = map_renamed_key(map, row.path_key);
    if (!new_key) continue;
    // The key matched regardless of letter case, but rebase_under compares parts exactly. When the
    // stored spelling differs from old_path, the new key is stored as the path, so its original
    // letter case is lost.
    fs::path stored = rebase_under(row.path, old_path, new_path).value_or(fs::path(*new_key));
    auto done = db.execute("UPDATE watched_folders SET path = ?1, path_key = ?2 WHERE folder_key = ?3",
                           path_text(stored), *new_key, row.folder_key);
    if (!done) return std::unexpected(done.error());
  }
  return {};
}

}  // namespace

IndexResult<void> rename_path_prefix(const Connection& db, const fs::path& old_path, const fs::path& new_path) {
  RenameMap map = rename_map(old_path, new_path);
  // Just the raw texts are trimmed here; the map keeps the paths as given. An old path of
  // /data/Tavlin/ has the key /data/tavlin/, which does not equal the folder's own key
  // /data/tavlin, so entries below the folder move and the folder's own row stays.
  std::string old_raw = without_trailing_separators(path_text(old_path));
  std::string new_raw = without_trailing_separators(path_text(new_path));
  // The first error is returned from the callback, which skips the remaining tables and has the
  // transaction undo the earlier updates.
  return in_transaction(db, [&]() -> IndexResult<void> {
    if (auto files = rename_files(db, map, old_raw, new_raw); !files) return files;
    if (auto orvik = rename_orvik_folders(db, map); !orvik) return orvik;
    return rename_watched_folders(db, map, old_path, new_path);
  });
}

IndexResult<std::int64_t> rename_file_record(const Connection& db, const fs::path& old_path,
                                             const fs::path& new_path) {
  return rename_file_record(
      db, FileRename{path_key(old_path), path_text(old_path), path_key(new_path), path_text(display_path_for(new_path))});
}

namespace {

// The row is picked by its rowid, so SQLite knows one row changes at most: a statement that may change
// several keeps a journal of its own inside a transaction, written out for every move.
constexpr std::string_view kRenameFileRecord =
    "UPDATE files SET path = ?1, display_path = ?2 WHERE rowid = COALESCE("
    "(SELECT rowid FROM files WHERE path = ?3), (SELECT rowid FROM files WHERE display_path = ?4 LIMIT 1)) "
    "AND NOT EXISTS (SELECT 1 FROM files WHERE path = ?1)";

}  // namespace

// The row is looked up by key first and by display path if no key matches. When neither finds one,
// the rowid is compared with NULL, no row qualifies and the answer is 0.
IndexResult<std::int64_t> rename_file_record(const Connection& db, const FileRename& rename) {
  return db.execute(kRenameFileRecord, rename.new_key, rename.new_display, rename.old_key, rename.old_text);
}

std::vector<IndexResult<std::int64_t>> rename_file_records(const Connection& db, std::span<const FileRename> renames) {
  std::vector<IndexResult<std::int64_t>> outcomes;
  outcomes.reserve(renames.size());
  static constexpr std::string_view kSql[] = {kRenameFileRecord};
  auto done = in_transaction(db, [&]() -> IndexResult<void> {
    BatchStatements sql(db, kSql);
    // A move that fails is noted in its own slot and the loop goes on, so the others can still be
    // stored. The moves run in the given order, and a later one sees the keys the earlier ones
    // left.
    for (const auto& rename : renames)
      outcomes.push_back(sql.execute(0, rename.new_key, rename.new_display, rename.old_key, rename.old_text));
    return {};
  });
  // Answers gathered before a failed commit no longer hold; they are replaced by the same error
  // for every move, which also keeps one answer per input.
  if (!done) outcomes.assign(renames.size(), std::unexpected(done.error()));
  return outcomes;
}

IndexResult<std::vector<fs::path>> display_paths_under(const Connection& db, const fs::path& folder) {
  // The prefix ends in a slash, so a row stored at the folder's own key is not listed. A row
  // without a display path is given by its key, in lower case.
  auto stmt = db.query("SELECT COALESCE(display_path, path) FROM files WHERE substr(path, 1, length(?1)) = ?1",
                       folder_prefix(path_key(folder)));
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<fs::path> paths;
  auto rows_read = for_each_row(*stmt, [&](const Statement& row) {
    paths.emplace_back(row.text(0));
  });
  if (!rows_read) return std::unexpected(rows_read.error());
  return paths;
}

}  // namespace tavlin::index
