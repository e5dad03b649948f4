// Assembly of the Explorer snapshot from the index rows: link marks for the entries listed in
// view-links.json, copies of entries for folders reached through links, and the hand-over to the
// snapshot writer.
#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/index/explorer_files.h"
#include "core/index/snapshot_entry.h"

namespace tavlin::index {

inline constexpr std::string_view kLinkMark = "Link";

// An entry of a folder and the other place it resolves to.
struct LinkPair {
  std::filesystem::path link;
  std::filesystem::path target;
  bool operator==(const LinkPair&) const = default;
};

struct SnapshotLists {
  std::vector<SnapshotEntry> entries;
  std::vector<std::string> folders;
};

// Entries whose key is in the set (exact text) get the link mark.
void mark_linked_entries(std::vector<SnapshotEntry>& entries, const std::unordered_set<std::string>& linked);
// For each pair: the link becomes a folder root, and every entry at or under the target is copied
// under the link. Copies are appended after all pairs and are never copied again.
SnapshotLists add_link_copies(std::vector<SnapshotEntry> entries, std::vector<std::string> folders,
                              const std::vector<LinkPair>& pairs);
// Adds the link copies and hands everything to the writer; answers the writer's result.
std::expected<void, std::string> publish_snapshot_rows(const std::filesystem::path& index_file,
                                                       std::vector<SnapshotEntry> entries,
                                                       std::vector<std::string> folders,
                                                       const std::vector<LinkPair>& pairs, bool explorer_on,
                                                       const SnapshotWriter& write_explorer_snapshot);

}  // namespace tavlin::index
