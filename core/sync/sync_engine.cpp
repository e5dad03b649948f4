/*
 * Holds the small helpers the phases of a pass share: logging, paths, comparisons, entry reads and
 * paced hashing, with database and hashing failures handed back to the caller.
 */
#include "core/sync/sync_engine.h"

#include <utility>

#include "base/text.h"
#include "core/sync/gentle_pacing.h"
#include "core/sync/local_tree.h"

namespace tavlin::sync {

void engine_log(const SyncEngine& engine, std::string_view line) {
  if (engine.log) sync_log_append(*engine.log, line);
}

std::filesystem::path engine_path_of(const SyncEngine& engine, std::string_view rel) {
  return local_path_of(engine.config.root, rel);
}

bool same_fingerprint(std::string_view a, std::string_view b) { return equals_ignoring_ascii_case(a, b); }

bool is_offline_or_signed_out(const RemoteError& error) {
  return std::holds_alternative<RemoteError::Unreachable>(error.kind) ||
         std::holds_alternative<RemoteError::SignInEnded>(error.kind);
}

SqlResult<std::optional<SyncEntry>> entry_of(const SyncEngine& engine, std::string_view rel) {
  return entry_get(engine.store, rel);
}

SqlResult<std::shared_ptr<const EntryStamps>> entry_stamps(SyncEngine& engine) {
  // Every write of the engine goes through its own connection, so an unchanged count means unchanged entries.
  const std::int64_t changes = sqlite3_total_changes64(engine.store.db.get());
  // The count covers rows changed in any table, so a write elsewhere also causes a fresh read:
  // read at count 12, the copy is reused at 12 and read again at 13.
  if (engine.pass_entries && engine.pass_entries->store_changes == changes) return engine.pass_entries->stamps;
  auto read = entry_stamps_all(engine.store);
  if (!read) return std::unexpected(read.error());
  auto stamps = std::make_shared<const EntryStamps>(std::move(*read));
  // Replaces the kept copy without touching the old one, which lives on for a phase that still
  // holds its pointer.
  engine.pass_entries = SyncEngine::EntryRead{changes, stamps};
  return stamps;
}

std::expected<std::string, index::HashError> hash_file_paced(SyncEngine& engine, const std::filesystem::path& file) {
  // Held until the function returns, so the permit covers the whole hash and is given back on
  // failure too.
  HashPermit permit;
  return index::sha256_file(file, *engine.pacer, engine.pacer_sleep);
}

}  // namespace tavlin::sync
