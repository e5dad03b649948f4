/*
 * Prepares index entries for the snapshot writer: marks those listed as links, repeats a link
 * target's entries under the link, and passes the result on. Publishing sets no marks itself, so
 * entries must be marked beforehand, and their copies then carry the mark too.
 */
#include "core/index/snapshot_assembly.h"

#include "core/index/path_keys.h"

namespace tavlin::index {

void mark_linked_entries(std::vector<SnapshotEntry>& entries, const std::unordered_set<std::string>& linked) {
  for (auto& entry : entries) {
    if (linked.contains(entry.key)) entry.link_mark = kLinkMark;
  }
}

SnapshotLists add_link_copies(std::vector<SnapshotEntry> entries, std::vector<std::string> folders,
                              const std::vector<LinkPair>& pairs) {
  // Fixed before any copy is made, and copies are gathered apart, so a pair whose target is
  // another pair's link does not multiply them.
  const std::size_t originals = entries.size();
  std::vector<SnapshotEntry> copies;
  for (const auto& pair : pairs) {
    const std::string link_key = path_key(pair.link);
    const std::string target_key = path_key(pair.target);
    // Moving the target's key onto the link gives the link's own key as a root, even when no entry
    // lies under the target. A target that cannot be rerooted adds neither folder nor copies.
    if (auto root = reroot_key(target_key, target_key, link_key)) folders.push_back(std::move(*root));
    for (std::size_t i = 0; i < originals; ++i) {
      if (auto key = reroot_key(entries[i].key, target_key, link_key)) {
        SnapshotEntry copy = entries[i];
        copy.key = std::move(*key);
        copies.push_back(std::move(copy));
      }
    }
  }
  entries.insert(entries.end(), std::make_move_iterator(copies.begin()), std::make_move_iterator(copies.end()));
  return {std::move(entries), std::move(folders)};
}

std::expected<void, std::string> publish_snapshot_rows(const std::filesystem::path& index_file,
                                                       std::vector<SnapshotEntry> entries,
                                                       std::vector<std::string> folders,
                                                       const std::vector<LinkPair>& pairs, bool explorer_on,
                                                       const SnapshotWriter& write_explorer_snapshot) {
  auto lists = add_link_copies(std::move(entries), std::move(folders), pairs);
  return write_explorer_snapshot(index_file, lists.entries, lists.folders, explorer_on);
}

}  // namespace tavlin::index
