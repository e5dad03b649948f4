#include "core/sync/engine_feed.h"

#include "core/sync/local_tree.h"

namespace tavlin::sync {

namespace {

void apply_change(SyncEngine& engine, const WebChange& change) {
  if (change.trashed || change.places.empty() || !change.sha256) return;
  auto entries = entries_of_entity(engine.store, change.entity_id);
  if (!entries) return;
  for (auto& entry : *entries) {
    if (!same_fingerprint(*change.sha256, entry.sha) || entry.version >= std::int64_t{change.version}) continue;
    entry.version = change.version;
    (void)entry_replace(engine.store, entry);
  }
}

void log_feed_cut(SyncEngine& engine, std::uint32_t pages, std::string_view why) {
  engine_log(engine, "pull: stopped after " + std::to_string(pages) + " page(s) because " + std::string(why) +
                         "; the rest of the feed is read next pass");
}

}  // namespace

RemoteResult<void> read_change_feed(SyncEngine& engine) {
  const auto started = engine.monotonic();
  std::uint32_t pages = 0;
  while (true) {
    auto saved = meta_get(engine.store, kMetaCursor);
    const std::string cursor = saved && *saved ? **saved : std::string();
    auto page = engine.web->web_list_changes(cursor);
    if (!page) return std::unexpected(page.error());

    {
      auto transaction = Transaction::begin(engine.store.db);
      for (const auto& change : page->changes) apply_change(engine, change);
      (void)engine.store.db.execute(
          "INSERT INTO sync_meta (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
          kMetaCursor, page->cursor);
      if (auto kept = transaction ? transaction->commit() : SqlResult<void>(std::unexpected(transaction.error())); !kept) {
        // Neither the versions nor the cursor were kept: the next pass reads the page again.
        log_feed_cut(engine, pages, "the sync database could not keep the page: " + kept.error().text());
        return {};
      }
    }
    ++pages;

    if (!page->has_more) return {};
    if (page->changes.empty() && page->cursor == cursor) return {};
    if (engine.sync_now->exchange(false)) {
      log_feed_cut(engine, pages, "Sync now");
      return {};
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(engine.monotonic() - started).count();
    if (pages >= engine.config.feed_page_cap || elapsed >= engine.config.feed_secs) {
      log_feed_cut(engine, pages, "the pass's time was up");
      return {};
    }
  }
}

RemoteResult<void> sync_empty_folders(SyncEngine& engine) {
  for (const auto& rel : empty_folder_rels(engine.config.root)) {
    auto known = folder_known(engine.store, rel);
    if (known && *known) continue;
    auto made = engine.web->web_ensure_folder(split_rel(rel));
    if (made) {
      (void)engine.store.db.execute("INSERT OR IGNORE INTO sync_folders (rel) VALUES (?1)", rel);
      engine_log(engine, "folder: " + rel + " made on Tavlin (it is empty here)");
      continue;
    }
    const RemoteError& error = made.error();
    if (is_offline_or_signed_out(error)) return std::unexpected(error);
    if (std::holds_alternative<RemoteError::TooDeep>(error.kind)) {
      (void)engine.store.db.execute("INSERT OR IGNORE INTO sync_folders (rel) VALUES (?1)", rel);
      engine_log(engine, "folder: " + rel + " is deeper than Tavlin holds; left as it is");
      continue;
    }
    engine_log(engine, "folder: " + rel + " could not be made yet: " + error.text());
  }
  return {};
}

}  // namespace tavlin::sync
