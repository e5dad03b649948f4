/*
 * Takes file rows from live to gone to retired by setting two time columns, and deletes no file
 * row on the way. A caller marks paths gone, asks which are due after the grace, and hands back
 * the ids to retire.
 */
#include "core/index/gone_files.h"

#include "core/index/path_keys.h"

namespace tavlin::index {

IndexResult<bool> mark_gone(const Connection& db, const std::filesystem::path& path, std::int64_t now) {
  const std::string key = path_key(path);
  const std::string prefix = folder_prefix(key);
  // The prefix is compared with substr because LIKE would read % and _ in a path as wildcards.
  if (auto r = db.execute("DELETE FROM unreadable WHERE path = ?1 OR substr(path, 1, length(?2)) = ?2", key, prefix);
      !r)
    return std::unexpected(r.error());
  // SQLite counts matched rows even when COALESCE leaves the value as it was, so a file gone
  // already still makes the answer true.
  auto marked = db.execute(
      "UPDATE files SET gone_unix = COALESCE(gone_unix, ?1) WHERE path = ?2 OR substr(path, 1, length(?3)) = ?3", now,
      key, prefix);
  if (!marked) return std::unexpected(marked.error());
  return *marked > 0;
}

IndexResult<std::vector<GoneFile>> gone_files_due(const Connection& db, std::int64_t now, std::int64_t grace_seconds,
                                                  std::int64_t limit) {
  // With now 1000 and a grace of 30 the limit is 970, and a file gone at exactly 970 is due.
  auto stmt = db.query(
      "SELECT f.device_local_file_id, f.gone_unix FROM files f"
      " WHERE f.gone_unix IS NOT NULL AND f.retired_unix IS NULL AND f.gone_unix <= ?1"
      " AND EXISTS (SELECT 1 FROM versions v WHERE v.file_id = f.device_local_file_id AND v.submitted_unix IS NOT NULL)"
      " ORDER BY f.gone_unix LIMIT ?2",
      now - grace_seconds, limit);
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<GoneFile> files;
  auto rows_read = for_each_row(*stmt, [&](const Statement& row) {
    files.push_back({row.text(0), row.int64(1)});
  });
  if (!rows_read) return std::unexpected(rows_read.error());
  return files;
}

IndexResult<void> mark_retired(const Connection& db, const std::vector<std::string>& device_local_ids,
                               std::int64_t time) {
  for (const auto& id : device_local_ids) {
    // An unknown or revived id matches no row, which is not an error.
    auto r = db.execute(
        "UPDATE files SET retired_unix = ?1 WHERE device_local_file_id = ?2 AND gone_unix IS NOT NULL", time, id);
    if (!r) return std::unexpected(r.error());
  }
  return {};
}

}  // namespace tavlin::index
