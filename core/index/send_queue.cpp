/*
 * Keeps the queue of versions waiting to be sent, which is no table of its own: a version is
 * queued while its submitted_unix is null. due_versions picks what may go now, mark_submitted
 * takes sent versions out, and schedule_retry puts failed ones off. The release and requeue
 * functions clear the columns that hold a version back. The listing functions share queued_select
 * for the columns and select_versions for reading them, so those two must change together.
 */
#include "core/index/send_queue.h"

#include <algorithm>
#include <array>
#include <string>

#include "core/index/path_keys.h"

namespace tavlin::index {
namespace {

// Seconds to wait after the first, second and later failures; retry_delay stays on the last entry
// once the list runs out.
constexpr std::array<std::int64_t, 8> kBackOffSeconds = {30, 60, 120, 300, 600, 900, 1800, 3600};

// The queued-version columns, then `extra` columns, the join, and the rest of the statement.
std::string queued_select(std::string_view extra, std::string_view rest) {
  // The subquery finds the fingerprint sent before this one: the latest earlier version of the
  // same file that was submitted and had different content. Rowid stands for age here. The column
  // order is fixed by the indexes in select_versions, and `extra` starts at index 8.
  std::string sql =
      "SELECT v.sha256, v.size, v.modified_unix, v.version_id, COALESCE(f.display_path, f.path, ''), v.file_id,"
      " (SELECT p.sha256 FROM versions p WHERE p.file_id = v.file_id AND p.submitted_unix IS NOT NULL"
      " AND p.rowid < v.rowid AND p.sha256 <> v.sha256 ORDER BY p.rowid DESC LIMIT 1),"
      " v.created_unix";
  sql += extra;
  sql += " FROM versions v LEFT JOIN files f ON f.device_local_file_id = v.file_id ";
  sql += rest;
  return sql;
}

template <class... Args>
IndexResult<std::vector<QueuedVersion>> select_versions(const Connection& db, std::string_view sql, bool with_rowid,
                                                        const Args&... args) {
  auto stmt = db.query(sql, args...);
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<QueuedVersion> rows;
  auto rows_read = for_each_row(*stmt, [&](const Statement& row) {
    QueuedVersion v;
    v.sha256 = row.text(0);
    v.size = row.int64(1);
    v.modified_unix = row.int64(2);
    v.version_id = row.text(3);
    v.path = row.text(4);
    v.file_id = row.text(5);
    v.previous_sha256 = row.optional_text(6);
    v.created_unix = row.optional_int64(7);
    // Column 8 exists only when the statement was built with the extra rowid column, so with_rowid
    // must match the SQL passed in.
    if (with_rowid) v.rowid = row.int64(8);
    rows.push_back(std::move(v));
  });
  if (!rows_read) return std::unexpected(rows_read.error());
  return rows;
}

}  // namespace

std::int64_t retry_delay(std::int64_t attempts) {
  // The clamp covers both ends: attempts 0 and 1 give 30 seconds, 4 gives 300, and 9 or more stays
  // at 3600.
  const std::int64_t index = std::clamp<std::int64_t>(attempts - 1, 0, kBackOffSeconds.size() - 1);
  return kBackOffSeconds[static_cast<std::size_t>(index)];
}

IndexResult<std::vector<QueuedVersion>> due_versions(const Connection& db, std::int64_t limit, const DayClock& clock) {
  auto pruned = db.execute(kPruneHeldVersions);
  if (!pruned) return std::unexpected(pruned.error());
  return select_versions(db, due_versions_query(), false, clock.now_unix, clock.day, clock.minute_of_day, limit);
}

std::string due_versions_query() {
  // A hold ends once its day has passed, or on the day itself from minute 1439, which is 23:59.
  // Days are compared as text, which follows the calendar for the year-month-day form. A version
  // with both a retry time and a hold must satisfy both.
  return queued_select("",
                       "WHERE v.submitted_unix IS NULL"
                       " AND (v.retry_at IS NULL OR v.retry_at <= ?1)"
                       " AND (v.hold_day IS NULL OR v.hold_day < ?2 OR (v.hold_day = ?2 AND ?3 >= 1439))"
                       " ORDER BY v.rowid LIMIT ?4");
}

IndexResult<std::vector<QueuedVersion>> held_versions(const Connection& db, const DayClock& clock) {
  // The negated part repeats the hold rule of due_versions_query and must change with it. Retry
  // times are not looked at.
  return select_versions(db,
                         queued_select("",
                                       "WHERE v.submitted_unix IS NULL AND v.hold_day IS NOT NULL"
                                       " AND NOT (v.hold_day < ?1 OR (v.hold_day = ?1 AND ?2 >= 1439))"
                                       " ORDER BY v.rowid"),
                         false, clock.day, clock.minute_of_day);
}

IndexResult<std::vector<QueuedVersion>> unsubmitted_versions(const Connection& db, std::int64_t limit) {
  // Ignores retry times and holds, so it also lists versions that due_versions would still leave
  // out.
  return select_versions(db, queued_select("", "WHERE v.submitted_unix IS NULL ORDER BY v.rowid LIMIT ?1"),
                         false, limit);
}

IndexResult<std::vector<QueuedVersion>> submitted_versions_after(const Connection& db, std::int64_t after_rowid,
                                                                 std::int64_t limit) {
  // Pages by rowid: pass the rowid of the last row received to get the next page. Unlike an
  // offset, this doesn't shift when earlier rows leave the result.
  return select_versions(db,
                         queued_select(", v.rowid", "WHERE v.submitted_unix IS NOT NULL AND v.rowid > ?1 ORDER BY v.rowid LIMIT ?2"),
                         true, after_rowid, limit);
}

IndexResult<void> mark_submitted(const Connection& db, const std::vector<std::pair<std::string, std::string>>& versions,
                                 std::int64_t time) {
  // One statement for the whole list: a batch marks a thousand versions.
  auto mark = db.prepare(
      "UPDATE versions SET submitted_unix = ?1, hold_day = NULL, attempts = 0, retry_at = NULL,"
      " status = CASE WHEN status = 'not_queued' THEN 'pending' ELSE status END"
      " WHERE version_id = ?2 AND sha256 = ?3");
  if (!mark) return std::unexpected(mark.error());
  for (const auto& [version_id, sha256] : versions) {
    auto r = mark->bind(time, version_id, sha256);
    if (r) r = mark->run();
    // The statement has to be reset before the next round can bind new values. The steps are
    // chained, so the first error skips the rest and ends the call, with earlier rows already
    // marked.
    if (r) r = mark->reset();
    if (!r) return std::unexpected(r.error());
  }
  return {};
}

IndexResult<std::int64_t> schedule_retry(const Connection& db, const std::vector<std::string>& version_ids,
                                         std::int64_t now) {
  std::int64_t changed = 0;
  for (const auto& id : version_ids) {
    auto stored = db.query_int64("SELECT attempts FROM versions WHERE version_id = ?1", id);
    // A stored count of 2 becomes 3, which puts the retry 120 seconds after now. Without a
    // readable count the version starts at 1.
    const std::int64_t attempts = (stored && *stored) ? **stored + 1 : 1;
    auto r = db.execute("UPDATE versions SET attempts = ?1, retry_at = ?2 WHERE version_id = ?3", attempts,
                        now + retry_delay(attempts), id);
    if (!r) return std::unexpected(r.error());
    changed += *r;
  }
  return changed;
}

IndexResult<std::int64_t> release_hold_for_path(const Connection& db, const std::filesystem::path& file) {
  return db.execute(
      "UPDATE versions SET hold_day = NULL WHERE hold_day IS NOT NULL AND submitted_unix IS NULL AND file_id IN"
      " (SELECT device_local_file_id FROM files WHERE path = ?1)",
      path_key(file));
}

IndexResult<std::int64_t> release_all_holds(const Connection& db) {
  return db.execute("UPDATE versions SET hold_day = NULL WHERE hold_day IS NOT NULL AND submitted_unix IS NULL");
}

IndexResult<std::int64_t> requeue_paths(const Connection& db, const std::vector<std::string>& paths) {
  std::int64_t changed = 0;
  for (const auto& text : paths) {
    // The text is tried as a path key and as the displayed path, so either form finds the file.
    // Hold and retry time are cleared so that neither delays the resend; the attempts count stays.
    auto r = db.execute(
        "UPDATE versions SET submitted_unix = NULL, retry_at = NULL, hold_day = NULL WHERE file_id IN"
        " (SELECT device_local_file_id FROM files WHERE path = ?1 OR display_path = ?2)",
        path_key(std::filesystem::path(text)), text);
    if (!r) return std::unexpected(r.error());
    changed += *r;
  }
  return changed;
}

IndexResult<std::int64_t> requeue_fingerprint(const Connection& db, std::string_view sha256) {
  // Versions registered by another stay sent, whereas requeue_paths makes no such exception.
  return db.execute("UPDATE versions SET submitted_unix = NULL WHERE sha256 = ?1 AND registered_by_other = 0", sha256);
}

IndexResult<std::int64_t> drop_unsubmitted_under(const Connection& db, const std::filesystem::path& folder) {
  // The prefix is compared with substr rather than LIKE, so "%" and "_" in a folder name are
  // ordinary characters. Versions already sent are kept.
  return db.execute(
      "DELETE FROM versions WHERE submitted_unix IS NULL AND file_id IN"
      " (SELECT device_local_file_id FROM files WHERE substr(path, 1, length(?1)) = ?1)",
      folder_prefix(path_key(folder)));
}

}  // namespace tavlin::index
