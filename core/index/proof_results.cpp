/*
 * Writes the service's answers into the versions and files tables and reads them back.
 * record_proof_status is the entry for one answer: it notes which files are about to become
 * stamped, then lets set_proof_result update the rows. The updates are separate statements and no
 * transaction is opened here, so a failure midway leaves the earlier ones done unless the caller
 * wraps the call. Some queries leave out versions registered by others and some count them, so
 * check the filter before reusing one.
 */
#include "core/index/proof_results.h"

namespace tavlin::index {
namespace {

// Runs a query and collects its first column as text. Errors from preparing and from stepping are
// both passed on, so a partly read list is never returned as complete.
template <class... Args>
IndexResult<std::vector<std::string>> first_column(const Connection& db, std::string_view sql, const Args&... args) {
  auto stmt = db.query(sql, args...);
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<std::string> values;
  auto rows_read = for_each_row(*stmt, [&](const Statement& row) {
    values.push_back(row.text(0));
  });
  if (!rows_read) return std::unexpected(rows_read.error());
  return values;
}

}  // namespace

IndexResult<std::vector<std::string>> pending_fingerprints(const Connection& db) {
  return first_column(db, kPendingFingerprintsQuery);
}

IndexResult<std::vector<std::string>> record_proof_status(const Connection& db, std::string_view sha256,
                                                          std::string_view status,
                                                          const std::optional<std::string>& record_id,
                                                          const std::optional<std::string>& proven_on,
                                                          std::int64_t checked_unix) {
  std::vector<std::string> turned;
  // The comparison is exact: "Proven" is still written as the status below, but turns no files.
  if (status == "proven" || status == "listed") {
    // Read before the update, so only the files that change from not stamped to stamped are listed.
    auto ids = first_column(db,
                            "SELECT DISTINCT file_id FROM versions WHERE sha256 = ?1"
                            " AND status NOT IN ('proven', 'listed') AND registered_by_other = 0",
                            sha256);
    if (!ids) return std::unexpected(ids.error());
    turned = std::move(*ids);
  }
  if (auto set = set_proof_result(db, sha256, status, record_id, proven_on, checked_unix); !set)
    return std::unexpected(set.error());
  return turned;
}

IndexResult<void> set_proof_result(const Connection& db, std::string_view sha256, std::string_view status,
                                   const std::optional<std::string>& record_id,
                                   const std::optional<std::string>& proven_on, std::int64_t checked_unix) {
  // COALESCE takes the new value unless it is null, so a later answer without a record id or date
  // can't erase a stored one.
  if (auto r = db.execute(
          "UPDATE versions SET record_id = COALESCE(?1, record_id), proven_on = COALESCE(?2, proven_on) WHERE sha256 = ?3",
          record_id, proven_on, sha256);
      !r)
    return std::unexpected(r.error());
  // Unlike the record id, the status and check time are overwritten by each answer, even when the
  // new status is a lesser one.
  if (auto r = db.execute("UPDATE versions SET status = ?1, status_checked_unix = ?2 WHERE sha256 = ?3", status,
                          checked_unix, sha256);
      !r)
    return std::unexpected(r.error());
  // Files are matched by the fingerprint in their own row, not through their versions. A file that
  // now has other content keeps its status.
  if (auto r = db.execute("UPDATE files SET status = ?1, status_checked_unix = ?2 WHERE sha256 = ?3", status,
                          checked_unix, sha256);
      !r)
    return std::unexpected(r.error());
  return {};
}

IndexResult<void> mark_registered_by_other(const Connection& db, const std::vector<std::string>& version_ids) {
  for (const auto& id : version_ids) {
    if (auto r = db.execute("UPDATE versions SET registered_by_other = 1 WHERE version_id = ?1", id); !r)
      return std::unexpected(r.error());
  }
  return {};
}

IndexResult<bool> is_stamped(const Connection& db, std::string_view sha256) {
  // Versions registered by others count here, so a fingerprint can be stamped while record_id_for
  // finds no id for it.
  auto found = db.query_int64(
      "SELECT EXISTS(SELECT 1 FROM versions WHERE sha256 = ?1 AND status IN ('proven', 'listed'))", sha256);
  if (!found) return std::unexpected(found.error());
  return found->value_or(0) != 0;
}

IndexResult<std::int64_t> count_stamped(const Connection& db, const std::array<std::string_view, 8>& s) {
  // column1 is SQLite's name for the first column of a VALUES list. The slots are tested one by
  // one, so a hash given twice counts twice, and unused slots must be passed as empty text, which
  // the filter drops.
  auto found = db.query_int64(
      "SELECT COUNT(*) FROM (VALUES (?1), (?2), (?3), (?4), (?5), (?6), (?7), (?8)) "
      "WHERE column1 <> '' AND EXISTS(SELECT 1 FROM versions WHERE sha256 = column1 AND status IN ('proven', 'listed'))",
      s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7]);
  if (!found) return std::unexpected(found.error());
  return found->value_or(0);
}

IndexResult<std::optional<std::string>> record_id_for(const Connection& db, std::string_view sha256) {
  // Several versions can share a fingerprint; the greatest seen_unix wins, and rows with a null or
  // empty id are passed over so that they can't hide an older usable one.
  return db.query_text(
      "SELECT record_id FROM versions WHERE sha256 = ?1 AND status IN ('proven', 'listed')"
      " AND registered_by_other = 0 AND record_id IS NOT NULL AND record_id <> ''"
      " ORDER BY seen_unix DESC LIMIT 1",
      sha256);
}

IndexResult<std::vector<StatusCount>> status_counts(const Connection& db) {
  auto stmt = db.query("SELECT status, COUNT(*) FROM files GROUP BY status");
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<StatusCount> counts;
  auto rows_read = for_each_row(*stmt, [&](const Statement& row) {
    counts.push_back({row.text(0), row.int64(1)});
  });
  if (!rows_read) return std::unexpected(rows_read.error());
  return counts;
}

IndexResult<StampedSince> stamped_since(const Connection& db, std::int64_t since_unix, std::int64_t limit) {
  // The count has no limit and may exceed the number of items returned. Its conditions must stay
  // the same as those of the list query below.
  auto count = db.query_int64(
      "SELECT COUNT(*) FROM versions WHERE status IN ('proven', 'listed') AND registered_by_other = 0"
      " AND status_checked_unix >= ?1",
      since_unix);
  if (!count) return std::unexpected(count.error());
  StampedSince result{count->value_or(0), {}};
  // The left join keeps versions whose file row is gone and gives them an empty path. Equal check
  // times are ordered by rowid, the later row first, so the limit cuts at a fixed place.
  auto stmt = db.query(
      "SELECT COALESCE(f.display_path, f.path, ''), v.size, v.status_checked_unix FROM versions v"
      " LEFT JOIN files f ON f.device_local_file_id = v.file_id"
      " WHERE v.status IN ('proven', 'listed') AND v.registered_by_other = 0 AND v.status_checked_unix >= ?1"
      " ORDER BY v.status_checked_unix DESC, v.rowid DESC LIMIT ?2",
      since_unix, limit);
  if (!stmt) return std::unexpected(stmt.error());
  auto rows_read = for_each_row(*stmt, [&](const Statement& row) {
    result.items.push_back({row.text(0), row.int64(1), row.int64(2)});
  });
  if (!rows_read) return std::unexpected(rows_read.error());
  return result;
}

}  // namespace tavlin::index
