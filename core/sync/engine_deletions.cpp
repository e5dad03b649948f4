#include "core/sync/engine_deletions.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>

#include "base/random.h"
#include "core/sync/engine_status.h"
#include "core/sync/local_tree.h"
#include "core/sync/sync_paths.h"

namespace tavlin::sync {

namespace {

void meta_set(SyncEngine& engine, std::string_view key, std::string_view value) {
  (void)engine.store.db.execute(
      "INSERT INTO sync_meta (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value", key,
      value);
}

void meta_delete(SyncEngine& engine, std::string_view key) {
  (void)engine.store.db.execute("DELETE FROM sync_meta WHERE key = ?1", key);
}

void pending_delete(SyncEngine& engine, std::string_view kind, std::string_view rel) {
  (void)engine.store.db.execute("DELETE FROM sync_pending WHERE kind = ?1 AND rel = ?2", kind, rel);
}

// Drops the entry, then (when that worked) the sent row, then the held deletion of rel.
void forget(SyncEngine& engine, std::string_view rel, std::string_view kind) {
  if (engine.store.db.execute("DELETE FROM sync_entries WHERE rel = ?1", rel))
    (void)engine.store.db.execute("DELETE FROM sync_sent WHERE rel = ?1", rel);
  pending_delete(engine, kind, rel);
}

DeleteDirection direction_of(std::string_view value) {
  return value == kMassDeleteLocalToWeb ? DeleteDirection::LocalToWeb : DeleteDirection::WebToLocal;
}

// Moves the file into place only when nothing is there: a restore never replaces a local file.
std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (errno != EINVAL && errno != ENOSYS) return {errno, std::generic_category()};
  // A file system without the flag: a hard link refuses an existing name just the same.
  if (link(from.c_str(), to.c_str()) != 0) return {errno, std::generic_category()};
  (void)unlink(from.c_str());
  return {};
}

enum class Restore { done, skipped, failed };

Restore restore_one(SyncEngine& engine, const PendingRow& held, const SyncEntry& entry) {
  const auto target = engine_path_of(engine, held.rel);
  switch (local_presence(target)) {
    case Presence::exists:
      engine_log(engine, "restore: " + held.rel + " is here again; the local file was left as it is");
      return Restore::skipped;
    case Presence::unknown:
      return Restore::failed;
    case Presence::gone:
      break;
  }
  // A folder on the way that became a link may lead out of the Tavlin folder: nothing is written there.
  if (!sync_relative_path(engine.config.root, target)) return Restore::failed;

  std::error_code ec;
  const auto parent = target.parent_path();
  std::filesystem::create_directories(parent, ec);
  if (ec) return Restore::failed;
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
    return Restore::failed;
  }
  auto sha = hash_file_paced(engine, temp);
  if (!sha || !same_fingerprint(*sha, entry.sha)) {
    drop_temp();
    return Restore::failed;
  }
  if (auto moved = rename_no_replace(temp, target)) {
    drop_temp();
    if (moved == std::errc::file_exists) {
      engine_log(engine, "restore: " + held.rel + " is here again; the local file was left as it is");
      return Restore::skipped;
    }
    return Restore::failed;
  }
  auto meta = local_meta(target);
  if (!meta) return Restore::failed;
  (void)entry_replace(engine.store, SyncEntry{held.rel, entry.entity_id, entry.version, *sha, meta->size, meta->mtime});
  return Restore::done;
}

}  // namespace

RemoteResult<void> handle_local_deletions(SyncEngine& engine, const PresenceIndex* listed) {
  std::vector<PendingRow> gone;
  std::optional<PresenceIndex> own;
  if (!listed) listed = &own.emplace(engine.config.root);
  for (const auto& entry : entry_stamps(engine)) {
    if (listed->of(entry.rel) == Presence::gone) gone.push_back({entry.rel, entry.entity_id});
  }
  if (gone.empty()) return {};

  if (gone.size() > engine.config.mass_delete_threshold) {
    auto transaction = Transaction::begin(engine.store.db);
    for (const auto& item : gone) {
      (void)engine.store.db.execute("INSERT OR REPLACE INTO sync_pending (kind, rel, entity_id) VALUES (?1, ?2, ?3)",
                                    kPendingTrashOnWeb, item.rel, item.entity_id);
    }
    meta_set(engine, kMetaMassDelete, kMassDeleteLocalToWeb);
    if (auto kept = transaction ? transaction->commit() : SqlResult<void>(std::unexpected(transaction.error())); !kept) {
      // Not held, and nothing is trashed either: the next pass finds the same files gone.
      engine_log(engine, "delete: the held deletions could not be kept: " + kept.error().text());
      return {};
    }
    engine_log(engine, "delete: " + std::to_string(gone.size()) +
                           " files are gone here; holding them until you decide what to do");
    return {};
  }
  return trash_on_web(engine, gone);
}

RemoteResult<void> trash_on_web(SyncEngine& engine, const std::vector<PendingRow>& items) {
  for (const auto& item : items) {
    bool still_here = false;
    if (auto same = entries_of_entity(engine.store, item.entity_id)) {
      for (const auto& other : *same) {
        // A path that cannot be looked at may still hold the file: keep the web copy then too.
        if (other.rel != item.rel && local_presence(engine_path_of(engine, other.rel)) != Presence::gone) {
          still_here = true;
          break;
        }
      }
    }
    if (still_here) {
      engine_log(engine, "delete: " + item.rel +
                             " is gone, but the same file is still at another path here; the web copy is kept");
      forget(engine, item.rel, kPendingTrashOnWeb);
      continue;
    }

    auto trashed = engine.web->web_trash(item.entity_id);
    if (trashed) {
      engine_log(engine, "delete: " + item.rel + " moved to the Trash on Tavlin");
      forget(engine, item.rel, kPendingTrashOnWeb);
      continue;
    }
    if (is_offline_or_signed_out(trashed.error())) return trashed;
    note_attention(engine, item.rel, trashed.error().text());
  }
  return {};
}

std::optional<PauseReason> pause_reason(SyncEngine& engine) {
  auto held = meta_get(engine.store, kMetaMassDelete);
  if (held && *held) {
    MassDelete reason;
    reason.direction = direction_of(**held);
    auto rows = pending_list(engine.store, reason.direction == DeleteDirection::WebToLocal);
    if (rows) {
      for (auto& row : *rows) reason.files.push_back(std::move(row.rel));
    }
    reason.count = reason.files.size();
    return reason;
  }
  auto paused = meta_get(engine.store, kMetaPausedByPerson);
  if (paused && *paused) return ByPerson{};
  if (engine.metered_now) return Metered{};
  return std::nullopt;
}

void apply_mass_delete_decision(SyncEngine& engine, bool restore) {
  auto held = meta_get(engine.store, kMetaMassDelete);
  if (!held || !*held) return;
  const DeleteDirection direction = direction_of(**held);
  const bool recycle_local = direction == DeleteDirection::WebToLocal;
  auto rows = pending_list(engine.store, recycle_local);
  const std::vector<PendingRow> items = rows ? std::move(*rows) : std::vector<PendingRow>{};
  const std::string_view kind = pending_kind(recycle_local);
  // The key goes first, so a decision that fails half-way does not hold the engine again.
  meta_delete(engine, kMetaMassDelete);

  if (!recycle_local && !restore) {
    auto trashed = trash_on_web(engine, items);
    if (!trashed) {
      if (std::holds_alternative<RemoteError::Unreachable>(trashed.error().kind))
        engine.connection = EngineConnection::offline;
      else if (std::holds_alternative<RemoteError::SignInEnded>(trashed.error().kind))
        engine.connection = EngineConnection::signed_out;
    }
  } else if (!recycle_local) {
    for (const auto& item : items) {
      pending_delete(engine, kind, item.rel);
      auto entry = entry_of(engine, item.rel);
      if (!entry) continue;
      if (restore_one(engine, item, *entry) == Restore::failed) note_attention(engine, item.rel, kRestoreFailed);
    }
  } else if (restore) {
    for (const auto& item : items) forget(engine, item.rel, kind);
  } else {
    for (const auto& item : items) pending_delete(engine, kind, item.rel);
  }
  publish_status(engine);
}

void set_paused_by_person(SyncEngine& engine, bool on) {
  if (on)
    meta_set(engine, kMetaPausedByPerson, "1");
  else
    meta_delete(engine, kMetaPausedByPerson);
  publish_status(engine);
}

void clear_paused_by_person(SyncEngine& engine) { set_paused_by_person(engine, false); }

}  // namespace tavlin::sync
