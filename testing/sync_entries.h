// The sync entry of a path as a test reads it back: the read itself must work.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "base/sha256.h"
#include "core/sync/local_tree.h"
#include "core/sync/sync_db.h"
#include "core/sync/sync_engine.h"

namespace tavlin::testing {

inline std::optional<sync::SyncEntry> entry_at(const sync::SyncEngine& engine, std::string_view rel) {
  auto entry = sync::entry_of(engine, rel);
  EXPECT_TRUE(entry) << entry.error().text();
  return entry ? *entry : std::nullopt;
}

// The resume token kept for this content of the path, as the file on disk stands now.
inline std::optional<std::string> resume_token_at(const sync::SyncEngine& engine, std::string_view rel,
                                                  std::string_view content) {
  auto meta = sync::local_meta(sync::local_path_of(engine.config.root, rel));
  EXPECT_TRUE(meta) << rel;
  if (!meta) return std::nullopt;
  auto token = sync::upload_token_get(engine.store, rel, sha256_hex(content),
                                      sync::UploadStamp{meta->size, meta->mtime_ns});
  EXPECT_TRUE(token) << token.error().text();
  return token ? *token : std::nullopt;
}

}  // namespace tavlin::testing
