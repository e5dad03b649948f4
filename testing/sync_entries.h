// The sync entry of a path as a test reads it back: the read itself must work.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

#include "core/sync/sync_engine.h"

namespace tavlin::testing {

inline std::optional<sync::SyncEntry> entry_at(const sync::SyncEngine& engine, std::string_view rel) {
  auto entry = sync::entry_of(engine, rel);
  EXPECT_TRUE(entry) << entry.error().text();
  return entry ? *entry : std::nullopt;
}

}  // namespace tavlin::testing
