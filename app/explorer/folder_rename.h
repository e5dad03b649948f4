// The one-time rename of the old synced folder "Orvik Files" in the home folder to "Tavlin", with its
// sync record, the paths of the local index and the saved folder looks. Any failed step undoes the
// earlier ones, so the next start tries again from where this one began.
#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "base/sqlite.h"

namespace tavlin::app {

enum class FolderRenameOutcome { NothingToDo, Renamed, Failed };
struct FolderRename {
  FolderRenameOutcome outcome = FolderRenameOutcome::NothingToDo;
  std::string words;  // why it failed
};

// Run at start-up under the index lock, before the loops start.
FolderRename move_sync_folder(const std::filesystem::path& data_folder, const std::filesystem::path& base,
                              const Connection& index);
// The sync database of the from-folder and its side files, renamed to the to-folder's names; nothing
// when there is none or the to-folder has one already.
std::expected<void, std::string> move_sync_record(const std::filesystem::path& data_folder,
                                                  const std::filesystem::path& from, const std::filesystem::path& to);
// Keeps the program on the old folder when no folder was chosen, and notes the rename as pending.
FolderRename record_rename_failure(bool sync_folder_unset, const std::filesystem::path& old_folder,
                                   const Connection& index, std::string message);

}  // namespace tavlin::app
