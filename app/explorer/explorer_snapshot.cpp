#include "app/explorer/explorer_snapshot.h"

#include "windows-shell/explorer-snap/snapshot_writer.h"

namespace tavlin::app {

std::expected<void, std::string> write_explorer_snapshot(const std::filesystem::path& index_file,
                                                         const std::vector<index::SnapshotEntry>& entries,
                                                         const std::vector<std::string>& folders, bool explorer_on) {
  std::vector<shell::SnapshotEntry> rows;
  rows.reserve(entries.size());
  for (const auto& e : entries) {
    rows.push_back({e.key, e.status, e.also_in, e.sha256, e.record_id, e.proven_on, e.versions, e.link_mark});
  }
  return shell::write_explorer_snapshot(index_file, std::move(rows), folders, explorer_on);
}

index::SnapshotWriter explorer_snapshot_writer() { return write_explorer_snapshot; }

}  // namespace tavlin::app
