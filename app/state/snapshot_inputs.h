// What a published Explorer snapshot was built from: the same inputs build the same snapshot, so an
// idle program neither builds nor writes one again.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/index/snapshot_assembly.h"

namespace tavlin::app {

// A file as stat(2) sees it; none when it is missing.
struct FileStamp {
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// Where the index stands: what the snapshot and the tray's counts are read from moves only with it.
struct IndexRevision {
  std::int64_t own_changes = 0;   // rows written through the index connection, preferences aside
  std::int64_t data_version = 0;  // commits of other connections to the index file
  bool operator==(const IndexRevision&) const = default;
};

struct SnapshotInputs {
  IndexRevision index;
  bool explorer_on = true;
  std::optional<FileStamp> view_links;
  std::vector<index::LinkPair> pairs;
  bool operator==(const SnapshotInputs&) const = default;
};

}  // namespace tavlin::app
