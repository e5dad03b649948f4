// The index side of the Explorer snapshot: every file row as a snapshot entry with the Orvik Folder
// keys beside them, and the paged listing of live files in key order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/index/file_records.h"
#include "core/index/index_db.h"
#include "core/index/snapshot_entry.h"

namespace tavlin::index {

struct SnapshotRows {
  std::vector<SnapshotEntry> entries;     // one per file row, gone and retired ones included
  std::vector<std::string> folder_keys;   // the Orvik Folders, the snapshot's folder roots
};

IndexResult<SnapshotRows> snapshot_entries(const Connection& db);
// Up to `limit` live files with keys after `after` (byte order of the keys), each with its key; the
// empty text starts at the first key.
IndexResult<std::vector<std::pair<LiveFile, std::string>>> live_files_after(const Connection& db,
                                                                             std::string_view after,
                                                                             std::int64_t limit);

}  // namespace tavlin::index
