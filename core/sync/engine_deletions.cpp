#include "core/sync/engine_deletions.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <set>
#include <system_error>

#include "base/random.h"
#include "core/sync/engine_pause.h"
#include "core/sync/engine_status.h"
#include "core/sync/local_tree.h"
#include "core/sync/sync_paths.h"

namespace tavlin::sync {

namespace {

// Drops the entry, then the sent row, then the held deletion of rel. A held deletion left behind
// would be trashed again by a later decision, an entry left behind trashed again by a later pass.
SqlResult<void> forget(SyncEngine& engine, std::string_view rel, std::string_view kind) {
  if (auto forgotten = entry_forget(engine.store, rel); !forgotten) return forgotten;
  return pending_delete(engine.store, kind, rel);
}

// Holds the deletions and the key that pauses the engine, together or not at all.
SqlResult<void> hold_deletions(SyncEngine& engine, const std::vector<PendingRow>& gone) {
  return in_transaction(engine.store.db, [&]() -> SqlResult<void> {
    for (const auto& item : gone) {
      if (auto held = pending_upsert(engine.store, kPendingTrashOnWeb, item.rel, item.entity_id); !held) return held;
    }
    return meta_set(engine.store, kMetaMassDelete, kMassDeleteLocalToWeb);
  });
}

// Whether another synced path of the same web file is (or may be) still here.
SqlResult<bool> still_here_elsewhere(SyncEngine& engine, const PendingRow& item) {
  auto same = entries_of_entity(engine.store, item.entity_id);
  if (!same) return std::unexpected(same.error());
  for (const auto& other : *same) {
    // A path that cannot be looked at may still hold the file: keep the web copy then too.
    if (other.rel != item.rel && local_presence(engine_path_of(engine, other.rel)) != Presence::Gone) return true;
  }
  return false;
}

// A decision that cannot read or keep its records stops where it is; the rest waits.
void stop_decision(SyncEngine& engine, const SqlError& error) {
  stop_after_store_failure(engine, error);
  publish_status(engine);
}

// Moves the file into place only when nothing is there: a restore never replaces a local file.
std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return {errno, std::generic_category()};
  // A file system without the flag: a hard link refuses an existing name just the same.
  if (link(from.c_str(), to.c_str()) != 0) return {errno, std::generic_category()};
  // A temporary name left behind is a leftover piece, which the next pass removes.
  (void)unlink(from.c_str());
  return {};
}

// Refused: the web answered that it will not give the file (a definite refusal, not a busy or lost reply).
enum class Restore { Done, Skipped, Failed, Refused };

Restore restore_one(SyncEngine& engine, const PendingRow& held, const SyncEntry& entry) {
  const auto target = engine_path_of(engine, held.rel);
  switch (local_presence(target)) {
    case Presence::Exists:
      engine_log(engine, "restore: " + held.rel + " is here again; the local file was left as it is");
      return Restore::Skipped;
    case Presence::Unknown:
      return Restore::Failed;
    case Presence::Gone:
      break;
  }
  // A folder on the way that became a link may lead out of the Tavlin folder: nothing is written there.
  if (!sync_relative_path(engine.config.root, target)) return Restore::Refused;

  std::error_code ec;
  const auto parent = target.parent_path();
  std::filesystem::create_directories(parent, ec);
  if (ec) return Restore::Failed;
  const std::string name = target.has_filename() ? target.filename().string() : std::string("file");
  const auto temp = parent / ("." + name + "." + uuid_v4().substr(0, 8) + ".kzsync.part");
  auto drop_temp = [&] {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
  };

  auto downloaded =
      engine.web->web_download(held.entity_id, static_cast<std::uint32_t>(entry.version), temp);
  if (!downloaded) {
    drop_temp();
    return std::holds_alternative<RemoteError::Declined>(downloaded.error().kind) ? Restore::Refused
                                                                                  : Restore::Failed;
  }
  auto sha = hash_file_paced(engine, temp);
  if (!sha) {
    drop_temp();
    return Restore::Failed;
  }
  // The web gives other bytes than were sent: asking again brings the same.
  if (!same_fingerprint(*sha, entry.sha)) {
    drop_temp();
    return Restore::Refused;
  }
  if (auto moved = rename_no_replace(temp, target)) {
    drop_temp();
    if (moved == std::errc::file_exists) {
      engine_log(engine, "restore: " + held.rel + " is here again; the local file was left as it is");
      return Restore::Skipped;
    }
    return Restore::Failed;
  }
  auto meta = local_meta(target);
  if (!meta) return Restore::Failed;
  // The file is back with the entry's content; an entry left with the old stamp only makes the
  // next pass fingerprint the file again and record the same content.
  (void)entry_replace(engine.store, SyncEntry{held.rel, entry.entity_id, entry.version, *sha, meta->size, meta->mtime});
  return Restore::Done;
}

}  // namespace

SqlResult<void> bring_back_held(SyncEngine& engine) {
  auto rows = pending_of_kind(engine.store, kPendingRestoreFromWeb);
  if (!rows) return std::unexpected(rows.error());
  std::size_t still_to_come = 0;
  for (const auto& row : *rows) {
    auto entry = entry_of(engine, row.rel);
    if (!entry) return std::unexpected(entry.error());
    const Restore outcome = *entry ? restore_one(engine, row, **entry) : Restore::Refused;
    if (outcome == Restore::Failed) {
      ++still_to_come;
      note_attention(engine, row.rel, kRestoreFailed);
      continue;
    }
    if (outcome == Restore::Refused) note_attention(engine, row.rel, kRestoreFailed);
    if (auto dropped = pending_delete(engine.store, kPendingRestoreFromWeb, row.rel); !dropped) return dropped;
  }
  if (still_to_come > 0)
    engine_log(engine, "restore: " + std::to_string(still_to_come) + " files are still to come back; tried again next pass");
  return {};
}

PassResult<void> handle_local_deletions(SyncEngine& engine, const PresenceIndex* listed) {
  std::vector<PendingRow> gone;
  std::optional<PresenceIndex> own;
  if (!listed) listed = &own.emplace(engine.config.root);
  const auto entries = entry_stamps(engine);
  if (!entries) return std::unexpected(entries.error());
  // A file the person chose to put back is never trashed while it waits to come back.
  auto coming_back = pending_of_kind(engine.store, kPendingRestoreFromWeb);
  if (!coming_back) return std::unexpected(coming_back.error());
  std::set<std::string, std::less<>> restoring;
  for (auto& row : *coming_back) restoring.insert(std::move(row.rel));
  for (const auto& entry : (*entries)->all()) {
    if (listed->of(entry.rel) == Presence::Gone && !restoring.contains(entry.rel))
      gone.push_back({std::string(entry.rel), std::string(entry.entity_id)});
  }
  if (gone.empty()) return {};

  if (gone.size() > engine.config.mass_delete_threshold) {
    if (auto held = hold_deletions(engine, gone); !held) return std::unexpected(held.error());
    engine_log(engine, "delete: " + std::to_string(gone.size()) +
                           " files are gone here; holding them until you decide what to do");
    return {};
  }
  return trash_on_web(engine, gone);
}

PassResult<void> trash_on_web(SyncEngine& engine, const std::vector<PendingRow>& items) {
  for (const auto& item : items) {
    auto still_here = still_here_elsewhere(engine, item);
    if (!still_here) return std::unexpected(still_here.error());
    if (*still_here) {
      engine_log(engine, "delete: " + item.rel +
                             " is gone, but the same file is still at another path here; the web copy is kept");
      if (auto forgotten = forget(engine, item.rel, kPendingTrashOnWeb); !forgotten)
        return std::unexpected(forgotten.error());
      continue;
    }

    auto trashed = engine.web->web_trash(item.entity_id);
    if (trashed) {
      engine_log(engine, "delete: " + item.rel + " moved to the Trash on Tavlin");
      if (auto forgotten = forget(engine, item.rel, kPendingTrashOnWeb); !forgotten)
        return std::unexpected(forgotten.error());
      continue;
    }
    if (is_offline_or_signed_out(trashed.error())) return trashed;
    note_attention(engine, item.rel, trashed.error().text());
  }
  return {};
}

namespace {

// The person's "put back" outlives a failed download or a crash: each held deletion becomes a held
// restore, in one transaction, and stays until its file is back or the web refused it.
SqlResult<void> restore_held(SyncEngine& engine, const std::vector<PendingRow>& items, std::string_view kind) {
  auto kept = in_transaction(engine.store.db, [&]() -> SqlResult<void> {
    for (const auto& item : items) {
      if (auto held = pending_upsert(engine.store, kPendingRestoreFromWeb, item.rel, item.entity_id); !held) return held;
      if (auto dropped = pending_delete(engine.store, kind, item.rel); !dropped) return dropped;
    }
    return {};
  });
  if (!kept) return kept;
  return bring_back_held(engine);
}

// Carries out the decision on the held rows of one direction.
PassResult<void> decide(SyncEngine& engine, const std::vector<PendingRow>& items, bool recycle_local, bool restore) {
  const std::string_view kind = pending_kind(recycle_local);
  if (!recycle_local && !restore) return trash_on_web(engine, items);
  if (!recycle_local) return restore_held(engine, items, kind);
  for (const auto& item : items) {
    auto done = restore ? forget(engine, item.rel, kind) : pending_delete(engine.store, kind, item.rel);
    if (!done) return std::unexpected(done.error());
  }
  return {};
}

}  // namespace

void apply_mass_delete_decision(SyncEngine& engine, bool restore) {
  auto held = meta_get(engine.store, kMetaMassDelete);
  if (!held) return stop_decision(engine, held.error());
  if (!*held) return;
  const DeleteDirection direction = mass_delete_direction(**held);
  const bool recycle_local = direction == DeleteDirection::WebToLocal;
  // Held rows that cannot be read keep the decision open, to be asked again.
  auto items = pending_list(engine.store, recycle_local);
  if (!items) return stop_decision(engine, items.error());
  // The key goes first, so a decision that fails half-way does not hold the engine again.
  if (auto released = meta_delete(engine.store, kMetaMassDelete); !released)
    return stop_decision(engine, released.error());

  auto decided = decide(engine, *items, recycle_local, restore);
  if (!decided) {
    if (const auto* store = std::get_if<SqlError>(&decided.error())) return stop_decision(engine, *store);
    const auto& remote = std::get<RemoteError>(decided.error());
    if (std::holds_alternative<RemoteError::Unreachable>(remote.kind))
      engine.connection = EngineConnection::Offline;
    else if (std::holds_alternative<RemoteError::SignInEnded>(remote.kind))
      engine.connection = EngineConnection::SignedOut;
  }
  publish_status(engine);
}

}  // namespace tavlin::sync
