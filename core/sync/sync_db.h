// The sync database of one Tavlin folder: the last synced state of each file, what this engine
// itself sent, folders made on the web, resumable upload tokens, paths that need the person,
// held deletions, files waiting for stamping, conflicts and a few named values.
// Opened once per engine; every store operation prepares its statement afresh.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/sqlite.h"
#include "core/sync/entry_stamps.h"

namespace tavlin::sync {

// The open connection, owned by the engine. Every statement on it is one of the operations below.
struct SyncStore {
  Connection db;
};

struct SyncEntry {
  std::string rel;
  std::string entity_id;
  std::int64_t version = 0;
  std::string sha;
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
  bool operator==(const SyncEntry&) const = default;
};

struct StampingRow {
  std::string rel;
  std::string sha;
  std::uint64_t size = 0;
  std::int64_t mtime = 0;
  bool operator==(const StampingRow&) const = default;
};

struct PendingRow {
  std::string rel;
  std::string entity_id;
  bool operator==(const PendingRow&) const = default;
};

struct AttentionRow {
  std::string rel;
  std::string reason;
  bool operator==(const AttentionRow&) const = default;
};

// Keys of sync_meta.
inline constexpr std::string_view kMetaCursor = "cursor";
inline constexpr std::string_view kMetaMassDelete = "mass_delete";
inline constexpr std::string_view kMetaPausedByPerson = "paused_by_person";

// Kinds of sync_pending, chosen by a flag: false for local deletions held before they are
// trashed on the web, true for web deletions of local files.
inline constexpr std::string_view kPendingTrashOnWeb = "trash_on_web";
inline constexpr std::string_view kPendingRecycleLocal = "recycle_local";
// A held file the person chose to put back, until it is back or the web refused it for good.
inline constexpr std::string_view kPendingRestoreFromWeb = "restore_from_web";
std::string_view pending_kind(bool recycle_local);

// "sync-state-" + the first 10 hex digits of the SHA-256 of the Tavlin folder's path key +
// ".sqlite3" in the data folder: spellings of one folder that differ only in letter case or
// separators share one database, and another Tavlin folder gets its own.
std::filesystem::path sync_db_path(const std::filesystem::path& data_folder, const std::filesystem::path& tavlin_folder);

// Opens (creating when missing) the file in WAL mode and brings its schema up on every open.
SqlResult<SyncStore> open_sync_db(const std::filesystem::path& file);

// Reads columns 0..5 as rel, entity_id, version, sha, size, mtime; a NULL or a value of another
// type is an error naming the column.
SqlResult<SyncEntry> entry_from_row(const Statement& row);

SqlResult<std::vector<SyncEntry>> entries_all(const SyncStore& store);
SqlResult<std::int64_t> entries_count(const SyncStore& store);
SqlResult<bool> folder_known(const SyncStore& store, std::string_view rel);
SqlResult<void> sent_upsert(const SyncStore& store, const SyncEntry& entry);
SqlResult<void> stamping_upsert(const SyncStore& store, std::string_view rel, std::string_view sha,
                                std::uint64_t size, std::int64_t mtime);
// The file's size and last write (Unix nanoseconds) when the content of a resume token was fingerprinted.
struct UploadStamp {
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
};
// The token of this content, when the file still has the stamp it was kept with: a file changed and
// changed back may have had other bytes sent under the token.
SqlResult<std::optional<std::string>> upload_token_get(const SyncStore& store, std::string_view rel,
                                                       std::string_view sha, const UploadStamp& stamp);
SqlResult<void> attention_upsert(const SyncStore& store, std::string_view rel, std::string_view reason,
                                 std::int64_t at);
// Clears the path's attention row, then its conflict row.
SqlResult<void> attention_clear(const SyncStore& store, std::string_view rel);
// Other entries with this content, by rel.
SqlResult<std::vector<SyncEntry>> entries_with_content(const SyncStore& store, std::string_view sha,
                                                       std::uint64_t size, std::string_view rel);
SqlResult<std::vector<SyncEntry>> entries_of_entity(const SyncStore& store, std::string_view entity_id);
// All resume tokens of the path, whatever their content.
SqlResult<void> upload_tokens_delete(const SyncStore& store, std::string_view rel);
SqlResult<std::optional<std::string>> meta_get(const SyncStore& store, std::string_view key);
SqlResult<std::vector<PendingRow>> pending_list(const SyncStore& store, bool recycle_local);
// The held rows of one kind, by rel.
SqlResult<std::vector<PendingRow>> pending_of_kind(const SyncStore& store, std::string_view kind);
SqlResult<std::optional<SyncEntry>> sent_get(const SyncStore& store, std::string_view rel);
SqlResult<std::vector<StampingRow>> stamping_all(const SyncStore& store);
// Oldest first, then by rel.
SqlResult<std::vector<AttentionRow>> attention_all(const SyncStore& store);
SqlResult<std::map<std::string, std::string>> conflicts_all(const SyncStore& store);
// Replaces the path's entry in one transaction, so a failure never leaves the file without one.
SqlResult<void> entry_replace(const SyncStore& store, const SyncEntry& entry);

// The operations the phases of a pass need beyond those above.
SqlResult<std::optional<SyncEntry>> entry_get(const SyncStore& store, std::string_view rel);
// Every entry's stamp, by rel, in one statement.
SqlResult<EntryStamps> entry_stamps_all(const SyncStore& store);
// Drops the entry, then (when that worked) the sent row.
SqlResult<void> entry_forget(const SyncStore& store, std::string_view rel);
SqlResult<void> stamping_delete(const SyncStore& store, std::string_view rel);
SqlResult<void> meta_set(const SyncStore& store, std::string_view key, std::string_view value);
SqlResult<void> meta_delete(const SyncStore& store, std::string_view key);
SqlResult<void> pending_upsert(const SyncStore& store, std::string_view kind, std::string_view rel,
                               std::string_view entity_id);
SqlResult<void> pending_delete(const SyncStore& store, std::string_view kind, std::string_view rel);
// Marks a folder as made on the web (or as one the web cannot hold), so it is not asked for again.
SqlResult<void> folder_add(const SyncStore& store, std::string_view rel);
SqlResult<void> upload_token_set(const SyncStore& store, std::string_view rel, std::string_view sha,
                                 std::string_view token, const UploadStamp& stamp);
// The resume token of this content only.
SqlResult<void> upload_token_delete(const SyncStore& store, std::string_view rel, std::string_view sha);
SqlResult<bool> conflict_exists(const SyncStore& store, std::string_view rel);

}  // namespace tavlin::sync
