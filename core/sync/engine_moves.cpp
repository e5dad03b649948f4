#include "core/sync/engine_moves.h"

#include <map>
#include <optional>
#include <set>

#include "core/index/path_rules.h"
#include "core/sync/local_tree.h"

namespace tavlin::sync {

namespace {

struct NewFile {
  LocalFile file;
  // Taken once, when a gone entry of its size first asks; none when it could not be read.
  std::optional<std::optional<std::string>> sha;
};

std::vector<std::string> parents_of(const std::vector<std::string>& segments) {
  return {segments.begin(), segments.end() - 1};
}

std::string join_rel(const std::vector<std::string>& parents, const std::string& name) {
  std::string rel;
  for (const auto& parent : parents) rel += parent + "/";
  return rel + name;
}

// The old entry must go, or the deletions phase would trash the moved file; the stamping and
// attention rows of a path that is gone are only dropped again later.
SqlResult<void> drop_rows(SyncEngine& engine, std::string_view rel) {
  if (auto forgotten = entry_forget(engine.store, rel); !forgotten) return forgotten;
  (void)stamping_delete(engine.store, rel);
  (void)attention_clear(engine.store, rel);
  return {};
}

// The entries of the synced files that the listing no longer finds.
SqlResult<std::vector<SyncEntry>> gone_entries(SyncEngine& engine, const EntryStamps& entries,
                                               const PresenceIndex& listed) {
  std::vector<SyncEntry> gone;
  for (const auto& stamp : entries.all()) {
    if (listed.of(stamp.rel) != Presence::Gone) continue;
    auto entry = entry_of(engine, stamp.rel);
    if (!entry) return std::unexpected(entry.error());
    if (*entry) gone.push_back(std::move(**entry));
  }
  return gone;
}

// The new files here are one side of a move: the moved file ends up with the web file's entry.
SqlResult<void> record_move(SyncEngine& engine, const SyncEntry& entry, const LocalFile& now,
                            const std::string& current_rel) {
  const std::string new_rel(*now.rel());
  if (auto dropped = drop_rows(engine, entry.rel); !dropped) return dropped;
  if (current_rel != new_rel) {
    // Only one of the two steps worked: no local file is at this rel, so the deletions phase
    // trashes it and the upload phase sends the new file as a new one.
    return entry_replace(engine.store,
                         SyncEntry{current_rel, entry.entity_id, entry.version, entry.sha, entry.size, entry.mtime});
  }
  for (auto& recent : engine.recent_results) {
    if (recent.path == entry.rel) recent.path = new_rel;
  }
  if (auto kept = entry_replace(engine.store,
                                SyncEntry{new_rel, entry.entity_id, entry.version, entry.sha, now.size, now.mtime});
      !kept)
    return kept;
  return stamping_upsert(engine.store, new_rel, entry.sha, now.size, now.mtime);
}

// Moves, then renames the web file of the entry to the new rel; the rel where it ended up, which
// is the old one or between the two when a step was refused. Fails only when offline or signed out.
RemoteResult<std::string> move_on_web(SyncEngine& engine, const SyncEntry& entry, const std::string& new_rel) {
  const auto old_segments = split_rel(entry.rel);
  const auto new_segments = split_rel(new_rel);
  auto current_parents = parents_of(old_segments);
  auto current_name = old_segments.back();
  const auto new_parents = parents_of(new_segments);
  const auto& new_name = new_segments.back();

  if (current_parents != new_parents) {
    auto moved = engine.web->web_move(entry.entity_id, current_parents, new_parents);
    if (!moved) {
      if (is_offline_or_signed_out(moved.error())) return std::unexpected(moved.error());
      engine_log(engine, "move: " + entry.rel + " could not be moved on Tavlin: " + moved.error().text());
      return join_rel(current_parents, current_name);
    }
    engine_log(engine, "move: " + entry.rel + " moved to " + join_rel(new_parents, current_name) + " on Tavlin");
    current_parents = new_parents;
  }
  if (current_name != new_name) {
    auto renamed = engine.web->web_rename(entry.entity_id, new_name);
    if (renamed) {
      engine_log(engine, "rename: " + join_rel(current_parents, current_name) + " renamed to " + new_name + " on Tavlin");
      current_name = new_name;
    } else if (is_offline_or_signed_out(renamed.error())) {
      return std::unexpected(renamed.error());
    } else {
      engine_log(engine, "rename: " + entry.rel + " could not be renamed on Tavlin: " + renamed.error().text());
    }
  }
  return join_rel(current_parents, current_name);
}

}  // namespace

PassResult<void> sync_local_moves(SyncEngine& engine, const PresenceIndex* listed) {
  const auto read = entry_stamps(engine);
  if (!read) return std::unexpected(read.error());
  const EntryStamps& entries = **read;
  std::optional<PresenceIndex> own;
  if (!listed) listed = &own.emplace(engine.config.root);
  const auto gone = gone_entries(engine, entries, *listed);
  if (!gone) return std::unexpected(gone.error());
  own.reset();
  if (gone->empty()) return {};
  std::vector<NewFile> fresh;
  for (auto& file : list_local_files(engine.config.root)) {
    if (!file.rel() || !file.has_meta || entries.find(*file.rel())) continue;
    if (index::is_ignored_file_name(file.name())) continue;
    fresh.push_back({std::move(file), std::nullopt});
  }
  std::set<std::size_t> claimed;

  for (const auto& entry : *gone) {
    std::optional<std::size_t> match;
    for (std::size_t i = 0; i < fresh.size(); ++i) {
      if (claimed.contains(i) || fresh[i].file.size != entry.size) continue;
      if (!fresh[i].sha) {
        auto hashed = hash_file_paced(engine, std::filesystem::path(fresh[i].file.path));
        fresh[i].sha = hashed ? std::optional<std::string>(*hashed) : std::nullopt;
      }
      if (*fresh[i].sha && **fresh[i].sha == entry.sha) {
        match = i;
        break;
      }
    }
    if (!match) continue;
    claimed.insert(*match);
    const LocalFile& now = fresh[*match].file;
    const std::string new_rel(*now.rel());

    auto moved = move_on_web(engine, entry, new_rel);
    if (!moved) return std::unexpected(moved.error());
    const std::string& current_rel = *moved;
    if (current_rel == entry.rel || local_presence(std::filesystem::path(now.path)) == Presence::Gone) continue;
    if (auto recorded = record_move(engine, entry, now, current_rel); !recorded)
      return std::unexpected(recorded.error());
  }
  return {};
}

}  // namespace tavlin::sync
