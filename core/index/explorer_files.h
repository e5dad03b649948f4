// The files the index shares with the Explorer integration: where the link marks lie, how a key is
// moved from one root to another, the hand-over list of folders beside the index, and the hook
// through which the snapshot files are written.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/index/snapshot_entry.h"

namespace tavlin::index {

inline constexpr std::string_view kViewLinksName = "view-links.json";
inline constexpr std::string_view kFolderListName = "explorer-snap-folders.txt";

// <folder>/view-links.json
std::filesystem::path view_links_file(const std::filesystem::path& folder);

// The key moved from the root `from` to the root `to` (without its trailing slashes); none when the
// key or `from` is empty, or the key lies neither at `from` nor under it.
std::optional<std::string> reroot_key(std::string_view key, std::string_view from, std::string_view to);

// The folder lines of the hand-over list, and the list file to remove once every line is handled
// (none when there is no file to remove: missing, unreadable, or empty and so left in place).
struct FolderList {
  std::vector<std::string> lines;
  std::optional<std::filesystem::path> file;
};

// Reads explorer-snap-folders.txt beside the index file: its lines in order, each trimmed, empty ones
// left out. Never fails: anything that cannot be read is an empty list. The file stays where it is.
FolderList read_folder_list_file(const std::filesystem::path& index_file);
// Removes the list file once its lines are stored; a failure to remove is ignored.
void remove_folder_list_file(const FolderList& list);

// Writes the snapshot files beside the index file: the entries, the folder roots and whether the
// Explorer integration is on. The error is the writer's own text.
using SnapshotWriter = std::function<std::expected<void, std::string>(
    const std::filesystem::path& index_file, const std::vector<SnapshotEntry>& entries,
    const std::vector<std::string>& folders, bool explorer_on)>;

}  // namespace tavlin::index
