/*
 * Reads the web's change feed into the store page by page, then makes folders that are empty here
 * on the web. Each page is one transaction that raises entry versions and saves the cursor, so a
 * pass cut short goes on from the last page kept. Content that no entry of its entity holds goes
 * to web_unmatched, where the upload phase looks for uploads whose reply was lost.
 */
#include "core/sync/engine_feed.h"

#include "core/sync/local_tree.h"

namespace tavlin::sync {

namespace {

// Keeps one record for each folder and title the change lies at. A trashed, held or hashless
// change removes its records; once the map is full a new key is dropped, while a known key still
// takes the newer change.
void remember_unmatched(SyncEngine& engine, const WebChange& change, bool held) {
  for (const auto& place : change.places) {
    const auto key = std::make_pair(place.folder_id, change.title);
    if (change.trashed || held || !change.sha256) {
      engine.web_unmatched.erase(key);
    } else if (engine.web_unmatched.size() < kWebUnmatchedCap || engine.web_unmatched.contains(key)) {
      engine.web_unmatched.insert_or_assign(key, change);
    }
  }
}

SqlResult<void> apply_change(SyncEngine& engine, const WebChange& change) {
  if (change.places.empty()) return {};
  if (change.trashed || !change.sha256) {
    remember_unmatched(engine, change, false);
    return {};
  }
  auto entries = entries_of_entity(engine.store, change.entity_id);
  if (!entries) return std::unexpected(entries.error());
  bool held = false;
  for (auto& entry : *entries) {
    // An entry with other content keeps its version, because the new number does not describe what
    // it holds.
    if (!same_fingerprint(*change.sha256, entry.sha)) continue;
    held = true;
    // Versions only rise here: an entry at 5 ignores a change of 5 or 3 and takes 7, so reading a
    // page twice does no harm.
    if (entry.version >= std::int64_t{change.version}) continue;
    entry.version = change.version;
    if (auto kept = entry_replace(engine.store, entry); !kept) return kept;
  }
  remember_unmatched(engine, change, held);
  return {};
}

// The page's versions and its cursor, kept together or not at all.
SqlResult<void> keep_page(SyncEngine& engine, const ChangePage& page) {
  return in_transaction(engine.store.db, [&]() -> SqlResult<void> {
    for (const auto& change : page.changes) {
      if (auto applied = apply_change(engine, change); !applied) return applied;
    }
    // A cursor saved without its versions would skip them on the next read.
    return meta_set(engine.store, kMetaCursor, page.cursor);
  });
}

void log_feed_cut(SyncEngine& engine, std::uint32_t pages, std::string_view why) {
  engine_log(engine, "pull: stopped after " + std::to_string(pages) + " page(s) because " + std::string(why) +
                         "; the rest of the feed is read next pass");
}

}  // namespace

PassResult<void> read_change_feed(SyncEngine& engine) {
  const auto started = engine.monotonic();
  std::uint32_t pages = 0;
  while (true) {
    auto saved = meta_get(engine.store, kMetaCursor);
    if (!saved) return std::unexpected(saved.error());
    const std::string cursor = saved->value_or(std::string());
    auto page = engine.web->web_list_changes(cursor);
    if (!page) return std::unexpected(page.error());
    if (auto kept = keep_page(engine, *page); !kept) return std::unexpected(kept.error());
    ++pages;

    if (!page->has_more) return {};
    // Asking again with an unmoved cursor would repeat the same request, whatever has_more says.
    if (page->changes.empty() && page->cursor == cursor) return {};
    if (engine.sync_now->exchange(false)) {
      log_feed_cut(engine, pages, "Sync now");
      return {};
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(engine.monotonic() - started).count();
    // Tested after the page is kept, so even a spent budget lets one page through in a pass.
    if (pages >= engine.config.feed_page_cap || elapsed >= engine.config.feed_secs) {
      log_feed_cut(engine, pages, "the pass's time was up");
      return {};
    }
  }
}

PassResult<void> sync_empty_folders(SyncEngine& engine) {
  for (const auto& rel : empty_folder_rels(engine.config.root)) {
    auto known = folder_known(engine.store, rel);
    if (!known) return std::unexpected(known.error());
    if (*known) continue;
    auto made = engine.web->web_ensure_folder(split_rel(rel));
    // A folder not marked is only asked of the web again, which makes each folder once.
    if (made) {
      (void)folder_add(engine.store, rel);
      engine_log(engine, "folder: " + rel + " made on Tavlin (it is empty here)");
      continue;
    }
    const RemoteError& error = made.error();
    if (is_offline_or_signed_out(error)) return std::unexpected(error);
    // Marked as known although it was not made, so later passes do not ask for it again.
    if (std::holds_alternative<RemoteError::TooDeep>(error.kind)) {
      (void)folder_add(engine.store, rel);
      engine_log(engine, "folder: " + rel + " is deeper than Tavlin holds; left as it is");
      continue;
    }
    engine_log(engine, "folder: " + rel + " could not be made yet: " + error.text());
  }
  return {};
}

}  // namespace tavlin::sync
