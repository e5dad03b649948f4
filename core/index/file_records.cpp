#include "core/index/file_records.h"

#include <algorithm>

#include "base/clock.h"
#include "core/index/path_keys.h"
#include "base/random.h"
#include "base/text.h"

namespace tavlin::index {
namespace {

namespace fs = std::filesystem;

bool same_component(const std::string& given, const std::string& canonical) {
  if (equals_ignoring_ascii_case(given, canonical)) return true;
  if (lower_full(given) == lower_full(canonical)) return true;
  // A short 8.3 name stands for its long form.
  return given.find('~') != std::string::npos;
}

IndexResult<std::optional<std::string>> find_gone_twin(const Connection& db, std::string_view sha256,
                                                       std::int64_t size) {
  return db.query_text(kGoneTwinQuery, sha256, size);
}

IndexResult<std::optional<FileRow>> file_by_key(const Connection& db, std::string_view key) {
  auto stmt = db.query("SELECT device_local_file_id, sha256, size, modified_unix, status FROM files WHERE path = ?1",
                       key);
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<FileRow>{};
  return FileRow{stmt->text(0), stmt->text(1), stmt->int64(2), stmt->int64(3), stmt->text(4)};
}

struct Recording {
  std::string key;
  std::string display;
  std::string_view sha256;
  std::int64_t size = 0;
  std::int64_t modified_unix = 0;
  std::optional<std::int64_t> created_unix;
  std::optional<std::string> hold_day;
};

// A new path with the content of a gone file takes that file's row: the file was moved.
IndexResult<void> take_over_gone_twin(const Connection& db, const Recording& r) {
  auto current = file_by_key(db, r.key);
  if (!current) return std::unexpected(current.error());
  if (*current) return {};
  auto twin = find_gone_twin(db, r.sha256, r.size);
  if (!twin) return std::unexpected(twin.error());
  if (!*twin) return {};
  auto moved = db.execute("UPDATE files SET path = ?1, display_path = ?2 WHERE device_local_file_id = ?3", r.key,
                          r.display, **twin);
  if (!moved) return std::unexpected(moved.error());
  return {};
}

// The status of the file's version with this content, adding it as pending when it is new.
IndexResult<std::string> version_status(const Connection& db, const std::string& identity, const Recording& r) {
  auto existing = db.query_text("SELECT status FROM versions WHERE file_id = ?1 AND sha256 = ?2", identity, r.sha256);
  if (!existing) return std::unexpected(existing.error());
  if (*existing) return std::move(**existing);
  auto any = db.query_int64("SELECT 1 FROM versions WHERE file_id = ?1", identity);
  if (!any) return std::unexpected(any.error());
  const std::string version_id = *any ? uuid_v4() : identity;
  auto inserted = db.execute(
      "INSERT INTO versions (version_id, file_id, sha256, size, modified_unix, seen_unix, status, hold_day, "
      "created_unix) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 'pending', ?7, ?8)",
      version_id, identity, r.sha256, r.size, r.modified_unix, now_unix(), r.hold_day, r.created_unix);
  if (!inserted) return std::unexpected(inserted.error());
  return std::string("pending");
}

IndexResult<std::string> record(const Connection& db, const Recording& r) {
  if (auto moved = take_over_gone_twin(db, r); !moved) return std::unexpected(moved.error());

  // A failed read here only loses the re-queue of a retired file, so it counts as not retired.
  auto retired = db.query_int64("SELECT retired_unix IS NOT NULL FROM files WHERE path = ?1", r.key);
  const bool revived = retired && retired->value_or(0) != 0;

  auto row = file_by_key(db, r.key);
  if (!row) return std::unexpected(row.error());
  const std::string identity = *row ? (*row)->device_local_file_id : uuid_v4();

  auto status = version_status(db, identity, r);
  if (!status) return std::unexpected(status.error());

  auto held = r.hold_day ? db.execute(
                               "DELETE FROM versions WHERE file_id = ?1 AND submitted_unix IS NULL AND hold_day = ?2 "
                               "AND sha256 <> ?3",
                               identity, *r.hold_day, r.sha256)
                         : db.execute(
                               "UPDATE versions SET hold_day = NULL WHERE file_id = ?1 AND sha256 = ?2 "
                               "AND submitted_unix IS NULL",
                               identity, r.sha256);
  if (!held) return std::unexpected(held.error());

  auto written = db.execute(
      "INSERT INTO files (path, device_local_file_id, sha256, size, modified_unix, status, status_checked_unix, "
      "display_path) VALUES (?1, ?2, ?3, ?4, ?5, ?6, NULL, ?7) "
      "ON CONFLICT(path) DO UPDATE SET sha256 = excluded.sha256, size = excluded.size, "
      "modified_unix = excluded.modified_unix, status = excluded.status, display_path = excluded.display_path, "
      "status_checked_unix = NULL, submitted_unix = NULL, gone_unix = NULL, retired_unix = NULL",
      r.key, identity, r.sha256, r.size, r.modified_unix, *status, r.display);
  if (!written) return std::unexpected(written.error());

  if (revived) {
    auto requeued = db.execute(
        "UPDATE versions SET submitted_unix = NULL, retry_at = NULL, hold_day = ?3 WHERE file_id = ?1 AND sha256 = ?2",
        identity, r.sha256, r.hold_day);
    if (!requeued) return std::unexpected(requeued.error());
  }
  return identity;
}

}  // namespace

IndexResult<std::string> upsert_scanned_file(const Connection& db, const fs::path& file, std::string_view sha256,
                                             std::int64_t size, std::int64_t modified_unix,
                                             std::optional<std::int64_t> created_unix,
                                             std::optional<std::string> hold_day) {
  const Recording recording{path_key(file), path_text(display_path_for(file)), sha256, size, modified_unix,
                            created_unix, std::move(hold_day)};
  // One recording at a time: a transaction over several would hide new versions from the other
  // connections and hold the write lock between files.
  return in_transaction(db, [&] { return record(db, recording); }, TransactionKind::Immediate);
}

IndexResult<std::string> upsert_file(const Connection& db, const fs::path& file, std::string_view sha256,
                                     std::int64_t size, std::int64_t modified_unix,
                                     std::optional<std::int64_t> created_unix) {
  return upsert_scanned_file(db, file, sha256, size, modified_unix, created_unix, std::nullopt);
}

IndexResult<bool> is_unchanged(const Connection& db, const fs::path& file, std::int64_t size,
                               std::int64_t modified_unix) {
  auto off = db.query_int64("SELECT gone_unix IS NOT NULL OR retired_unix IS NOT NULL FROM files WHERE path = ?1",
                            path_key(file));
  if (off && off->value_or(0) != 0) return false;
  auto row = file_by_path(db, file);
  if (!row) return std::unexpected(row.error());
  if (!*row) return false;
  return (*row)->size == size && (*row)->modified_unix == modified_unix;
}

fs::path display_path_for(const fs::path& file) {
  auto canonical = real_path(file);
  if (!canonical) return file;
  auto given_parts = path_components(file);
  auto canonical_parts = path_components(*canonical);
  if (given_parts.size() != canonical_parts.size()) return file;
  for (std::size_t i = 0; i < given_parts.size(); ++i) {
    if (!same_component(given_parts[i], canonical_parts[i])) return file;
  }
  return *canonical;
}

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

constexpr std::string_view kFileListing = R"sql(
SELECT COALESCE(f.display_path, f.path), f.path, f.sha256, f.status, f.modified_unix,
       (SELECT COUNT(*) FROM versions v WHERE v.file_id = f.device_local_file_id),
       COALESCE((SELECT v.registered_by_other FROM versions v
                 WHERE v.file_id = f.device_local_file_id AND v.sha256 = f.sha256), 0),
       NULLIF(f.entity_id, '')
FROM files f
ORDER BY f.modified_unix DESC, f.rowid DESC)sql";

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
  auto stmt = db.query(std::string(kFileListing) + " LIMIT ?1 OFFSET ?2", limit, offset);
  if (!stmt) return std::unexpected(stmt.error());
  return read_listing(*stmt);
}

}  // namespace tavlin::index
