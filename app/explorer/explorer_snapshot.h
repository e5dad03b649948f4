// The program's snapshot writer: the hook the publish step writes the Explorer snapshot through.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "core/index/explorer_files.h"
#include "core/index/snapshot_entry.h"

namespace tavlin::app {

// Writes the index's entries and folder roots as the extensions read them.
std::expected<void, std::string> write_explorer_snapshot(const std::filesystem::path& index_file,
                                                         const std::vector<index::SnapshotEntry>& entries,
                                                         const std::vector<std::string>& folders, bool explorer_on);

// write_explorer_snapshot as the writer handed to the publish step.
index::SnapshotWriter explorer_snapshot_writer();

}  // namespace tavlin::app
