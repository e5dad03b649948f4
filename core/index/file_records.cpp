/*
 * Writes scanned files into the index and answers look-ups on them. A recording runs through
 * record: file_slot settles which identity the path has, version_status finds or adds the version
 * of the content, settle_hold adjusts what is held back, and write_file_row stores the row with
 * the resulting status. Single and batch recordings share these steps and differ in how a failure
 * is undone. All the statements of a transaction come from one BatchStatements, addressed by
 * position in kRecordingSql. The second half only reads, apart from the display path helpers,
 * which ask the file system and not the database.
 */
#include "core/index/file_records.h"

#include <algorithm>
#include <iterator>

#include "base/clock.h"
#include "base/random.h"
#include "base/text.h"
#include "core/index/batch_statements.h"
#include "core/index/path_keys.h"

namespace tavlin::index {
namespace {

namespace fs = std::filesystem;

// Decides whether two spellings name the same path part. The cheap ASCII comparison comes first
// and the full lower-casing runs only when it fails. Any given part with a tilde is accepted
// without comparing, since a short name cannot be derived from the long one: "PROGRA~1" matches
// "Program Files".
bool same_component(const std::string& given, const std::string& canonical) {
  if (equals_ignoring_ascii_case(given, canonical)) return true;
  if (lower_full(given) == lower_full(canonical)) return true;
  // A short 8.3 name stands for its long form.
  return given.find('~') != std::string::npos;
}

// The outer result carries a database error, the inner optional a path without a row. Gone and
// retired rows are found as well, as the query does not filter on those marks.
IndexResult<std::optional<FileRow>> file_by_key(const Connection& db, std::string_view key) {
  auto stmt = db.query("SELECT device_local_file_id, sha256, size, modified_unix, status FROM files WHERE path = ?1",
                       key);
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<FileRow>{};
  return FileRow{stmt->text(0), stmt->text(1), stmt->int64(2), stmt->int64(3), stmt->text(4)};
}

// The recording's statements, prepared once for a batch; `Sql` names them.
enum Sql : std::size_t {
  kOwnRow,
  kGoneTwin,
  kMoveHere,
  kVersionOf,
  kAddVersion,
  kDropEarlierHeld,
  kReleaseHold,
  kInsertFile,
  kUpsertFile,
  kRequeue,
  kClearUnreadable,
  kSavepoint,
  kRelease,
  kRollBackTo,
};

// Each text stands at the position its Sql name gives, so a statement is added, moved or removed
// in both lists together.
const std::string_view kRecordingSql[] = {
    "SELECT device_local_file_id, retired_unix IS NOT NULL FROM files WHERE path = ?1",
    kGoneTwinQuery,
    "UPDATE files SET path = ?1, display_path = ?2 WHERE device_local_file_id = ?3",
    "SELECT (SELECT status FROM versions WHERE file_id = ?1 AND sha256 = ?2), "
    "EXISTS (SELECT 1 FROM versions WHERE file_id = ?1)",
    "INSERT INTO versions (version_id, file_id, sha256, size, modified_unix, seen_unix, status, hold_day, "
    "created_unix) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'pending', ?7, ?8)",
    "DELETE FROM versions WHERE file_id = ?1 AND submitted_unix IS NULL AND hold_day = ?2 AND sha256 <> ?3",
    "UPDATE versions SET hold_day = NULL WHERE file_id = ?1 AND sha256 = ?2 AND submitted_unix IS NULL",
    // A fresh identity has no row at its path (the look-up ran in this transaction): the plain
    // insert costs SQLite less than the upsert.
    "INSERT INTO files (path, device_local_file_id, sha256, size, modified_unix, status, display_path) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
    "INSERT INTO files (path, device_local_file_id, sha256, size, modified_unix, status, status_checked_unix, "
    "display_path) VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL, ?7) "
    "ON CONFLICT(path) DO UPDATE SET sha256 = excluded.sha256, size = excluded.size, "
    "modified_unix = excluded.modified_unix, status = excluded.status, display_path = excluded.display_path, "
    "status_checked_unix = NULL, submitted_unix = NULL, gone_unix = NULL, retired_unix = NULL",
    "UPDATE versions SET submitted_unix = NULL, retry_at = NULL, hold_day = ?3 WHERE file_id = ?1 AND sha256 = ?2",
    "DELETE FROM unreadable WHERE path = ?1",
    "SAVEPOINT tavlin_recording",
    "RELEASE tavlin_recording",
    "ROLLBACK TO tavlin_recording",
};
// Compares the counts only; two swapped statements would still compile.
static_assert(std::size(kRecordingSql) == kRollBackTo + 1);

// The row the recording writes: the path's own, a gone file's with the same content (the file was
// moved, and the new path takes its identity), or a new one.
struct FileSlot {
  std::string identity;
  bool fresh = false;    // a new identity, which has no versions yet
  bool revived = false;  // the row was retired: its version is queued again
};

// The row found by the statement's first step, if any.
IndexResult<std::optional<FileSlot>> found_slot(IndexResult<Statement*> found) {
  if (!found) return std::unexpected(found.error());
  Statement& row = **found;
  auto stepped = row.step();
  if (!stepped) return std::unexpected(stepped.error());
  if (!*stepped) return std::optional<FileSlot>{};
  // The identity is copied into the slot before the reset, after which the row can no longer be
  // read. Both slot queries answer the same two columns, identity and retired mark, so one reader
  // serves them.
  FileSlot slot{row.text(0), false, row.int64(1) != 0};
  (void)row.reset();
  return slot;
}

// Tries the path's own row first, then a gone file with the same hash and size, and makes a new
// identity last. A path that already has a row therefore keeps its identity even when its new
// content equals that of a gone file.
IndexResult<FileSlot> file_slot(BatchStatements& sql, const ScannedFile& r) {
  auto own = found_slot(sql.bound(kOwnRow, r.key));
  if (!own) return std::unexpected(own.error());
  if (*own) return std::move(**own);
  auto twin = found_slot(sql.bound(kGoneTwin, r.sha256, r.size));
  if (!twin) return std::unexpected(twin.error());
  if (!*twin) return FileSlot{uuid_v4(), true, false};
  // The twin's row must carry the new path before write_file_row runs: its upsert finds the row by
  // path, and would otherwise try to insert a second row with the same identity.
  if (auto moved = sql.execute(kMoveHere, r.key, r.display, (*twin)->identity); !moved)
    return std::unexpected(moved.error());
  return std::move(**twin);
}

// The caller chooses the version id, because a file's first version shares the file's identity.
// The row starts as pending, with the hold day if there is one.
IndexResult<void> add_pending_version(BatchStatements& sql, const std::string& version_id, const FileSlot& slot,
                                      const ScannedFile& r) {
  auto inserted = sql.execute(kAddVersion, version_id, slot.identity, r.sha256, r.size, r.modified_unix, now_unix(),
                              r.hold_day, r.created_unix);
  if (!inserted) return std::unexpected(inserted.error());
  return {};
}

// The status of the file's version with this content, adding it as pending when it is new.
IndexResult<std::string> version_status(BatchStatements& sql, const FileSlot& slot, const ScannedFile& r) {
  // A new identity cannot have versions, so the look-up is spared.
  if (slot.fresh) {
    if (auto added = add_pending_version(sql, slot.identity, slot, r); !added) return std::unexpected(added.error());
    return std::string("pending");
  }
  auto found = sql.bound(kVersionOf, slot.identity, r.sha256);
  if (!found) return std::unexpected(found.error());
  Statement& row = **found;
  // A SELECT of two plain expressions without FROM yields exactly one row, so only an error needs
  // checking. A null first column means that this content has no version yet.
  if (auto stepped = row.step(); !stepped) return std::unexpected(stepped.error());
  auto existing = row.optional_text(0);
  const bool has_versions = row.int64(1) != 0;
  (void)row.reset();
  // Content seen before adds no second version: a file going from A to B and back to A takes up
  // the status of A, if A's version is still there.
  if (existing) return std::move(*existing);
  // Without versions the file's identity is still free as a version id; later versions need one of
  // their own.
  const std::string version_id = has_versions ? uuid_v4() : slot.identity;
  if (auto added = add_pending_version(sql, version_id, slot, r); !added) return std::unexpected(added.error());
  return std::string("pending");
}

// Only the day's last content stays held back; content recorded without a day is sent as it is.
IndexResult<void> settle_hold(BatchStatements& sql, const FileSlot& slot, const ScannedFile& r) {
  // The only version was just added with the right hold day, so there is nothing to drop or
  // release.
  if (slot.fresh) return {};
  // Runs after version_status, so the current content has its version and is spared by the hash
  // test. If A and then B are recorded for the same day and A was not submitted, recording B
  // deletes A's version. Without a day, the hold on the same content is lifted instead.
  auto held = r.hold_day ? sql.execute(kDropEarlierHeld, slot.identity, *r.hold_day, r.sha256)
                         : sql.execute(kReleaseHold, slot.identity, r.sha256);
  if (!held) return std::unexpected(held.error());
  return {};
}

// Both statements take the same seven parameters in the same order, which lets one call serve
// them. The upsert also clears the gone, retired, submitted and status check marks, so an existing
// row becomes live again.
IndexResult<std::int64_t> write_file_row(BatchStatements& sql, const FileSlot& slot, const ScannedFile& r,
                                         const std::string& status) {
  return sql.execute(slot.fresh ? kInsertFile : kUpsertFile, r.key, slot.identity, r.sha256, r.size, r.modified_unix,
                     status, r.display);
}

// The steps depend on each other: the slot gives the identity, the version gives the status for
// the row. The retired mark is read with the slot, because writing the row clears it. An error
// returns at once and leaves the undoing to the caller's transaction or savepoint.
IndexResult<std::string> record(BatchStatements& sql, const ScannedFile& r) {
  auto slot = file_slot(sql, r);
  if (!slot) return std::unexpected(slot.error());
  auto status = version_status(sql, *slot, r);
  if (!status) return std::unexpected(status.error());
  if (auto held = settle_hold(sql, *slot, r); !held) return std::unexpected(held.error());

  if (auto written = write_file_row(sql, *slot, r, *status); !written) return std::unexpected(written.error());

  // The version of a retired file may already count as submitted. Clearing that and the retry time
  // queues it again, under the hold day of this recording.
  if (slot->revived) {
    if (auto requeued = sql.execute(kRequeue, slot->identity, r.sha256, r.hold_day); !requeued)
      return std::unexpected(requeued.error());
  }
  // The delete runs only for paths the scan found listed, so the usual file costs no extra
  // statement.
  if (r.listed_unreadable) {
    if (auto cleared = sql.execute(kClearUnreadable, r.key); !cleared) return std::unexpected(cleared.error());
  }
  return std::move(slot->identity);
}

// One recording inside the batch's transaction, undone alone when it fails.
IndexResult<std::string> record_in_savepoint(BatchStatements& sql, const ScannedFile& r) {
  if (auto begun = sql.execute(kSavepoint); !begun) return std::unexpected(begun.error());
  auto recorded = record(sql, r);
  // Only a released savepoint counts as success; a failed release is handled like a failed
  // recording. ROLLBACK TO undoes the changes but leaves the savepoint open in SQLite, so a
  // RELEASE must follow it, or each failed file would leave another level open for the rest of the
  // batch.
  if (recorded) {
    auto released = sql.execute(kRelease);
    if (released) return recorded;
    recorded = std::unexpected(released.error());
  }
  (void)sql.execute(kRollBackTo);
  (void)sql.execute(kRelease);
  return recorded;
}

}  // namespace

IndexResult<std::string> record_scanned_file(const Connection& db, const ScannedFile& file) {
  // IMMEDIATE takes SQLite's write lock before the first look-up. A transaction that began by
  // reading could be refused when it came to write. No savepoint is needed, as the transaction
  // holds just this one file.
  return in_transaction(
      db,
      [&] {
        BatchStatements sql(db, kRecordingSql);
        return record(sql, file);
      },
      TransactionKind::Immediate);
}

IndexResult<BatchOutcome> record_scanned_batch(const Connection& db, std::span<const ScannedFile> files,
                                               std::chrono::steady_clock::duration budget) {
  // Taken before the transaction begins, so that waiting for the write lock uses up the budget
  // too.
  const auto deadline = std::chrono::steady_clock::now() + budget;
  return in_transaction(
      db,
      [&]() -> IndexResult<BatchOutcome> {
        BatchStatements sql(db, kRecordingSql);
        BatchOutcome outcome;
        while (outcome.taken < files.size()) {
          // The position moves on before the result is known, so a file that fails is passed over
          // and does not stop those behind it. With three files of which the second fails, the
          // outcome is three taken and two recorded.
          if (record_in_savepoint(sql, files[outcome.taken++])) ++outcome.recorded;
          // Tested after a file, never before the first, so even a budget of zero takes one file
          // and the caller gets ahead.
          if (std::chrono::steady_clock::now() >= deadline) break;
        }
        return outcome;
      },
      TransactionKind::Immediate);
}

// Brings the path into its key and display forms and records it alone. `listed_unreadable` keeps
// its default of false, so this way in leaves an unreadable mark as it is.
IndexResult<std::string> upsert_scanned_file(const Connection& db, const fs::path& file, std::string_view sha256,
                                             std::int64_t size, std::int64_t modified_unix,
                                             std::optional<std::int64_t> created_unix,
                                             std::optional<std::string> hold_day) {
  return record_scanned_file(db, ScannedFile{path_key(file), path_text(display_path_for(file)), std::string(sha256),
                                             size, modified_unix, created_unix, std::move(hold_day)});
}

// Recording without a hold day also lifts a hold that the same content got earlier.
IndexResult<std::string> upsert_file(const Connection& db, const fs::path& file, std::string_view sha256,
                                     std::int64_t size, std::int64_t modified_unix,
                                     std::optional<std::int64_t> created_unix) {
  return upsert_scanned_file(db, file, sha256, size, modified_unix, created_unix, std::nullopt);
}

// Answers one entry per query, in the same order, so callers can match them by position. The first
// error ends the look-up and no partial list is returned.
IndexResult<std::vector<KnownFile>> known_files(const Connection& db, std::span<const KnownQuery> files) {
  static constexpr std::string_view kSql[] = {
      "SELECT (SELECT gone_unix IS NULL AND retired_unix IS NULL AND size = ?2 AND modified_unix = ?3 "
      "FROM files WHERE path = ?1), EXISTS (SELECT 1 FROM unreadable WHERE path = ?1)"};
  BatchStatements sql(db, kSql);
  std::vector<KnownFile> known;
  known.reserve(files.size());
  for (const auto& file : files) {
    auto found = sql.bound(0, file.key, file.size, file.modified_unix);
    if (!found) return std::unexpected(found.error());
    Statement& row = **found;
    if (auto stepped = row.step(); !stepped) return std::unexpected(stepped.error());
    // For a path without a row the first column is null, which counts as changed. A row with the
    // same size but another modification time gives 0, also changed; a gone or retired row does so
    // even when both match.
    known.push_back(KnownFile{row.optional_int64(0).value_or(0) != 0, row.int64(1) != 0});
  }
  return known;
}

IndexResult<KnownFile> known_file(const Connection& db, std::string_view key, std::int64_t size,
                                  std::int64_t modified_unix) {
  const KnownQuery query{key, size, modified_unix};
  auto known = known_files(db, std::span(&query, 1));
  if (!known) return std::unexpected(known.error());
  // One query gives one answer, so front() is valid once the error is ruled out.
  return known->front();
}

IndexResult<bool> is_unchanged(const Connection& db, const fs::path& file, std::int64_t size,
                               std::int64_t modified_unix) {
  auto known = known_file(db, path_key(file), size, modified_unix);
  if (!known) return std::unexpected(known.error());
  return known->unchanged;
}

// Resolves the path, then accepts the result only if each part matches its counterpart.
// "c:/progra~1/x" may become "C:/Program Files/x", but a link "c:/link/x" to "c:/target/x" stays
// as given, because the user's path would otherwise change to another place.
fs::path display_path_for(const fs::path& file) {
  auto canonical = real_path(file);
  if (!canonical) return file;
  if (canonical->native() == file.native()) return *canonical;  // the usual case: nothing to compare
  auto given_parts = path_components(file);
  auto canonical_parts = path_components(*canonical);
  // A link can lead to a deeper or shallower place, where parts have no counterparts; this check
  // also keeps the index below within both lists.
  if (given_parts.size() != canonical_parts.size()) return file;
  for (std::size_t i = 0; i < given_parts.size(); ++i) {
    if (!same_component(given_parts[i], canonical_parts[i])) return file;
  }
  return *canonical;
}

// The cache is keyed by the folder as spelled and never refreshed, so an object suits one pass
// over many files and not a long life in which folders get renamed. Only the folder is resolved;
// the file name keeps the letter case it was given.
std::string FolderDisplays::of(const fs::path& file) {
  const fs::path parent = file.parent_path();
  auto found = folders_.find(parent.native());
  if (found == folders_.end()) found = folders_.emplace(parent.native(), display_path_for(parent)).first;
  return path_text(found->second / file.filename());
}

// Keeps empty parts so that positions stay comparable: "/a//b" gives "", "a", "" and "b". The
// result has at least one part, even for an empty path.
std::vector<std::string> path_components(const fs::path& path) {
  std::string text = path_text(path);
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find_first_of("\\/", start);
    if (end == std::string::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

IndexResult<std::optional<FileRow>> file_by_path(const Connection& db, const fs::path& file) {
  return file_by_key(db, path_key(file));
}

// Only the gone mark excludes a row, so a retired file that is not gone is still found. Rows
// without a display path answer their path key in its place.
IndexResult<std::optional<LiveFile>> live_file_by_id(const Connection& db, std::string_view device_local_file_id) {
  auto stmt = db.query(
      "SELECT device_local_file_id, COALESCE(display_path, path), sha256, size, modified_unix FROM files "
      "WHERE device_local_file_id = ?1 AND gone_unix IS NULL",
      device_local_file_id);
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<LiveFile>{};
  return LiveFile{stmt->text(0), fs::path(stmt->text(1)), stmt->text(2), stmt->int64(3), stmt->int64(4)};
}

// A file without an entity id is answered like a path without a row. A missing folder id becomes
// an empty string, so the pair can be read without a null test.
IndexResult<std::optional<std::pair<std::string, std::string>>> web_entity_for_path(const Connection& db,
                                                                                    const fs::path& file) {
  using Entity = std::pair<std::string, std::string>;
  auto stmt = db.query(
      "SELECT entity_id, COALESCE(server_folder_id, '') FROM files WHERE path = ?1 AND entity_id IS NOT NULL",
      path_key(file));
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<Entity>{};
  return Entity{stmt->text(0), stmt->text(1)};
}

namespace {

// The row id breaks ties between equal modification times; without it the order of such rows would
// be open, and pages could repeat or miss some. If no version has the current hash, the registered
// flag falls back to 0, and an empty entity id is read as none.
constexpr std::string_view kFileListing = R"sql(
SELECT COALESCE(f.display_path, f.path), f.path, f.sha256, f.status, f.modified_unix,
       (SELECT COUNT(*) FROM versions v WHERE v.file_id = f.device_local_file_id),
       COALESCE((SELECT v.registered_by_other FROM versions v
                 WHERE v.file_id = f.device_local_file_id AND v.sha256 = f.sha256), 0),
       NULLIF(f.entity_id, '')
FROM files f
ORDER BY f.modified_unix DESC, f.rowid DESC)sql";

// Reads the columns by position, so a change to kFileListing's columns must be made here too. A
// failure part-way drops the rows read so far.
IndexResult<std::vector<FileListing>> read_listing(Statement& stmt) {
  std::vector<FileListing> files;
  auto rows_read = for_each_row(stmt, [&](const Statement& row) {
    files.push_back(FileListing{fs::path(row.text(0)), row.text(1), row.text(2), row.text(3), row.int64(4),
                                row.int64(5), row.int64(6) != 0, row.optional_text(7)});
  });
  if (!rows_read) return std::unexpected(rows_read.error());
  return files;
}

}  // namespace

IndexResult<std::vector<FileListing>> list_files(const Connection& db) {
  auto stmt = db.query(kFileListing);
  if (!stmt) return std::unexpected(stmt.error());
  return read_listing(*stmt);
}

IndexResult<std::vector<FileListing>> list_files_page(const Connection& db, std::int64_t offset, std::int64_t limit) {
  // The limit is bound first and the offset second, the reverse of the function's parameters. An
  // offset of 100 with a limit of 50 gives rows 101 to 150; an offset past the end gives an empty
  // list, not an error.
  auto stmt = db.query(std::string(kFileListing) + " LIMIT ?1 OFFSET ?2", limit, offset);
  if (!stmt) return std::unexpected(stmt.error());
  return read_listing(*stmt);
}

}  // namespace tavlin::index
