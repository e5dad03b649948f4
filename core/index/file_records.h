// Recording of watched files and their versions: one files row per path and one versions row per
// distinct content. Recording keeps a moved file's identity, queues each new content as a pending
// version, keeps only the last content of a day when asked to hold, and re-queues a retired file that
// comes back. Also the quick unchanged test, display paths and the lookups of file rows.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/index/index_db.h"

namespace tavlin::index {

struct FileRow {
  std::string device_local_file_id;
  std::string sha256;
  std::int64_t size = 0;
  std::int64_t modified_unix = 0;
  std::string status;
};

struct LiveFile {
  std::string device_local_file_id;
  std::filesystem::path display_path;
  std::string sha256;
  std::int64_t size = 0;
  std::int64_t modified_unix = 0;
};

struct FileListing {
  std::filesystem::path display_path;
  std::string path;  // the path key
  std::string sha256;
  std::string status;
  std::int64_t modified_unix = 0;
  std::int64_t version_count = 0;
  bool registered_by_other = false;  // of the version with the file's current fingerprint
  std::optional<std::string> entity_id;
};

// Records the file with its current content; answers its device-local id. `hold_day` ("YYYY-MM-DD",
// local) holds the version back so that only the day's last content is sent. One recording is one
// transaction: a failure or a kill part-way leaves nothing of it.
IndexResult<std::string> upsert_scanned_file(const Connection& db, const std::filesystem::path& file,
                                             std::string_view sha256, std::int64_t size,
                                             std::int64_t modified_unix, std::optional<std::int64_t> created_unix,
                                             std::optional<std::string> hold_day);

// A scanned file ready to be recorded, its path already in the forms the index keeps.
struct ScannedFile {
  std::string key;      // path_key
  std::string display;  // path_text of display_path_for
  std::string sha256;
  std::int64_t size = 0;
  std::int64_t modified_unix = 0;
  std::optional<std::int64_t> created_unix;
  std::optional<std::string> hold_day;
  bool listed_unreadable = false;  // its unreadable mark is cleared with the recording
};
// One recording, all or nothing: its own transaction, or a savepoint inside an open one.
IndexResult<std::string> record_scanned_file(const Connection& db, const ScannedFile& file);

struct BatchOutcome {
  std::size_t taken = 0;     // from the front of the files, failed ones too
  std::size_t recorded = 0;
};
// Records files from the front in one IMMEDIATE transaction, each one all or nothing, until all are
// taken or `budget` is spent, so that another connection waits no longer than that. A failed
// commit loses the batch; the next scan finds its files again.
IndexResult<BatchOutcome> record_scanned_batch(const Connection& db, std::span<const ScannedFile> files,
                                               std::chrono::steady_clock::duration budget);

IndexResult<std::string> upsert_file(const Connection& db, const std::filesystem::path& file, std::string_view sha256,
                                     std::int64_t size, std::int64_t modified_unix,
                                     std::optional<std::int64_t> created_unix);

// The look-up of a gone file with this fingerprint (?1) and size (?2), whose identity a new path takes.
inline constexpr std::string_view kGoneTwinQuery =
    "SELECT device_local_file_id, retired_unix IS NOT NULL FROM files WHERE gone_unix IS NOT NULL AND sha256 = ?1 "
    "AND size = ?2 LIMIT 1";

struct KnownFile {
  bool unchanged = false;   // a live row with this size and modification time: hashing can be skipped
  bool unreadable = false;  // the path is listed as unreadable
};
// Both answers in one look-up of the path key.
IndexResult<KnownFile> known_file(const Connection& db, std::string_view key, std::int64_t size,
                                  std::int64_t modified_unix);
struct KnownQuery {
  std::string_view key;
  std::int64_t size = 0;
  std::int64_t modified_unix = 0;
};
// known_file of each file, in order, by one statement.
IndexResult<std::vector<KnownFile>> known_files(const Connection& db, std::span<const KnownQuery> files);
IndexResult<bool> is_unchanged(const Connection& db, const std::filesystem::path& file, std::int64_t size,
                               std::int64_t modified_unix);

// The canonical form of the path (true letter case, long names) when it names the same components
// as the given path; otherwise the given path. Never fails.
std::filesystem::path display_path_for(const std::filesystem::path& file);
// display_path_for of many plain files, their folder's looked up once: path_text of the folder's
// display path and the file's own name.
class FolderDisplays {
 public:
  std::string of(const std::filesystem::path& file);

 private:
  std::unordered_map<std::string, std::filesystem::path> folders_;
};
// The path's components, split at "\" and "/"; empty parts count too.
std::vector<std::string> path_components(const std::filesystem::path& path);

IndexResult<std::optional<FileRow>> file_by_path(const Connection& db, const std::filesystem::path& file);
IndexResult<std::optional<LiveFile>> live_file_by_id(const Connection& db, std::string_view device_local_file_id);
// The web entity id and its web folder id (empty when unknown) of the file at the path.
IndexResult<std::optional<std::pair<std::string, std::string>>> web_entity_for_path(
    const Connection& db, const std::filesystem::path& file);
// Every file row, gone and retired ones too, latest modification first.
IndexResult<std::vector<FileListing>> list_files(const Connection& db);
// The same order, `limit` rows after the first `offset`.
IndexResult<std::vector<FileListing>> list_files_page(const Connection& db, std::int64_t offset, std::int64_t limit);

}  // namespace tavlin::index
