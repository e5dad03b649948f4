#include "core/sync/engine_moves.h"

#include <map>
#include <optional>
#include <set>
#include <unordered_set>

#include "core/sync/local_tree.h"
#include "core/index/path_rules.h"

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

void drop_rows(SyncEngine& engine, std::string_view rel) {
  (void)entry_forget(engine.store, rel);
  (void)stamping_delete(engine.store, rel);
  (void)attention_clear(engine.store, rel);
}

}  // namespace

RemoteResult<void> sync_local_moves(SyncEngine& engine, const PresenceIndex* listed) {
  const auto entries = entry_stamps(engine);
  std::vector<SyncEntry> gone;
  {
    std::optional<PresenceIndex> own;
    if (!listed) listed = &own.emplace(engine.config.root);
    for (const auto& stamp : entries) {
      if (listed->of(stamp.rel) != Presence::gone) continue;
      if (auto entry = entry_of(engine, stamp.rel)) gone.push_back(std::move(*entry));
    }
  }
  if (gone.empty()) return {};
  std::unordered_set<std::string> synced;
  for (const auto& entry : entries) synced.insert(entry.rel);

  std::vector<NewFile> fresh;
  for (auto& file : list_local_files(engine.config.root)) {
    if (!file.rel || !file.has_meta || synced.contains(*file.rel)) continue;
    if (index::is_ignored_name(std::filesystem::path(file.name()))) continue;
    fresh.push_back({std::move(file), std::nullopt});
  }
  std::set<std::size_t> claimed;

  for (const auto& entry : gone) {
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
    const std::string& new_rel = *now.rel;

    const auto old_segments = split_rel(entry.rel);
    const auto new_segments = split_rel(new_rel);
    auto current_parents = parents_of(old_segments);
    auto current_name = old_segments.back();
    const auto new_parents = parents_of(new_segments);
    const auto& new_name = new_segments.back();

    bool move_failed = false;
    if (current_parents != new_parents) {
      auto moved = engine.web->web_move(entry.entity_id, current_parents, new_parents);
      if (moved) {
        engine_log(engine, "move: " + entry.rel + " moved to " + join_rel(new_parents, current_name) + " on Tavlin");
        current_parents = new_parents;
      } else if (is_offline_or_signed_out(moved.error())) {
        return moved;
      } else {
        engine_log(engine, "move: " + entry.rel + " could not be moved on Tavlin: " + moved.error().text());
        move_failed = true;
      }
    }
    if (!move_failed && current_name != new_name) {
      auto renamed = engine.web->web_rename(entry.entity_id, new_name);
      if (renamed) {
        engine_log(engine, "rename: " + join_rel(current_parents, current_name) + " renamed to " + new_name + " on Tavlin");
        current_name = new_name;
      } else if (is_offline_or_signed_out(renamed.error())) {
        return renamed;
      } else {
        engine_log(engine, "rename: " + entry.rel + " could not be renamed on Tavlin: " + renamed.error().text());
      }
    }

    const std::string current_rel = join_rel(current_parents, current_name);
    if (current_rel == entry.rel || local_presence(std::filesystem::path(now.path)) == Presence::gone) continue;
    drop_rows(engine, entry.rel);
    if (current_rel == new_rel) {
      for (auto& recent : engine.recent_results) {
        if (recent.path == entry.rel) recent.path = new_rel;
      }
      (void)entry_replace(engine.store, SyncEntry{new_rel, entry.entity_id, entry.version, entry.sha, now.size, now.mtime});
      (void)stamping_upsert(engine.store, new_rel, entry.sha, now.size, now.mtime);
    } else {
      // Only one of the two steps worked: no local file is at this rel, so the deletions phase
      // trashes it and the upload phase sends the new file as a new one.
      (void)entry_replace(engine.store, SyncEntry{current_rel, entry.entity_id, entry.version, entry.sha, entry.size,
                                                  entry.mtime});
    }
  }
  return {};
}

}  // namespace tavlin::sync
