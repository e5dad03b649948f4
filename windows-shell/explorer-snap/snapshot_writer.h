// The program's side of the snapshot files: writing a snapshot into the slot that is not current and
// then flipping the slot. Each file is written under a temporary name in the same folder, flushed and
// renamed into place, so a reader never opens a half-written file; one process-wide lock covers a
// publish from reading the slot to writing it, so two publishes never pick the same slot.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "windows-shell/explorer-snap/snapshot_format.h"

namespace tavlin::shell {

// The index path is the path of local-index.sqlite3; the snapshot files lie beside it.
std::expected<void, std::string> write_explorer_snapshot(const std::filesystem::path& index_path,
                                                         std::vector<SnapshotEntry> entries,
                                                         std::vector<std::string> roots, bool shell_enabled);

}  // namespace tavlin::shell
