// The small routines of the watch loop's folders: keeping the Orvik Folder list clean, the plain-folder
// tests and the new-folder event filter, the plain-folder walk, the file list of a tree, path-key list
// tests, and the resolution of a stored folder key to the folder on disk.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/folder_walk.h"
#include "base/guarded.h"
#include "base/sqlite.h"
#include "platform/files/watch_event.h"

namespace tavlin::app {

using FolderList = Guarded<std::vector<std::filesystem::path>>;

// Removes Orvik Folders inside the Sidebar folder or naming a folder twice, and replaces one reached
// through a link by its real folder; answers the note lines for the log. Runs under the index lock.
std::vector<std::string> tidy_orvik_folders(const Connection& index,
                                            const std::optional<std::filesystem::path>& sidebar);
// The fully resolved form as text, or none when it cannot be resolved.
std::optional<std::string> real_folder_text(const std::filesystem::path& path);
bool path_is_same_or_under(const std::filesystem::path& path, const std::filesystem::path& base);
// Whole names, ASCII letters without case: ".git", "node_modules", "$recycle.bin", "system volume information".
bool is_skipped_folder_name(std::string_view name);
// A folder that is not a link, not a skipped name, and neither hidden (a name beginning with "."
// counts) nor system.
bool is_plain_folder(const std::filesystem::path& path);
// A creation or a rename of a plain folder with no skipped name on the way.
bool is_new_folder_event(const platform::WatchEvent& event, const std::filesystem::path& path);
// Every file of the tree, depth first, never through a link; folders, links and walk errors left out.
std::vector<std::filesystem::path> files_under(const std::filesystem::path& root);
bool listed_by_key(const std::vector<std::filesystem::path>& list, const std::filesystem::path& path);
// The folder a stored key (lower case) names on this case-sensitive disk: part by part, the exact
// spelling first, else the one entry with the same path key. None when any part is missing.
std::optional<std::filesystem::path> folder_on_disk(const std::filesystem::path& stored);

// One step of a walk that goes only through plain folders and passes on folders alone: files and
// links are dropped, a folder that is not plain is skipped with everything below it. The root passes
// when include_root is off; when it is on, a root that is not plain ends the walk. Errors pass on.
WalkStep plain_folders_filter(FolderWalker& walker, bool include_root);
}  // namespace tavlin::app
